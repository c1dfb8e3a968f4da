// Whole tables through the service: quick play and private tables played to the end in both modes by
// scripted clients beside computer seats, with the chips each match stakes and pays.
#include <gtest/gtest.h>

#include <mutex>

#include "service_support.h"
#include "wallet/wallet.h"

namespace mindi::table::test {
namespace {

class TablesTest : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Modes, TablesTest, ::testing::Values("cut", "hide"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

std::int64_t chipsOf(const TestClient& c) {
    const json chips = c.last("chips");
    return chips.is_object() ? chips.value("chips", std::int64_t{-1})
                             : c.last("welcome").value("chips", std::int64_t{-1});
}

TEST_P(TablesTest, FourPeopleAtAQuickPlayTablePlayAMatchToTheEnd) {
    ServiceHarness h;
    std::vector<TestClient> people;
    for (const char* name : {"Asha", "Ravi", "Meera", "Dev"}) people.push_back(h.connect(name));
    for (TestClient& c : people) h.send(c, {{"type", "quick_play"}, {"mode", GetParam()}, {"ref", 1}});
    // The four sit at one table, and the fourth starts it.
    for (TestClient& c : people) {
        const json table = c.last("table");
        EXPECT_EQ(table.value("table", ""), people[0].last("table").value("table", ""));
        EXPECT_EQ(table.value("state", ""), "playing");
    }
    std::vector<TestClient*> all;
    for (TestClient& c : people) all.push_back(&c);
    ASSERT_TRUE(h.play(all, [&] { return ServiceHarness::matchesOver(people[0]) >= 1; }));

    // Every client heard the same 52 cards in the same order, and the same result.
    auto plays = [](const TestClient& c) {
        std::vector<std::string> out;
        for (const json& e : c.messages("event"))
            if (e["event"].value("type", "") == "played") out.push_back(e["event"].dump());
        return out;
    };
    const auto first = plays(people[0]);
    EXPECT_GE(first.size(), 4u * 6);  // all tens can fall by the sixth trick
    for (const TestClient& c : people) EXPECT_EQ(plays(c), first);
    bool firstTeamWon = false;
    for (const json& e : people[0].messages("event"))
        if (e["event"].value("type", "") == "matchOver") firstTeamWon = e["event"].value("ourTeamWon", false);

    // Each staked 500 once; the winners were paid 1000 once.
    auto store = h.openStore();
    for (const TestClient& c : people) {
        const int seat = c.mSeat;
        const bool won = (seat % 2 == 0) == firstTeamWon;
        const std::int64_t expected = wallet::GIFT - wallet::STAKE + (won ? wallet::PRIZE : 0);
        EXPECT_EQ(store->findPlayer(c.mPlayerId)->mChips, expected) << "seat " << seat;
        EXPECT_EQ(chipsOf(c), expected) << "what the client was told";
        EXPECT_EQ(store->ledger(c.mPlayerId).size(), won ? 2u : 1u);
        // The table's chips events tell the same as the ledger: a new account has no top-up to take.
        std::vector<std::string> chipsEvents;
        for (const json& e : c.messages("event")) {
            const std::string type = e["event"].value("type", "");
            if (type == "staked" || type == "credited")
                chipsEvents.push_back(type + " " + std::to_string(e["event"].value("balance", 0)));
        }
        std::vector<std::string> expectedEvents = {"staked 9500"};
        if (won) expectedEvents.push_back("credited 10500");
        EXPECT_EQ(chipsEvents, expectedEvents);
    }
}

TEST_P(TablesTest, APrivateTableSeatsFriendsAsTheHostChoosesAndFillsTheRestWithComputers) {
    ServiceHarness h;
    TestClient host = h.connect("Asha");
    TestClient friendA = h.connect("Ravi");
    h.send(host, {{"type", "create_table"}, {"mode", GetParam()}, {"level", "strong"}});
    const json created = host.last("table");
    const std::string code = created.value("code", "");
    ASSERT_EQ(code.size(), TABLE_CODE_LENGTH);
    EXPECT_EQ(created.value("you", -1), 0);
    EXPECT_EQ(created.value("host", -1), 0);
    EXPECT_FALSE(created.value("public", true));

    // A friend types the code in lower case; the host puts them opposite, as partner.
    std::string typed = code;
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    h.send(friendA, {{"type", "join_table"}, {"code", typed}});
    EXPECT_EQ(friendA.last("table").value("you", -1), 1);
    h.send(friendA, {{"type", "move_seat"}, {"from", 1}, {"to", 2}, {"ref", 9}});
    EXPECT_EQ(friendA.last("error").value("code", ""), "not_host");
    EXPECT_EQ(friendA.last("error").value("ref", 0), 9);
    h.send(host, {{"type", "move_seat"}, {"from", 1}, {"to", 2}});
    EXPECT_EQ(friendA.last("table").value("you", -1), 2);
    EXPECT_EQ(friendA.last("table")["seats"][1].value("kind", ""), "empty");

    TestClient stranger = h.connect("Zed");
    h.send(stranger, {{"type", "join_table"}, {"code", "ZZZZZZ"}});
    EXPECT_EQ(stranger.last("error").value("code", ""), "no_such_table");

    h.send(host, {{"type", "start"}});
    const json started = friendA.last("table");
    EXPECT_EQ(started.value("state", ""), "playing");
    for (int s : {1, 3}) {
        EXPECT_EQ(started["seats"][s].value("kind", ""), "computer");
        EXPECT_EQ(started["seats"][s].value("level", ""), "strong");
    }
    // Too late to join now.
    h.send(stranger, {{"type", "join_table"}, {"code", code}});
    EXPECT_EQ(stranger.last("error").value("code", ""), "not_waiting");

    // Two matches: the second starts by itself after the result, led by the next seat.
    ASSERT_TRUE(h.play({&host, &friendA}, [&] { return ServiceHarness::matchesOver(host) >= 2; }));
    std::vector<int> firsts;
    for (const json& e : host.messages("event"))
        if (e["event"].value("type", "") == "dealt") firsts.push_back(e["event"].value("first", -1));
    ASSERT_EQ(firsts.size(), 2u);
    EXPECT_EQ(firsts[1], (firsts[0] + 1) % 4);
    // The dealt event tells each seat its own hand and no other.
    for (const json& e : friendA.messages("event")) {
        if (e["event"].value("type", "") != "dealt") continue;
        const json& hands = e["event"]["hands"];
        for (int s = 0; s < 4; ++s) EXPECT_EQ(hands[s].size(), s == 2 ? 13u : 0u) << e.dump();
    }
}

TEST(TableLobby, AnyServerOfASharedDatabaseSaysWhereATableLives) {
    ServiceSettings settings = fastSettings();
    settings.mShared = true;
    settings.mPublicUrl = "ws://a.example:1/table";
    ServiceHarness a(StoreKind::Postgres, settings);
    ServiceHarness b(a, "s-b", "ws://b.example:2/table");
    // A waiting quick-play table on A, and a private one.
    TestClient first = a.connect("Asha");
    a.send(first, {{"type", "quick_play"}, {"mode", "cut"}});
    TestClient host = a.connect("Ravi");
    a.send(host, {{"type", "create_table"}, {"mode", "hide"}});
    const std::string code = host.last("table").value("code", "");

    // At B, quick play finds A's waiting table and a code finds A's private one.
    TestClient second = b.connect("Meera");
    b.send(second, {{"type", "quick_play"}, {"mode", "cut"}});
    ASSERT_TRUE(b.mLoop.runUntil([&] { return second.last("moved").is_object(); }));
    EXPECT_EQ(second.last("moved").value("url", ""), "ws://a.example:1/table");
    EXPECT_EQ(second.last("moved").value("table", ""), first.last("table").value("table", ""));
    TestClient friendB = b.connect("Dev");
    b.send(friendB, {{"type", "join_table"}, {"code", code}});
    ASSERT_TRUE(b.mLoop.runUntil([&] { return friendB.last("moved").is_object(); }));
    EXPECT_EQ(friendB.last("moved").value("table", ""), host.last("table").value("table", ""));
    TestClient nobody = b.connect("Zed");
    b.send(nobody, {{"type", "join_table"}, {"code", "000000"}});
    ASSERT_TRUE(b.mLoop.runUntil([&] { return nobody.last("error").is_object(); }));
    EXPECT_EQ(nobody.last("error").value("code", ""), "no_such_table");

    // There, the same player sits at A's table.
    TestClient moved = a.connect("", second.mToken);
    a.send(moved, {{"type", "quick_play"}, {"mode", "cut"}});
    EXPECT_EQ(moved.last("table").value("table", ""), first.last("table").value("table", ""));
    EXPECT_EQ(moved.last("table").value("you", -1), 1);
}

// A heartbeat that went to the database just before a new table's first write cannot list the new table:
// the server must not take it for one another server took over.
TEST(TableLobby, ATableMadeWhileTheLeaseIsRenewedStaysWithItsServer) {
    ServiceSettings settings = fastSettings();
    settings.mShared = true;
    settings.mPublicUrl = "ws://a.example:1/table";
    ServiceHarness h(StoreKind::Postgres, settings, true);
    TestClient host = h.connect("Asha");
    // The store's thread held up, so that the heartbeat and then the table's row queue behind it in order.
    std::mutex gate;
    std::unique_lock hold(gate);
    bool passed = false;
    h.mQueue->read<bool>(
        [&gate](TableStore&) {
            std::lock_guard wait(gate);
            return true;
        },
        [&passed](std::optional<bool>, std::string) { passed = true; });
    h.mLoop.advance(settings.mHeartbeat);  // the heartbeat's query is queued now
    h.mService->receive(host.mId, json{{"type", "create_table"}, {"mode", "cut"}}.dump(), h.mLoop.now());
    hold.unlock();
    ASSERT_TRUE(h.mLoop.runUntil([&] { return passed && host.last("table").is_object(); }));
    // Both answers in: the table is still this server's.
    h.mQueue->drain();
    h.mLoop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(host.last("moved").is_object()) << host.last("moved").dump();
    EXPECT_TRUE(std::none_of(h.mLog.begin(), h.mLog.end(),
                             [](const std::string& l) { return l.find("taken over") != std::string::npos; }));
    h.mService->receive(host.mId, json{{"type", "start"}}.dump(), h.mLoop.now());
    ASSERT_TRUE(h.mLoop.runUntil([&] { return host.last("table").value("state", "") == "playing"; }));
}

TEST(TableWatchers, ASpectatorSeesOnlyWhatIsPublicAndTheAudienceIsBounded) {
    ServiceSettings settings = fastSettings();
    settings.mMaxWatchers = 2;
    ServiceHarness h(StoreKind::Sqlite, settings);
    TestClient host = h.connect("Asha");
    h.send(host, {{"type", "create_table"}, {"mode", "hide"}});
    const std::string code = host.last("table").value("code", "");
    std::vector<TestClient> watchers;
    for (const char* name : {"One", "Two", "Three"}) {
        watchers.push_back(h.connect(name));
        h.send(watchers.back(), {{"type", "watch"}, {"code", code}});
    }
    EXPECT_TRUE(watchers[0].last("table")["you"].is_null());
    EXPECT_FALSE(watchers[0].last("table").contains("code")) << "the code is for the people at the table";
    EXPECT_EQ(watchers[2].last("error").value("code", ""), "table_full");
    h.send(host, {{"type", "start"}});
    ASSERT_TRUE(h.play({&host}, [&] { return ServiceHarness::matchesOver(host) >= 1; }));
    int events = 0;
    for (const json& e : watchers[0].messages("event")) {
        ++events;
        const json& ev = e["event"];
        const std::string type = ev.value("type", "");
        EXPECT_NE(type, "staked");
        EXPECT_NE(type, "credited");
        if (type == "dealt") {
            for (const json& hand : ev["hands"]) {
                EXPECT_TRUE(hand.empty());
            }
        }
        if (type == "hidden") {
            EXPECT_TRUE(ev["card"].is_null());
        }
    }
    // Every public event of the match reaches the spectator (filtered, never dropped): as many as the
    // host got but its chips, the result included. How many a match has depends on its deal: one
    // team holding all four tens ends it early.
    int publicEvents = 0;
    bool over = false;
    for (const json& e : host.messages("event")) {
        const std::string type = e["event"].value("type", "");
        if (type != "staked" && type != "credited") ++publicEvents;
    }
    for (const json& e : watchers[0].messages("event"))
        over = over || e["event"].value("type", "") == "matchOver";
    EXPECT_EQ(events, publicEvents);
    EXPECT_TRUE(over);
    for (const json& turn : watchers[0].messages("turn")) {
        EXPECT_FALSE(turn.contains("cards"));
    }
}

}  // namespace
}  // namespace mindi::table::test
