// The server judges: actions out of turn, illegal cards, cards not held, a second hide and a replayed
// message are refused with their reason and change nothing; the turn timer lets the computer play for a
// player who does not; emotes come from a fixed set at a bounded rate; messages have a rate too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <set>

#include "rules/match_state.h"
#include "server/table_decisions.h"
#include "service_support.h"

namespace mindi::table::test {
namespace {

// A private table with one person at seat 0 and three computers, started; the person's bot is off.
struct OnePersonTable {
    explicit OnePersonTable(const char* mode, ServiceSettings settings = fastSettings(),
                            const char* level = "classic")
        : h(StoreKind::Sqlite, settings) {
        person = h.connect("Asha");
        person.mPlays = false;
        h.send(person, {{"type", "create_table"}, {"mode", mode}, {"level", level}});
        h.send(person, {{"type", "start"}});
        person.mSeat = 0;
        h.answer(person);
    }
    // Runs the computers until the person is to act again; that turn message (nothing when the match ended).
    json untilMyTurn() {
        for (int i = 0; i < 10000; ++i) {
            h.mLoop.runReady();
            std::vector<json> mine;
            for (const json& turn : person.messages("turn"))
                if (turn.value("seat", -1) == 0 && turn.contains("cards")) mine.push_back(turn);
            if (mine.size() > turnsSeen) {
                turnsSeen = mine.size();
                return mine.back();
            }
            if (!h.mLoop.runNextTimer()) break;
        }
        return {};
    }
    std::size_t eventsSoFar() const { return person.messages("event").size(); }

