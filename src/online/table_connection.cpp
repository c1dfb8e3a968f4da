/*
 * Keeps one signed-in WebSocket to the table service and makes it again when it drops. After
 * start(), the owner calls update() regularly; it starts due retries, reads messages and notices a
 * closed or silent link. onOpen() sends the hello, and the welcome in onMessage() makes the link
 * Ready and lets out what send() had queued. Messages for the game collect in an inbox that next()
 * empties. dropped() plans another try after a growing wait, while giveUp() ends in Failed, where
 * update() does nothing more.
 */
#include "online/table_connection.h"

#include <fmt/format.h>

#include <algorithm>

#include "online/table_messages.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace online {

using nlohmann::json;
using platform::Log;

namespace {

// The player's words for what went wrong (the log has the details).
constexpr const char* CANNOT_REACH =
    platform::trMark("The table service cannot be reached. Please check your internet connection.");
constexpr const char* OTHER_VERSION =
    platform::trMark("The table service speaks another version of the game.");
constexpr const char* REPLACED = platform::trMark("You sat down at the table again from another window.");
constexpr const char* REFUSED = platform::trMark("The table service refused to let you in.");

// A steady clock, so setting the system time neither cuts short nor stretches the waits measured
// with it.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

platform::WebSocketLimits limits() {
    platform::WebSocketLimits l;
    l.connectTimeoutMs = 5000;
    l.maxMessageBytes = 256 * 1024;  // a state message is a few kilobytes
    return l;
}

}  // namespace

// mHome is the address given and stays as it is; mUrl follows a move and returns to mHome. mUrl is
// copied from mHome, so mHome must be declared before it.
TableConnection::TableConnection(std::string url, PlayerProfile me, platform::PrefsStore* store,
                                 ConnectionPace pace, Clock clock)
    : mHome(std::move(url)),
      mUrl(mHome),
      mMe(std::move(me)),
      mStore(store),
      mPace(pace),
      mClock(clock ? std::move(clock) : Clock(steadySeconds)) {}

TableConnection::~TableConnection() {
    if (mSocket) mSocket->close();
}

std::string TableConnection::tokenKey(const std::string& url) {
    return "tabletoken " + url;
}

std::string TableConnection::token() const {
    // Looked up by mHome even after a move, so the account stays the same at the address the table
    // moved to.
    return mStore ? mStore->getString(tokenKey(mHome)) : mMemoryToken;
}

void TableConnection::keepToken(const std::string& t) {
    if (!mStore) {
        mMemoryToken = t;
        return;
    }
    mStore->setString(tokenKey(mHome), t);
    mStore->save();
}

void TableConnection::forgetToken() {
    mMemoryToken.clear();
    if (!mStore) return;
    mStore->deleteKey(tokenKey(mHome));
    mStore->save();
}

void TableConnection::start() {
    if (mStarted) return;
    mStarted = true;
    mTryingSince = mClock();
    connect(mHome);
}

void TableConnection::connect(const std::string& url) {
    mUrl = url;
    mOpened = false;
    mNextTry = -1.0;
    mState = mEverReady ? LinkState::Reconnecting : LinkState::Connecting;
    Log::info(fmt::format("table service: connecting to {}", url));
    mSocket = platform::WebSocket::connect(url, limits());
    // A socket that is closed on return ends the attempts at once. A failure that shows later is
    // found by update() and goes through dropped(), which tries again.
    if (mSocket->isClosed()) giveUp(CANNOT_REACH, mSocket->error());
}

void TableConnection::giveUp(std::string forPlayer, const std::string& why) {
    Log::warning(fmt::format("table service: gave up: {}", why));
    if (mSocket) mSocket->close();
    mSocket.reset();
    mState = LinkState::Failed;
    mFailure = std::move(forPlayer);
    // Unsent messages are dropped, but the inbox is left, so next() still hands out what had
    // arrived.
    mWaiting.clear();
}

