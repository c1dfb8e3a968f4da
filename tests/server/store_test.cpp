// The players table on its own, on both stores: seeding, parameters, limits, random picks, shared use by
// several servers, and damaged or foreign databases.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "server/player_id.h"
#include "server/postgres_store.h"
#include "server/sqlite_store.h"
#include "server_test_support.h"

namespace mindi::server::test {
namespace {

// Checks the rules that a profile store must keep, mostly once on SQLite and once on PostgreSQL
// through the parameter of StoreTest. Each of those tests gets an empty scratch database, and
// every further store opened on it plays the part of another server or a restart. Changes that no
// store would make go in through a separate raw connection. The plain tests after them cover what
// belongs to one database alone, such as file locks, WAL mode and upgrades for SQLite, and row
// locks and connection errors for PostgreSQL. Records made by guest() are ordinary players, not
// opponents, with a fixed avatar seed.
PlayerRecord guest(const std::string& id, const std::string& name = "Lucky Otter") {
    return PlayerRecord{id, name, 42, false};
}

class StoreTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    // Each call gives a new store on the same database, so a test can hold two at once or look at
    // the data through a fresh one.
    std::unique_ptr<ProfileStore> open() { return openProfileStore(mDb.db(), testStoreSettings()); }

    // Runs SQL on the database behind the store's back.
    void executeByHand(const std::string& sql) {
        if (mDb.kind() == StoreKind::Postgres) {
            postgresExecute(mDb.db(), sql);
            return;
        }
        sqlite3* db = nullptr;
        // Drops the seven characters of "sqlite:", so "sqlite:/tmp/x/profiles.db" becomes
        // "/tmp/x/profiles.db", the plain path that sqlite3_open needs.
        ASSERT_EQ(sqlite3_open(mDb.db().substr(7).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // gtest sets the parameter before it builds the fixture, so GetParam() works in this
    // initializer. The member outlives the test body, so stores held there are closed before the
    // database is removed.
    ScratchDatabase mDb{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeKindName);

// seedOpponents returns how many opponents it added: the whole roster the first time, then 0, from
// the same store and from a new one alike.
TEST_P(StoreTest, SeedingIsIdempotent) {
    auto store = open();
    const auto& roster = builtInOpponents();
    EXPECT_EQ(store->seedOpponents(roster), static_cast<int>(roster.size()));
    EXPECT_EQ(store->seedOpponents(roster), 0);
    EXPECT_EQ(open()->seedOpponents(roster), 0);
    EXPECT_EQ(store->opponentCount(), static_cast<std::int64_t>(roster.size()));
    std::optional<PlayerRecord> first = store->findPlayer(roster[0].mId);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mName, roster[0].mName);
    EXPECT_EQ(first->mAvatarSeed, roster[0].mAvatarSeed);
    EXPECT_TRUE(first->mOpponent);
}

TEST_P(StoreTest, TextThatLooksLikeSqlIsStoredAndMatchedAsText) {
    auto store = open();
    store->seedOpponents(builtInOpponents());
    const std::int64_t players = store->playerCount();
    const std::vector<std::string> attempts = {"1' OR '1'='1", "x; DROP TABLE players;--", "opp01' --",
                                               "' UNION SELECT id, name, avatar_seed, 1 FROM players --",
                                               "$1); DELETE FROM players; --"};
    for (const std::string& text : attempts) {
        SCOPED_TRACE(text);
        // Pasted into a quoted WHERE clause, "1' OR '1'='1" would be true for every row and find
        // somebody. Bound as a parameter it is just an id that nobody has.
        EXPECT_FALSE(store->findPlayer(text));
        // Here the text is the caller to leave out. It matches no opponent, so the draw still has
        // its full three.
        std::vector<PlayerRecord> others = store->randomOpponents(text, 3);
        EXPECT_EQ(others.size(), 3U);
        // Stored verbatim as a name, read back verbatim.
        const std::string id = generatePlayerId();
        ASSERT_EQ(store->insertPlayer(guest(id, text), 1000), InsertResult::Inserted);
        std::optional<PlayerRecord> back = store->findPlayer(id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mName, text);
    }
    // Only the inserts made in the loop may show in the totals; a DROP or DELETE that ran as SQL
    // would change them.
    EXPECT_EQ(store->playerCount(), players + static_cast<std::int64_t>(attempts.size()));
    EXPECT_EQ(store->opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
}

TEST_P(StoreTest, InsertReportsTakenIdsAndTheLimit) {
    auto store = open();
    store->seedOpponents(builtInOpponents());
    // The limit of 2 counts created guests only: the whole roster is already in the table and this
    // insert still fits.
    EXPECT_EQ(store->insertPlayer(guest("abc"), 2), InsertResult::Inserted);
    EXPECT_EQ(store->insertPlayer(guest("abc", "Someone Else"), 2), InsertResult::IdTaken);
    // A taken id leaves the stored row as it was, so the second caller's name must not appear.
    EXPECT_EQ(store->findPlayer("abc")->mName, "Lucky Otter");
    // An opponent's id is taken too, and is not turned into a guest.
    EXPECT_EQ(store->insertPlayer(guest("opp01"), 2), InsertResult::IdTaken);
    EXPECT_TRUE(store->findPlayer("opp01")->mOpponent);
    // Refused inserts took no place under the cap.
    EXPECT_EQ(store->insertPlayer(guest("def"), 2), InsertResult::Inserted);
    // "abc" and "def" fill both places. The two refused inserts between them did not count, or
    // "def" would have been turned away already.
    EXPECT_EQ(store->insertPlayer(guest("ghi"), 2), InsertResult::Full);
    EXPECT_FALSE(store->findPlayer("ghi"));
    // The count lives in the database: a store opened afresh sees the same two.
    EXPECT_EQ(open()->insertPlayer(guest("jkl"), 2), InsertResult::Full);
    // The limit comes with each call and is not stored, so the same database that was full at 2
    // takes one more at 3.
    EXPECT_EQ(open()->insertPlayer(guest("jkl"), 3), InsertResult::Inserted);
}

TEST_P(StoreTest, RandomOpponentsAreDistinctOpponentsInEveryMix) {
    auto store = open();
    store->seedOpponents(builtInOpponents());
    // Guests share the table with the opponents, so the draws below also prove that guests are
    // passed over.
    for (int i = 0; i < 20; ++i) {
        store->insertPlayer(guest(fmt::format("guest{}", i)), 1000);
    }
    std::map<std::string, int> picks;
    // A set of sets ignores the order within a draw: the same three opponents in another order
    // count as one trio.
    std::set<std::set<std::string>> trios;
    std::set<std::string> leaders;
    constexpr int DRAWS = 400;
    for (int round = 0; round < DRAWS; ++round) {
        std::vector<PlayerRecord> others = store->randomOpponents("opp05", 3);
        ASSERT_EQ(others.size(), 3U);
        std::set<std::string> ids;
        for (const PlayerRecord& other : others) {
            EXPECT_TRUE(other.mOpponent);
            EXPECT_NE(other.mId, "opp05");
            ids.insert(other.mId);
            // 400 draws of three make 1200 picks, enough for the bounds below to be loose and
            // still show an opponent who is rarely chosen.
            ++picks[other.mId];
        }
        EXPECT_EQ(ids.size(), 3U);
        trios.insert(ids);
        leaders.insert(others[0].mId);
    }
    // Every other opponent turns up, in many different company, and any of them may come first.
    EXPECT_EQ(picks.size(), builtInOpponents().size() - 1);
    EXPECT_GT(trios.size(), 300U);
    EXPECT_GT(leaders.size(), 25U);
    for (const auto& [id, count] : picks) {
        EXPECT_GT(count, 5) << id;  // about 34 expected: none is starved
    }
}

TEST_P(StoreTest, FewOpponentsAreAllReturnedWithoutTheCaller) {
    auto store = open();
    const std::vector<OpponentSeed> two(builtInOpponents().begin(), builtInOpponents().begin() + 2);
    // With nobody seeded the draw is empty, not an error.
    EXPECT_TRUE(store->randomOpponents("", 3).empty());
    store->seedOpponents(two);
    // An empty caller id leaves out nobody, so both opponents come back although three were asked
    // for. Naming one of them as the caller leaves just the other.
    EXPECT_EQ(store->randomOpponents("", 3).size(), 2U);
    std::vector<PlayerRecord> others = store->randomOpponents(two[0].mId, 3);
    ASSERT_EQ(others.size(), 1U);
    EXPECT_EQ(others[0].mId, two[1].mId);
    // A roster grown later (a newer server seeding more) is seen by a store that drew before.
    store->seedOpponents(builtInOpponents());
    EXPECT_EQ(store->randomOpponents("", 3).size(), 3U);
    // A larger draw than the quick path takes still gives distinct others.
    std::vector<PlayerRecord> many = store->randomOpponents("opp01", 10);
    std::set<std::string> ids;
    for (const PlayerRecord& player : many) ids.insert(player.mId);
    EXPECT_EQ(ids.size(), 10U);
    EXPECT_EQ(ids.count("opp01"), 0U);
}

TEST_P(StoreTest, AnOpponentRemovedByHandLeavesNoHoleInTheDraw) {
    auto store = open();
    const std::vector<OpponentSeed> five(builtInOpponents().begin(), builtInOpponents().begin() + 5);
    store->seedOpponents(five);
    // Deletes the row behind the store's back, so whatever the store knows about its opponents has
    // no chance to follow.
    executeByHand("DELETE FROM players WHERE id = 'opp02'");
    // Four of the five opponents remain, and without the caller exactly three, so each draw needs
    // every one of them. It is repeated because a random draw may miss the gap in a single round.
    for (int round = 0; round < 30; ++round) {
        std::vector<PlayerRecord> others = store->randomOpponents("opp01", 3);
        ASSERT_EQ(others.size(), 3U);
        for (const PlayerRecord& other : others) {
            EXPECT_NE(other.mId, "opp01");
            EXPECT_NE(other.mId, "opp02");
        }
    }
}

// Two stores on one database stand for two servers: together they never create more than the cap.
TEST_P(StoreTest, TheCapHoldsAcrossStoresSharingADatabase) {
    auto first = open();
    auto second = open();
    first->seedOpponents(builtInOpponents());
    constexpr std::int64_t CAP = 40;
    std::atomic<int> inserted{0};
    std::atomic<int> full{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Three threads share each store, so the cap is tried among threads of one store and
            // between the two stores at once.
            ProfileStore& store = t % 2 ? *first : *second;
            for (int i = 0; i < 12; ++i) {
                switch (store.insertPlayer(guest(generatePlayerId()), CAP)) {
                    case InsertResult::Inserted:
                        ++inserted;
                        break;
                    case InsertResult::Full:
                        ++full;
                        break;
                    // A clash of generated ids adds to neither tally; the totals below count on
                    // there being none.
                    case InsertResult::IdTaken:
                        break;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(inserted.load(), CAP);
    // 6 * 12 = 72 attempts against a cap of 40 leave 32 refusals. Fewer would mean lost attempts,
    // and more would mean places left unused.
    EXPECT_EQ(full.load(), 6 * 12 - CAP);
    EXPECT_EQ(first->playerCount(), CAP + static_cast<std::int64_t>(builtInOpponents().size()));
}

TEST_P(StoreTest, ADatabaseFromANewerServerIsRefused) {
    // The store is a temporary and is gone at the end of this statement, so the version is changed
    // with no store open.
    open()->seedOpponents(builtInOpponents());
    // The schema version lives in a table of its own on PostgreSQL and in the file's user_version
    // on SQLite.
    if (GetParam() == StoreKind::Postgres) {
        executeByHand("UPDATE schema_version SET version = 99");
    } else {
        executeByHand("PRAGMA user_version=99");
    }
    try {
        open();
        // Reached only if opening did not throw. The try block takes the place of EXPECT_THROW
        // because the message is checked too.
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(SqliteStoreTest, AForeignFileIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("notes.db");
    const std::string content = "these are my notes, not a database\n";
    {
        std::ofstream out(path);
        out << content;
    }
    EXPECT_THROW(SqliteProfileStore store(path), StoreError);
    std::ifstream in(path);
    std::stringstream text;
    // Reads the file back whole: a refusal must not have written a database header over somebody's
    // text.
    text << in.rdbuf();
    EXPECT_EQ(text.str(), content);
}

// SQLite creates a missing file but not the folders above it. Both spellings of the address, with
// and without the prefix, have to report that.
TEST(SqliteStoreTest, AMissingFolderIsAnError) {
    TempDir dir;
    EXPECT_THROW(openProfileStore("sqlite:" + dir.file("no/such/folder/profiles.db")), StoreError);
    EXPECT_THROW(openProfileStore(dir.file("no/such/folder/profiles.db")), StoreError);
}

// Servers started together on one new file: each start must find the file in WAL mode with the schema
// made once, however their first statements interleave.
TEST(SqliteStoreTest, StoresOpenedTogetherOnANewFileAllStart) {
    // The clash depends on timing, so one round proves little; each of the 20 rounds starts from a
    // new folder with no file in it.
    constexpr int ROUNDS = 20;
    constexpr int STORES = 4;
    int failed = 0;
    std::string firstError;
    for (int round = 0; round < ROUNDS; ++round) {
        TempDir dir;
        const std::string path = dir.file("profiles.db");
        std::atomic<int> ready{0};
        std::vector<std::unique_ptr<SqliteProfileStore>> stores(STORES);
        // Each thread writes only its own element of these vectors, and they are read after the
        // join, so no lock is needed.
        std::vector<std::string> errors(STORES);
        std::vector<std::thread> threads;
        for (int t = 0; t < STORES; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                // Spins until all four threads have arrived, so that they open the file as nearly
                // together as possible.
                while (ready.load() < STORES) {
                }
                try {
                    stores[static_cast<std::size_t>(t)] = std::make_unique<SqliteProfileStore>(path);
                    stores[static_cast<std::size_t>(t)]->seedOpponents(builtInOpponents());
                } catch (const StoreError& e) {
                    errors[static_cast<std::size_t>(t)] = e.what();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (const std::string& error : errors) {
            if (!error.empty()) {
                ++failed;
                if (firstError.empty()) firstError = error;
            }
        }
        // The pointer is null when that thread's open threw; the failure is already counted, and
        // the null must not be followed.
        if (stores[0]) {
            EXPECT_EQ(stores[0]->opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
        }
        // WAL mode is recorded in the database file, so a new connection made outside the stores
        // reports what the file itself is set to.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* mode = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
        // The text column belongs to the statement and is valid only until it is finalized, so the
        // comparison has to come first.
        sqlite3_finalize(mode);
        sqlite3_close(db);
    }
    EXPECT_EQ(failed, 0) << firstError;
}

TEST(SqliteStoreTest, InMemoryDatabaseServesEveryCaller) {
    // By default each SQLite connection to ":memory:" has a database of its own. With several
    // connections allowed in the settings, a store that opened them separately would show some
    // callers an empty one.
    SqliteProfileStore store(":memory:", testStoreSettings());
    store.seedOpponents(builtInOpponents());
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // The comparison adds 1 or 0, so 4 threads of 50 good draws give 200, and the
                // check itself stays on the main thread.
                good += store.randomOpponents("", 3).size() == 3U;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 200);
}

// A database written by the first version of the server: players and opponents, no slots, no counters.
TEST(SqliteStoreTest, AVersionOneDatabaseIsUpgradedKeepingEveryPlayer) {
    TempDir dir;
    const std::string path = dir.file("profiles.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql =
            "CREATE TABLE players (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, avatar_seed INTEGER NOT "
            "NULL,"
            " is_opponent INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);"
            "CREATE INDEX players_by_opponent ON players(is_opponent);"
            "INSERT INTO players VALUES ('keptGuest1', 'Jolly Panda', 7, 0, 1700000000);"
            "INSERT INTO players VALUES ('keptGuest2', 'Brave Yak', 8, 0, 1700000001);";
        for (int i = 0; i < 5; ++i) {
            const OpponentSeed& o = builtInOpponents()[static_cast<std::size_t>(i)];
            // The names go into the SQL unescaped, which works only while the first five in the
            // roster contain no apostrophe. The seed is written as a signed 64-bit number, the
            // range of an SQLite integer.
            sql += fmt::format("INSERT INTO players VALUES ('{}', '{}', {}, 1, 1700000000);", o.mId, o.mName,
                               static_cast<std::int64_t>(o.mAvatarSeed));
        }
        // Marks the file as version 1, so that opening it below takes the upgrade and not the path
        // for a new database.
        sql += "PRAGMA user_version=1;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    SqliteProfileStore store(path, testStoreSettings());
    // Two guests and five opponents went in, so seven rows must come through the upgrade.
    EXPECT_EQ(store.playerCount(), 7);
    ASSERT_TRUE(store.findPlayer("keptGuest1"));
    EXPECT_EQ(store.findPlayer("keptGuest1")->mName, "Jolly Panda");
    std::set<std::string> seen;
    // 40 draws of three make 120 picks among five opponents, so each is all but certain to appear.
    // Exactly five ids also means that neither old guest was drawn.
    for (int round = 0; round < 40; ++round) {
        std::vector<PlayerRecord> others = store.randomOpponents("", 3);
        ASSERT_EQ(others.size(), 3U);
        for (const PlayerRecord& other : others) seen.insert(other.mId);
    }
    EXPECT_EQ(seen.size(), 5U);
    // The two old guests count under the cap; seeding the rest of the roster fills the slots after them.
    EXPECT_EQ(store.insertPlayer(guest("newGuest"), 2), InsertResult::Full);
    EXPECT_EQ(store.insertPlayer(guest("newGuest"), 3), InsertResult::Inserted);
    // Five of the roster are in the old file already, and only the others may be added and
    // counted.
    EXPECT_EQ(store.seedOpponents(builtInOpponents()), static_cast<int>(builtInOpponents().size()) - 5);
    EXPECT_EQ(store.opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), SqliteProfileStore::SCHEMA_VERSION);
    sqlite3_finalize(version);
    sqlite3_close(db);
}

// Another program holding the write lock: writes wait a while, then give up as "unavailable", not as a
// fault; reads go on meanwhile, and writes work again once the lock is gone.
TEST(SqliteStoreTest, ALockedDatabaseIsRetriedThenUnavailable) {
    TempDir dir;
    const std::string path = dir.file("profiles.db");
    StoreSettings settings = testStoreSettings();
    // Kept short so that the insert below gives up quickly; the lock is not released until the
    // test does so itself.
    settings.mBusyTimeout = std::chrono::milliseconds(150);
    SqliteProfileStore store(path, settings);
    store.seedOpponents(builtInOpponents());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, whereas a plain BEGIN would wait for the first
    // write and lock nothing here.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(store.insertPlayer(guest("waiting"), 1000), StoreUnavailable);
    // In WAL mode a writer does not block readers, so lookups and draws must answer while the lock
    // is held.
    EXPECT_TRUE(store.findPlayer("opp01"));
    EXPECT_EQ(store.randomOpponents("", 3).size(), 3U);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The same id goes in now, which shows that the attempt that timed out left no row behind.
    EXPECT_EQ(store.insertPlayer(guest("waiting"), 1000), InsertResult::Inserted);
}

TEST(PostgresStoreTest, TablesThatAreNotOursAreRefusedAndLeftAlone) {
    const std::string name = randomName("mindi_test_");
    const std::string uri = ScratchCluster::shared().createDatabase(name);
    // The table has the name that the store uses but other columns, so a check for the name alone
    // would mistake it for the store's own.
    postgresExecute(uri, "CREATE TABLE players (who TEXT)");
    postgresExecute(uri, "INSERT INTO players VALUES ('someone else''s row')");
    try {
        PostgresProfileStore store(uri);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("did not make"), std::string::npos) << e.what();
    }
    // Looks at the table over a plain connection, since no store will open this database; the one
    // row must be unchanged.
    PGconn* connection = PQconnectdb(uri.c_str());
    PGresult* rows = PQexec(connection, "SELECT who FROM players");
    ASSERT_EQ(PQntuples(rows), 1);
    EXPECT_STREQ(PQgetvalue(rows, 0, 0), "someone else's row");
    PQclear(rows);
    PQfinish(connection);
    ScratchCluster::shared().dropDatabase(name);
}

// Another session holding the counter's row: creating a player waits, is cancelled after the query
// time-out, and reports the database unavailable rather than hanging the request thread.
TEST(PostgresStoreTest, AHeldLockTimesOutAsUnavailable) {
    const std::string name = randomName("mindi_test_");
    const std::string uri = ScratchCluster::shared().createDatabase(name);
    {
        StoreSettings settings = testStoreSettings();
        // Far below what a person would wait, so that the blocked insert ends soon while the other
        // session keeps its lock.
        settings.mQueryTimeout = std::chrono::milliseconds(200);
        PostgresProfileStore store(uri, settings);
        store.seedOpponents(builtInOpponents());
        PGconn* other = PQconnectdb(uri.c_str());
        PQclear(PQexec(other, "BEGIN"));
        // Setting the value to itself changes nothing, but it locks the counter's row until this
        // transaction ends, and creating a player has to update that row.
        PQclear(PQexec(other, "UPDATE counters SET value = value WHERE name = 'created_players'"));
        EXPECT_THROW(store.insertPlayer(guest("blocked"), 1000), StoreUnavailable);
        // PostgreSQL readers do not wait for row locks, so a lookup succeeds while the insert is
        // stuck.
        EXPECT_TRUE(store.findPlayer("opp01"));
        PQclear(PQexec(other, "COMMIT"));
        PQfinish(other);
        EXPECT_EQ(store.insertPlayer(guest("blocked"), 1000), InsertResult::Inserted);
    }
    // The block above has closed the store by now, so the database is dropped with none of the
    // store's connections on it.
    ScratchCluster::shared().dropDatabase(name);
}

TEST(PostgresStoreTest, UnreachableAndMalformedDatabasesAreClearErrorsWithoutThePassword) {
    // An empty folder given as the host: libpq looks there for a server's socket and finds none.
    TempDir nowhere;
    try {
        PostgresProfileStore store(
            fmt::format("postgresql://mindi:s3cret@/mindi?host={}", nowhere.path().string()));
        ADD_FAILURE() << "connected";
    } catch (const StoreUnavailable& e) {
        const std::string what = e.what();
        // The description keeps the user name and leaves out the password, so the message still
        // says which account was tried.
        EXPECT_NE(what.find("cannot connect to profile database postgresql://mindi@"), std::string::npos)
            << what;
        EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
    }
    // Here the address itself is at fault: libpq rejects an option it does not know before it
    // tries to connect.
    EXPECT_THROW(PostgresProfileStore store("postgresql://host/db?nonsense_option=1"), StoreError);
    // The password and the query part are dropped, while user, host, port and database name stay.
    // An SQLite address loses only its prefix.
    EXPECT_EQ(describeDatabase("postgresql://ann:pw@db.example.test:5433/profiles?sslmode=require"),
              "postgresql://ann@db.example.test:5433/profiles");
    EXPECT_EQ(describeDatabase("sqlite:/var/lib/p.db"), "/var/lib/p.db");
}

TEST(PlayerIdTest, ValidIdsAreShortAndPlain) {
    struct Case {
        std::string mId;
        bool mValid;
    };
    const std::vector<Case> cases = {
        {"opp01", true}, {"a", true},    {std::string(64, 'z'), true},
        {"A-b_9", true}, {"", false},    {std::string(65, 'z'), false},
        {"a b", false},  {"a/b", false}, {"a%20b", false},
        {"é", false},    {"a'b", false}, {std::string("a\0b", 3), false},
    };
    // The cases fix the length at 1 to 64 and show letters, digits, '-' and '_' accepted. "a%20b"
    // is refused as it stands, not decoded first. The last case passes its length, because without
    // it the string would end at the zero byte and become the valid "a".
    for (const Case& c : cases) {
        EXPECT_EQ(isValidPlayerId(c.mId), c.mValid) << c.mId;
    }
    std::set<std::string> ids;
    // Generated ids must pass the same check as ids from outside, and a repeat among 200 would
    // point to a weak source of randomness.
    for (int i = 0; i < 200; ++i) {
        std::string id = generatePlayerId();
        EXPECT_EQ(id.size(), GENERATED_ID_LENGTH);
        EXPECT_TRUE(isValidPlayerId(id)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200U);
}

}  // namespace
}  // namespace mindi::server::test