    ServiceHarness h;
    TestClient person;
    std::size_t turnsSeen = 0;
};

std::set<std::string> cardsOf(const json& list) {
    std::set<std::string> out;
    for (const json& c : list) out.insert(c.get<std::string>());
    return out;
}

std::set<std::string> myHand(const TestClient& c) {
    std::set<std::string> hand;
    for (const json& e : c.messages("event")) {
        const json& ev = e["event"];
        const std::string type = ev.value("type", "");
        if (type == "dealt") hand = cardsOf(ev["hands"][c.mSeat]);
        if (type == "hidden" && ev.value("seat", -1) == c.mSeat && ev["card"].is_string())
            hand.erase(ev["card"]);
        if (type == "revealed" && ev.value("owner", -1) == c.mSeat)
            hand.insert(ev["card"].get<std::string>());
        if (type == "played" && ev.value("seat", -1) == c.mSeat) hand.erase(ev["card"]);
    }
    return hand;
}

TEST(TableTurns, RefusalsHaveTheirReasonAndChangeNothing) {
    // The computers take a second over each card, so nothing moves between the test's messages.
    ServiceSettings settings = fastSettings();
    settings.mPace.mComputer = Millis(1000);
    OnePersonTable t("hide", settings);
    TestClient& me = t.person;
    ServiceHarness& h = t.h;
    json turn = t.untilMyTurn();
    ASSERT_TRUE(turn.is_object());
    std::set<std::string> hand = myHand(me);
    auto refusedWith = [&](const json& message) {
        const std::size_t before = t.eventsSoFar();
        h.send(me, message);
        EXPECT_EQ(t.eventsSoFar(), before) << "a refusal changes nothing: " << message.dump();
        return me.last("error").value("code", "");
    };
    // Seat 0 led the first trick only if it drew highest; either way it acts now: a hide or a play.
    const bool hideDue = turn.value("action", "") == "hide";
    const std::string held = *hand.begin();
    std::string notHeld;
    for (int id = 0; id < 52 && notHeld.empty(); ++id)
        if (!hand.count(rules::Card::fromId(id).name())) notHeld = rules::Card::fromId(id).name();
    EXPECT_EQ(refusedWith({{"type", "play"}, {"card", notHeld}}), hideDue ? "not_your_turn" : "not_in_hand");
    if (hideDue) {
        EXPECT_EQ(refusedWith({{"type", "hide"}, {"card", notHeld}}), "not_in_hand");
        h.send(me, {{"type", "hide"}, {"card", held}});
        EXPECT_EQ(me.messages("event").back()["event"].value("type", ""), "hidden");
        EXPECT_EQ(refusedWith({{"type", "hide"}, {"card", *std::next(hand.begin())}}), "hide_not_due");
        turn = t.untilMyTurn();
        hand = myHand(me);
    } else {
        EXPECT_EQ(refusedWith({{"type", "hide"}, {"card", held}}), "hide_not_due");
    }
    // A card the seat holds but may not play (it must follow suit), if the hand has one now.
    const std::set<std::string> legal = cardsOf(turn["cards"]);
    for (const std::string& card : hand) {
        if (!legal.count(card)) {
            EXPECT_EQ(refusedWith({{"type", "play"}, {"card", card}}), "illegal_card");
            break;
        }
    }
    const std::string card = *legal.begin();
    const std::size_t before = t.eventsSoFar();
    h.send(me, {{"type", "play"}, {"card", card}, {"ref", 5}});
    ASSERT_GT(t.eventsSoFar(), before);
    EXPECT_EQ(me.messages("event")[before]["event"].value("card", ""), card);
    // The same message again (a client that sent it twice): the card is gone, nothing more happens.
    // When that card ended a trick the seat won, it leads again and the card is simply not held.
    bool tookTheTrick = false;
    const std::vector<json> events = me.messages("event");
    for (std::size_t i = before; i < events.size(); ++i) {
        const json& ev = events[i]["event"];
        if (ev.value("type", "") == "trickTaken") tookTheTrick = ev.value("winner", -1) == me.mSeat;
    }
    EXPECT_EQ(refusedWith({{"type", "play"}, {"card", card}, {"ref", 5}}),
              tookTheTrick ? "not_in_hand" : "not_your_turn");
    EXPECT_EQ(me.last("error").value("ref", 0), 5);
    EXPECT_EQ(me.last("error").value("re", ""), "play");
}

TEST(TableTurns, WhenTheTimerRunsOutTheComputerPlaysUntilThePlayerIsBack) {
    OnePersonTable t("cut");
    ServiceHarness& h = t.h;
    TestClient& me = t.person;
    const json turn = t.untilMyTurn();
    ASSERT_TRUE(turn.is_object());
    EXPECT_EQ(turn.value("timeMs", 0), 15000);
    const std::size_t before = t.eventsSoFar();
    h.mLoop.advance(Millis(14999));
    EXPECT_EQ(t.eventsSoFar(), before) << "nothing before the time is up";
    h.mLoop.advance(Millis(1));
    const json played = me.messages("event")[before]["event"];
    EXPECT_EQ(played.value("type", ""), "played");
    EXPECT_EQ(played.value("seat", -1), 0);
    EXPECT_TRUE(cardsOf(turn["cards"]).count(played.value("card", ""))) << "the computer plays a legal card";
    EXPECT_TRUE(me.last("table")["seats"][0].value("standIn", false));
    EXPECT_TRUE(std::any_of(h.mLog.begin(), h.mLog.end(), [](const std::string& l) {
        return l.find("ran out of time") != std::string::npos;
    }));
    // A message of the player's own says they are back (a ping is not one): the next turn waits for them.
    h.send(me, {{"type", "ping"}});
    EXPECT_TRUE(me.last("table")["seats"][0].value("standIn", false));
    h.send(me, {{"type", "emote"}, {"emote", "oops"}});
    EXPECT_FALSE(me.last("table")["seats"][0].value("standIn", true));
    // (The turns the computer took for them meanwhile are past.)
    t.turnsSeen = 0;
    for (const json& m : me.messages("turn")) t.turnsSeen += m.value("seat", -1) == 0 && m.contains("cards");
    const json next = t.untilMyTurn();
    if (next.is_object()) {
        EXPECT_EQ(next.value("timeMs", 0), 15000);
    }
}

TEST(TableTurns, TheCheaperLevelsThinkFirst) {
    ManualLoop loop;
    DecisionPool pool(1, loop);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::vector<std::string> order;
    auto note = [&](const char* what) { return [&order, what](int) { order.push_back(what); }; };
    pool.decide<int>(
        ai::Level::Classic, [open] { return open.wait(), 0; }, note("first"));
    pool.decide<int>(
        ai::Level::Master, [] { return 0; }, note("master"));
    pool.decide<int>(
        ai::Level::Expert, [] { return 0; }, note("expert"));
    pool.decide<int>(
        ai::Level::Strong, [] { return 0; }, note("strong"));
    pool.decide<int>(
        ai::Level::Master, [] { return 0; }, note("master again"));
    gate.set_value();
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "strong", "expert", "master", "master again"}));
}