void TableConnection::dropped(const std::string& why) {
    mLastDrop = why;
    if (mSocket) mSocket->close();
    mSocket.reset();
    const double now = mClock();
    // Marks the start of an unbroken run of failures: the first drop after a sign-in sets it,
    // further drops keep it, and the welcome makes it negative again. Opening a socket without
    // being let in does not restart the limit.
    if (mTryingSince < 0) mTryingSince = now;
    const double limit = mSeated ? mPace.giveUpSeated : mPace.giveUpElsewhere;
    if (now - mTryingSince >= limit) {
        giveUp(CANNOT_REACH, fmt::format("{} (trying for {:.0f} s)", why, now - mTryingSince));
        return;
    }
    // The wait doubles up to the cap: with a first wait of 1 s and a cap of 8 s it goes 1, 2, 4,
    // 8, 8. The welcome sets it back to 0.
    mRetry = mRetry <= 0.0 ? mPace.firstRetry : std::min(mPace.maxRetry, mRetry * 2.0);
    mNextTry = now + mRetry;
    mState = mEverReady ? LinkState::Reconnecting : LinkState::Connecting;
    Log::warning(fmt::format("table service: connection lost ({}); trying again in {:g} s", why, mRetry));
}

// Also called again on the same socket after a refused token or name, so it builds the hello from
// whatever is left of the two.
void TableConnection::onOpen() {
    mOpened = true;
    mState = LinkState::SigningIn;
    mLastHeard = mClock();
    json hello = {{"type", "hello"}, {"version", PROTOCOL_VERSION}};
    if (const std::string t = token(); !t.empty()) hello["token"] = t;
    if (!mMe.name.empty()) hello["name"] = mMe.name;
    hello["picture"] = std::clamp(mMe.picture, 0, 5);
    sendNow(std::move(hello));
}

void TableConnection::sendNow(json message) {
    if (!mSocket) return;
    mLastSent = mClock();
    mSocket->send(message.dump());
}

// Returns a new ref in whatever state the link is. When Ready the message goes out at once, before
// that it waits for the welcome, and after a failure it is dropped although the caller still gets
// its ref.
int64_t TableConnection::send(json message) {
    const int64_t ref = mNextRef++;
    message["ref"] = ref;
    if (mState == LinkState::Ready) {
        sendNow(std::move(message));
    } else if (mState != LinkState::Failed) {
        mWaiting.push_back(std::move(message));
    }
    return ref;
}

std::optional<json> TableConnection::next() {
    if (mInbox.empty()) return std::nullopt;
    json j = std::move(mInbox.front());
    mInbox.pop_front();
    return j;
}

void TableConnection::close() {
    if (mSocket) mSocket->close();
    mSocket.reset();
    // Lets a later start() connect again; after giveUp() it would not, since mStarted stays set
    // there.
    mStarted = false;
    mState = LinkState::Failed;
    mWaiting.clear();
}

