#include "app/simulator.h"

#include "match/events.h"
#include "match/saved_match.h"
#include "match/wallet_chips.h"
#include "rules/hand_order.h"
#include "scene_fixture.h"

namespace {

// The same seed gives the same matches and the same log, line for line.
TEST_F(GameSceneTest, SeededSimulationRepeatsExactly) {
    SimulationOptions o;
    o.matches = 3;
    o.mode = GameManager::HIDE_MODE;
    o.seed = 77;
    std::vector<std::string> first, second;
    SimulationSummary a, b;
    {
        platform::LogCapture log;
        a = runSimulation(o);
        first = log.lines();
    }
    {
        platform::LogCapture log;
        b = runSimulation(o);
        second = log.lines();
    }
    ASSERT_EQ(a.matches, 3) << a.error;
    EXPECT_EQ(a.ourWins, b.ourWins);
    EXPECT_EQ(a.walletAtEnd, b.walletAtEnd);
    EXPECT_EQ(a.totalTricks, b.totalTricks);
    EXPECT_EQ(first, second);
    EXPECT_GT(first.size(), 100u);
}

// One seed deals the same at the table (the human's seat playing itself) and in --simulate --fast
// (the computer at every seat), match after match, in both modes: in HIDE MODE the seat playing
// itself hides from draws of its own and the computer from the match's hide draws, neither from
// the deals.
TEST_F(GameSceneTest, OneSeedDealsTheSameAtTheTableAndInFast) {
    for (int mode : {GameManager::CUT_MODE, GameManager::HIDE_MODE}) {
        SCOPED_TRACE(mode);
        SimulationOptions o;
        o.matches = 8;
        o.mode = mode;
        o.seed = 31;
        // The table: the first-turn line, and the human's hand as each match dealt it.
        std::vector<std::string> table;
        {
            platform::LogCapture log;
            ASSERT_EQ(runSimulation(o).matches, o.matches);
            bool dealt = true;
            for (const std::string& l : log.lines()) {
                if (l.find(" will take the first turn") != std::string::npos) table.push_back(l);
                if (l.rfind("placeYourChips: ", 0) == 0) dealt = false;
                if (!dealt && l.rfind("sortedCards: ", 0) == 0) {
                    table.push_back(l);
                    dealt = true;
                }
            }
        }
        // The fast simulation's driver, the same lines from its events.
        std::vector<std::string> fast;
        match::Driver driver(fastSetup(o));
        wallet::Wallet wallet;
        match::WalletChips chips(wallet);
        driver.setChips(&chips);
        std::vector<match::Event> events;
        for (int m = 0; m < o.matches; ++m) {
            events.clear();
            driver.advance(events);
            ASSERT_EQ(driver.waitingFor().kind, match::WaitKind::NextMatch);
            driver.nextMatch();
            for (const match::Event& e : events) {
                if (const auto* d = std::get_if<match::FirstTurnDrawn>(&e))
                    fast.push_back(std::string(GameManager::DEFAULT_NAMES[static_cast<size_t>(d->first)]) +
                                   " will take the first turn");
                if (const auto* d = std::get_if<match::Dealt>(&e)) {
                    const rules::Hand& h = d->hands[rules::YOU];
                    std::string names;
                    for (rules::Card c : rules::displayOrder(std::vector<rules::Card>(h.begin(), h.end())))
                        names += c.shortName();
                    fast.push_back("sortedCards: " + names);
                }
            }
        }
        ASSERT_EQ(fast.size(), static_cast<size_t>(o.matches + 1));
        EXPECT_EQ(table, fast);
    }
}

// The table keeps its match in progress in the store at every step; a run that keeps none (the
// simulation's: its store lives in memory) writes none, and plays the same.
TEST_F(GameSceneTest, OnlyARunThatKeepsItsMatchWritesItToTheStore) {
    std::vector<std::string> plays[2];
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        platform::PrefsStore::instance().deleteKey(SAVED_MATCH_KEY);
        Kx_RunSession::get().mRun.keepMatch = keep;
        platform::LogCapture log;
        GameManager* gm = start(GameManager::HIDE_MODE, 5);
        ASSERT_TRUE(gm);
        autoplay();
        ASSERT_TRUE(runUntil([&] { return gm->match() && gm->match()->tricksPlayed() >= 3; }, 120));
        EXPECT_EQ(platform::PrefsStore::instance().hasKey(SAVED_MATCH_KEY), keep);
        for (const std::string& l : log.lines())
            if (l.rfind("throwAICard: ", 0) == 0 || l.rfind("discardCard: card: ", 0) == 0)
                plays[keep].push_back(l);
    }
    EXPECT_GE(plays[0].size(), 12u);
    EXPECT_EQ(plays[0], plays[1]);
}

