#pragma once
// The table service: accounts, the lobby and the tables, behind the messages of docs/protocol.md. It
// knows nothing of sockets: the server hands it each connection as a ClientLink and each text frame
// as it arrives, all on the game loop's thread. With several servers on one PostgreSQL database it
// also says where a table lives, keeps its own tables' lease alive and takes over a dead server's.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/table_decisions.h"
#include "server/table_game.h"
#include "server/table_loop.h"
#include "server/table_protocol.h"
#include "server/table_store_queue.h"

namespace mindi::table {

// One client connection as the service sees it. Called on the loop thread; the link hands the frame to
// its socket's own thread.
class ClientLink {
  public:
    virtual ~ClientLink() = default;
    virtual void send(const Frame& frame) = 0;
    // Closes the connection once what was sent before has gone out.
    virtual void close(std::string_view reason) = 0;
};

struct ServiceSettings {
    TablePace mPace;
    Millis mHelloTimeout{5000};  // a connection must say hello this soon
    // Messages per second a connection may send, and the burst it may save up.
    double mMessageRate = 20;
    double mMessageBurst = 40;
    // A connection refused this many times in a row for its rate is closed.
    int mRefusalsBeforeClose = 200;
    double mEmoteRate = 0.5;  // emotes per second per player
    double mEmoteBurst = 3;
    int mMaxWatchers = 16;  // spectators per table
    // Several servers share the database: the lobby looks across them, leases are kept and a dead
    // server's tables are taken over. Without it this server owns every table of its database.
    bool mShared = false;
    std::string mPublicUrl;  // how clients reach this server, for the others to tell them
    Millis mHeartbeat{1000};
    Millis mTakeoverAfter{3000};  // a server silent this long is dead
    Millis mClaimEvery{500};
    int mClaimBatch = 64;
    // Threads on which the stronger computer seats think; 0: on the loop (tests on a manual loop).
    int mDecisionThreads = 0;
    std::function<void(const std::string&)> mLog;
};

// Figures of the play-to-events time, in microseconds.
struct LatencyFigures {
    std::size_t mCount = 0;
    std::int64_t mP50 = 0, mP99 = 0, mMax = 0;
};

class TableService final : public TableHost {
  public:
    TableService(GameLoop& loop, StoreQueue& store, ServiceSettings settings);
    ~TableService() override;
    TableService(const TableService&) = delete;
    TableService& operator=(const TableService&) = delete;

    // Registers this server and resumes the tables it owns (all open tables, when not shared); `ready`
    // gets the number of tables resumed, or an error.
    void start(std::function<void(int tables, std::string error)> ready);
    ClientId connect(std::shared_ptr<ClientLink> link, std::string address);
    void receive(ClientId client, std::string_view text, TimePoint received);
    void disconnect(ClientId client);
    // Stops every table, lets the store finish and hands the tables on; then `done`.
    void stop(std::function<void()> done);

    std::size_t tableCount() const { return mTables.size(); }
    std::size_t clientCount() const { return mClients.size(); }
    LatencyFigures playLatency() const;
    void clearPlayLatency() { mPlayMicros.clear(); }
    // How late the stronger computers' cards were after their pauses (their thinking had not finished).
    LatencyFigures thinkingLateness() const;
    void clearThinkingLateness() {
        mThinkingLateMicros.clear();
        mThinkingOvertaken = 0;
    }
    // Of them, how many were the Expert's instead of a slower level's.
    std::size_t cardsOvertaken() const { return mThinkingOvertaken; }
    const DecisionPool* decisionPool() const { return mDecisions.get(); }
    const std::string& serverId() const { return mStore.serverId(); }
    // Before start(): how clients reach this server.
    void setPublicUrl(std::string url) { mSettings.mPublicUrl = std::move(url); }