void TableConnection::onMessage(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        Log::warning("table service: a message that is not one of the protocol's; ignored");
        return;
    }
    const std::string type = j["type"].get<std::string>();
    if (type == "pong") return;
    if (mState == LinkState::SigningIn) {
        if (type == "welcome") {
            if (auto t = j.find("token"); t != j.end() && t->is_string()) keepToken(t->get<std::string>());
            mPlayerId = j.value("player", std::string());
            mName = j.value("name", std::string());
            mPicture = j.value("picture", 0);
            mChips = j.value("chips", int64_t{0});
            // Tested before mEverReady is set, so the first welcome is not counted as a reconnect.
            if (mEverReady) ++mReconnects;
            mEverReady = true;
            mState = LinkState::Ready;
            mRetry = 0.0;
            mTryingSince = -1.0;
            Log::info(fmt::format("table service: signed in as {} ({})", mName, mPlayerId));
            // Goes into the inbox before the queued messages are sent, so next() gives the welcome
            // ahead of the answers to them.
            mInbox.push_back(std::move(j));
            while (!mWaiting.empty() && mState == LinkState::Ready) {
                sendNow(std::move(mWaiting.front()));
                mWaiting.pop_front();
            }
            return;
        }
        if (type == "error") {
            const ErrorInfo e = readError(j);
            if (e.code == "bad_token") {
                // An account this service does not know (its store was wiped, or another service
                // answers at the address): a new one.
                Log::warning("table service: the kept token is not known there; signing in anew");
                forgetToken();
                onOpen();
                return;
            }
            if (e.code == "bad_name") {
                Log::warning(fmt::format("table service: the name was refused ({}); signing in without it",
                                         e.message));
                mMe.name.clear();
                onOpen();
                return;
            }
            if (e.code == "version_unsupported") return giveUp(OTHER_VERSION, e.message);
            // These two are taken as passing trouble and tried again after a wait; the codes not
            // handled above end the link.
            if (e.code == "rate_limited" || e.code == "unavailable") return dropped(e.message);
            return giveUp(REFUSED, fmt::format("{}: {}", e.code, e.message));
        }
    }
    // Gives up rather than retrying: signing in again could push out the newer connection in turn.
    // While signing in, types other than welcome and error also come down to here.
    if (type == "replaced") return giveUp(REPLACED, "replaced by another connection of this account");
    if (type == "moved") {
        std::string why;
        const std::string url = j.value("url", std::string());
        if (!url.empty() && platform::parseWebSocketUrl(url, &why)) {
            Log::info(fmt::format("table service: the table lives at {} now", url));
            mSocket->close();
            mSocket.reset();
            connect(url);
            return;
        }
        if (!url.empty()) Log::warning(fmt::format("table service: a move to an address refused ({})", why));
        // The table is moving: back where we came from, after a moment.
        mUrl = mHome;
        dropped("the table is moving");
        return;
    }
    if (type == "profile") {
        mName = j.value("name", mName);
        mPicture = j.value("picture", mPicture);
    } else if (type == "chips") {
        mChips = j.value("chips", mChips);
    }
    // Profile and chips messages are passed on as well, once the copies here are updated; a field
    // they leave out keeps its old value.
    mInbox.push_back(std::move(j));
}

void TableConnection::update() {
    if (!mStarted || mState == LinkState::Failed) return;
    const double now = mClock();
    if (!mSocket) {
        if (mNextTry >= 0.0 && now >= mNextTry) connect(mUrl.empty() ? mHome : mUrl);
        return;
    }
    if (mSocket->isOpen() && !mOpened) onOpen();
    // onMessage() may drop the socket or, on a move, put a new one in its place, so mSocket is
    // tested again on each round and once more after the loop.
    while (mSocket) {
        std::optional<std::string> text = mSocket->receive();
        if (!text) break;
        // Whatever arrives counts as a sign of life, a pong or an unreadable message included.
        mLastHeard = now;
        onMessage(*text);
        if (mState == LinkState::Failed) return;
    }
    if (!mSocket) return;
    // Asked only after the loop has read what was there, so messages that came before the closing
    // are still handled.
    if (mSocket->isClosed()) {
        const std::string why = mSocket->error();
        // A moved table's server that cannot be reached: back to where we came from.
        if (mUrl != mHome && !mOpened) mUrl = mHome;
        dropped(why.empty() ? "connection closed" : why);
        return;
    }
    if (mOpened) {
        // A ping goes out when neither side has spoken for pingAfter seconds, and its pong renews
        // mLastHeard; pingAfter must therefore be well below lostAfter. With 20 and 45, a silent
        // service is pinged after about 20 and 40 s and dropped after 45.
        if (now - mLastHeard > mPace.lostAfter) {
            dropped(fmt::format("no word from the service for {:.0f} s", now - mLastHeard));
        } else if (mState == LinkState::Ready && now - std::max(mLastHeard, mLastSent) > mPace.pingAfter) {
            sendNow({{"type", "ping"}});
        }
    }
}

}  // namespace online
