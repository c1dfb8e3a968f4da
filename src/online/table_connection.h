#pragma once
// The game's connection to the table service: one WebSocket, signed in with the player's token, made
// again by itself when it drops (with growing pauses between tries), and moved where the service
// says a table lives. What the service says after signing in is handed on in order, as JSON, to
// whoever owns the connection (the table session); it knows nothing of scenes.
//
// The token is the player's key to their seat and chips on that service: it is kept in the player's
// store under the service's address, and never written to the log.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/websocket.h"

namespace platform {
class PrefsStore;
}

namespace online {

// The pauses of a connection, in seconds of real time: the service's clock runs in real time.
struct ConnectionPace {
    double firstRetry = 0.2;  // after a drop; doubled after every failed try
    double maxRetry = 3.0;
    double pingAfter = 4.0;   // silence this long: a ping
    double lostAfter = 10.0;  // silence this long: the link is dead, though nothing said so
    // How long to keep trying: while seated, as long as the service holds the seat for a player
    // who dropped; otherwise a few tries, and then the player is told.
    double giveUpSeated = 60.0;
    double giveUpElsewhere = 4.0;
};

// What hello says of the player; an empty name lets the service give one.
struct PlayerProfile {
    std::string name;
    int picture = 0;
};

enum class LinkState {
    Connecting,    // the first connection is being made
    SigningIn,     // open; hello sent
    Ready,         // signed in: messages flow
    Reconnecting,  // the connection dropped; it is being made again
    Failed,        // given up: failure() says why, for the player
};

class TableConnection {
  public:
    using Clock = std::function<double()>;  // seconds; steady

    // `store` keeps the token (none: kept for this run only).
    TableConnection(std::string url, PlayerProfile me, platform::PrefsStore* store, ConnectionPace pace = {},
                    Clock clock = {});
    ~TableConnection();
    TableConnection(const TableConnection&) = delete;
    TableConnection& operator=(const TableConnection&) = delete;

    void start();
    // Once a frame: reads the socket, signs in, pings, and tries again when due.
    void update();
    // Sends a message now when signed in; otherwise it waits for the next sign-in. Returns its ref,
    // the number the service's reply or error carries.
    int64_t send(nlohmann::json message);
    // The next message the service sent after signing in (a reply, an error, a table, an event...).
    std::optional<nlohmann::json> next();
    // Says goodbye (leave) and closes; nothing is tried again.
    void close();

    LinkState state() const { return mState; }
    bool ready() const { return mState == LinkState::Ready; }
    // Why it gave up, in words for the player (English; the screens translate it).
    const std::string& failure() const { return mFailure; }
    // The technical reason of the last drop, for the log.
    const std::string& lastDrop() const { return mLastDrop; }
    // Whether the player sits at a table (while so, a drop is worth a longer wait).
    void setSeated(bool seated) { mSeated = seated; }
    // How many times it signed in again after a drop.
    int reconnects() const { return mReconnects; }

    // Told by welcome.
    const std::string& playerId() const { return mPlayerId; }
    const std::string& name() const { return mName; }
    int picture() const { return mPicture; }
    int64_t chips() const { return mChips; }
    const std::string& homeUrl() const { return mHome; }
    const std::string& url() const { return mUrl; }

    // The store key of the token for a service address.
    static std::string tokenKey(const std::string& url);

  private:
    void connect(const std::string& url);
    void dropped(const std::string& why);
    void giveUp(std::string forPlayer, const std::string& why);
    void onOpen();
    void onMessage(const std::string& text);
    void sendNow(nlohmann::json message);
    std::string token() const;
    void keepToken(const std::string& token);
    void forgetToken();

    std::string mHome;  // the address given; a move goes elsewhere for a while
    std::string mUrl;
    PlayerProfile mMe;
    platform::PrefsStore* mStore;
    ConnectionPace mPace;
    Clock mClock;
    platform::WebSocketPtr mSocket;
    LinkState mState = LinkState::Connecting;
    std::string mFailure;
    std::string mLastDrop;
    bool mSeated = false;
    bool mStarted = false;
    bool mOpened = false;  // the socket opened once since the last connect()
    bool mEverReady = false;
    std::string mMemoryToken;  // without a store
    double mNextTry = -1.0;
    double mRetry = 0.0;
    double mTryingSince = -1.0;
    double mLastHeard = 0.0;
    double mLastSent = 0.0;
    int mReconnects = 0;
    int64_t mNextRef = 1;
    std::deque<nlohmann::json> mWaiting;  // sent before signing in
    std::deque<nlohmann::json> mInbox;
    std::string mPlayerId, mName;
    int mPicture = 0;
    int64_t mChips = 0;
};

}  // namespace online
