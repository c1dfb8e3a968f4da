/*
 * Keeps the players in an SQLite database behind a pool of connections, each with its own prepared
 * statements. An operation borrows a connection, binds and steps a statement, and resets it when
 * the scope ends. The counters table holds the state that servers share: created_players backs the
 * cap and opponent_slots gives the number of slots. Both must change in the same transaction as
 * the rows they count, or cap and draws drift from the table. A busy database surfaces as
 * StoreUnavailable, other SQLite failures as StoreError.
 */
#include "server/sqlite_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace mindi::server {

namespace {

// Extended result codes carry the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xFF is 5, SQLITE_BUSY.
bool isBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The longest pause between two tries of the start-up step while another server holds the file.
constexpr std::chrono::milliseconds MAX_START_PAUSE{50};

// Slots one draw may look up: the opponents asked for and one spare.
constexpr int DRAW_SLOTS = ProfileStore::MAX_DRAWN_BY_SLOT + 1;

// Row layout of every query that reads players: id, name, avatar_seed, is_opponent, created_at, last_seen.
constexpr const char* PLAYER_COLUMNS = "id, name, avatar_seed, is_opponent, created_at, last_seen";

// Run in order by ensureSchema inside one transaction. A row with last_seen equal to created_at is
// a player not used since it was made, and the partial index players_unused covers just those
// rows. The slot index is unique among opponents but leaves out created players, whose slot stays
// NULL.
const char* const CREATE_SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    "  id TEXT PRIMARY KEY NOT NULL,"
    "  name TEXT NOT NULL,"
    "  avatar_seed INTEGER NOT NULL,"
    "  is_opponent INTEGER NOT NULL DEFAULT 0,"
    "  created_at INTEGER NOT NULL,"
    "  opponent_slot INTEGER,"
    "  last_seen INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS players_by_opponent ON players(is_opponent)",
    "CREATE INDEX IF NOT EXISTS players_unused ON players(created_at) WHERE is_opponent = 0 AND last_seen = "
    "created_at",
    "CREATE UNIQUE INDEX IF NOT EXISTS players_by_slot ON players(opponent_slot) "
    "WHERE opponent_slot IS NOT NULL",
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)",
    "INSERT OR IGNORE INTO counters (name, value) VALUES ('created_players', 0), ('opponent_slots', 0)",
};

// Version 1 kept no slots and counted created players in memory, which no second server could see.
const char* const UPGRADE_FROM_1[] = {
    "ALTER TABLE players ADD COLUMN opponent_slot INTEGER",
    "UPDATE players SET opponent_slot = (SELECT COUNT(*) FROM players AS earlier "
    "  WHERE earlier.is_opponent = 1 AND earlier.id < players.id) WHERE is_opponent = 1",
    "CREATE UNIQUE INDEX players_by_slot ON players(opponent_slot) WHERE opponent_slot IS NOT NULL",
    "CREATE TABLE counters (name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)",
    "INSERT INTO counters (name, value) VALUES "
    "  ('created_players', (SELECT COUNT(*) FROM players WHERE is_opponent = 0)),"
    "  ('opponent_slots', (SELECT COUNT(*) FROM players WHERE is_opponent = 1))",
};

// Version 2 did not know when a player was last asked for, so none could ever be taken as unused.
// Players of an older file count as seen when they were made, that is: not used since.
const char* const UPGRADE_FROM_2[] = {
    "ALTER TABLE players ADD COLUMN last_seen INTEGER NOT NULL DEFAULT 0",
    "UPDATE players SET last_seen = created_at",
    "CREATE INDEX players_unused ON players(created_at) WHERE is_opponent = 0 AND last_seen = created_at",
};

}  // namespace

// One connection with its prepared statements. Used by one thread at a time (the pool sees to that).
class SqliteProfileStore::Connection {
  public:
    class Statement {
      public:
        // A failed prepare leaves mStmt null, so throwing here leaks nothing although the
        // destructor will not run. SQLite keeps its own copy of the SQL, so sql may point into a
        // temporary string.
        Statement(Connection& connection, const char* sql) : mConnection(connection) {
            if (sqlite3_prepare_v3(connection.mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &mStmt, nullptr) !=
                SQLITE_OK) {
                connection.fail("cannot prepare a statement", sqlite3_errcode(connection.mDb));
            }
        }
        ~Statement() { sqlite3_finalize(mStmt); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so the caller's
        // string may go away before the step.
        void bind(int index, const std::string& text) {
            check(sqlite3_bind_text(mStmt, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT));
        }
        void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(mStmt, index, value)); }

