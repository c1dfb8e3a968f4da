// The opponents' names and pictures from the profile service.
#include <fmt/format.h>

#include "cards/constants.h"
#include "match/game_manager.h"
#include "net/profile_service.h"
#include "net/web_client.h"
#include "platform/log.h"
#include "platform/picture.h"
#include "platform/web.h"
#include "screens/dialogs.h"

using platform::Log;
using platform::SceneObject;

namespace {
constexpr int PICTURE_SIZE = 122;
}  // namespace

platform::TimedRoutine GameManager::getGuestUserInfo() {
    // One deadline for the whole exchange: a silent service costs the player a few seconds, not a
    // time-out per request.
    mProfileDeadline = std::chrono::steady_clock::now() + PROFILE_EXCHANGE_TIME;
    std::string url =
        Constants::SERVER_URL + "?command=getPlayer&id=" + platform::urlEncode(mPlayers[0]->mID);
    Kx_WebClient::find()->GET(
        url, [this](const std::string& r) { onGuestUserInfoRecvd(r); }, this, mProfileDeadline);
    co_return;
}

platform::TimedRoutine GameManager::getFBUserInfo() {
    mProfileDeadline = std::chrono::steady_clock::now() + PROFILE_EXCHANGE_TIME;
    std::string url =
        Constants::SERVER_URL + "?command=getPlayer&id=" + platform::urlEncode(mPlayers[0]->mID);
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
    if (!players.empty()) mPlayers[0]->mID = players[0].id;
    startRoutine(fetchOtherPlayers());
}

platform::TimedRoutine GameManager::fetchOtherPlayers() {
    Log::info("fetchOtherPlayers");
    if (!mProfileDeadline) mProfileDeadline = std::chrono::steady_clock::now() + PROFILE_EXCHANGE_TIME;
    if (mIsLaunchGame == 0) showProgress("Looking for other players...");
    std::string url =
        Constants::SERVER_URL + "?command=getRandomPlayers&id=" + platform::urlEncode(mPlayers[0]->mID);
    Kx_WebClient::find()->GET(
        url, [this](const std::string& r) { onOtherPlayersJoined(r); }, this, mProfileDeadline);
    co_return;
}

void GameManager::onOtherPlayersJoined(const std::string& result) {
    logReply(result);
    auto players = parseProfiles(result);
    if (!players.empty()) {
        for (size_t k = 0; k < 3; ++k) {
            // A missing element reads as empty: that seat shows no name and loads no picture.
            ProfileEntry e = k < players.size() ? players[k] : ProfileEntry{};
            mPlayers[k + 1]->mName = e.name;
            mPlayers[k + 1]->mAvatarUrl = e.avatarUrl;
            Log::info(fmt::format("player {}: {}", k + 1, e.name));
        }
    }
    for (size_t p = 1; p <= 3; ++p) {
        Log::info(mPlayers[p]->mName);
        updateOtherPlayerInfo(mPlayers[p].get());
        startRoutine(loadImage(mPlayers[p].get()));
    }
    hideProgress();
    initiateGamePlay();
}

void GameManager::updateOtherPlayerInfo(Player* player) {
    if (!player) return;
    Log::info(player->mName);
    if (!player->mProfile) return;
    // Shortened for the badge as the local player's name is.
    if (SceneObject* name = player->mProfile->findChild("name"))
        if (auto* t = name->getComponent<platform::Text>()) t->setText(shortName(player->mName, THRESHOLD));
}

void GameManager::onPlayerInfoRecvd(const std::string& result) {
    logReply(result);
    auto players = parseProfiles(result);
    if (players.empty()) {
        startRoutine(loadImage(mPlayers[0].get()));
        return;
    }
    Log::info("server has this player");
    mPlayers[0]->mID = players[0].id;
    startRoutine(loadImage(mPlayers[0].get()));
    startRoutine(fetchOtherPlayers());
    updateLocalPlayerInfo();
}

void GameManager::updateLocalPlayerInfo() {
    hideProgress();
    Player* you = mPlayers[0].get();
    if (!you->mProfile) return;
    if (SceneObject* name = you->mProfile->findChild("name"))
        if (auto* t = name->getComponent<platform::Text>()) t->setText(shortName(you->mName, THRESHOLD));
    you->mProfile->setActive(true);
}

void GameManager::showProgress(const std::string& message) {
    Log::info("showProgress");
    if (mDialogBG) mDialogBG->setActive(true);
    if (mProgressDialog) mProgressDialog->show(message);
}

void GameManager::hideProgress() {
    Log::info("Hide Progress");
    if (mDialogBG) mDialogBG->setActive(false);
    if (mProgressDialog) mProgressDialog->hide();
}

platform::TimedRoutine GameManager::loadImage(Player* player) {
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
    if (req->status() == platform::HttpStatus::Done && req->httpCode() == 200)
        pic = platform::decodePicture(req->body(), &why, {MAX_AVATAR_SIDE, MAX_AVATAR_SIDE});
    else
        why = req->error().empty() ? fmt::format("HTTP {}", req->httpCode()) : req->error();
    Log::info(pic ? "picture downloaded" : "no picture: " + why);
    if (!pic) co_return;
    if (pic->width < PICTURE_SIZE || pic->height < PICTURE_SIZE) {
        // Too small to cut the badge picture from: the seat keeps the scene's picture.
        Log::warning(fmt::format("picture for {} is {}x{}, smaller than {}x{}; keeping the seat's picture",
                                 player->mName, pic->width, pic->height, PICTURE_SIZE, PICTURE_SIZE));
        co_return;
    }
    // The sprite is the 122 x 122 rectangle at the picture's bottom-left corner.
    std::vector<uint8_t> rgba(static_cast<size_t>(PICTURE_SIZE * PICTURE_SIZE * 4));
    int firstRow = pic->height - PICTURE_SIZE;
    for (int y = 0; y < PICTURE_SIZE; ++y) {
        const uint8_t* src = pic->rgba.data() + (static_cast<size_t>(firstRow + y) * pic->width) * 4;
        std::copy(src, src + PICTURE_SIZE * 4, rgba.begin() + static_cast<long>(y) * PICTURE_SIZE * 4);
    }
    auto sprite = platform::Sprites::make("profile:" + player->mName, PICTURE_SIZE, PICTURE_SIZE,
                                          std::move(rgba), PICTURE_SIZE / 66.0f);
    player->mProfileTexture = sprite;
    if (player->mProfile)
        if (SceneObject* o = player->mProfile->findChild("profileMask/profile"))
            if (auto* img = o->getComponent<platform::Image>()) img->setSprite(sprite);
    Log::info(player->mName);
}
