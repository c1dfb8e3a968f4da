#pragma once

#include <memory>
#include <string>

#include "server/connection_pool.h"
#include "server/profile_store.h"

namespace mindi::server {

// The players in a PostgreSQL database through libpq, for several servers that share one database.
// Statements are prepared on each pooled connection and take their values only as parameters. A lost
// connection (the database restarted or went away) is reported as StoreUnavailable and replaced on a
// later request, so the service comes back by itself when the database does.
class PostgresProfileStore : public ProfileStore {
  public:
    // 1: players, counters; 2: when each player was last asked for.
    static constexpr int SCHEMA_VERSION = 2;
    // Without a call deadline of its own, a call waits this much past the query time-out, so that a
    // database that is up cancels a slow statement itself first.
    static constexpr std::chrono::milliseconds CALL_DEADLINE_MARGIN{500};

    // Connects and creates or checks the schema. Throws StoreUnavailable when the server cannot be
    // reached, StoreError when the URI is malformed or the database holds tables that are not ours.
    PostgresProfileStore(const std::string& uri, const StoreSettings& settings = {});
    ~PostgresProfileStore() override;

    int seedOpponents(const std::vector<OpponentSeed>& opponents) override;
    std::optional<PlayerRecord> findPlayer(const std::string& id) override;
    InsertResult insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers) override;
    void notePlayerSeen(const std::string& id, std::int64_t now) override;
    int removeUnusedPlayers(std::int64_t madeBefore, int limit) override;
    std::int64_t playerCount() override;
    std::int64_t opponentCount() override;
    std::string description() const override { return mDescription; }

    class Connection;  // one libpq connection and its prepared statements, private to the .cpp

  protected:
    SlotDraw opponentsAtSlots(const std::vector<std::int64_t>& slots) override;
    std::vector<PlayerRecord> randomOpponentsBySorting(const std::string& excludeId, int count) override;

  private:
    template <typename Work>
    auto withConnection(Work&& work);

    std::string mUri;
    std::string mDescription;
    std::chrono::milliseconds mQueryTimeout;
    std::chrono::milliseconds mCallDeadline;
    std::unique_ptr<ConnectionPool<Connection>> mPool;
};

// "postgresql://user@host:port/dbname" without the password or any other parameter.
std::string describePostgresUri(const std::string& uri);

}  // namespace mindi::server