TEST(TableTurns, TheThinkingGivesWayToTheRestOfTheServer) {
    ManualLoop loop;
    DecisionPool pool(1, loop);
    auto niceness = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
    std::optional<int> thinker;
    pool.decide<int>(ai::Level::Master, niceness, [&](int n) { thinker = n; });
    ASSERT_TRUE(loop.runUntil([&] { return thinker.has_value(); }));
    EXPECT_EQ(*thinker, std::min(19, niceness() + THINKING_NICENESS));
}

TEST(TableTurns, AStrongerComputerThinksWhileItsPauseRuns) {
    ServiceSettings settings = fastSettings();
    settings.mPace.mComputer = Millis(1000);
    settings.mDecisionThreads = 1;
    OnePersonTable t("cut", settings, "master");
    ServiceHarness& h = t.h;
    TestClient& me = t.person;
    DecisionPool& pool = *h.mService->decisions();
    // Plays the person's cards until a computer is to play; that computer's seat (the pause begins now).
    auto untilAComputersTurn = [&]() -> int {
        for (int i = 0; i < 60; ++i) {
            const json turn = me.last("turn");
            if (!turn.is_object()) return -1;
            if (turn.value("seat", -1) != 0) return turn.value("seat", -1);
            if (!turn.contains("cards")) return -1;
            h.send(me, {{"type", "play"}, {"card", turn["cards"][0]}});
        }
        return -1;
    };
    // Thought out while the pause runs: the card comes the moment the pause is over.
    int seat = untilAComputersTurn();
    ASSERT_GT(seat, 0);
    std::size_t before = t.eventsSoFar();
    ASSERT_TRUE(h.mLoop.runUntil([&] { return pool.busy() == 0; }));
    h.mLoop.advance(Millis(999));
    EXPECT_EQ(t.eventsSoFar(), before) << "the card waits for its pause";
    h.mLoop.advance(Millis(1));
    ASSERT_GT(t.eventsSoFar(), before);
    EXPECT_EQ(me.messages("event")[before]["event"].value("seat", -1), seat);
    EXPECT_EQ(me.messages("event")[before]["event"]["decision"].value("level", ""), "Master");
    EXPECT_EQ(h.mService->thinkingLateness().mCount, 1u);
    // With the threads busy past the pause, the card comes as soon as it is thought out; still not
    // thought out after the grace, it is the Expert's (which goes before the Master's waiting job). The
    // thread is held from the person's turn on, when no computer is thinking.
    struct Busy {
        Millis held;            // how long the thread is held after the computer's turn began
        const char* level;      // whose card it is then
        std::size_t overtaken;  // Expert's cards so far
    };
    const Millis grace = settings.mPace.mThinkingGrace;
    for (const Busy& busy : {Busy{Millis(1000), "Master", 0}, Busy{Millis(1000) + grace, "Expert", 1}}) {
        SCOPED_TRACE(busy.level);
        auto mine = [&] {
            return me.last("turn").value("seat", -1) == 0 && me.last("turn").contains("cards");
        };
        for (int i = 0; i < 200 && !mine(); ++i) {
            ASSERT_TRUE(h.mLoop.runUntil([&] { return pool.busy() == 0; }));
            h.mLoop.advance(Millis(1000));
        }
        ASSERT_TRUE(mine());
        ASSERT_EQ(pool.busy(), 0u);
        const std::size_t thoughtSoFar = h.mService->thinkingLateness().mCount;
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        pool.decide<int>(
            ai::Level::Classic, [open] { return open.wait(), 0; }, [](int) {});
        seat = untilAComputersTurn();
        ASSERT_GT(seat, 0);
        before = t.eventsSoFar();
        h.mLoop.advance(busy.held);
        EXPECT_EQ(t.eventsSoFar(), before);
        gate.set_value();
        ASSERT_TRUE(h.mLoop.runUntil([&] { return t.eventsSoFar() > before; }));
        const json played = me.messages("event")[before]["event"];
        EXPECT_EQ(played.value("type", ""), "played");
        EXPECT_EQ(played.value("seat", -1), seat);
        EXPECT_EQ(played["decision"].value("level", ""), busy.level);
        EXPECT_EQ(h.mService->thinkingLateness().mCount, thoughtSoFar + 1);
        EXPECT_EQ(h.mService->cardsOvertaken(), busy.overtaken);
    }
}

