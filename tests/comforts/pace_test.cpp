// The table's pace: the animation speed shortens the table's game time and changes nothing of
// what is played, and a full-screen ad holds the table still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ads.h"
#include "app/simulator.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/ads_standin.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "scenes/title_scene.h"
#include "support/scratch_store.h"
#include "support/table_scene.h"
#include "wallet/settings.h"

namespace {

using platform::AdNetwork;
using platform::engine;

// The lines that say what was played, in order (as the seeded baseline compares them).
std::vector<std::string> playLines(const platform::LogCapture& log) {
    static const char* PREFIXES[] = {
        "sortedCards: ", "hideCard: ",     "random card: ", "discardCard: card: ",
        "throwAICard: ", "Winning Card: ", "placeYourChips"};
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
        // This phrase may stand anywhere in the line, while the prefixes below must open it: rfind
        // with position 0 can match only at index 0, so a prefix quoted further along does not
        // count.
        bool play = line.find(" will take the first turn") != std::string::npos;
        for (const char* p : PREFIXES) play = play || line.rfind(p, 0) == 0;
        if (play) out.push_back(line);
    }
    return out;
}

// One simulated run reduced to what the speed must not change, the plays, and what it must, the
// game time.
struct SimRun {
    std::vector<std::string> plays;
    double gameSeconds = 0;
};

// Seed and number of matches are fixed, so two calls differ only in speed and mode. The log
// capture is opened before the simulation starts, so that it sees the run from its first line. The
// checks are EXPECTs because a fatal ASSERT cannot be used in a function that returns a value.
SimRun simulate(int speedPercent, int mode) {
    platform::LogCapture log;
    SimulationOptions o;
    o.speedPercent = speedPercent;
    o.matches = 3;
    o.mode = mode;
    o.seed = 11;
    SimulationSummary s = runSimulation(o);
    EXPECT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.matches, 3);
    return {playLines(log), s.virtualSeconds};
}

TEST(Pace, FasterSpeedsShortenTheMatchesAndPlayTheSameCards) {
    platform::AudioDevice::instance().open(false);
    for (int mode : {GameManager::CUT_MODE, GameManager::HIDE_MODE}) {
        SCOPED_TRACE(mode);
        const SimRun normal = simulate(100, mode);
        // Two empty lists would compare equal, so the run at normal speed must first yield more
        // than 150 lines, over 50 a match on average.
        ASSERT_GT(normal.plays.size(), 150u);
        for (int speed : {150, 200, 300}) {
            SCOPED_TRACE(speed);
            const SimRun fast = simulate(speed, mode);
            EXPECT_EQ(fast.plays, normal.plays) << "the same seed plays the same cards in the same order";
            // Game time shrinks in proportion: 600 seconds at 100 should become 400 at 150 and 200
            // at 300. The tolerance is 1 % of the normal run at each speed, 6 seconds in this
            // example.
            EXPECT_NEAR(fast.gameSeconds, normal.gameSeconds * 100.0 / speed, 0.01 * normal.gameSeconds);
        }
    }
}

// The real title, table and ads on the virtual clock, with the ads staying on screen until closed.
class HeldTable : public ::testing::Test {
  protected:
    static constexpr double FRAME = 1.0 / 60.0;

    // Engine and ad network are reached through statics and so outlive a test. They are reset
    // before the scenes, the seed and the ads are set up, so that the set-up lands on the fresh
    // state.
    void SetUp() override {
        platform::AudioDevice::instance().open(false);
        mScratch.emplace("pace");
        platform::Engine::reset();
        platform::AdNetwork::reset();
        platform::Input::install();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 4;
        ads::AdSettings a;
        a.mediationAppKey = "1a2b3c4d";
        a.gameId = "1234567";
        a.fillRate = 1.0;
        // The tests wait longer than this before they expect an ad to be ready: 2.0 seconds from
        // the title, 1.5 at the table.
        a.loadDelaySeconds = 1.0;
        // Far shorter than the 30 seconds the tests leave an ad up, so an ad that closed by itself
        // after this time would be noticed.
        a.interstitialSeconds = 5.0;
        installAds(a);
    }
    // The scratch store goes last, so that it is still there while the engine is reset.
    void TearDown() override {
        platform::Engine::reset();
        platform::AdNetwork::reset();
        mScratch.reset();
    }

    std::optional<ScratchStore> mScratch;
};