        // SQLITE_ROW or SQLITE_DONE; anything else throws (StoreUnavailable for a busy database).
        int step() {
            int rc = sqlite3_step(mStmt);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                mConnection.fail("query failed", rc);
            }
            return rc;
        }
        // SQLite's pointer holds only until the next step or reset, hence the copy. The length is
        // asked for after the text, as fetching the text may convert the value. NULL reads as an
        // empty string; use isNull to tell them apart.
        std::string text(int column) const {
            const unsigned char* value = sqlite3_column_text(mStmt, column);
            return value ? std::string(reinterpret_cast<const char*>(value),
                                       static_cast<std::size_t>(sqlite3_column_bytes(mStmt, column)))
                         : std::string();
        }
        std::int64_t integer(int column) const { return sqlite3_column_int64(mStmt, column); }
        bool isNull(int column) const { return sqlite3_column_type(mStmt, column) == SQLITE_NULL; }
        // `first` is the column where the player's fields begin: 0 for PLAYER_COLUMNS queries, 1
        // for the slot draw, which puts the slot count in front. Avatar seeds are stored as signed
        // 64-bit numbers and cast back, so the largest unsigned seed is -1 in the table and
        // returns unchanged.
        PlayerRecord player(int first = 0) const {
            return PlayerRecord{text(first),
                                text(first + 1),
                                static_cast<std::uint64_t>(integer(first + 2)),
                                integer(first + 3) != 0,
                                integer(first + 4),
                                integer(first + 5)};
        }

        // Resets the statement when the scope that uses it ends, however it ends.
        class Use {
          public:
            // Declare it after the connection is acquired, so that the reset comes while the
            // connection is still held. A SELECT left at its first row would otherwise keep its
            // read transaction open, and old bindings would leak into the next use.
            explicit Use(Statement& statement) : mStatement(statement) {}
            ~Use() {
                sqlite3_reset(mStatement.mStmt);
                sqlite3_clear_bindings(mStatement.mStmt);
            }
            Use(const Use&) = delete;
            Use& operator=(const Use&) = delete;

          private:
            Statement& mStatement;
        };

      private:
        void check(int rc) {
            if (rc != SQLITE_OK) {
                mConnection.fail("cannot bind a parameter", rc);
            }
        }

        Connection& mConnection;
        sqlite3_stmt* mStmt = nullptr;
    };

    // Rolls back unless committed, so a throwing step never leaves a transaction open.
    class Transaction {
      public:
        // IMMEDIATE takes the write lock at once, so what is read inside cannot be changed by
        // another server before the commit. If BEGIN throws, the destructor does not run and no
        // rollback is sent.
        explicit Transaction(Connection& connection) : mConnection(connection) {
            connection.execute("BEGIN IMMEDIATE");
        }
        // Calls sqlite3_exec directly because execute can throw, which a destructor must not do. A
        // COMMIT that fails leaves mDone false and so ends here too.
        ~Transaction() {
            if (!mDone) {
                sqlite3_exec(mConnection.mDb, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            mConnection.execute("COMMIT");
            mDone = true;
        }

      private:
        Connection& mConnection;
        bool mDone = false;
    };

    Connection(const std::string& path, const StoreSettings& settings) : mPath(path) {
        // Each connection is used by one thread at a time, so SQLite's own per-connection mutex is not
        // needed.
        int rc = sqlite3_open_v2(path.c_str(), &mDb,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // SQLite usually hands out a handle even when opening fails. Its message has to be copied
        // before the close, which is still needed to free it.
        if (rc != SQLITE_OK) {
            std::string message = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
            sqlite3_close(mDb);
            throw StoreError(fmt::format("cannot open profile database {}: {}", path, message));
        }
        // The destructor does not run for a constructor that throws, so the clean-up is repeated
        // here, statements first and then the handle.
        try {
            sqlite3_busy_timeout(mDb, static_cast<int>(settings.mBusyTimeout.count()));
            startUp(settings.mBusyTimeout);
            // Set on each connection, as SQLite does not store it in the file. With WAL, a power
            // cut may lose the latest commits but does not damage the database.
            execute("PRAGMA synchronous=NORMAL");
            prepare();
        } catch (...) {
            finalizeStatements();
            sqlite3_close(mDb);
            throw;
        }
    }
    ~Connection() {
        finalizeStatements();
        sqlite3_close(mDb);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void execute(const char* sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throwFor(rc, message);
        }
    }
    // Rows changed by the latest INSERT, UPDATE or DELETE on this connection, so read it right
    // after the step. An INSERT OR IGNORE that was ignored gives 0, which is how callers notice a
    // taken id.
    int changes() const { return sqlite3_changes(mDb); }

    // A statement added here must also go into finalizeStatements; left out, it would still be
    // open when sqlite3_close is called.
    std::unique_ptr<Statement> mFind;
    std::unique_ptr<Statement> mSeed;
    std::unique_ptr<Statement> mSlotCount;
    std::unique_ptr<Statement> mSetSlotCount;
    std::unique_ptr<Statement> mClaimCreated;
    std::unique_ptr<Statement> mInsertGuest;
    std::unique_ptr<Statement> mDraw;
    std::unique_ptr<Statement> mSortedDraw;
    std::unique_ptr<Statement> mCountAll;
    std::unique_ptr<Statement> mCountOpponents;
    std::unique_ptr<Statement> mNoteSeen;
    std::unique_ptr<Statement> mRemoveUnused;
    std::unique_ptr<Statement> mReleaseCreated;

  private:
    [[noreturn]] void throwFor(int rc, const std::string& message) const {
        std::string what = fmt::format("profile database {}: {}", mPath, message);
        if (isBusy(rc)) {
            throw StoreUnavailable(what);
        }
        throw StoreError(what);
    }
    [[noreturn]] void fail(const std::string& what, int rc) const {
        throwFor(rc, fmt::format("{}: {}", what, sqlite3_errmsg(mDb)));
    }

    // A new, empty file reads as version 0. A busy file throws StoreUnavailable, which startUp
    // tries again; another failure is a StoreError and ends the start-up.
    int userVersion() {
        // The first read also tells a foreign or damaged file apart before anything is written to it.
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(mDb, "PRAGMA user_version", -1, &statement, nullptr);
        int version = 0;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            version = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW) {
            if (isBusy(rc)) {
                throwFor(rc, sqlite3_errmsg(mDb));
            }
            throw StoreError(fmt::format("cannot open profile database {}: {}", mPath, sqlite3_errmsg(mDb)));
        }
        return version;
    }

    // Servers started together on one new file: the switch to WAL needs the file to itself for a moment,
    // and there SQLite answers "database is locked" at once instead of waiting out the busy timeout. So
    // the switch and the schema step (which decides again under the write lock) are tried again, with
    // short pauses, until the busy timeout is spent. A failed try leaves nothing behind: the switch is
    // idempotent and the schema step rolls back.
    void startUp(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::chrono::milliseconds pause{2};
        for (;;) {
            try {
                ensureSchema();
                return;
            } catch (const StoreUnavailable&) {
                // Gives up when the next pause would reach the deadline. Pauses run 2, 4, 8, 16,
                // 32 and then 50 ms, so waiting servers do not hammer the file.
                if (std::chrono::steady_clock::now() + pause >= deadline) {
                    throw;
                }
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, MAX_START_PAUSE);
        }
    }

    void ensureSchema() {
        int version = userVersion();
        if (version > SCHEMA_VERSION) {
            throw StoreError(
                fmt::format("profile database {} has schema version {}, newer than this server's {}", mPath,
                            version, SCHEMA_VERSION));
        }
        // An in-memory database cannot use WAL. The switch stands before the transaction because
        // SQLite does not change to WAL inside one.
        if (mPath != ":memory:") {
            execute("PRAGMA journal_mode=WAL");
        }
        if (version == SCHEMA_VERSION) {
            return;
        }
        // Another server may be doing the same right now: decide again inside the write lock.
        Transaction transaction(*this);
        // The version read earlier may be out of date by now. If another server has finished the
        // work, none of the branches below runs and the commit changes nothing.
        version = userVersion();
        if (version == 1) {
            // Old opponents get as slot the number of opponents with a smaller id: ids a, b, c
            // become 0, 1, 2, without gaps.
            for (const char* sql : UPGRADE_FROM_1) {
                execute(sql);
            }
        }
        // The first upgrade brings a version 1 file to the version 2 layout, so both continue with
        // the same steps.
        if (version == 1 || version == 2) {
            for (const char* sql : UPGRADE_FROM_2) {
                execute(sql);
            }
        } else if (version == 0) {
            for (const char* sql : CREATE_SCHEMA) {
                execute(sql);
            }
        }
        if (version < SCHEMA_VERSION) {
            execute(fmt::format("PRAGMA user_version={}", SCHEMA_VERSION).c_str());
        }
        transaction.commit();
    }

    void prepare() {
        mFind = std::make_unique<Statement>(
            *this, fmt::format("SELECT {} FROM players WHERE id = ?1", PLAYER_COLUMNS).c_str());
        mSeed = std::make_unique<Statement>(
            *this,
            "INSERT OR IGNORE INTO players (id, name, avatar_seed, is_opponent, created_at, opponent_slot, "
            "last_seen) VALUES (?1, ?2, ?3, 1, ?4, ?5, ?4)");
        mSlotCount =
            std::make_unique<Statement>(*this, "SELECT value FROM counters WHERE name = 'opponent_slots'");
        mSetSlotCount = std::make_unique<Statement>(
            *this, "UPDATE counters SET value = ?1 WHERE name = 'opponent_slots'");
        // Test and increment are one statement: with a cap of 3 the value goes from 2 to 3, and
        // the next claim changes no row, which insertPlayer reads as full.
        mClaimCreated = std::make_unique<Statement>(
            *this, "UPDATE counters SET value = value + 1 WHERE name = 'created_players' AND value < ?1");
        mInsertGuest = std::make_unique<Statement>(
            *this,
            "INSERT OR IGNORE INTO players (id, name, avatar_seed, is_opponent, created_at, last_seen) "
            "VALUES (?1, ?2, ?3, 0, ?4, ?4)");
        std::string slots;
        for (int i = 1; i <= DRAW_SLOTS; ++i) {
            slots += fmt::format("{}?{}", i > 1 ? ", " : "", i);
        }
        // The LEFT JOIN returns the counter even when no slot matches, as one row with NULL player
        // columns. Callers thus learn the current slot count from the same query that looks the
        // players up.
        mDraw = std::make_unique<Statement>(
            *this,
            fmt::format(
                "SELECT c.value, p.id, p.name, p.avatar_seed, p.is_opponent, p.created_at, p.last_seen "
                "FROM counters AS c "
                "LEFT JOIN players AS p ON p.opponent_slot IN ({}) WHERE c.name = 'opponent_slots'",
                slots)
                .c_str());
        mSortedDraw = std::make_unique<Statement>(
            *this, fmt::format("SELECT {} FROM players WHERE is_opponent = 1 AND id <> ?1 ORDER BY random() "
                               "LIMIT ?2",
                               PLAYER_COLUMNS)
                       .c_str());
        mCountAll = std::make_unique<Statement>(*this, "SELECT COUNT(*) FROM players");
        mCountOpponents =
            std::make_unique<Statement>(*this, "SELECT COUNT(*) FROM players WHERE is_opponent = 1");
        // `last_seen < ?2` keeps the time from moving backwards and saves the write when it is not
        // newer. A player asked for in the same second it was made therefore still counts as
        // unused.
        mNoteSeen = std::make_unique<Statement>(
            *this, "UPDATE players SET last_seen = ?2 WHERE id = ?1 AND is_opponent = 0 AND last_seen < ?2");
        // The ids come from a subquery because DELETE with its own LIMIT is an optional SQLite
        // feature. Keep the conditions in step with the index players_unused, or the search can no
        // longer use it.
        mRemoveUnused = std::make_unique<Statement>(
            *this,
            "DELETE FROM players WHERE id IN (SELECT id FROM players WHERE is_opponent = 0 AND "
            "last_seen = created_at AND created_at < ?1 ORDER BY created_at LIMIT ?2)");
        mReleaseCreated = std::make_unique<Statement>(
            *this, "UPDATE counters SET value = MAX(0, value - ?1) WHERE name = 'created_players'");
    }

    // Also called on a half-built connection, where resetting a statement that was not yet
    // prepared does nothing.
    void finalizeStatements() {
        // Statements must be finalised before the connection can close.
        for (auto* statement :
             {&mFind, &mSeed, &mSlotCount, &mSetSlotCount, &mClaimCreated, &mInsertGuest, &mDraw,
              &mSortedDraw, &mCountAll, &mCountOpponents, &mNoteSeen, &mRemoveUnused, &mReleaseCreated}) {
            statement->reset();
        }
    }

    std::string mPath;
    sqlite3* mDb = nullptr;
};

using Statement = SqliteProfileStore::Connection::Statement;

SqliteProfileStore::SqliteProfileStore(const std::string& path, const StoreSettings& settings)
    : mPath(path), mSettings(settings) {
    // SQLite's allocation statistics take one process-wide lock on every allocation, which the request
    // threads would queue on. Only possible before SQLite starts; harmless (refused) after.
    static const bool quietAllocator = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)quietAllocator;
    // Connections to ":memory:" would each see a database of their own.
    const int connections = path == ":memory:" ? 1 : settings.mConnections;
    // The pool calls connect() through `this` whenever it needs a connection, so mPath and
    // mSettings must be set before this point and stay unchanged.
    mPool = std::make_unique<ConnectionPool<Connection>>(
        connections, [this] { return connect(); }, settings.mReconnectPause);
    // Open one connection now, so a bad file is refused at start rather than at the first request.
    mPool->acquire();
}

