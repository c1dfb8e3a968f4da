/*
 * Turns the player's choices into JSON messages for the service, and the service's replies into a
 * visit state and scene changes. update() pumps the connection and hands waiting messages to
 * handle(); table news goes on to onTable(), which sets mVisit and loads the matching scene, and
 * match news goes to the RemoteTable. begin() has to come first, since quick play, creating and
 * joining are sent only from the lobby state. A visit ends in endVisit(), whether the player left,
 * was refused, the table closed or the link failed.
 */
#include "online/table_session.h"

#include <fmt/format.h>

#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace online {

using nlohmann::json;
using platform::Log;

namespace {

// The player's name at the table service, and their picture (the title's choice).
constexpr const char* NAME_KEY = "tablename";
constexpr const char* PICTURE_KEY = "profile";

const char* modeWire(rules::TrumpMode mode) {
    return mode == rules::TrumpMode::Cut ? "cut" : "hide";
}

}  // namespace

Kx_TableSession* Kx_TableSession::find() {
    return platform::engine().findComponent<Kx_TableSession>(true);
}

Kx_TableSession* Kx_TableSession::install(SessionOptions options) {
    // The old object survives scene loads, so without this two sessions would live side by side
    // and find() could return either.
    if (Kx_TableSession* old = find()) old->sceneObject()->destroy();
    auto* object = platform::SceneObject::create(SESSION_OBJECT);
    object->dontDestroyOnLoad();
    auto* session = object->addComponent<Kx_TableSession>();
    session->mOptions = std::move(options);
    return session;
}

bool Kx_TableSession::followLink() {
    // mLinkFollowed is not reset by begin() or endVisit(), so a player who comes back to the title
    // later is not sent to the lobby again.
    if (mOptions.joinCode.empty() || mLinkFollowed) return false;
    mLinkFollowed = true;
    Log::info("table service: opened with the code " + mOptions.joinCode + "; to the lobby");
    return true;
}

std::string Kx_TableSession::takeLinkCode() {
    // A latch apart from mLinkFollowed: the title may already have followed the link when the join
    // screen asks for its code. Later calls get an empty string.
    if (mLinkCodeTaken) return {};
    mLinkCodeTaken = true;
    return mOptions.joinCode;
}

void Kx_TableSession::begin() {
    // A live connection is kept, so a second press changes nothing; one that has failed is
    // replaced.
    if (mConnection && mConnection->state() != LinkState::Failed) return;
    platform::PrefsStore& store = platform::PrefsStore::instance();
    PlayerProfile me{store.getString(NAME_KEY), store.getInt(PICTURE_KEY, 0)};
    mConnection = std::make_unique<TableConnection>(mOptions.url, me, &store, mOptions.pace);
    mVisit = Visit::Connecting;
    mTable.reset();
    // endVisit() leaves mRemote in place, so the last match's table stays reachable through
    // remoteTable() until the next visit starts here.
    mRemote.reset();
    mEmotes.clear();
    mFarewell.reset();
    mLeaving = false;
    mConnection->start();
}

void Kx_TableSession::quickPlay(rules::TrumpMode mode) {
    if (!mConnection || mVisit != Visit::Lobby) return;
    // Set before the answer comes, so a second tap fails the Lobby test above. A table message
    // then moves the visit on, and an error ends it.
    mVisit = Visit::Asking;
    // Otherwise a refusal of this request would be worded with the code of an earlier join.
    mAskedCode.clear();
    Log::info(fmt::format("table service: quick play, {} mode", modeWire(mode)));
    mConnection->send({{"type", "quick_play"}, {"mode", modeWire(mode)}});
}

void Kx_TableSession::createTable(rules::TrumpMode mode) {
    if (!mConnection || mVisit != Visit::Lobby) return;
    mVisit = Visit::Asking;
    mAskedCode.clear();
    Log::info(fmt::format("table service: a private table, {} mode", modeWire(mode)));
    mConnection->send({{"type", "create_table"}, {"mode", modeWire(mode)}});
}

void Kx_TableSession::joinTable(const std::string& code) {
    if (!mConnection || mVisit != Visit::Lobby) return;
    mVisit = Visit::Asking;
    mAskedCode = code;
    Log::info(fmt::format("table service: joining table {}", code));
    mConnection->send({{"type", "join_table"}, {"code", code}});
}

