// Nothing is lost: a player who drops keeps the seat while the computer plays for them and comes back
// to the exact state; a server killed mid-match and started again resumes its tables from the store,
// with no chip lost or paid twice; a table's record replays card for card from its seed.
#include <gtest/gtest.h>

#include <set>

#include "secrecy_check.h"
#include "server/table_replay.h"
#include "service_support.h"
#include "wallet/wallet.h"

namespace mindi::table::test {
namespace {

// Two people and two computers at a private table, started.
struct TwoPeople {
    explicit TwoPeople(const char* mode, StoreKind kind = StoreKind::Sqlite) : h(kind) {
        a = h.connect("Asha");
        b = h.connect("Ravi");
        h.send(a, {{"type", "create_table"}, {"mode", mode}});
        h.send(b, {{"type", "join_table"}, {"code", a.last("table").value("code", "")}});
        h.send(a, {{"type", "start"}});
    }
    int cardsPlayed() const {
        int n = 0;
        for (const json& e : a.messages("event")) n += e["event"].value("type", "") == "played";
        return n;
    }
    ServiceHarness h;
    TestClient a, b;
};

TEST(TableResume, ADroppedPlayerComesBackToTheExactStateAndLosesTheSeatOnlyAfterTheHold) {
    TwoPeople t("hide");
    ServiceHarness& h = t.h;
    ASSERT_TRUE(h.play({&t.a, &t.b}, [&] { return t.cardsPlayed() >= 9; }));
    h.disconnect(t.b);
    EXPECT_FALSE(t.a.last("table")["seats"][1].value("connected", true));
    EXPECT_TRUE(t.a.last("table")["seats"][1].value("standIn", false));
    // The computer plays for the absent player meanwhile; the match goes on.
    const int before = t.cardsPlayed();
    ASSERT_TRUE(h.play({&t.a}, [&] { return t.cardsPlayed() >= before + 8; }));

    TestClient back = h.connect("", t.b.mToken);
    EXPECT_EQ(back.mPlayerId, t.b.mPlayerId);
    EXPECT_EQ(back.last("welcome").value("table", ""), t.a.last("table").value("table", ""));
    const json state = back.last("state");
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state.value("you", -1), 1);
    // The snapshot is what the player would know had they never left: their hand (as dealt, less what
    // was played for them, with a hidden card that came back), the plays, the trick and the counts.
    const json& o = state["observation"];
    std::set<std::string> expected;
    std::string hidden;
    for (const json& e : t.b.messages("event")) {
        const json& ev = e["event"];
        if (ev.value("type", "") == "dealt") {
            for (const json& c : ev["hands"][1]) expected.insert(c.get<std::string>());
        }
        if (ev.value("type", "") == "hidden" && ev.value("seat", -1) == 1)
            hidden = ev["card"].get<std::string>();
    }
    if (!hidden.empty()) expected.erase(hidden);
    std::vector<std::string> plays;
    for (const json& e : t.a.messages("event")) {
        const json& ev = e["event"];
        if (ev.value("type", "") == "revealed" && ev.value("owner", -1) == 1)
            expected.insert(ev["card"].get<std::string>());
        if (ev.value("type", "") == "played") {
            plays.push_back(ev["card"].get<std::string>());
            if (ev.value("seat", -1) == 1) expected.erase(ev["card"].get<std::string>());
        }
    }
    std::set<std::string> hand;
    for (const json& c : o["hand"]) hand.insert(c.get<std::string>());
    EXPECT_EQ(hand, expected);
    std::vector<std::string> stated;
    for (const json& p : o["plays"]) stated.push_back(p["card"].get<std::string>());
    EXPECT_EQ(stated, plays);
    EXPECT_EQ(o["tricksPlayed"].get<int>(), static_cast<int>(plays.size()) / 4);
    EXPECT_EQ(o["trick"]["cards"].size(), plays.size() % 4);
    EXPECT_FALSE(t.a.last("table")["seats"][1].value("standIn", true)) << "the seat is theirs again";
    // Nothing in the snapshot is more than the seat may know.
    const std::string tableId = t.a.last("table").value("table", "");
    const auto violations = secrecyViolations(h.openStore()->events(tableId), 1, back.mLink->mFrames);
    EXPECT_TRUE(violations.empty()) << violations.front();

