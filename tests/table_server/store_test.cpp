// The table service's store on both databases: accounts by token hash, the chips ledger (exactly once,
// the top-up, never below zero), events fenced by ownership, the lobby's look-ups and the takeover of a
// dead server's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "server/server_test_support.h"
#include "server/table_players.h"
#include "server/table_store.h"
#include "wallet/wallet.h"

namespace mindi::table {
namespace {

using server::test::ScratchDatabase;
using server::test::StoreKind;

// Runs every test of this fixture once per database kind, each on a scratch database of its own. A
// test opens one or more stores on that database, and two stores stand for two servers sharing it.
// Data goes in as a TableWrite under a server id, and is checked through what write() returns and
// through later look-ups.
class TableStoreTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    // Each call makes a new connection and a new store on the same scratch database, so a second
    // store sees only what the first has written there.
    std::unique_ptr<TableStore> open() { return std::make_unique<TableStore>(openSqlDb(mDb.db())); }

    // The token is thrown away once hashed, so a test can reach this account only by its id.
    // Creation fails the test without stopping it, as EXPECT cannot abort a function that returns
    // a value.
    PlayerAccount player(TableStore& store, std::int64_t chips = wallet::GIFT) {
        PlayerAccount p{newPlayerId(), "Asha", 2, chips, ""};
        EXPECT_TRUE(store.createPlayer(p, tokenHash(newToken())));
        return p;
    }

    // A table without a code is public and one with a code is private, so passing a code is enough
    // to keep a row out of quick play.
    static TableRow row(const std::string& id, const std::string& state = "waiting", int people = 1,
                        const std::string& code = "") {
        TableRow r;
        r.mId = id;
        r.mCode = code;
        r.mMode = "cut";
        r.mLevel = "classic";
        r.mPublic = code.empty();
        r.mState = state;
        r.mPeople = people;
        r.mSetup = "{}";
        return r;
    }