TEST_F(HeldTable, AMatchStartedBehindAnInterstitialWaitsForItsClose) {
    engine().loadSceneNow(TITLE_SCENE);
    engine().step(0.0);
    engine().advanceFast(2.0);  // the interstitial has loaded
    ASSERT_TRUE(platform::MediationAgent::getAgent().isInterstitialReady());
    ASSERT_TRUE(platform::Input::tapObject("PlayButton"));
    engine().step(FRAME);
    engine().advanceFast(0.5);

    // Opened before the table loads, so the counts below take in its start: no stake while the ad
    // shows, exactly one after it closes.
    platform::LogCapture log;
    ASSERT_TRUE(platform::Input::tapObject("CutModeButton"));
    engine().step(FRAME);
    engine().step(FRAME);
    ASSERT_TRUE(AdNetwork::isShowing());
    GameManager* gm = GameManager::current;
    ASSERT_NE(gm, nullptr) << "the table loads at once, behind the ad";

    engine().advanceFast(30.0);
    EXPECT_TRUE(AdNetwork::isShowing()) << "the ad stays until it is closed";
    EXPECT_EQ(log.count("placeYourChips after -500: 9500"), 0) << "no stake is taken behind it";
    EXPECT_TRUE(log.withPrefix("throwAICard: ").empty()) << "no seat plays behind it";
    EXPECT_EQ(gm->match(), nullptr) << "nothing is dealt";
    // The tolerance leaves room for about three frames of 1/60 second, a tiny part of the 30
    // seconds just run.
    EXPECT_NEAR(gm->tableTime(), 0.0, 0.05) << "the table's clock stands still";

    ASSERT_TRUE(platform::Input::tapObject(AdNetwork::CLOSE_BUTTON));
    engine().step(FRAME);
    EXPECT_FALSE(AdNetwork::isShowing());
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match() != nullptr; }, 30.0)) << "the table goes on";
    EXPECT_EQ(log.count("placeYourChips after -500: 9500"), 1);
    EXPECT_GT(gm->tableTime(), 1.0);
}

TEST_F(HeldTable, NoTurnPassesWhileAnAdShowsInTheMiddleOfAMatch) {
    Kx_RunSession::get().mGameMode = GameManager::CUT_MODE;
    engine().loadSceneNow("GameScene");
    engine().step(0.0);
    GameManager* gm = GameManager::current;
    ASSERT_NE(gm, nullptr);
    // A computer seat's turn in the middle of a trick.
    ASSERT_TRUE(engine().runFastUntil(
        [&] {
            // Seat 0 is the player's, so a turn above 0 is a computer's. The glow and the model
            // must name the same seat, and match() is tested first because it is null until the
            // deal.
            const int turn = table_scene::glowing(gm);
            return gm->match() && turn > 0 && gm->match()->trick().size > 0 && gm->match()->turn() == turn;
        },
        120.0));
    const int turn = table_scene::glowing(gm);
    const int onTable = gm->match()->trick().size;
    const int played = gm->match()->plays().size();
    const double clock = gm->tableTime();

    // The engine's own placement stands in for an interstitial; it shows until it is closed.
    if (!platform::MediationAgent::getAgent().isInterstitialReady()) engine().advanceFast(1.5);
    ASSERT_TRUE(platform::MediationAgent::getAgent().isInterstitialReady());
    platform::MediationAgent::getAgent().showInterstitial();
    ASSERT_TRUE(AdNetwork::isShowing());
    for (int i = 0; i < 600; ++i) engine().step(FRAME);  // ten seconds, frame by frame
    engine().advanceFast(20.0);                          // and twenty more on the fast clock
    EXPECT_EQ(table_scene::glowing(gm), turn) << "no turn passes";
    EXPECT_EQ(gm->match()->trick().size, onTable);
    EXPECT_EQ(gm->match()->plays().size(), played) << "no seat plays";
    EXPECT_NEAR(gm->tableTime(), clock, 1e-9) << "the table's clock stands still";

    AdNetwork::dismiss();
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->plays().size() > played; }, 5.0))
        << "the seat plays once the ad is gone";
    // Measured on the table's own clock: had the ad's 30 seconds been counted, the difference
    // would be above 30, not under 2.5.
    EXPECT_LT(gm->tableTime() - clock, 2.5) << "within the table's own pause, as if the ad had not been";
}

}  // namespace