// Seats are not swapped locally: mTable changes when the service sends the table again.
void Kx_TableSession::moveSeat(int from, int to) {
    if (!mConnection || mVisit != Visit::Seated || !mTable || !mTable->isHost() || from == to) return;
    mConnection->send({{"type", "move_seat"}, {"from", from}, {"to", to}});
}

void Kx_TableSession::startTable() {
    if (!mConnection || mVisit != Visit::Seated || !mTable || !mTable->isHost()) return;
    Log::info("table service: starting the table");
    mConnection->send({{"type", "start"}});
}

void Kx_TableSession::emote(const std::string& name) {
    if (!mConnection || !isEmote(name) || (mVisit != Visit::Seated && mVisit != Visit::Playing)) return;
    mConnection->send({{"type", "emote"}, {"emote", name}});
}

void Kx_TableSession::leave() {
    if (mLeaving) return;
    mLeaving = true;
    // Asking counts as being at a table, because the service may have seated the player already
    // while its answer is still on the way.
    const bool atTable = mVisit == Visit::Seated || mVisit == Visit::Playing || mVisit == Visit::Asking;
    Log::info(atTable ? "table service: leaving the table" : "table service: leaving");
    // The goodbye goes out before the connection closes; the seat is free at once (before a match),
    // or the computer plays it to the end (during one).
    if (mConnection && mConnection->ready() && atTable) mConnection->send({{"type", "leave"}});
    endVisit("");
}

std::optional<Kx_TableSession::Farewell> Kx_TableSession::takeFarewell() {
    return std::exchange(mFarewell, std::nullopt);
}

std::optional<Kx_TableSession::Emote> Kx_TableSession::takeEmote() {
    if (mEmotes.empty()) return std::nullopt;
    Emote e = std::move(mEmotes.front());
    mEmotes.pop_front();
    return e;
}

void Kx_TableSession::update() {
    if (!mConnection) return;
    // The table's own way out (its quit dialog, its result's menu) took the player to the title.
    if ((mVisit == Visit::Playing || mVisit == Visit::Seated) &&
        platform::engine().activeScene() == "TitleScene") {
        // Comes before any message is read: a late table message would find the title active and
        // load the game scene again.
        leave();
        return;
    }
    mConnection->update();
    // handle() can end the visit and free mConnection, so the pointer is tested again before each
    // message.
    while (mConnection) {
        std::optional<json> m = mConnection->next();
        if (!m) break;
        handle(std::move(*m));
    }
    // Looked at after the queue is drained, so messages that arrived before the failure still
    // count.
    if (mConnection && mConnection->state() == LinkState::Failed) endVisit(mConnection->failure());
}

void Kx_TableSession::onDestroy() {
    if (mConnection) mConnection->close();
}

const char* Kx_TableSession::errorText(const ErrorInfo& e, bool withCode) {
    using platform::trMark;
    // The text keeps a literal {code}; endVisit() stores the code beside it, and the two are
    // joined when the text is shown or logged.
    if (e.code == "no_such_table")
        return withCode ? trMark("No table has the code {code}.") : trMark("No table has that code.");
    if (e.code == "table_full") return trMark("That table is full: all four seats are taken.");
    if (e.code == "not_waiting") return trMark("That table has already started its match.");
    if (e.code == "already_seated") return trMark("You already sit at a table.");
    if (e.code == "unavailable") return trMark("The table service is busy. Please try again in a moment.");
    if (e.code == "rate_limited") return trMark("Too many requests. Please wait a moment.");
    return trMark("The table service could not do that.");
}

