#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/opponent_roster.h"

namespace mindi::server {

struct PlayerRecord {
    std::string mId;
    std::string mName;
    std::uint64_t mAvatarSeed = 0;
    bool mOpponent = false;
    // Seconds since the epoch: when the player was made (0 when inserting: now), and when it was last
    // asked for by its id (as made, until it comes back).
    std::int64_t mCreatedAt = 0;
    std::int64_t mLastSeen = 0;
};

// Something is wrong with the database itself: not ours, damaged, a query that cannot run.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The database cannot be reached or is locked right now; the same request may work a moment later.
class StoreUnavailable : public StoreError {
  public:
    using StoreError::StoreError;
};

enum class InsertResult { Inserted, IdTaken, Full };

struct StoreSettings {
    // Most connections open at once; one per request thread is enough, as a thread runs one query at a time.
    int mConnections = 8;
    // How long a locked SQLite file is waited for before the request is answered 503.
    std::chrono::milliseconds mBusyTimeout{2000};
    // How long a PostgreSQL statement may run (waiting for a lock included) before it is cancelled.
    std::chrono::milliseconds mQueryTimeout{5000};
    // How long this server waits for any one PostgreSQL call (connecting included) before it gives the
    // connection up and answers 503: the database's own time-out cannot fire when the database is stuck
    // (a stopped host, a partition). Far above what a call takes (a millisecond or two); 0: the query
    // time-out and a little more.
    std::chrono::milliseconds mCallDeadline{2000};
    // After a failed connection attempt, requests fail at once for this long instead of each trying again.
    std::chrono::milliseconds mReconnectPause{250};
};

// The players: computer opponents seeded from the roster, and the players getPlayer creates. Every
// operation may be called from any thread at once. Opponents carry dense slot numbers 0..n-1 so that a
// random pick is a few index look-ups rather than a sort of the table.
class ProfileStore {
  public:
    virtual ~ProfileStore() = default;

    // Adds the opponents whose ids are missing; existing rows are left alone. Returns how many were added.
    virtual int seedOpponents(const std::vector<OpponentSeed>& opponents) = 0;

    virtual std::optional<PlayerRecord> findPlayer(const std::string& id) = 0;

    // Adds a non-opponent player unless the id exists or `maxPlayers` created players are stored. The cap
    // is kept in the database, so it holds across every server that shares it.
    virtual InsertResult insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers) = 0;

    // The player came back (asked for by its id) at `now`: it is no longer one that was made and never used.
    virtual void notePlayerSeen(const std::string& id, std::int64_t now) = 0;
    // Removes up to `limit` made players that were never used after the request that made them and were
    // made before `madeBefore`, oldest first; their places under the cap are free again. How many went.
    virtual int removeUnusedPlayers(std::int64_t madeBefore, int limit) = 0;

    // Up to `count` distinct opponents in random order, never the one with id `excludeId`.
    std::vector<PlayerRecord> randomOpponents(const std::string& excludeId, int count);
    // Draws of up to this many look opponents up by slot; larger ones sort the table.
    static constexpr int MAX_DRAWN_BY_SLOT = 7;

    virtual std::int64_t playerCount() = 0;
    virtual std::int64_t opponentCount() = 0;

    // Names the database for log lines; never holds a password.
    virtual std::string description() const = 0;

  protected:
    struct SlotDraw {
        std::int64_t mSlotCount = 0;  // opponents in the database when the draw ran
        std::vector<PlayerRecord> mPlayers;
    };
    // The opponents holding any of `slots` (at most MAX_DRAWN_BY_SLOT + 1), and the current number of slots.
    virtual SlotDraw opponentsAtSlots(const std::vector<std::int64_t>& slots) = 0;
    // The same answer the slow way, for a database whose slots have gaps (rows removed by hand).
    virtual std::vector<PlayerRecord> randomOpponentsBySorting(const std::string& excludeId, int count) = 0;

  private:
    std::atomic<std::int64_t> mKnownSlots{-1};
};

// "sqlite:PATH", a plain PATH, or a "postgresql://" / "postgres://" URI. Throws StoreError when the
// database cannot be opened or is not one of ours, StoreUnavailable when a server cannot be reached.
std::unique_ptr<ProfileStore> openProfileStore(const std::string& db, const StoreSettings& settings = {});

bool isPostgresAddress(const std::string& db);

// The database address fit for a log line: a PostgreSQL URI loses its password.
std::string describeDatabase(const std::string& db);

}  // namespace mindi::server