TEST(TableTurns, EmotesAreFromTheSetAndRateLimited) {
    ServiceHarness h;
    TestClient a = h.connect("Asha");
    TestClient b = h.connect("Ravi");
    h.send(a, {{"type", "create_table"}, {"mode", "cut"}});
    h.send(b, {{"type", "join_table"}, {"code", a.last("table").value("code", "")}});
    h.send(a, {{"type", "emote"}, {"emote", "hello"}});
    EXPECT_EQ(b.last("emote"), (json{{"type", "emote"}, {"seat", 0}, {"emote", "hello"}}));
    h.send(a, {{"type", "emote"}, {"emote", "free text"}});
    EXPECT_EQ(a.last("error").value("code", ""), "bad_field");
    // A burst of three, then one every two seconds.
    h.send(a, {{"type", "emote"}, {"emote", "wow"}});
    h.send(a, {{"type", "emote"}, {"emote", "oops"}});
    EXPECT_EQ(b.messages("emote").size(), 3u);
    h.send(a, {{"type", "emote"}, {"emote", "thanks"}});
    EXPECT_EQ(a.last("error").value("code", ""), "rate_limited");
    EXPECT_EQ(b.messages("emote").size(), 3u);
    h.mLoop.advance(Millis(2000));
    h.send(a, {{"type", "emote"}, {"emote", "thanks"}});
    EXPECT_EQ(b.messages("emote").size(), 4u);
}

TEST(TableTurns, AConnectionThatFloodsIsRefusedThenClosed) {
    ServiceHarness h;
    TestClient a = h.connect("Asha");
    for (int i = 0; i < 39; ++i) h.send(a, {{"type", "ping"}});
    EXPECT_EQ(a.messages("pong").size(), 39u);
    h.send(a, {{"type", "ping"}});
    EXPECT_EQ(a.last("error").value("code", ""), "rate_limited");
    EXPECT_FALSE(a.mLink->mClosed) << "a refusal keeps the connection";
    for (int i = 0; i < 300 && !a.mLink->mClosed; ++i) h.send(a, {{"type", "ping"}});
    EXPECT_TRUE(a.mLink->mClosed);
}

TEST(TableTurns, MessagesBeforeHelloAndBadHellosAreRefused) {
    ServiceHarness h;
    TestClient c;
    c.mLink = std::make_shared<RecordingLink>();
    c.mId = h.mService->connect(c.mLink, "127.0.0.1");
    h.send(c, {{"type", "quick_play"}, {"mode", "cut"}});
    EXPECT_EQ(c.last("error").value("code", ""), "hello_first");
    h.send(c, {{"type", "hello"}, {"version", 2}});
    EXPECT_EQ(c.last("error").value("code", ""), "version_unsupported");
    h.send(c, {{"type", "hello"}, {"version", 1}, {"token", "x"}});
    EXPECT_EQ(c.last("error").value("code", ""), "bad_token");
    h.send(c, {{"type", "hello"}, {"version", 1}, {"token", std::string(43, 'A')}});
    EXPECT_EQ(c.last("error").value("code", ""), "bad_token");
    h.send(c, {{"type", "hello"}, {"version", 1}, {"name", "<b>"}});
    EXPECT_EQ(c.last("error").value("code", ""), "bad_name");
    h.send(c, {{"type", "hello"}, {"version", 1}, {"name", "Asha"}});
    EXPECT_EQ(c.last("welcome").value("name", ""), "Asha");
    h.send(c, {{"type", "hello"}, {"version", 1}});
    EXPECT_EQ(c.last("error").value("code", ""), "already_hello");
    // One that never says hello is closed after the hello time.
    TestClient silent;
    silent.mLink = std::make_shared<RecordingLink>();
    silent.mId = h.mService->connect(silent.mLink, "127.0.0.1");
    h.mLoop.advance(Millis(4999));
    EXPECT_FALSE(silent.mLink->mClosed);
    h.mLoop.advance(Millis(1));
    EXPECT_TRUE(silent.mLink->mClosed);
}

}  // namespace
}  // namespace mindi::table::test