void Kx_TableSession::handle(json m) {
    const std::string type = m.value("type", "");
    std::string why;
    if (type == "welcome") {
        const bool atTable = m.contains("table") && m["table"].is_string();
        // A welcome in any other state leaves the visit alone, so a seated player is not put back
        // in the lobby.
        if (mVisit == Visit::Connecting && !atTable) mVisit = Visit::Lobby;
        // At a table already (the game ended while a match was on): its table and state follow.
        return;
    }
    if (type == "table") {
        if (auto t = readTable(m, &why)) {
            onTable(*t);
        } else {
            Log::warning("table service: a table message that cannot be read: " + why);
        }
        return;
    }
    if (type == "state") {
        auto s = readState(m, &why);
        if (!s) {
            Log::warning("table service: a state that cannot be read: " + why);
            return;
        }
        // Goes first because, for a table not seen before, it creates the mRemote that resume() is
        // called on below.
        onTable(s->view);
        // Events were missed while away: the table is laid out anew from what the seat may know.
        if (mRemote && mRemote->resume(*s) && platform::engine().activeScene() == "GameScene")
            goTo("GameScene");
        return;
    }
    if (type == "event") {
        if (mRemote) mRemote->event(m);
        return;
    }
    if (type == "turn") {
        if (auto t = readTurn(m, &why)) {
            if (mRemote) mRemote->turn(*t);
        } else {
            Log::warning("table service: a turn that cannot be read: " + why);
        }
        return;
    }
    if (type == "emote") {
        // The defaults, -1 and an empty name, stand for missing fields; a seat of -1 fails the
        // range test, so such a message is dropped.
        const int seat = m.value("seat", -1);
        const std::string name = m.value("emote", std::string());
        if (seat >= 0 && seat < rules::NUM_SEATS && isEmote(name) && mTable && mTable->you)
            mEmotes.push_back({localSeat(seat, *mTable->you), name});
        return;
    }
    if (type == "chips") return;
    if (type == "error") {
        const ErrorInfo e = readError(m);
        Log::warning(fmt::format("table service: refused {}: {} ({})", e.re, e.code, e.message));
        // A refused request for a table ends the visit. After joining "ABCD", no_such_table gives
        // "No table has the code {code}." with ABCD to fill it; after quick play mAskedCode is
        // empty and the text without a code is chosen. Refusals of move_seat, start and emote are
        // just logged.
        if (e.re == "quick_play" || e.re == "create_table" || e.re == "join_table") {
            endVisit(errorText(e, !mAskedCode.empty()), mAskedCode);
        } else if ((e.re == "play" || e.re == "hide") && mRemote) {
            mRemote->refused(e);
        }
        return;
    }
    if (type == "left" || type == "profile" || type == "moved") return;
    Log::info(fmt::format("table service: \"{}\" not used here", type));
}

void Kx_TableSession::onTable(const TableInfo& t) {
    if (!t.you) return;  // a table we only watch: nothing of ours
    const bool newTable = !mTable || mTable->id != t.id;
    if (newTable) {
        Log::info(t.code.empty()
                      ? fmt::format("table service: at table {} in seat {}", t.id, *t.you)
                      : fmt::format("table service: at table {} (code {}) in seat {}", t.id, t.code, *t.you));
        // mConnection is looked up at each call, because mRemote can outlive the connection.
        // Outside a match nothing is sent and the result is 0.
        mRemote = std::make_unique<RemoteTable>([this](json message) {
            return mConnection && mVisit == Visit::Playing ? mConnection->send(std::move(message))
                                                           : int64_t{0};
        });
        mEmotes.clear();
    }
    // Repeated for each table message, since the host may have moved this player to another seat.
    mRemote->setYou(*t.you);
    mTable = t;
    // The service holds a seat for a player who dropped during a match: worth a longer wait.
    mConnection->setSeated(t.state == TableState::Playing || t.state == TableState::Between);
    switch (t.state) {
        case TableState::Waiting:
            mVisit = Visit::Seated;
            // Table messages also come while the lobby is open; without the test each would reload
            // the scene.
            if (platform::engine().activeScene() != FRIENDS_SCENE) goTo(FRIENDS_SCENE);
            break;
        case TableState::Playing:
        case TableState::Between:
            mVisit = Visit::Playing;
            if (platform::engine().activeScene() != "GameScene") goTo("GameScene");
            break;
        case TableState::Closed:
            endVisit(platform::trMark("The table has closed."));
            break;
    }
}

void Kx_TableSession::endVisit(const std::string& farewell, const std::string& code) {
    // A farewell not yet taken is dropped, so a plain leave() brings no old message to the title.
    mFarewell.reset();
    if (!farewell.empty()) {
        Log::info("table service: the visit ends: " + platform::fillPlaceholders(farewell, {{"code", code}}));
        mFarewell = Farewell{farewell, code};
    }
    if (mConnection) mConnection->close();
    mConnection.reset();
    mVisit = Visit::Idle;
    mTable.reset();
    mEmotes.clear();
    mLeaving = false;
    // With a farewell the title is loaded even when it is already active, so that it starts afresh
    // and can show the text. A quiet end on the title loads nothing.
    if (platform::engine().activeScene() != "TitleScene" || !farewell.empty()) goTo("TitleScene");
}

void Kx_TableSession::goTo(const std::string& scene) {
    platform::engine().loadScene(scene);
}

}  // namespace online