    // ---- TableHost ----
    GameLoop& loop() override { return mLoop; }
    StoreQueue& store() override { return mStore; }
    DecisionPool* decisions() override { return mDecisions.get(); }
    void thinkingLate(std::int64_t micros) override { mThinkingLateMicros.push_back(micros); }
    void thinkingOvertaken() override { ++mThinkingOvertaken; }
    const TablePace& pace() const override { return mSettings.mPace; }
    void send(ClientId client, const Frame& frame) override;
    void log(const std::string& line) override;
    std::uint64_t randomBits() override;
    void seatChanged(const std::string& playerId, const std::string& tableId) override;
    void chipsChanged(const std::string& playerId, std::int64_t chips, bool gifted) override;
    void tableGone(Table& table, bool lost) override;

  private:
    struct Bucket {
        double mTokens = 0;
        TimePoint mLast{};
        bool take(double rate, double burst, TimePoint now);
    };
    enum class Phase { New, Greeting, Ready };
    struct Client {
        std::shared_ptr<ClientLink> mLink;
        std::string mAddress;
        Phase mPhase = Phase::New;
        std::string mPlayerId;
        std::string mName;
        int mPicture = 0;
        std::int64_t mChips = 0;
        std::string mWatching;
        Bucket mMessages;
        Bucket mEmotes;
        int mRefusedInARow = 0;
        std::unique_ptr<Timer> mHelloTimer;
    };

    void refuse(ClientId id, ErrorCode code, std::string_view message, const ClientMessage* about);
    void reply(ClientId id, const nlohmann::json& message, const ClientMessage& about);
    void handle(ClientId id, Client& client, const ClientMessage& message, TimePoint received);
    void hello(ClientId id, Client& client, const ClientMessage& message);
    void welcome(ClientId id, const PlayerAccount& account, const std::string& token,
                 const ClientMessage& hello);
    void placePlayer(ClientId id, const std::string& storedTableId);
    void profile(ClientId id, Client& client, const ClientMessage& message);
    void quickPlay(ClientId id, Client& client, const ClientMessage& message);
    void createTable(ClientId id, Client& client, const ClientMessage& message);
    void joinTable(ClientId id, Client& client, const ClientMessage& message);
    void watch(ClientId id, Client& client, const ClientMessage& message);
    void leave(ClientId id, Client& client, const ClientMessage& message);
    void seatAtTable(ClientId id, Client& client, Table& table, const ClientMessage& message);
    // The table of the seat the client's player holds here, and the seat; nullptr when none.
    Table* seatedTable(const Client& client, int* seat);
    std::shared_ptr<Table> newTable(rules::TrumpMode mode, ai::Level level, bool isPublic);
    void addTable(const std::shared_ptr<Table>& table);
    // Looks a table up across the servers (shared database): tells the client where it lives, or takes it
    // over when its server is dead; `here` runs when the table is (now) this server's.
    void findElsewhere(ClientId id, std::function<std::optional<TablePlace>(TableStore&)> lookup,
                       std::function<void(Table&)> here, const ClientMessage& message);
    void claim(const std::string& tableId, std::function<void(Table*)> done);
    void resumeLoaded(const LoadedTable& loaded);
    void heartbeat();
    void claimOrphans();
    void sendMoved(ClientId id, const std::string& tableId, const std::string& url);

    GameLoop& mLoop;
    StoreQueue& mStore;
    ServiceSettings mSettings;
    ClientId mNextClient = 1;
    std::unordered_map<ClientId, Client> mClients;
    std::unordered_map<std::string, ClientId> mOnline;       // player id -> their connection
    std::unordered_map<std::string, std::string> mSeatedAt;  // player id -> table id (tables here)
    std::unordered_map<std::string, std::shared_ptr<Table>> mTables;
    std::unordered_map<std::string, std::string> mCodes;  // code -> table id
    std::vector<std::int64_t> mPlayMicros;
    std::vector<std::int64_t> mThinkingLateMicros;
    std::size_t mThinkingOvertaken = 0;
    std::unique_ptr<DecisionPool> mDecisions;
    Timer mHeartbeatTimer;
    Timer mClaimTimer;
    bool mStopping = false;
    bool mClaiming = false;
};

}  // namespace mindi::table