    // Gone for good: after the hold the seat goes to the computer and the player sits nowhere.
    h.disconnect(back);
    h.mLoop.advance(Millis(59000));
    EXPECT_EQ(t.a.last("table")["seats"][1].value("kind", ""), "person");
    h.mLoop.advance(Millis(1000));
    EXPECT_EQ(t.a.last("table")["seats"][1].value("kind", ""), "computer");
    EXPECT_EQ(h.openStore()->findPlayer(t.b.mPlayerId)->mTableId, "");
}

TEST(TableResume, OneWhoDroppedBeforeTheStartIsPlayedForFromTheFirstCard) {
    ServiceHarness h;
    TestClient host = h.connect("Asha");
    TestClient away = h.connect("Ravi");
    h.send(host, {{"type", "create_table"}, {"mode", "cut"}});
    h.send(away, {{"type", "join_table"}, {"code", host.last("table").value("code", "")}});
    h.disconnect(away);
    h.send(host, {{"type", "start"}});
    EXPECT_TRUE(host.last("table")["seats"][1].value("standIn", false));
    // No turn of the absent player waits out a timer: the match runs to the host's turns only.
    for (const json& turn : host.messages("turn")) {
        if (turn.value("seat", -1) == 1) {
            EXPECT_FALSE(turn.contains("timeMs"));
        }
    }
    ASSERT_TRUE(h.play({&host}, [&] { return ServiceHarness::matchesOver(host) >= 1; }));
}

class TableRestart : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Modes, TableRestart, ::testing::Values("cut", "hide"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_P(TableRestart, AServerKilledMidMatchResumesWithNoChipLostOrPaidTwice) {
    TwoPeople t(GetParam());
    ServiceHarness& h = t.h;
    ASSERT_TRUE(h.play({&t.a, &t.b}, [&] { return t.cardsPlayed() >= 21; }));
    const json lastBefore = t.a.messages("event").back();
    // Killed: no clean stop, the connections just go. A new server on the same store.
    h.restart();
    EXPECT_TRUE(std::any_of(h.mLog.begin(), h.mLog.end(), [](const std::string& l) {
        return l.find("resumed (playing") != std::string::npos;
    }));
    TestClient a = h.connect("", t.a.mToken);
    TestClient b = h.connect("", t.b.mToken);
    const json state = a.last("state");
    ASSERT_TRUE(state.is_object()) << (a.mLink->mFrames.empty() ? "" : a.mLink->mFrames.back());
    // Resumed where the record ended: the computers may have played on up to a person's turn, whose turn
    // waits for them.
    EXPECT_GE(state.value("seq", 0), lastBefore.value("seq", -1));
    std::vector<std::string> before, after;
    for (const json& e : t.a.messages("event"))
        if (e["event"].value("type", "") == "played") before.push_back(e["event"]["card"]);
    for (const json& p : state["observation"]["plays"]) after.push_back(p["card"]);
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(before.size())),
              before);
    EXPECT_LT(after.size(), 52u);
    EXPECT_TRUE(state.contains("turn"));
    a.mSeat = 0;
    b.mSeat = 1;

    // Played out, and the next match too: the ledger holds one stake per person per match and one prize
    // per winner per match, and each balance is what those rows make of it.
    ASSERT_TRUE(h.play({&a, &b}, [&] { return ServiceHarness::matchesOver(a) >= 2; }));
    auto store = h.openStore();
    for (const TestClient* c : {&t.a, &t.b}) {
        std::int64_t balance = wallet::GIFT;
        std::map<std::pair<std::int64_t, std::string>, int> rows;
        for (const auto& row : store->ledger(c->mPlayerId)) {
            balance += row.mAmount;
            EXPECT_EQ(row.mBalance, balance);
            ++rows[{row.mMatchNo, row.mKind}];
        }
        for (const auto& [key, n] : rows) EXPECT_EQ(n, 1) << "match " << key.first << " " << key.second;
        EXPECT_EQ(rows.count({1, "stake"}), 1u);
        EXPECT_EQ(rows.count({2, "stake"}), 1u);
        EXPECT_EQ(store->findPlayer(c->mPlayerId)->mChips, balance);
    }

    // The record replays from the seed: the same deals and every card, across the restart.
    const std::string tableId = a.last("table").value("table", "");
    const auto loaded = store->loadTable(tableId);
    ASSERT_TRUE(loaded);
    const ReplayReport report = replayTable(loaded->mRow, store->events(tableId));
    EXPECT_TRUE(report.mSame) << report.mProblem;
    EXPECT_EQ(report.mMatches, 2);
    EXPECT_GE(report.mCards, 2 * 24);
}

TEST(TableReplay, ARecordThatWasTamperedWithDoesNotReplay) {
    TwoPeople t("cut");
    ServiceHarness& h = t.h;
    ASSERT_TRUE(h.play({&t.a, &t.b}, [&] { return ServiceHarness::matchesOver(t.a) >= 1; }));
    auto store = h.openStore();
    const std::string tableId = t.a.last("table").value("table", "");
    const auto loaded = store->loadTable(tableId);
    std::vector<StoredEvent> events = store->events(tableId);
    ASSERT_TRUE(replayTable(loaded->mRow, events).mSame);
    // One card changed to another of the same player's cards: the driver refuses it, or what follows differs.
    for (StoredEvent& e : events) {
        if (e.mKind != "played") continue;
        json body = json::parse(e.mBody);
        body["card"] = body["card"] == "SA" ? "SK" : "SA";
        e.mBody = body.dump();
        break;
    }
    const ReplayReport report = replayTable(loaded->mRow, events);
    EXPECT_FALSE(report.mSame);
    EXPECT_FALSE(report.mProblem.empty());
}

}  // namespace
}  // namespace mindi::table::test