    ScratchDatabase mDb{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Stores, TableStoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         server::test::storeKindName);

TEST_P(TableStoreTest, AnAccountIsFoundByItsTokenHashAlone) {
    auto store = open();
    const std::string token = newToken();
    // The quote and the SQL in the name must come back unchanged, which holds only if values are
    // bound and never pasted into the statement.
    PlayerAccount p{newPlayerId(), "Robert'); DROP TABLE players;--", 4, wallet::GIFT, ""};
    ASSERT_TRUE(store->createPlayer(p, tokenHash(token)));
    EXPECT_FALSE(store->createPlayer(p, tokenHash(newToken()))) << "the id is taken";
    const auto found = store->findPlayerByToken(tokenHash(token));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mId, p.mId);
    EXPECT_EQ(found->mName, p.mName);
    EXPECT_EQ(found->mPicture, 4);
    EXPECT_EQ(found->mChips, wallet::GIFT);
    EXPECT_FALSE(store->findPlayerByToken(token)) << "the token itself is not a key";
    EXPECT_FALSE(store->findPlayerByToken(tokenHash(newToken())));
    store->updateProfile(p.mId, "Ravi", 1);
    // Read through a second store, so the new name must have reached the database and not just the
    // first store's memory.
    EXPECT_EQ(open()->findPlayer(p.mId)->mName, "Ravi");
}

TEST_P(TableStoreTest, EachStakeAndPrizeIsAppliedOnceHoweverOftenItIsWritten) {
    auto store = open();
    const PlayerAccount a = player(*store);
    const PlayerAccount b = player(*store, 700);  // can pay one stake, not two
    TableWrite start;
    start.mTableId = "t1";
    start.mRow = row("t1", "playing", 2);
    start.mEvents = {{1, 1, "dealt", "{}"}};
    start.mChips = {{a.mId, 1, ChipKind::Stake}, {b.mId, 1, ChipKind::Stake}};
    start.mSeating = {{a.mId, "t1"}, {b.mId, "t1"}};
    // A repeated write still answers with both balances, in the order of mChips, though it moves
    // no chips: b stays at 700 - 500 = 200 all three times.
    for (int repeat = 0; repeat < 3; ++repeat) {
        const WriteResult r = store->write("s1", start);
        ASSERT_TRUE(r.mOwned);
        ASSERT_EQ(r.mBalances.size(), 2u);
        EXPECT_EQ(r.mBalances[0].mChips, wallet::GIFT - wallet::STAKE);
        EXPECT_EQ(r.mBalances[1].mChips, 700 - wallet::STAKE);
        EXPECT_FALSE(r.mBalances[1].mGifted);
    }
    EXPECT_EQ(store->findPlayer(a.mId)->mTableId, "t1");

    TableWrite over;
    over.mTableId = "t1";
    over.mEvents = {{2, 1, "match_over", "{}"}};
    over.mChips = {{a.mId, 1, ChipKind::Prize}};
    store->write("s1", over);
    // The same prize written again must leave a at 10000 - 500 + 1000 = 10500, not 11500.
    store->write("s1", over);
    EXPECT_EQ(store->findPlayer(a.mId)->mChips, wallet::GIFT - wallet::STAKE + wallet::PRIZE);

    // The next match: b cannot pay, so the top-up comes first and the balance never goes below zero.
    TableWrite next;
    next.mTableId = "t1";
    // Match number 2 makes this a new stake; with number 1 it would count as the one already
    // taken.
    next.mChips = {{b.mId, 2, ChipKind::Stake}};
    const WriteResult r = store->write("s1", next);
    ASSERT_EQ(r.mBalances.size(), 1u);
    EXPECT_TRUE(r.mBalances[0].mGifted);
    // The gift fills the balance up to GIFT and is not added to it: 200 becomes 10000, and the
    // stake leaves 9500. Adding it would leave 9700.
    EXPECT_EQ(r.mBalances[0].mChips, wallet::GIFT - wallet::STAKE);
    store->write("s1", next);
    const auto rows = store->ledger(b.mId);
    ASSERT_EQ(rows.size(), 3u);  // stake 1, gift 2, stake 2
    // The opening 700 has no ledger row, so the running sum starts from it: -500 gives 200, +9800
    // gives 10000, -500 gives 9500.
    std::int64_t sum = 700;
    for (const auto& row : rows) {
        sum += row.mAmount;
        EXPECT_EQ(row.mBalance, sum);
        EXPECT_GE(row.mBalance, 0);
    }
    EXPECT_EQ(store->findPlayer(b.mId)->mChips, sum);
}

TEST_P(TableStoreTest, OnlyTheOwnerWritesATableAndADeadOwnersTablesAreClaimed) {
    auto first = open();
    auto second = open();
    first->registerServer("s1", "ws://127.0.0.1:1");
    second->registerServer("s2", "ws://127.0.0.1:2");
    TableWrite create;
    create.mTableId = "t1";
    create.mRow = row("t1");
    create.mEvents = {{1, 0, "created", "{}"}};
    ASSERT_TRUE(first->write("s1", create).mOwned);

    // This write carries no row, only an event, so the table's stored row must stay as the first
    // write left it.
    TableWrite more;
    more.mTableId = "t1";
    more.mEvents = {{2, 0, "seated", "{}"}};
    EXPECT_FALSE(second->write("s2", more).mOwned);
    EXPECT_EQ(first->events("t1").size(), 1u) << "nothing of a refused write is kept";

    // s1 is alive: nothing to claim. Once its heartbeat is older than the takeover time, s2 claims it.
    EXPECT_TRUE(second->claimOrphanTables("s2", 60000, 10).empty());
    // A heartbeat answers with the tables the server still owns, which is how a server finds out
    // that it has lost one.
    EXPECT_EQ(first->heartbeat("s1"), std::vector<std::string>{"t1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The sleep aged s2's heartbeat as well, so it is renewed before s2 claims with a limit of 10
    // ms.
    second->heartbeat("s2");
    EXPECT_EQ(second->claimOrphanTables("s2", 10, 10), std::vector<std::string>{"t1"});
    EXPECT_TRUE(second->claimOrphanTables("s2", 10, 10).empty()) << "its own tables are not orphans";
    EXPECT_TRUE(second->write("s2", more).mOwned);
    // Event 2 is already stored by s2, yet the answer must still be a refusal: ownership decides,
    // even for a write that is a repeat.
    EXPECT_FALSE(first->write("s1", more).mOwned) << "the old owner, back from a pause, is fenced off";
    EXPECT_TRUE(first->heartbeat("s1").empty()) << "and learns it owns nothing now";

    const auto loaded = second->loadTable("t1");
    ASSERT_TRUE(loaded);
    // Event 1 came from s1 and event 2 from s2, so the sequence runs on across the takeover.
    EXPECT_EQ(loaded->mLastSeq, 2);
    EXPECT_EQ(loaded->mRow.mState, "waiting");

    // A clean stop leaves the tables to the next server at once.
    second->releaseServer("s2");
    // With a limit of 60000 ms, s2's recent heartbeat would still protect the table; only the
    // release makes it free to claim.
    EXPECT_EQ(first->claimOrphanTables("s1", 60000, 10), std::vector<std::string>{"t1"});
}

TEST_P(TableStoreTest, TheLobbyFindsTheFullestWaitingTableAndTablesByCode) {
    auto store = open();
    store->registerServer("s1", "ws://127.0.0.1:1");
    struct Made {
        const char* id;
        const char* state;
        int people;
        const char* code;
    };
    // Only b can win: a has fewer people, c is full with four, d is already playing, and e has as
    // many as b but is private.
    for (const Made& m :
         {Made{"a", "waiting", 1, ""}, Made{"b", "waiting", 3, ""}, Made{"c", "waiting", 4, ""},
          Made{"d", "playing", 3, ""}, Made{"e", "waiting", 3, "K7QX2M"}}) {
        TableWrite w;
        w.mTableId = m.id;
        w.mRow = row(m.id, m.state, m.people, m.code);
        ASSERT_TRUE(store->write("s1", w).mOwned);
    }
    const auto fullest = store->fullestWaitingTable("cut", "classic", 60000);
    ASSERT_TRUE(fullest);
    EXPECT_EQ(fullest->mTableId, "b");
    EXPECT_EQ(fullest->mOwnerUrl, "ws://127.0.0.1:1");
    EXPECT_TRUE(fullest->mOwnerAlive);
    EXPECT_FALSE(store->fullestWaitingTable("hide", "classic", 60000));
    EXPECT_FALSE(store->fullestWaitingTable("cut", "expert", 60000));
    EXPECT_EQ(store->tableByCode("K7QX2M", 60000)->mTableId, "e");
    // One character off the real code, so a near match must find nothing.
    EXPECT_FALSE(store->tableByCode("K7QX2N", 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(store->fullestWaitingTable("cut", "classic", 10))
        << "a dead server's tables are not offered";
    // Looking up by id still finds the table of a silent server and reports its owner as not
    // alive, whereas quick play leaves such a table out.
    EXPECT_FALSE(store->tableById("b", 10)->mOwnerAlive);
}

TEST_P(TableStoreTest, RefusesADatabaseThatIsNotATableDatabase) {
    {
        auto db = openSqlDb(mDb.db());
        // A table with a name the store uses but without its columns. The block closes this
        // connection before the store tries to open the database.
        db->script("CREATE TABLE players (id TEXT)");
    }
    EXPECT_THROW(open(), StoreError);
}

}  // namespace
}  // namespace mindi::table

namespace mindi::table {
namespace {

// Under writes that never pause, the log is still copied into the database and started again from the
// top: it stays bounded instead of growing with every commit. (The rounds the checkpoint thread runs every
// moment are run here by the test, between batches of commits.)
TEST(TableDb, TheSqliteLogStaysBoundedUnderSteadyWrites) {
    server::test::TempDir dir;
    const std::string path = dir.file("tables.db");
    DbSettings settings;
    settings.mCheckpointInBackground = true;
    // A log limit of 64 KB is far below what one batch writes, so each checkpoint below has reason
    // to restart the log.
    settings.mRestartLogBytes = 64 * 1024;
    auto db = openSqlDb(path, settings);
    db->script("CREATE TABLE t (a BIGINT, b TEXT)");
    const std::string filler(2000, 'x');
    // On an error file_size returns the largest possible number instead of throwing, so a missing
    // log file would fail the size check below rather than pass as empty.
    auto log = [&] {
        std::error_code error;
        return std::filesystem::file_size(path + "-wal", error);
    };
    std::uintmax_t largest = 0;
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 500; ++i) {
            // One transaction per row makes each insert a commit of its own, which is what makes
            // the log grow fastest.
            SqlTransaction transaction(*db);
            db->run("INSERT INTO t (a, b) VALUES ($1, $2)", {std::int64_t{batch * 500 + i}, filler});
            transaction.commit();
        }
        // Measured before the checkpoint, when the log is at its longest for this batch.
        largest = std::max(largest, log());
        db->checkpoint();
    }
    // 5,000 commits of a page or more each: over 20 MB had the log only grown. A batch is some 4 MB.
    EXPECT_LT(largest, 8u * 1024 * 1024);
    std::error_code error;
    // 5,000 rows of 2,000 characters are 10,000,000 bytes, above the 8,388,608 asked for. The
    // database is still open here, so the rows were moved by the checkpoints and not by closing
    // it.
    EXPECT_GT(std::filesystem::file_size(path, error), 8u * 1024 * 1024) << "the rows reached the database";
}

}  // namespace
}  // namespace mindi::table