// Defined here because destroying the pool needs the full Connection type, which this file
// defines.
SqliteProfileStore::~SqliteProfileStore() = default;

std::unique_ptr<SqliteProfileStore::Connection> SqliteProfileStore::connect() {
    return std::make_unique<Connection>(mPath, mSettings);
}

// The write lock is held from reading the slot count to storing it, so two servers cannot hand out
// the same slot. With 5 slots and three seeds of which one exists, the new ones get 5 and 6, the
// count becomes 7 and the result is 2.
int SqliteProfileStore::seedOpponents(const std::vector<OpponentSeed>& opponents) {
    auto connection = mPool->acquire();
    Connection::Transaction transaction(*connection);
    std::int64_t slots = 0;
    {
        // The block resets the SELECT before the writes and the commit, as it stops on its row
        // without running to the end.
        Statement::Use use(*connection->mSlotCount);
        connection->mSlotCount->step();
        slots = connection->mSlotCount->integer(0);
    }
    int added = 0;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const OpponentSeed& opponent : opponents) {
        Statement& seed = *connection->mSeed;
        Statement::Use use(seed);
        seed.bind(1, opponent.mId);
        seed.bind(2, opponent.mName);
        seed.bind(3, static_cast<std::int64_t>(opponent.mAvatarSeed));
        seed.bind(4, now);
        seed.bind(5, slots);
        seed.step();
        // A seed whose id exists leaves slots as it is, so the number goes to the next new
        // opponent and no gap appears.
        if (connection->changes() > 0) {
            ++slots;
            ++added;
        }
    }
    {
        Statement::Use use(*connection->mSetSlotCount);
        connection->mSetSlotCount->bind(1, slots);
        connection->mSetSlotCount->step();
    }
    transaction.commit();
    return added;
}

