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

}  // namespace
