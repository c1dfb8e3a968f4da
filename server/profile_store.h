#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/opponent_roster.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mindi::server {

struct PlayerRecord {
    std::string mId;
    std::string mName;
    std::uint64_t mAvatarSeed = 0;
    bool mOpponent = false;
};

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class InsertResult { Inserted, IdTaken, Full };

// The players table in one SQLite file. Every statement is prepared once with bound parameters; one
// connection serves all request threads behind a mutex (the work per request is tiny).
class ProfileStore {
  public:
    static constexpr int SCHEMA_VERSION = 1;

    // Opens or creates the database at `path` (":memory:" works too). Throws StoreError when the file
    // is not a database of ours or cannot be opened; an existing file is never replaced.
    explicit ProfileStore(const std::string& path);
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Adds the opponents whose ids are missing; existing rows are left alone. Returns how many were added.
    int seedOpponents(const std::vector<OpponentSeed>& opponents);

    std::optional<PlayerRecord> findPlayer(const std::string& id);

    // Adds a non-opponent player unless the id exists or `maxPlayers` created players are stored.
    InsertResult insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers);

    // Up to `count` distinct opponents in random order, never the one with id `excludeId`.
    std::vector<PlayerRecord> randomOpponents(const std::string& excludeId, int count);

    std::int64_t playerCount();
    std::int64_t opponentCount();
    const std::string& path() const { return mPath; }

  private:
    class Statement;

    void execute(const char* sql);
    [[noreturn]] void fail(const std::string& what) const;

    std::string mPath;
    sqlite3* mDb = nullptr;
    std::mutex mMutex;
    std::unique_ptr<Statement> mFind;
    std::unique_ptr<Statement> mInsert;
    std::unique_ptr<Statement> mRandom;
    std::unique_ptr<Statement> mCountCreated;
    std::unique_ptr<Statement> mCountAll;
    std::unique_ptr<Statement> mCountOpponents;
    std::int64_t mCreatedCount = 0;
};

}  // namespace mindi::server