std::optional<PlayerRecord> SqliteProfileStore::findPlayer(const std::string& id) {
    auto connection = mPool->acquire();
    Statement& find = *connection->mFind;
    Statement::Use use(find);
    find.bind(1, id);
    if (find.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return find.player();
}

// The place under the cap is claimed before the row goes in, so a full database answers Full even
// when the id is taken too. Both early returns skip the commit. With a cap of 100 and 99 stored, a
// taken id raises the counter to 100 and the rollback puts it back to 99.
InsertResult SqliteProfileStore::insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers) {
    auto connection = mPool->acquire();
    Connection::Transaction transaction(*connection);
    {
        Statement::Use use(*connection->mClaimCreated);
        connection->mClaimCreated->bind(1, maxPlayers);
        connection->mClaimCreated->step();
        if (connection->changes() == 0) {
            return InsertResult::Full;
        }
    }
    Statement& insert = *connection->mInsertGuest;
    Statement::Use use(insert);
    insert.bind(1, player.mId);
    insert.bind(2, player.mName);
    insert.bind(3, static_cast<std::int64_t>(player.mAvatarSeed));
    // The statement uses this time for last_seen as well, so a new player starts out as unused.
    // mLastSeen and mOpponent of the record are not read.
    insert.bind(4, player.mCreatedAt > 0 ? player.mCreatedAt : static_cast<std::int64_t>(std::time(nullptr)));
    insert.step();
    if (connection->changes() == 0) {
        return InsertResult::IdTaken;  // the transaction rolls back the claimed place
    }
    transaction.commit();
    return InsertResult::Inserted;
}

