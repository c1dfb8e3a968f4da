#include "match/simulator.h"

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

// In this run the 431st match is the one where every seat follows suit for twelve tricks and we
// lead the last trick with only our hidden card left: it must be turned up and played, not wait
// for ever.
TEST_F(GameSceneTest, SeededHideRunWhoseLastTrickIsLedWithTheHiddenCardEnds) {
    SimulationOptions o;
    o.matches = 431;
    o.mode = GameManager::HIDE_MODE;
    o.seed = 99999;
    SimulationSummary s = runSimulation(o);
    EXPECT_FALSE(s.stalled) << s.error;
    EXPECT_EQ(s.matches, 431);
}

}  // namespace
