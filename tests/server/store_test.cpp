// The players table on its own: seeding, parameters, limits and damaged files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <set>
#include <sstream>

#include "server/player_id.h"
#include "server_test_support.h"

namespace mindi::server::test {
namespace {

PlayerRecord guest(const std::string& id, const std::string& name = "Lucky Otter") {
    return PlayerRecord{id, name, 42, false};
}

TEST(ProfileStoreTest, SeedingIsIdempotent) {
    TempDir dir;
    ProfileStore store(dir.file("profiles.db"));
    const auto& roster = builtInOpponents();
    EXPECT_EQ(store.seedOpponents(roster), static_cast<int>(roster.size()));
    EXPECT_EQ(store.seedOpponents(roster), 0);
    EXPECT_EQ(store.opponentCount(), static_cast<std::int64_t>(roster.size()));
    std::optional<PlayerRecord> first = store.findPlayer(roster[0].mId);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mName, roster[0].mName);
    EXPECT_EQ(first->mAvatarSeed, roster[0].mAvatarSeed);
    EXPECT_TRUE(first->mOpponent);
}

TEST(ProfileStoreTest, TextThatLooksLikeSqlIsStoredAndMatchedAsText) {
    ProfileStore store(":memory:");
    store.seedOpponents(builtInOpponents());
    const std::int64_t players = store.playerCount();
    const std::vector<std::string> attempts = {"1' OR '1'='1", "x; DROP TABLE players;--", "opp01' --",
                                               "' UNION SELECT id, name, avatar_seed, 1 FROM players --"};
    for (const std::string& text : attempts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(store.findPlayer(text));
        std::vector<PlayerRecord> others = store.randomOpponents(text, 3);
        EXPECT_EQ(others.size(), 3U);
        // Stored verbatim as a name, read back verbatim.
        const std::string id = generatePlayerId();
        ASSERT_EQ(store.insertPlayer(guest(id, text), 1000), InsertResult::Inserted);
        std::optional<PlayerRecord> back = store.findPlayer(id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mName, text);
    }
    EXPECT_EQ(store.playerCount(), players + static_cast<std::int64_t>(attempts.size()));
    EXPECT_EQ(store.opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
}

TEST(ProfileStoreTest, InsertReportsTakenIdsAndTheLimit) {
    ProfileStore store(":memory:");
    store.seedOpponents(builtInOpponents());
    EXPECT_EQ(store.insertPlayer(guest("abc"), 2), InsertResult::Inserted);
    EXPECT_EQ(store.insertPlayer(guest("abc", "Someone Else"), 2), InsertResult::IdTaken);
    EXPECT_EQ(store.findPlayer("abc")->mName, "Lucky Otter");
    // An opponent's id is taken too, and is not turned into a guest.
    EXPECT_EQ(store.insertPlayer(guest("opp01"), 2), InsertResult::IdTaken);
    EXPECT_TRUE(store.findPlayer("opp01")->mOpponent);
    EXPECT_EQ(store.insertPlayer(guest("def"), 2), InsertResult::Inserted);
    EXPECT_EQ(store.insertPlayer(guest("ghi"), 2), InsertResult::Full);
    EXPECT_FALSE(store.findPlayer("ghi"));
}

TEST(ProfileStoreTest, RandomOpponentsAreDistinctOpponentsOnly) {
    ProfileStore store(":memory:");
    store.seedOpponents(builtInOpponents());
    for (int i = 0; i < 20; ++i) {
        store.insertPlayer(guest(fmt::format("guest{}", i)), 1000);
    }
    std::set<std::string> seen;
    for (int round = 0; round < 30; ++round) {
        std::vector<PlayerRecord> others = store.randomOpponents("opp05", 3);
        ASSERT_EQ(others.size(), 3U);
        std::set<std::string> ids;
        for (const PlayerRecord& other : others) {
            EXPECT_TRUE(other.mOpponent);
            EXPECT_NE(other.mId, "opp05");
            ids.insert(other.mId);
            seen.insert(other.mId);
        }
        EXPECT_EQ(ids.size(), 3U);
    }
    EXPECT_GT(seen.size(), 10U);
}

TEST(ProfileStoreTest, AForeignFileIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("notes.db");
    const std::string content = "these are my notes, not a database\n";
    {
        std::ofstream out(path);
        out << content;
    }
    EXPECT_THROW(ProfileStore store(path), StoreError);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), content);
}

TEST(ProfileStoreTest, ADatabaseFromANewerServerIsRefused) {
    TempDir dir;
    const std::string path = dir.file("profiles.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    try {
        ProfileStore store(path);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(ProfileStoreTest, AMissingFolderIsAnError) {
    TempDir dir;
    EXPECT_THROW(ProfileStore store(dir.file("no/such/folder/profiles.db")), StoreError);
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
    for (const Case& c : cases) {
        EXPECT_EQ(isValidPlayerId(c.mId), c.mValid) << c.mId;
    }
    std::set<std::string> ids;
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