// One statement commits by itself, so no transaction is opened. An unknown id or an opponent's id
// changes nothing and is not reported.
void SqliteProfileStore::notePlayerSeen(const std::string& id, std::int64_t now) {
    auto connection = mPool->acquire();
    Statement& note = *connection->mNoteSeen;
    Statement::Use use(note);
    note.bind(1, id);
    note.bind(2, now);
    note.step();
}

// Rows and counter go together: with the counter at 100 and 3 rows deleted it ends at 97, and a
// failure in between undoes the deletion. `limit` must not be negative, because SQLite reads a
// negative LIMIT as no limit.
int SqliteProfileStore::removeUnusedPlayers(std::int64_t madeBefore, int limit) {
    auto connection = mPool->acquire();
    Connection::Transaction transaction(*connection);
    int removed = 0;
    {
        Statement& remove = *connection->mRemoveUnused;
        Statement::Use use(remove);
        remove.bind(1, madeBefore);
        remove.bind(2, static_cast<std::int64_t>(limit));
        remove.step();
        // Read before the counter update below, which would replace the number with its own.
        removed = connection->changes();
    }
    if (removed > 0) {
        Statement& release = *connection->mReleaseCreated;
        Statement::Use use(release);
        release.bind(1, static_cast<std::int64_t>(removed));
        release.step();
    }
    transaction.commit();
    return removed;
}

