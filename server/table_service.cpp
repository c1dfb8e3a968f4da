/*
 * Runs the lobby around the card tables: it admits connections, ties them to accounts, and routes
 * their messages to a table or to a lobby action. A frame passes through receive() (rate limit,
 * parsing), then handle(), and from there to a handler or to the sender's table. Work on the store
 * is given as two functions: one runs with the store and uses captured copies, the other takes the
 * answer back and looks the client up again by id, since it may have gone meanwhile. mClients,
 * mOnline, mSeatedAt, mTables and mCodes refer to one another by id, so a change to one usually
 * needs its counterpart in another. Call start() before relying on stored tables, and stop() to
 * hand them on.
 */
#include "server/table_service.h"

#include <fmt/format.h>

#include <algorithm>

#include "server/table_players.h"
#include "wallet/wallet.h"

namespace mindi::table {

namespace {

using nlohmann::json;

// Indent -1 keeps the JSON on one line. The replace handler turns invalid UTF-8 into the
// replacement character; with the default handler, dump() would throw on such a string.
std::string dumped(const json& message) {
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Swaps the first character of a fresh player id for "t", so table ids get their uniqueness from
// the same generator. The generated id must not be empty, or substr(1) throws.
std::string newTableId() {
    return "t" + newPlayerId().substr(1);
}

}  // namespace

// Token bucket: tokens grow by rate per second up to burst, and an accepted call costs one. With
// rate 2 and burst 4, five calls at the same instant give four accepted and one refused; half a
// second later 0.5 * 2 = 1 token is back and one more call passes.
bool TableService::Bucket::take(double rate, double burst, TimePoint now) {
    // A default TimePoint marks a bucket not used yet, which starts full, so a new client may
    // spend its whole burst at once.
    if (mLast == TimePoint{}) {
        mTokens = burst;
    } else {
        const double seconds = std::chrono::duration<double>(now - mLast).count();
        mTokens = std::min(burst, mTokens + seconds * rate);
    }
    // Moved forward on a refusal too, because the time up to now has already been turned into
    // tokens. Leaving it would credit the same seconds twice.
    mLast = now;
    // A fraction below one stays in mTokens and counts towards a later call, so frequent refused
    // calls do not lose refill.
    if (mTokens < 1.0) return false;
    mTokens -= 1.0;
    return true;
}

// Both timers are bound to the game loop here but stay unset until start() has its answer from the
// store.
TableService::TableService(GameLoop& loop, StoreQueue& store, ServiceSettings settings)
    : mLoop(loop), mStore(store), mSettings(std::move(settings)), mHeartbeatTimer(loop), mClaimTimer(loop) {
    // With zero decision threads no pool is made and mDecisions stays null, so code that uses it
    // must check for that.
    if (mSettings.mDecisionThreads > 0)
        mDecisions = std::make_unique<DecisionPool>(mSettings.mDecisionThreads, mLoop);
}

TableService::~TableService() {
    // Tables were built with a reference to this service and are shared pointers that may be held
    // elsewhere, so they are shut down while the service's members still exist.
    for (auto& [id, table] : mTables) table->shutDown();
}

// Drops the line when no log function is set, so callers need not check.
void TableService::log(const std::string& line) {
    if (mSettings.mLog) mSettings.mLog(line);
}

// The random source for private table codes and guest names.
std::uint64_t TableService::randomBits() {
    return systemRandom();
}

// ---- start and stop ----

void TableService::start(std::function<void(int, std::string)> ready) {
    // Copied into locals because the store function below captures values and not the service.
    // ready gets the number of tables loaded and an empty string, or 0 and the error text.
    const std::string me = mStore.serverId();
    const std::string url = mSettings.mPublicUrl;
    const bool shared = mSettings.mShared;
    // Alone on the database the wait is 0, so a table left by the previous run need not sit out
    // the takeover time before it is claimed.
    const std::int64_t deadAfter = shared ? mSettings.mTakeoverAfter.count() : 0;
    // Alone on its database (the program holds the database's lock), this server owns every open table at
    // once; sharing one, it takes what a dead server left.
    mStore.read<std::vector<LoadedTable>>(
        [me, url, deadAfter](TableStore& store) {
            store.registerServer(me, url);
            std::vector<LoadedTable> loaded;
            // 1 << 30 is in effect no limit: start-up takes all the orphans in one go, while the
            // periodic scan in claimOrphans() goes by mClaimBatch.
            for (const std::string& id : store.claimOrphanTables(me, deadAfter, 1 << 30)) {
                if (auto table = store.loadTable(id)) loaded.push_back(std::move(*table));
            }
            return loaded;
        },
        [this, ready = std::move(ready)](std::optional<std::vector<LoadedTable>> loaded, std::string error) {
            // On failure neither timer is set, so the service sends no heartbeat and claims
            // nothing until start() is called again.
            if (!loaded) {
                ready(0, error);
                return;
            }
            for (const LoadedTable& table : *loaded) resumeLoaded(table);
            // Set once here; after that heartbeat() and claimOrphans() set their own timer again
            // when the store has answered.
            mHeartbeatTimer.set(mSettings.mHeartbeat, [this] { heartbeat(); });
            if (mSettings.mShared) mClaimTimer.set(mSettings.mClaimEvery, [this] { claimOrphans(); });
            // Counts the tables loaded, including those resumeLoaded() logged and gave up on, so
            // it can be higher than the number of tables now in mTables.
            ready(static_cast<int>(loaded->size()), "");
        });
}

// Turns a stored table back into a live one. A table that cannot be resumed is logged and left
// out, so one bad row does not keep the others from coming back.
void TableService::resumeLoaded(const LoadedTable& loaded) {
    std::string why;
    std::shared_ptr<Table> table = Table::resume(*this, loaded, &why);
    if (!table) {
        log(fmt::format("table {} cannot be resumed: {}", loaded.mRow.mId, why));
        return;
    }
    // The table and its seated people are registered before resumeTimers() sets the table going,
    // so that seatedTable() already finds its players when the table first acts.
    addTable(table);
    for (int s = 0; s < rules::NUM_SEATS; ++s) {
        if (table->seat(s).mKind == SeatKind::Person)
            mSeatedAt[table->seat(s).mPerson.mPlayerId] = table->id();
    }
    table->resumeTimers();
    log(fmt::format("table {} resumed ({}, match {}, {} people)", table->id(), tableStateName(table->state()),
                    table->matchNo(), table->people()));
}

void TableService::stop(std::function<void()> done) {
    // Set before anything else: a heartbeat or takeover scan whose answer is still on its way sees
    // it and returns without setting its timer again. done is called when the release has been
    // answered, whether or not it succeeded.
    mStopping = true;
    mHeartbeatTimer.cancel();
    mClaimTimer.cancel();
    for (auto& [id, table] : mTables) table->shutDown();
    // Asks the links to close but leaves mClients as it is; an entry goes when disconnect() is
    // called for it.
    for (auto& [id, client] : mClients) client.mLink->close("the server is stopping");
    const std::string me = mStore.serverId();
    // After every write queued so far: the tables are left to the next server at once.
    mStore.read<bool>(
        [me](TableStore& store) {
            store.releaseServer(me);
            return true;
        },
        [done = std::move(done)](std::optional<bool>, std::string) { done(); });
}

// The next heartbeat is set when this one is answered, not when it is sent, so a slow store does
// not pile up queries.
void TableService::heartbeat() {
    // Only tables whose row was in the database before this heartbeat's query is queued can be judged by
    // it: one made a moment ago is written after the query (the store keeps order) and is not yet listed.
    std::vector<std::string> stored;
    for (auto& [id, table] : mTables)
        if (table->stored()) stored.push_back(id);
    mStore.read<std::vector<std::string>>(
        [me = mStore.serverId()](TableStore& store) { return store.heartbeat(me); },
        [this, stored = std::move(stored)](std::optional<std::vector<std::string>> owned, std::string error) {
            if (mStopping) return;
            mHeartbeatTimer.set(mSettings.mHeartbeat, [this] { heartbeat(); });
            // A failed query says nothing about ownership, so no table is given up; the timer set
            // just above tries again after the usual interval.
            if (!owned) {
                log("heartbeat failed: " + error);
                return;
            }
            // A server alone on its database has no rival to lose a table to, so the list of owned
            // tables is ignored.
            if (!mSettings.mShared) return;
            // A table this server thinks it has but the database gives to another was taken over while this
            // server was away (paused, cut off): it is theirs.
            std::sort(owned->begin(), owned->end());
            // Collected first and dropped in a second loop, because tableGone() erases from
            // mTables. The shared pointers also keep the tables alive for the log line and
            // shutDown().
            std::vector<std::shared_ptr<Table>> lost;
            for (const std::string& id : stored) {
                // A table may have closed between the query and its answer, so an id from the
                // earlier list need not be in mTables any more.
                auto table = mTables.find(id);
                if (table != mTables.end() && !std::binary_search(owned->begin(), owned->end(), id))
                    lost.push_back(table->second);
            }
            for (auto& table : lost) {
                log(fmt::format("table {} was taken over by another server", table->id()));
                // Shut down before it leaves the maps. The true passed to tableGone() sends its
                // seated clients a "moved" message and closes their links, so that they reconnect
                // and are placed again.
                table->shutDown();
                tableGone(*table, true);
            }
        });
}

// Scans for tables whose server has been silent for mTakeoverAfter. mClaimBatch bounds what one
// scan takes on, which keeps the loading short and leaves the rest for the next scan or for
// another server.
void TableService::claimOrphans() {
    if (mStopping) return;
    const std::int64_t deadAfter = mSettings.mTakeoverAfter.count();
    const int batch = mSettings.mClaimBatch;
    mStore.read<std::vector<LoadedTable>>(
        [me = mStore.serverId(), deadAfter, batch](TableStore& store) {
            std::vector<LoadedTable> loaded;
            for (const std::string& id : store.claimOrphanTables(me, deadAfter, batch))
                if (auto table = store.loadTable(id)) loaded.push_back(std::move(*table));
            return loaded;
        },
        [this](std::optional<std::vector<LoadedTable>> loaded, std::string error) {
            if (mStopping) return;
            mClaimTimer.set(mSettings.mClaimEvery, [this] { claimOrphans(); });
            if (!loaded) {
                log("takeover scan failed: " + error);
                return;
            }
            for (const LoadedTable& table : *loaded) {
                // Resuming a table that is live here would put a second object under its id in
                // mTables and cut off the one its players are using.
                if (mTables.count(table.mRow.mId)) continue;
                log(fmt::format("taking over table {}", table.mRow.mId));
                resumeLoaded(table);
            }
        });
}

// ---- connections ----

ClientId TableService::connect(std::shared_ptr<ClientLink> link, std::string address) {
    // Registers the connection and gives it until mHelloTimeout to become Ready. The link is
    // shared with its connection; closing it does not remove the client, which is disconnect()'s
    // part.
    const ClientId id = mNextClient++;
    Client& client = mClients[id];
    client.mLink = std::move(link);
    client.mAddress = std::move(address);
    client.mHelloTimer = std::make_unique<Timer>(mLoop);
    client.mHelloTimer->set(mSettings.mHelloTimeout, [this, id] {
        // Looks the client up by id instead of keeping a reference, which would dangle once
        // disconnect() has erased the entry.
        auto found = mClients.find(id);
        // Anything short of Ready runs out of time, including Greeting: a client whose hello is
        // still waiting for the store is closed as well.
        if (found == mClients.end() || found->second.mPhase == Phase::Ready) return;
        found->second.mLink->send(std::make_shared<const std::string>(
            errorMessage(ErrorCode::HelloFirst, "no hello in time; closing")));
        found->second.mLink->close("no hello in time");
    });
    // A connection that arrives during shutdown still gets an entry and an id, so a later
    // disconnect() for it works as usual.
    if (mStopping) client.mLink->close("the server is stopping");
    return id;
}

// Undoes a client's ties in order: watching, seat, online entry, and last the client itself, which
// the earlier steps still read. An unknown id is ignored, which matters because welcome() calls
// this for a replaced connection and the link may report its own end later.
void TableService::disconnect(ClientId id) {
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    Client& client = found->second;
    if (!client.mWatching.empty()) {
        if (auto table = mTables.find(client.mWatching); table != mTables.end()) table->second->unwatch(id);
    }
    int seat = -1;
    if (Table* table = seatedTable(client, &seat)) {
        // The seat may by now belong to a newer connection of the same player. The old one's end
        // must not mark that one as dropped.
        if (table->seat(seat).mClient == id) table->dropped(seat);
    }
    if (!client.mPlayerId.empty()) {
        auto online = mOnline.find(client.mPlayerId);
        // The same check for mOnline: the entry goes only if it still names this connection, or a
        // player who has reconnected would be shown as offline.
        if (online != mOnline.end() && online->second == id) mOnline.erase(online);
    }
    mClients.erase(found);
}

// An id that is no longer connected is ignored. The frame is shared text, so one event can go to
// several clients without being built again for each.
void TableService::send(ClientId id, const Frame& frame) {
    auto found = mClients.find(id);
    if (found != mClients.end()) found->second.mLink->send(frame);
}

// Answers with an error. about is the request being refused, whose ref and type are echoed so the
// client can match the two; null, as for a rate-limited frame that was not parsed, leaves both
// out.
void TableService::refuse(ClientId id, ErrorCode code, std::string_view message, const ClientMessage* about) {
    std::string text = errorMessage(code, message, about ? about->ref : std::nullopt,
                                    about ? std::optional<MessageType>(about->type) : std::nullopt);
    // Sent after what the client's table has sent before, so an answer never overtakes the events it
    // answers about.
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    int seat = -1;
    if (Table* table = seatedTable(found->second, &seat)) {
        table->sendTo(id, std::move(text));
        return;
    }
    found->second.mLink->send(std::make_shared<const std::string>(std::move(text)));
}

// Sends a successful answer, adding the request's ref if it had one. For a seated client it goes
// through the table for the same reason as in refuse(): to stay in order with the table's events.
void TableService::reply(ClientId id, const json& message, const ClientMessage& about) {
    json out = message;
    if (about.ref) out["ref"] = *about.ref;
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    int seat = -1;
    if (Table* table = seatedTable(found->second, &seat)) {
        table->sendTo(id, dumped(out));
        return;
    }
    found->second.mLink->send(std::make_shared<const std::string>(dumped(out)));
}

void TableService::receive(ClientId id, std::string_view text, TimePoint received) {
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    Client& client = found->second;
    // Checked before parsing, so a flood costs no JSON work. A frame over the limit is dropped,
    // not delayed.
    if (!client.mMessages.take(mSettings.mMessageRate, mSettings.mMessageBurst, mLoop.now())) {
        // Counts refusals without an accepted frame between them. With mRefusalsBeforeClose at 3,
        // the first two are answered with RateLimited and the third closes the connection; one
        // accepted frame in between sets the count back to 0.
        if (++client.mRefusedInARow >= mSettings.mRefusalsBeforeClose) {
            log(fmt::format("closing a connection from {} that keeps sending too fast", client.mAddress));
            client.mLink->close("too many messages");
            return;
        }
        refuse(id, ErrorCode::RateLimited,
               fmt::format("at most {} messages a second; this one was dropped", mSettings.mMessageRate),
               nullptr);
        return;
    }
    client.mRefusedInARow = 0;
    ParseResult parsed = parseClientMessage(text);
    if (!parsed.message) {
        ClientMessage about;
        about.ref = parsed.error.ref;
        std::string reply = errorMessage(parsed.error.code, parsed.error.message, parsed.error.ref);
        client.mLink->send(std::make_shared<const std::string>(std::move(reply)));
        return;
    }
    // received travels on to hide() and play(), so the table can go by when the frame came in and
    // not by when it was handled.
    handle(id, client, *parsed.message, received);
}

void TableService::handle(ClientId id, Client& client, const ClientMessage& m, TimePoint received) {
    // Answered in any phase, so a client can ping before its hello; a ping does not extend the
    // hello deadline.
    if (m.type == MessageType::Ping) {
        reply(id, {{"type", "pong"}}, m);
        return;
    }
    if (m.type == MessageType::Hello) {
        hello(id, client, m);
        return;
    }
    if (client.mPhase != Phase::Ready) {
        refuse(id, ErrorCode::HelloFirst, "say hello first", &m);
        return;
    }
    int seat = -1;
    Table* table = seatedTable(client, &seat);
    // Reported for lobby messages too, and before the message is judged, so even a refused one
    // counts as activity. The check keeps a connection that does not hold the seat from counting.
    if (table && table->seat(seat).mClient == id) table->active(seat);
    // The first switch takes the messages that need no seat. The rest fall through to the second,
    // which may use table and seat freely because a client without a table is turned away in
    // between.
    switch (m.type) {
        case MessageType::Profile:
            return profile(id, client, m);
        case MessageType::QuickPlay:
            return quickPlay(id, client, m);
        case MessageType::CreateTable:
            return createTable(id, client, m);
        case MessageType::JoinTable:
            return joinTable(id, client, m);
        case MessageType::Watch:
            return watch(id, client, m);
        case MessageType::Leave:
            return leave(id, client, m);
        default:
            break;
    }
    if (!table) {
        refuse(id, ErrorCode::NotSeated, "you are not seated at a table", &m);
        return;
    }
    // Stays empty when the table accepts the action, and then nothing is answered from here.
    std::optional<ErrorCode> refused;
    switch (m.type) {
        case MessageType::MoveSeat:
            refused = table->moveSeat(seat, m.from, m.to);
            break;
        case MessageType::Start:
            refused = table->start(seat);
            break;
        case MessageType::Hide:
            refused = table->hide(seat, m.card, received);
            break;
        case MessageType::Play:
            refused = table->play(seat, m.card, received);
            break;
        case MessageType::Emote:
            // Emotes pay twice: a token from the message bucket in receive(), then one from this
            // tighter or looser bucket of their own. Running out here refuses the emote without
            // adding to mRefusedInARow.
            if (!client.mEmotes.take(mSettings.mEmoteRate, mSettings.mEmoteBurst, mLoop.now())) {
                refused = ErrorCode::RateLimited;
            } else {
                table->emote(seat, m.emote);
            }
            break;
        default:
            break;
    }
    if (!refused) return;
    // Built once, on first use. A code without an entry is still sent, with the plain text
    // "refused".
    static const std::map<ErrorCode, const char*> WHY = {
        {ErrorCode::NotHost, "only the host of a private table may do that"},
        {ErrorCode::NotWaiting, "the match has started"},
        {ErrorCode::NotYourTurn, "it is not your turn"},
        {ErrorCode::IllegalCard, "you may not play that card now"},
        {ErrorCode::NotInHand, "you do not hold that card"},
        {ErrorCode::HideNotDue, "no hide is due from you"},
        {ErrorCode::MatchOver, "the match is over"},
        {ErrorCode::RateLimited, "too many emotes; wait a moment"},
    };
    auto why = WHY.find(*refused);
    refuse(id, *refused, why != WHY.end() ? why->second : "refused", &m);
}

// ---- accounts ----

void TableService::hello(ClientId id, Client& client, const ClientMessage& m) {
    // The phase goes New, Greeting, Ready. A second hello while the first waits for the store is
    // refused here; a hello that fails puts the phase back to New, so the client can try again on
    // the same connection until its hello timer ends.
    if (client.mPhase != Phase::New) {
        refuse(id, ErrorCode::AlreadyHello, "this connection has said hello already", &m);
        return;
    }
    if (m.version != PROTOCOL_VERSION) {
        refuse(id, ErrorCode::VersionUnsupported,
               fmt::format("this server speaks version {} of the protocol", PROTOCOL_VERSION), &m);
        return;
    }
    std::optional<std::string> name;
    if (m.name) {
        std::string why;
        // Checked while the phase is still New, so a bad name leaves the client free to say hello
        // again at once.
        name = checkedDisplayName(*m.name, &why);
        if (!name) {
            refuse(id, ErrorCode::BadName, why, &m);
            return;
        }
    }
    client.mPhase = Phase::Greeting;
    const int picture = m.picture.value_or(0);
    if (m.token.empty()) {
        // A new anonymous account: the token goes to the client once, the store keeps its hash.
        PlayerAccount account{newPlayerId(), name.value_or(guestName(randomBits())), picture, wallet::GIFT,
                              ""};
        const std::string token = newToken();
        mStore.read<bool>([account, hash = tokenHash(token)](
                              TableStore& store) { return store.createPlayer(account, hash); },
                          [this, id, account, token, m](std::optional<bool> made, std::string error) {
                              auto found = mClients.find(id);
                              if (found == mClients.end()) return;
                              // An empty made means the store failed, and only that is logged;
                              // false means it ran but did not make the account. The client gets a
                              // different text for each.
                              if (!made || !*made) {
                                  found->second.mPhase = Phase::New;
                                  refuse(id, ErrorCode::Unavailable,
                                         made ? "the account could not be made; try again"
                                              : "the store is unavailable; try again shortly",
                                         &m);
                                  if (!made) log("making an account failed: " + error);
                                  return;
                              }
                              welcome(id, account, token, m);
                          });
        return;
    }
    // Settled from the token's form alone, which spares the store a query that could not succeed.
    if (!isWellFormedToken(m.token)) {
        client.mPhase = Phase::New;
        refuse(id, ErrorCode::BadToken, "that is not a token of this service; say hello without one", &m);
        return;
    }
    mStore.read<std::optional<PlayerAccount>>(
        [hash = tokenHash(m.token), name, picture = m.picture](TableStore& store) {
            // Writes the profile only if the hello really changes it. For a stored "Ann" with
            // picture 3, a hello with the name "Ann" and no picture writes nothing; one with
            // picture 4 saves "Ann" and 4. The account is changed as well, so that the welcome
            // shows the new values.
            std::optional<PlayerAccount> account = store.findPlayerByToken(hash);
            if (account && (name || picture) &&
                (name.value_or(account->mName) != account->mName ||
                 picture.value_or(account->mPicture) != account->mPicture)) {
                account->mName = name.value_or(account->mName);
                account->mPicture = picture.value_or(account->mPicture);
                store.updateProfile(account->mId, account->mName, account->mPicture);
            }
            return account;
        },
        [this, id, m](std::optional<std::optional<PlayerAccount>> account, std::string error) {
            auto found = mClients.find(id);
            if (found == mClients.end()) return;
            // Two levels of optional: the outer one is empty when the store failed, which is worth
            // a retry; the inner one is empty when no account has the token, which is not.
            if (!account) {
                found->second.mPhase = Phase::New;
                log("finding an account failed: " + error);
                refuse(id, ErrorCode::Unavailable, "the store is unavailable; try again shortly", &m);
                return;
            }
            if (!*account) {
                found->second.mPhase = Phase::New;
                refuse(id, ErrorCode::BadToken, "no account has that token; say hello without one", &m);
                return;
            }
            // The empty token keeps the field out of the welcome, since the client already holds
            // its own.
            welcome(id, **account, "", m);
        });
}

// The common end of both kinds of hello: it replaces an older connection, copies the account into
// the client, answers, and then brings the player back to a table if there is one.
void TableService::welcome(ClientId id, const PlayerAccount& account, const std::string& token,
                           const ClientMessage& hello) {
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    Client& client = found->second;
    // One connection per player: a newer one (a reconnect while the old socket is still half open) wins.
    if (auto online = mOnline.find(account.mId); online != mOnline.end() && online->second != id) {
        // Copied because disconnect(old) erases the mOnline entry this iterator points to.
        const ClientId old = online->second;
        if (auto other = mClients.find(old); other != mClients.end()) {
            other->second.mLink->send(std::make_shared<const std::string>(
                dumped({{"type", "replaced"}, {"message", "this account connected again elsewhere"}})));
            other->second.mLink->close("replaced by a newer connection");
            // Done here rather than when the old link reports its end, so the old connection has
            // let go of the seat before placePlayer() gives it to the new one.
            disconnect(old);
        }
    }
    client.mPhase = Phase::Ready;
    client.mHelloTimer->cancel();
    client.mPlayerId = account.mId;
    client.mName = account.mName;
    client.mPicture = account.mPicture;
    client.mChips = account.mChips;
    mOnline[account.mId] = id;
    // The table a player sits at is this server's own knowledge first; the store's is for tables elsewhere.
    std::string tableId = account.mTableId;
    if (auto seated = mSeatedAt.find(account.mId); seated != mSeatedAt.end()) tableId = seated->second;
    json out = {{"type", "welcome"},
                {"version", PROTOCOL_VERSION},
                {"player", account.mId},
                {"name", account.mName},
                {"picture", account.mPicture},
                {"chips", account.mChips},
                {"table", tableId.empty() ? json(nullptr) : json(tableId)}};
    if (!token.empty()) out["token"] = token;
    // Sent before the player is placed, so the client has its account before a table or a "moved"
    // message concerns it.
    reply(id, out, hello);
    if (!tableId.empty()) placePlayer(id, tableId);
}

// Brings a returning player back to the table: at once if it is here, otherwise through the store.
// A table that is here but has no seat for the player is treated as not found and goes the same
// way.
void TableService::placePlayer(ClientId id, const std::string& tableId) {
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    if (auto table = mTables.find(tableId); table != mTables.end()) {
        const int seat = table->second->seatOf(found->second.mPlayerId);
        if (seat >= 0) {
            table->second->rejoin(seat, id);
            return;
        }
    }
    const std::string playerId = found->second.mPlayerId;
    if (!mSettings.mShared) {
        // Alone on the database, a table that is not here is closed: the stored seat is stale.
        mStore.read<bool>(
            [playerId](TableStore& store) {
                store.updateSeat(playerId, "");
                return true;
            },
            [](std::optional<bool>, std::string) {});
        return;
    }
    ClientMessage none;
    none.type = MessageType::Hello;  // what a refusal here answers
    findElsewhere(
        id,
        [tableId, alive = mSettings.mTakeoverAfter.count()](TableStore& store) {
            return store.tableById(tableId, alive);
        },
        [this, id](Table& table) {
            // The client is looked up again and the seat asked for afresh, because the table may
            // have been taken over and resumed since the player was last there.
            auto client = mClients.find(id);
            if (client == mClients.end()) return;
            const int seat = table.seatOf(client->second.mPlayerId);
            if (seat >= 0) table.rejoin(seat, id);
        },
        none);
}

void TableService::profile(ClientId id, Client& client, const ClientMessage& m) {
    std::string name = client.mName;
    if (m.name) {
        std::string why;
        auto checked = checkedDisplayName(*m.name, &why);
        if (!checked) {
            refuse(id, ErrorCode::BadName, why, &m);
            return;
        }
        name = *checked;
    }
    const int picture = m.picture.value_or(client.mPicture);
    // Changed in memory before the store confirms, so sitting down right after uses the new name.
    // The "profile" answer waits until it is saved.
    client.mName = name;
    client.mPicture = picture;
    mStore.read<bool>(
        [playerId = client.mPlayerId, name, picture](TableStore& store) {
            store.updateProfile(playerId, name, picture);
            return true;
        },
        [this, id, name, picture, m](std::optional<bool> done, std::string error) {
            if (!done) {
                log("saving a profile failed: " + error);
                refuse(id, ErrorCode::Unavailable, "the store is unavailable; try again shortly", &m);
                return;
            }
            reply(id, {{"type", "profile"}, {"name", name}, {"picture", picture}}, m);
        });
}

// Keeps mSeatedAt in step with the tables; an empty tableId means the player has left.
// seatedTable() starts from this map, so a missed call would leave a seated player unable to act.
void TableService::seatChanged(const std::string& playerId, const std::string& tableId) {
    if (tableId.empty())
        mSeatedAt.erase(playerId);
    else
        mSeatedAt[playerId] = tableId;
}

// chips is the new total, not the difference. It is kept in the client, since seatAtTable() hands
// that figure to the next table; an offline player is skipped and gets the total with the next
// welcome.
void TableService::chipsChanged(const std::string& playerId, std::int64_t chips, bool gifted) {
    auto online = mOnline.find(playerId);
    if (online == mOnline.end()) return;
    auto client = mClients.find(online->second);
    if (client == mClients.end()) return;
    client->second.mChips = chips;
    json message = {{"type", "chips"}, {"chips", chips}};
    if (gifted) message["gift"] = wallet::GIFT;
    send(online->second, std::make_shared<const std::string>(dumped(message)));
}

// ---- tables ----

Table* TableService::seatedTable(const Client& client, int* seat) {
    // Follows player to table id to table to seat, and gives null if any link is missing. seat is
    // written only on success and may be null. The pointer is borrowed from mTables: code that may
    // make the table go away must hold a shared pointer, as leave() does.
    if (client.mPlayerId.empty()) return nullptr;
    auto seated = mSeatedAt.find(client.mPlayerId);
    if (seated == mSeatedAt.end()) return nullptr;
    auto table = mTables.find(seated->second);
    if (table == mTables.end()) return nullptr;
    const int s = table->second->seatOf(client.mPlayerId);
    if (s < 0) return nullptr;
    if (seat) *seat = s;
    return table->second.get();
}

std::shared_ptr<Table> TableService::newTable(rules::TrumpMode mode, ai::Level level, bool isPublic) {
    Table::Options options;
    options.mId = newTableId();
    options.mMode = mode;
    options.mLevel = level;
    options.mPublic = isPublic;
    if (!isPublic) {
        // Five bits pick each character, so the alphabet needs 32 entries. With bits = 37 the
        // first index is 37 & 31 = 5, and after the shift the next is 1. A code already in mCodes
        // is drawn again, because the map holds one table per code.
        do {
            std::uint64_t bits = randomBits();
            options.mCode.clear();
            for (std::size_t i = 0; i < TABLE_CODE_LENGTH; ++i, bits >>= 5)
                options.mCode.push_back(TABLE_CODE_ALPHABET[bits & 31]);
        } while (mCodes.count(options.mCode));
    }
    auto table = std::make_shared<Table>(*this, options);
    // Registered before create(), so anything the table does while being made already finds it in
    // the maps. mTables also keeps it alive for callers that use only the raw pointer.
    addTable(table);
    table->create();
    return table;
}

// The one place where a table enters mTables and mCodes; a public table has an empty code and
// stays out of the latter. The play timer adds this table's samples to the list playLatency()
// reads.
void TableService::addTable(const std::shared_ptr<Table>& table) {
    mTables[table->id()] = table;
    if (!table->code().empty()) mCodes[table->code()] = table->id();
    table->setPlayTimer([this](std::int64_t micros) { mPlayMicros.push_back(micros); });
}

void TableService::tableGone(Table& table, bool lost) {
    // The erase at the end may drop the last other reference, and the caller is still using the
    // table.
    std::shared_ptr<Table> keep = table.shared_from_this();
    for (int s = 0; s < rules::NUM_SEATS; ++s) {
        const TableSeat& seat = table.seat(s);
        if (seat.mKind != SeatKind::Person) continue;
        auto seated = mSeatedAt.find(seat.mPerson.mPlayerId);
        // Erased only if the entry still names this table: the player may have been seated
        // elsewhere since.
        if (seated != mSeatedAt.end() && seated->second == table.id()) mSeatedAt.erase(seated);
        if (lost && seat.mClient) sendMoved(seat.mClient, table.id(), "");
    }
    if (!table.code().empty()) mCodes.erase(table.code());
    mTables.erase(table.id());
}

// Tells a client that its table is on another server. With a url the link stays open for the
// client to follow it; without one the link is closed here.
void TableService::sendMoved(ClientId id, const std::string& tableId, const std::string& url) {
    auto found = mClients.find(id);
    if (found == mClients.end()) return;
    json message = {{"type", "moved"}, {"table", tableId}};
    if (!url.empty()) message["url"] = url;
    found->second.mLink->send(std::make_shared<const std::string>(dumped(message)));
    // Without an address the client reconnects where it came from, and the lobby tells it the rest.
    if (url.empty()) found->second.mLink->close("the table moved");
}

void TableService::seatAtTable(ClientId id, Client& client, Table& table, const ClientMessage& m) {
    if (table.state() != TableState::Waiting) {
        refuse(id, ErrorCode::NotWaiting, "the match at that table has started", &m);
        return;
    }
    // The table gets copies of the profile and chips as the client has them now. False means no
    // seat was free.
    if (!table.sit({client.mPlayerId, client.mName, client.mPicture, client.mChips}, id)) {
        refuse(id, ErrorCode::TableFull, "that table is full", &m);
        return;
    }
    // Watching ends only after the seat is won, so a refusal above leaves a spectator where it
    // was.
    if (!client.mWatching.empty()) {
        if (auto watched = mTables.find(client.mWatching); watched != mTables.end())
            watched->second->unwatch(id);
        client.mWatching.clear();
    }
}

void TableService::quickPlay(ClientId id, Client& client, const ClientMessage& m) {
    if (seatedTable(client, nullptr)) {
        refuse(id, ErrorCode::AlreadySeated, "you are seated at a table already", &m);
        return;
    }
    auto localBest = [this, m]() -> Table* {  // m by value: the lambda outlives this call
        Table* best = nullptr;
        for (auto& [tid, table] : mTables) {
            if (!table->isPublic() || table->state() != TableState::Waiting || table->mode() != m.mode ||
                table->level() != m.level || table->freeSeats() == 0)
                continue;
            // Picks the table with the most people, and on a tie the first one met: for 1, 3 and 3
            // it is the first with 3. Filling tables this way gets matches started sooner.
            if (!best || table->people() > best->people()) best = table.get();
        }
        return best;
    };
    if (!mSettings.mShared) {
        Table* table = localBest();
        if (!table) table = newTable(m.mode, m.level, true).get();
        seatAtTable(id, client, *table, m);
        return;
    }
    // Across the servers: the fullest waiting table anywhere; this server's own if none is fuller.
    const std::string mode(modeName(m.mode));
    const std::string level(levelWireName(m.level));
    const std::int64_t alive = mSettings.mTakeoverAfter.count();
    mStore.read<std::optional<TablePlace>>(
        [mode, level, alive](TableStore& store) { return store.fullestWaitingTable(mode, level, alive); },
        [this, id, m, localBest](std::optional<std::optional<TablePlace>> place, std::string) {
            auto found = mClients.find(id);
            // Time has passed since the request, and another message from the same client may have
            // seated it; carrying on would seat the player twice.
            if (found == mClients.end() || seatedTable(found->second, nullptr)) return;
            // Searched again at answer time, because tables here may have filled, started or
            // closed during the query. If the query failed, place is empty and play goes on at a
            // local table.
            Table* table = localBest();
            if (place && *place && (*place)->mOwner != mStore.serverId() && (*place)->mOwnerAlive &&
                !(*place)->mOwnerUrl.empty()) {
                // -1 stands for no suitable table here. The client is sent away if there is none,
                // or if the local one has fewer than NUM_SEATS - 1 people; a local table that
                // lacks one person is kept, since this player completes it.
                const int here = table ? table->people() : -1;
                // What the store says of another server's table is a moment old; only a fuller one is worth
                // the move.
                if (!table || here < rules::NUM_SEATS - 1) {
                    sendMoved(id, (*place)->mTableId, (*place)->mOwnerUrl);
                    return;
                }
            }
            if (!table) table = newTable(m.mode, m.level, true).get();
            seatAtTable(id, found->second, *table, m);
        });
}

void TableService::createTable(ClientId id, Client& client, const ClientMessage& m) {
    if (seatedTable(client, nullptr)) {
        refuse(id, ErrorCode::AlreadySeated, "you are seated at a table already", &m);
        return;
    }
    // false makes the table private, so it gets a code and quickPlay() passes it over.
    std::shared_ptr<Table> table = newTable(m.mode, m.level, false);
    seatAtTable(id, client, *table, m);
}

void TableService::joinTable(ClientId id, Client& client, const ClientMessage& m) {
    if (seatedTable(client, nullptr)) {
        refuse(id, ErrorCode::AlreadySeated, "you are seated at a table already", &m);
        return;
    }
    if (auto code = mCodes.find(m.code); code != mCodes.end()) {
        // at() relies on addTable() and tableGone() changing mCodes and mTables together; a code
        // without its table would throw here.
        seatAtTable(id, client, *mTables.at(code->second), m);
        return;
    }
    if (!mSettings.mShared) {
        refuse(id, ErrorCode::NoSuchTable, "no table has that code", &m);
        return;
    }
    findElsewhere(
        id,
        [code = m.code, alive = mSettings.mTakeoverAfter.count()](TableStore& store) {
            return store.tableByCode(code, alive);
        },
        [this, id, m](Table& table) {
            auto found = mClients.find(id);
            if (found != mClients.end()) seatAtTable(id, found->second, table, m);
        },
        m);
}

void TableService::watch(ClientId id, Client& client, const ClientMessage& m) {
    if (seatedTable(client, nullptr)) {
        refuse(id, ErrorCode::AlreadySeated, "you are seated at a table already", &m);
        return;
    }
    // Used both at once and after a trip to the store, so it takes its values by copy and finds
    // the client again. Watching the table already watched does nothing.
    auto watchHere = [this, id, m](Table& table) {
        auto found = mClients.find(id);
        if (found == mClients.end()) return;
        if (found->second.mWatching == table.id()) return;
        // A bounded audience: every spectator costs the table a frame of each event.
        if (table.watchers() >= mSettings.mMaxWatchers) {
            refuse(id, ErrorCode::TableFull, "that table has as many spectators as it takes", &m);
            return;
        }
        // Comes after the audience limit, so a client refused at the new table keeps watching the
        // old one.
        if (!found->second.mWatching.empty()) {
            if (auto old = mTables.find(found->second.mWatching); old != mTables.end())
                old->second->unwatch(id);
        }
        found->second.mWatching = table.id();
        table.watch(id);
    };
    std::string tableId = m.tableId;
    // A code takes precedence over a table id. If the code is not known here, the store is asked
    // for it below.
    if (!m.code.empty()) {
        auto code = mCodes.find(m.code);
        if (code != mCodes.end()) tableId = code->second;
    }
    if (auto table = mTables.find(tableId); table != mTables.end()) {
        watchHere(*table->second);
        return;
    }
    if (!mSettings.mShared) {
        refuse(id, ErrorCode::NoSuchTable, "no such table", &m);
        return;
    }
    findElsewhere(
        id,
        [code = m.code, tableId = m.tableId, alive = mSettings.mTakeoverAfter.count()](TableStore& store) {
            return code.empty() ? store.tableById(tableId, alive) : store.tableByCode(code, alive);
        },
        watchHere, m);
}

void TableService::leave(ClientId id, Client& client, const ClientMessage& m) {
    // A spectator's leave ends the watching and goes no further; a seat is considered only if the
    // client watches nothing.
    if (!client.mWatching.empty()) {
        if (auto table = mTables.find(client.mWatching); table != mTables.end()) table->second->unwatch(id);
        client.mWatching.clear();
        reply(id, {{"type", "left"}}, m);
        return;
    }
    int seat = -1;
    Table* table = seatedTable(client, &seat);
    if (!table) {
        refuse(id, ErrorCode::NotSeated, "you are not seated at a table", &m);
        return;
    }
    // Leaving may close the table and take it out of mTables, which would destroy it in the middle
    // of its own leave().
    std::shared_ptr<Table> keep = table->shared_from_this();
    // The answer follows what the table sent before the player left.
    table->sendTo(id, dumped(m.ref ? json{{"type", "left"}, {"ref", *m.ref}} : json{{"type", "left"}}));
    table->leave(seat);
}

// Resolves a table that is not in mTables. After the lookup there are four ends: a refusal, here()
// with a table that is local by now, a "moved" to its live server, or a claim followed by here().
// here() may thus run much later, and must not rely on references from the original call.
void TableService::findElsewhere(ClientId id, std::function<std::optional<TablePlace>(TableStore&)> lookup,
                                 std::function<void(Table&)> here, const ClientMessage& m) {
    mStore.read<std::optional<TablePlace>>(
        std::move(lookup), [this, id, here = std::move(here), m](
                               std::optional<std::optional<TablePlace>> place, std::string error) {
            if (!mClients.count(id)) return;
            if (!place) {
                log("looking a table up failed: " + error);
                refuse(id, ErrorCode::Unavailable, "the store is unavailable; try again shortly", &m);
                return;
            }
            if (!*place || (*place)->mState == "closed") {
                refuse(id, ErrorCode::NoSuchTable, "no such table", &m);
                return;
            }
            const TablePlace& p = **place;
            // Checked before the owner, because the table may have been resumed here while the
            // query was out.
            if (auto local = mTables.find(p.mTableId); local != mTables.end()) {
                here(*local->second);
                return;
            }
            if (p.mOwner != mStore.serverId() && p.mOwnerAlive && !p.mOwnerUrl.empty()) {
                sendMoved(id, p.mTableId, p.mOwnerUrl);
                return;
            }
            // Its server is dead (or it stopped and left the table to whoever comes): take it over now.
            claim(p.mTableId, [this, id, here, m](Table* table) {
                // The claim was a second trip to the store, so the client may have gone since the
                // check above.
                if (!mClients.count(id)) return;
                if (table) {
                    here(*table);
                } else {
                    // Another server took it first, or its lease has not run out yet: the client asks again.
                    refuse(id, ErrorCode::Unavailable,
                           "that table is moving to another server; try again shortly", &m);
                }
            });
        });
}

// Tries to take one table from a dead server; done gets the live table, or null if the claim, the
// loading or the resuming failed.
void TableService::claim(const std::string& tableId, std::function<void(Table*)> done) {
    const std::int64_t deadAfter = mSettings.mTakeoverAfter.count();
    mStore.read<std::optional<LoadedTable>>(
        [me = mStore.serverId(), tableId, deadAfter](TableStore& store) -> std::optional<LoadedTable> {
            if (!store.claimTable(me, tableId, deadAfter)) return std::nullopt;
            return store.loadTable(tableId);
        },
        [this, tableId, done = std::move(done)](std::optional<std::optional<LoadedTable>> loaded,
                                                std::string) {
            // If two clients ask for the same table together, the first answer resumes it and the
            // second skips that step. Both then find it in mTables below, which is why done goes
            // by the map and not by loaded.
            if (loaded && *loaded && !mTables.count(tableId)) {
                log(fmt::format("taking over table {}", tableId));
                resumeLoaded(**loaded);
            }
            auto table = mTables.find(tableId);
            done(table == mTables.end() ? nullptr : table->second.get());
        });
}

namespace {

// Takes the samples by value because it sorts them. No samples give a count of 0 and leave the
// other figures at their defaults.
LatencyFigures figuresOf(std::vector<std::int64_t> micros) {
    LatencyFigures figures;
    figures.mCount = micros.size();
    if (micros.empty()) return figures;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        // Picks an actual sample by rank, without interpolating. With 10 samples, 0.50 gives index
        // 5, the sixth smallest, and 0.99 gives 9.9, cut to index 9, the largest. The min keeps
        // the index inside the list.
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    figures.mP50 = at(0.50);
    figures.mP99 = at(0.99);
    figures.mMax = micros.back();
    return figures;
}

}  // namespace

// Works on a copy of the samples from all tables, so the list keeps its order and goes on growing;
// the cost of a call grows with it.
LatencyFigures TableService::playLatency() const {
    return figuresOf(mPlayMicros);
}

// The same figures over a separate list of samples, so play latency and thinking lateness do not
// mix.
LatencyFigures TableService::thinkingLateness() const {
    return figuresOf(mThinkingLateMicros);
}

}  // namespace mindi::table