// Every match deals 52 new card objects; the table must not keep the old ones for ever.
TEST_F(GameSceneTest, LongRunsDoNotPileUpCardObjects) {
    SimulationOptions o;
    o.mode = GameManager::CUT_MODE;
    o.seed = 5;
    o.matches = 2;
    SimulationSummary shortRun = runSimulation(o);
    o.matches = 12;
    SimulationSummary longRun = runSimulation(o);
    ASSERT_EQ(longRun.matches, 12) << longRun.error;
    // Ten more matches dealt 520 more cards (each a small tree of objects); the table holds at
    // most one match's worth at any time.
    EXPECT_LE(longRun.objectsAtEnd, shortRun.objectsAtEnd + 60);
}

// In this run the 819th match is the one where every seat follows suit for twelve tricks and we
// lead the last trick with only our hidden card left: it must be turned up and played, not wait
// for ever. (Such a match is rare: about one in forty thousand.)
TEST_F(GameSceneTest, SeededHideRunWhoseLastTrickIsLedWithTheHiddenCardEnds) {
    SimulationOptions o;
    o.matches = 819;
    o.mode = GameManager::HIDE_MODE;
    o.seed = 47;
    platform::LogCapture log;
    SimulationSummary s = runSimulation(o);
    EXPECT_FALSE(s.stalled) << s.error;
    EXPECT_EQ(s.matches, 819);
    // The last match is that one: we hid a card, it stayed hidden through twelve tricks of which we
    // won the twelfth, and it came back to our hand only for the last trick.
    const std::vector<std::string>& lines = log.lines();
    size_t last = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("placeYourChips: ", 0) == 0) last = i;
    int tricks = 0, sorts = 0;
    bool hid = false, twelfthOurs = false, heldUntilTheLast = true;
    for (size_t i = last; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("hideCard: ", 0) == 0) hid = true;
        if (l.rfind("sortedCards: ", 0) == 0 && ++sorts == 2 && tricks < 12) heldUntilTheLast = false;
        if (l.rfind("Winning Card: ", 0) == 0 && ++tricks == 12) twelfthOurs = l.ends_with("winner: You");
    }
    EXPECT_TRUE(hid);
    EXPECT_EQ(tricks, 13);
    EXPECT_TRUE(twelfthOurs);
    EXPECT_TRUE(heldUntilTheLast);
}

}  // namespace

namespace {

// The fast runner plays on the model alone: a seed gives the same matches, and the counts add up
// as matches do.
TEST(FastSimulation, SeededRunsRepeatAndAddUp) {
    for (int mode : {GameManager::CUT_MODE, GameManager::HIDE_MODE}) {
        SCOPED_TRACE(mode);
        SimulationOptions o;
        o.matches = 3000;
        o.mode = mode;
        o.seed = 17;
        const SimulationSummary a = runFastSimulation(o), b = runFastSimulation(o);
        ASSERT_TRUE(a.error.empty()) << a.error;
        EXPECT_EQ(a.matches, 3000);
        EXPECT_EQ(a.ourWins + a.theirWins, a.matches);
        EXPECT_EQ(a.ourWins, b.ourWins);
        EXPECT_EQ(a.totalTricks, b.totalTricks);
        EXPECT_EQ(a.walletAtEnd, b.walletAtEnd);
        // Every match ends with all four tens taken, after 13 tricks or as soon as one team holds them.
        EXPECT_EQ(a.ourTens + a.theirTens, 4L * a.matches);
        EXPECT_GT(a.fourTensEndings, 0);
        EXPECT_GT(a.averageTricks(), 12.0);
        EXPECT_LE(a.averageTricks(), 13.0);
        // The same rules at every seat: neither team is favoured by much.
        EXPECT_GT(a.ourWins, a.matches * 4 / 10);
        EXPECT_LT(a.ourWins, a.matches * 6 / 10);
        // The wallet: 10000, minus a stake a match, plus 1000 a win, topped up when short.
        EXPECT_GE(a.walletAtEnd, 0);
        EXPECT_EQ(a.opponents, "Lily, Thomas, Robert");
        o.seed = 18;
        EXPECT_NE(runFastSimulation(o).totalTricks, a.totalTricks);
    }
}

// The wallet of a fast run follows the table's rules: a stake a match, 1000 for a win, the gift
// when it cannot pay.
TEST(FastSimulation, WalletFollowsTheTablesRules) {
    SimulationOptions o;
    o.matches = 1;
    o.mode = GameManager::CUT_MODE;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        o.seed = seed;
        const SimulationSummary s = runFastSimulation(o);
        EXPECT_EQ(s.walletAtEnd, s.ourWins ? 10500 : 9500) << seed;
    }
}

}  // namespace
