#pragma once

#include <memory>
#include <string>

#include "server/connection_pool.h"
#include "server/profile_store.h"

namespace mindi::server {

// The players in one SQLite file in WAL mode, so readers never wait for a writer. Each request thread
// gets a connection of its own with its statements prepared once; several server processes may share
// the file, as every write is one IMMEDIATE transaction.
class SqliteProfileStore : public ProfileStore {
  public:
    // 1: players only; 2: opponent slots and the counters table; 3: when each player was last asked for.
    static constexpr int SCHEMA_VERSION = 3;

    // Opens or creates the database at `path` (":memory:" works too, on one connection), bringing an
    // older schema up to date. Throws StoreError when the file is not a database of ours or cannot be
    // opened; an existing file is never replaced.
    explicit SqliteProfileStore(const std::string& path, const StoreSettings& settings = {});
    ~SqliteProfileStore() override;

    int seedOpponents(const std::vector<OpponentSeed>& opponents) override;
    std::optional<PlayerRecord> findPlayer(const std::string& id) override;
    InsertResult insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers) override;
    void notePlayerSeen(const std::string& id, std::int64_t now) override;
    int removeUnusedPlayers(std::int64_t madeBefore, int limit) override;
    std::int64_t playerCount() override;
    std::int64_t opponentCount() override;
    std::string description() const override { return mPath; }

  protected:
    SlotDraw opponentsAtSlots(const std::vector<std::int64_t>& slots) override;
    std::vector<PlayerRecord> randomOpponentsBySorting(const std::string& excludeId, int count) override;

  public:
    class Connection;  // one SQLite connection and its statements, private to the .cpp

  private:
    std::unique_ptr<Connection> connect();

    std::string mPath;
    StoreSettings mSettings;
    std::unique_ptr<ConnectionPool<Connection>> mPool;
};

}  // namespace mindi::server
