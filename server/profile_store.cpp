#include "server/profile_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <ctime>

namespace mindi::server {

// A prepared statement that resets itself after each use, so a throwing step never leaves it bound.
class ProfileStore::Statement {
  public:
    Statement(ProfileStore& store, const char* sql) : mStore(store) {
        if (sqlite3_prepare_v2(store.mDb, sql, -1, &mStmt, nullptr) != SQLITE_OK) {
            store.fail("cannot prepare a statement");
        }
    }
    ~Statement() { sqlite3_finalize(mStmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        check(sqlite3_bind_text(mStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(mStmt, index, value)); }

    // SQLITE_ROW or SQLITE_DONE; anything else throws.
    int step() {
        int rc = sqlite3_step(mStmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            mStore.fail("query failed");
        }
        return rc;
    }
    std::string text(int column) const {
        const unsigned char* value = sqlite3_column_text(mStmt, column);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(mStmt, column); }
    void reset() {
        sqlite3_reset(mStmt);
        sqlite3_clear_bindings(mStmt);
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) {
            mStore.fail("cannot bind a parameter");
        }
    }

    ProfileStore& mStore;
    sqlite3_stmt* mStmt = nullptr;
};

namespace {

// Resets a statement when the scope that uses it ends, however it ends.
template <typename S>
class StatementUse {
  public:
    explicit StatementUse(S& statement) : mStatement(statement) {}
    ~StatementUse() { mStatement.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    S& mStatement;
};

PlayerRecord readPlayer(const auto& statement) {
    PlayerRecord player;
    player.mId = statement.text(0);
    player.mName = statement.text(1);
    player.mAvatarSeed = static_cast<std::uint64_t>(statement.integer(2));
    player.mOpponent = statement.integer(3) != 0;
    return player;
}

}  // namespace

ProfileStore::ProfileStore(const std::string& path) : mPath(path) {
    int rc = sqlite3_open_v2(path.c_str(), &mDb,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
        sqlite3_close(mDb);
        mDb = nullptr;
        throw StoreError(fmt::format("cannot open profile database {}: {}", path, message));
    }
    try {
        sqlite3_busy_timeout(mDb, 5000);
        // The first read tells a foreign or damaged file apart before anything is written to it.
        int version = 0;
        sqlite3_stmt* userVersion = nullptr;
        rc = sqlite3_prepare_v2(mDb, "PRAGMA user_version", -1, &userVersion, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(userVersion);
            version = rc == SQLITE_ROW ? sqlite3_column_int(userVersion, 0) : 0;
        }
        sqlite3_finalize(userVersion);
        if (rc != SQLITE_ROW) {
            throw StoreError(fmt::format("cannot open profile database {}: {}", path, sqlite3_errmsg(mDb)));
        }
        if (version > SCHEMA_VERSION) {
            throw StoreError(
                fmt::format("profile database {} has schema version {}, newer than this server's {}", path,
                            version, SCHEMA_VERSION));
        }
        if (path != ":memory:") {
            execute("PRAGMA journal_mode=WAL");
        }
        execute("PRAGMA synchronous=NORMAL");
        execute(
            "CREATE TABLE IF NOT EXISTS players ("
            "  id TEXT PRIMARY KEY NOT NULL,"
            "  name TEXT NOT NULL,"
            "  avatar_seed INTEGER NOT NULL,"
            "  is_opponent INTEGER NOT NULL DEFAULT 0,"
            "  created_at INTEGER NOT NULL)");
        execute("CREATE INDEX IF NOT EXISTS players_by_opponent ON players(is_opponent)");
        execute(fmt::format("PRAGMA user_version={}", SCHEMA_VERSION).c_str());

        mFind = std::make_unique<Statement>(
            *this, "SELECT id, name, avatar_seed, is_opponent FROM players WHERE id = ?1");
        mInsert = std::make_unique<Statement>(
            *this,
            "INSERT OR IGNORE INTO players (id, name, avatar_seed, is_opponent, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        mRandom =
            std::make_unique<Statement>(*this,
                                        "SELECT id, name, avatar_seed, is_opponent FROM players "
                                        "WHERE is_opponent = 1 AND id <> ?1 ORDER BY random() LIMIT ?2");
        mCountCreated =
            std::make_unique<Statement>(*this, "SELECT COUNT(*) FROM players WHERE is_opponent = 0");
        mCountAll = std::make_unique<Statement>(*this, "SELECT COUNT(*) FROM players");
        mCountOpponents =
            std::make_unique<Statement>(*this, "SELECT COUNT(*) FROM players WHERE is_opponent = 1");

        StatementUse use(*mCountCreated);
        mCountCreated->step();
        mCreatedCount = mCountCreated->integer(0);
    } catch (...) {
        mFind.reset();
        mInsert.reset();
        mRandom.reset();
        mCountCreated.reset();
        mCountAll.reset();
        mCountOpponents.reset();
        sqlite3_close(mDb);
        mDb = nullptr;
        throw;
    }
}

ProfileStore::~ProfileStore() {
    // Statements must be finalised before the connection can close.
    mFind.reset();
    mInsert.reset();
    mRandom.reset();
    mCountCreated.reset();
    mCountAll.reset();
    mCountOpponents.reset();
    sqlite3_close(mDb);
}

void ProfileStore::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(fmt::format("profile database {}: {}", mPath, message));
    }
}

void ProfileStore::fail(const std::string& what) const {
    throw StoreError(fmt::format("profile database {}: {}: {}", mPath, what, sqlite3_errmsg(mDb)));
}

int ProfileStore::seedOpponents(const std::vector<OpponentSeed>& opponents) {
    std::lock_guard lock(mMutex);
    execute("BEGIN IMMEDIATE");
    int added = 0;
    try {
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        for (const OpponentSeed& opponent : opponents) {
            StatementUse use(*mInsert);
            mInsert->bind(1, opponent.mId);
            mInsert->bind(2, opponent.mName);
            mInsert->bind(3, static_cast<std::int64_t>(opponent.mAvatarSeed));
            mInsert->bind(4, std::int64_t{1});
            mInsert->bind(5, now);
            mInsert->step();
            added += sqlite3_changes(mDb);
        }
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return added;
}

std::optional<PlayerRecord> ProfileStore::findPlayer(const std::string& id) {
    std::lock_guard lock(mMutex);
    StatementUse use(*mFind);
    mFind->bind(1, id);
    if (mFind->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return readPlayer(*mFind);
}

InsertResult ProfileStore::insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers) {
    std::lock_guard lock(mMutex);
    if (mCreatedCount >= maxPlayers) {
        return InsertResult::Full;
    }
    StatementUse use(*mInsert);
    mInsert->bind(1, player.mId);
    mInsert->bind(2, player.mName);
    mInsert->bind(3, static_cast<std::int64_t>(player.mAvatarSeed));
    mInsert->bind(4, std::int64_t{0});
    mInsert->bind(5, static_cast<std::int64_t>(std::time(nullptr)));
    mInsert->step();
    if (sqlite3_changes(mDb) == 0) {
        return InsertResult::IdTaken;
    }
    ++mCreatedCount;
    return InsertResult::Inserted;
}

std::vector<PlayerRecord> ProfileStore::randomOpponents(const std::string& excludeId, int count) {
    std::lock_guard lock(mMutex);
    StatementUse use(*mRandom);
    mRandom->bind(1, excludeId);
    mRandom->bind(2, static_cast<std::int64_t>(count));
    std::vector<PlayerRecord> players;
    while (mRandom->step() == SQLITE_ROW) {
        players.push_back(readPlayer(*mRandom));
    }
    return players;
}

std::int64_t ProfileStore::playerCount() {
    std::lock_guard lock(mMutex);
    StatementUse use(*mCountAll);
    mCountAll->step();
    return mCountAll->integer(0);
}

std::int64_t ProfileStore::opponentCount() {
    std::lock_guard lock(mMutex);
    StatementUse use(*mCountOpponents);
    mCountOpponents->step();
    return mCountOpponents->integer(0);
}

}  // namespace mindi::server