// Slots that nobody holds are left out, so fewer players than slots may come back, in no promised
// order. A slot named twice yields one player, as IN tests membership. Too many slots are refused
// because the statement has a fixed number of places.
ProfileStore::SlotDraw SqliteProfileStore::opponentsAtSlots(const std::vector<std::int64_t>& slots) {
    if (slots.size() > static_cast<std::size_t>(DRAW_SLOTS)) {
        throw StoreError(fmt::format("at most {} opponents can be drawn at once", DRAW_SLOTS - 1));
    }
    auto connection = mPool->acquire();
    Statement& draw = *connection->mDraw;
    Statement::Use use(draw);
    // Unused places hold -1, which no slot has.
    for (int i = 0; i < DRAW_SLOTS; ++i) {
        draw.bind(i + 1,
                  i < static_cast<int>(slots.size()) ? slots[static_cast<std::size_t>(i)] : std::int64_t{-1});
    }
    SlotDraw result;
    // The slot count repeats on each row: two hits give two rows with the same count, no hit gives
    // one row with a NULL id, which adds no player.
    while (draw.step() == SQLITE_ROW) {
        result.mSlotCount = draw.integer(0);
        if (!draw.isNull(1)) {
            result.mPlayers.push_back(draw.player(1));
        }
    }
    return result;
}

// Gives every other opponent a random key and sorts by it, so the cost grows with the table. When
// fewer than `count` exist, all of them come back.
std::vector<PlayerRecord> SqliteProfileStore::randomOpponentsBySorting(const std::string& excludeId,
                                                                       int count) {
    auto connection = mPool->acquire();
    Statement& draw = *connection->mSortedDraw;
    Statement::Use use(draw);
    draw.bind(1, excludeId);
    draw.bind(2, static_cast<std::int64_t>(count));
    std::vector<PlayerRecord> players;
    while (draw.step() == SQLITE_ROW) {
        players.push_back(draw.player());
    }
    return players;
}

// Counts opponents and created players alike. COUNT(*) yields a row even for an empty table, so
// the result of step needs no test; errors throw.
std::int64_t SqliteProfileStore::playerCount() {
    auto connection = mPool->acquire();
    Statement::Use use(*connection->mCountAll);
    connection->mCountAll->step();
    return connection->mCountAll->integer(0);
}

// Counts the rows themselves and not the opponent_slots counter, so the two differ once opponents
// were removed by hand.
std::int64_t SqliteProfileStore::opponentCount() {
    auto connection = mPool->acquire();
    Statement::Use use(*connection->mCountOpponents);
    connection->mCountOpponents->step();
    return connection->mCountOpponents->integer(0);
}

}  // namespace mindi::server
