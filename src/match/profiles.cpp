// The opponents' names and pictures from the profile service.
#include <fmt/format.h>

#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/game_manager.h"
#include "net/profile_service.h"
#include "net/web_client.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/picture.h"
#include "platform/web.h"
#include "screens/dialogs.h"

using platform::Log;
using platform::SceneObject;

platform::TimedRoutine GameManager::getGuestUserInfo() {
    // One deadline for the whole exchange: a silent service costs the player a few seconds, not a
    // time-out per request.
    mProfileDeadline = std::chrono::steady_clock::now() + PROFILE_EXCHANGE_TIME;
    // The id is encoded so that a character such as & in it stays part of the value and does not
    // start another query parameter.
    std::string url =
        Kx_RunSession::config().serverUrl + "?command=getPlayer&id=" + platform::urlEncode(mSeats[0].mID);
    Kx_WebClient::find()->GET(
        url, [this](const std::string& r) { onGuestUserInfoRecvd(r); }, this, mProfileDeadline);
    // The routine ends as soon as the request is handed over, and the reply carries on in
    // onGuestUserInfoRecvd. Since nothing is awaited here, co_return is what makes the function a
    // coroutine.
    co_return;
}

// Sends the same request as getGuestUserInfo; what differs is the handler of the reply, which also
// loads the picture of seat 0.
platform::TimedRoutine GameManager::getFBUserInfo() {
    mProfileDeadline = std::chrono::steady_clock::now() + PROFILE_EXCHANGE_TIME;
    std::string url =
        Kx_RunSession::config().serverUrl + "?command=getPlayer&id=" + platform::urlEncode(mSeats[0].mID);
    Kx_WebClient::find()->GET(
        url, [this](const std::string& r) { onPlayerInfoRecvd(r); }, this, mProfileDeadline);
    co_return;
}

// A reply is logged by its size and first characters: a whole body could be megabytes.
static void logReply(const std::string& result) {
    Log::info("reply: " + Log::excerpt(result));
}

void GameManager::onGuestUserInfoRecvd(const std::string& result) {
    logReply(result);
    auto players = parseProfiles(result);
    // A reply without profiles leaves the id as it was, and the search for other players goes on
    // with that id.
    if (!players.empty()) mSeats[0].mID = players[0].id;
    startRoutine(fetchOtherPlayers());
}

platform::TimedRoutine GameManager::fetchOtherPlayers() {
    Log::info("fetchOtherPlayers");
    // A deadline set by the earlier request is kept, so this request gets only the time left: if
    // the first reply took two seconds, this one has two seconds less. A new deadline is set only
    // when there is none yet.
    if (!mProfileDeadline) mProfileDeadline = std::chrono::steady_clock::now() + PROFILE_EXCHANGE_TIME;
    if (mIsLaunchGame == 0) showProgress(platform::trMark("Looking for other players..."));
    std::string url = Kx_RunSession::config().serverUrl +
                      "?command=getRandomPlayers&id=" + platform::urlEncode(mSeats[0].mID);
    Kx_WebClient::find()->GET(
        url, [this](const std::string& r) { onOtherPlayersJoined(r); }, this, mProfileDeadline);
    co_return;
}

void GameManager::onOtherPlayersJoined(const std::string& result) {
    logReply(result);
    auto players = parseProfiles(result);
    // An empty list leaves the names and picture addresses of seats 1 to 3 as they were; the match
    // is started below all the same.
    if (!players.empty()) {
        // Profile k goes to seat k + 1, so seat 0 is not touched. With two profiles, k = 0 and k =
        // 1 fill seats 1 and 2, and k = 2 clears seat 3; profiles after the third are ignored.
        for (size_t k = 0; k < 3; ++k) {
            // A missing element reads as empty: that seat shows no name and loads no picture.
            ProfileEntry e = k < players.size() ? players[k] : ProfileEntry{};
            mSeats[k + 1].mName = e.name;
            mSeats[k + 1].mAvatarUrl = e.avatarUrl;
            Log::info(fmt::format("player {}: {}", k + 1, e.name));
        }
    }
    for (size_t p = 1; p <= 3; ++p) {
        Log::info(mSeats[p].mName);
        updateOtherPlayerInfo(&mSeats[p]);
        // Each picture loads in a routine of its own, so the start of the match below does not
        // wait for the downloads.
        startRoutine(loadImage(&mSeats[p]));
    }
    hideProgress();
    initiateGamePlay();
}

void GameManager::updateOtherPlayerInfo(Player* player) {
    if (!player) return;
    Log::info(player->mName);
    mSeats.showName(player->mPlayerPosition, THRESHOLD);
}

void GameManager::onPlayerInfoRecvd(const std::string& result) {
    logReply(result);
    auto players = parseProfiles(result);
    if (players.empty()) {
        startRoutine(loadImage(&mSeats[0]));
        return;
    }
    Log::info("server has this player");
    mSeats[0].mID = players[0].id;
    startRoutine(loadImage(&mSeats[0]));
    startRoutine(fetchOtherPlayers());
    updateLocalPlayerInfo();
}

void GameManager::nameSeat(int position, const std::string& name, int picture) {
    if (position < 0 || position >= NUM_OF_PLAYERS) return;
    mSeats[position].mName = name;
    mSeats.showName(position, THRESHOLD);
    // A picture index outside the scene's list, such as -1, changes the name only and leaves the
    // picture alone.
    if (picture < 0 || picture >= static_cast<int>(mScene.profilePics.size())) return;
    const platform::SpritePtr& sprite = mScene.profilePics[static_cast<size_t>(picture)];
    if (position == YOU && mScene.profilePic) mScene.profilePic->setSprite(sprite);
    if (platform::Image* img = mSeats.picture(position)) img->setSprite(sprite);
}

void GameManager::updateLocalPlayerInfo() {
    hideProgress();
    Player* you = &mSeats[YOU];
    if (!you->mProfile) return;
    mSeats.showName(YOU, THRESHOLD);
    you->mProfile->setActive(true);
}

void GameManager::showProgress(const std::string& message) {
    Log::info("showProgress");
    if (mScene.dialogBG) mScene.dialogBG->setActive(true);
    if (mProgressDialog) mProgressDialog->show(message);
}

void GameManager::hideProgress() {
    Log::info("Hide Progress");
    if (mScene.dialogBG) mScene.dialogBG->setActive(false);
    if (mProgressDialog) mProgressDialog->hide();
}

platform::TimedRoutine GameManager::loadImage(Player* player) {
    // A null player or one without an address ends up with an empty url and returns below, before
    // any request is made. That return is also what lets the code after it use player without
    // another null check.
    if (!player || player->mAvatarUrl.empty()) co_await platform::nextFrame();
    std::string url = player ? player->mAvatarUrl : "";
    Log::info(url);
    if (url.empty()) {
        co_await platform::nextFrame();
        co_return;
    }
    std::string sized = pictureUrl122(url);
    Log::info(sized);
    auto req = platform::Web::get(sized);
    platform::RequestGuard guard(req);
    co_await platform::Web::wait(req);
    std::string why;
    std::optional<platform::Picture> pic;
    // Only a finished request with code 200 is decoded, within the side limits given. Otherwise
    // the request's own error is logged or, if it has none, the code: a 404 without an error text
    // gives "no picture: HTTP 404".
    if (req->status() == platform::HttpStatus::Done && req->httpCode() == 200)
        pic = platform::decodePicture(req->body(), &why, {MAX_AVATAR_SIDE, MAX_AVATAR_SIDE});
    else
        why = req->error().empty() ? fmt::format("HTTP {}", req->httpCode()) : req->error();
    Log::info(pic ? "picture downloaded" : "no picture: " + why);
    if (!pic) co_return;
    if (!mSeats.showDownloaded(player->mPlayerPosition, *pic)) {
        // Too small to cut the badge picture from: the seat keeps the scene's picture.
        Log::warning(fmt::format("picture for {} is {}x{}, smaller than {}x{}; keeping the seat's picture",
                                 player->mName, pic->width, pic->height, SeatProfiles::PICTURE_SIZE,
                                 SeatProfiles::PICTURE_SIZE));
        co_return;
    }
    Log::info(player->mName);
}
