// The three placements over the stand-in network, with each show ending at once with a chosen
// result: who pays, how much, how often, and what the log says.
#include "ads_fixture.h"
#include "scenes/game_scene.h"
#include "screens/result_dialogs.h"

namespace {

using platform::AdNetwork;
using platform::AdService;
using platform::engine;
using platform::LogCapture;
using platform::MediationAgent;
using platform::MediationEvents;
using platform::ShowResult;

// ---- rewarded videos on the title screen ----------------------------------------------------

struct RewardCase {
    const char* name;
    bool mediation;  // a mediation key is set; without one the engine's placement serves the video
    ShowResult result;
    const char* rewardType;
    int64_t paid;
    const char* logLine;  // a line the show must write, or empty
};

void PrintTo(const RewardCase& c, std::ostream* os) {
    *os << c.name;
}

class TitleReward : public AdsTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(TitleReward, PaysOnlyAFinishedTryAgainVideoAndOnlyOnce) {
    const RewardCase& c = GetParam();
    if (!c.mediation) mSettings.mediationAppKey.clear();
    mSettings.autoResult = c.result;
    setStoredChips("10000");
    start();
    ASSERT_NE(title(), nullptr);
    ASSERT_NE(rewarded(), nullptr);
    ASSERT_EQ(MediationAgent::getAgent().isRewardedVideoAvailable(), c.mediation);
    ASSERT_TRUE(AdService::isReady(mSettings.rewardPlacementId));

    LogCapture log;
    rewarded()->ShowVideoAds(c.rewardType);
    // The video used was the mediation one exactly when a key is set.
    EXPECT_EQ(AdService::isReady(mSettings.rewardPlacementId), c.mediation);
    engine().advanceFast(1.0);

    std::string expected = std::to_string(10000 + c.paid);
    EXPECT_EQ(title()->mChips, 10000 + c.paid);
    EXPECT_EQ(title()->mCoinText->text(), expected);
    EXPECT_EQ(storedChips().value_or(""), expected);
    if (*c.logLine) {
        EXPECT_EQ(log.count(c.logLine), 1) << c.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ads, TitleReward,
    ::testing::Values(RewardCase{"MediationFinished", true, ShowResult::Finished, "tryagain", 500, ""},
                      RewardCase{"MediationSkipped", true, ShowResult::Skipped, "tryagain", 0, ""},
                      RewardCase{"MediationFailed", true, ShowResult::Failed, "tryagain", 0, ""},
                      RewardCase{"MediationOtherKind", true, ShowResult::Finished, "double", 0, ""},
                      RewardCase{"ServiceFinished", false, ShowResult::Finished, "tryagain", 500, ""},
                      RewardCase{"ServiceSkipped", false, ShowResult::Skipped, "tryagain", 0,
                                 "The player skipped the video - DO NOT REWARD!"},
                      RewardCase{"ServiceFailed", false, ShowResult::Failed, "tryagain", 0,
                                 "Video failed to show"},
                      RewardCase{"ServiceOtherKind", false, ShowResult::Finished, "", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsTest, RewardsButtonOfTheTitleScreenPays500) {
    setStoredChips("10000");
    start();
    tap("RewardsButton");
    EXPECT_EQ(title()->mCoinText->text(), "10500");
    EXPECT_EQ(storedChips().value_or(""), "10500");
}

TEST_F(AdsTest, WithoutANetworkNothingShowsAndNothingIsPaid) {
    Kx_RunSession::get().mRun.online = false;
    mSettings.autoResult.reset();  // a show would put an overlay on screen
    setStoredChips("10000");
    LogCapture log;
    start();
    EXPECT_GE(log.count("Error. Check internet connection!"), 3);  // banner, interstitial, rewarded

    log.clear();
    tap("RewardsButton");
    engine().advanceFast(30.0);
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_EQ(engine().findObject(AdNetwork::OVERLAY, true), nullptr);
    EXPECT_FALSE(AdNetwork::bannerVisible());
    EXPECT_EQ(title()->mCoinText->text(), "10000");
    EXPECT_EQ(storedChips().value_or(""), "10000");
    EXPECT_GE(log.count("Error. Check internet connection!"), 1);
}

// Ads turned off in the settings (no keys) say so once at start, and nothing about the connection,
// on line or off.
TEST_F(AdsTest, TurnedOffInTheSettingsTheyOnlySaySo) {
    for (bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        platform::Engine::reset();
        platform::AdNetwork::reset();
        registerAllScenes();
        Kx_RunSession::get().mRun.online = online;
        mSettings = ads::AdSettings{};
        setStoredChips("10000");
        LogCapture log;
        start();
        tap("RewardsButton");
        engine().advanceFast(30.0);
        EXPECT_EQ(log.count("ads: no mediation application key in the settings; banner, interstitial and "
                            "rewarded video of the mediation network are off"),
                  1);
        EXPECT_EQ(log.count("ads: no game id in the settings; the engine's ad service is off"), 1);
        EXPECT_EQ(log.count("Error. Check internet connection!"), 0);
        EXPECT_FALSE(AdNetwork::isShowing());
        EXPECT_FALSE(AdNetwork::bannerVisible());
        EXPECT_EQ(storedChips().value_or(""), "10000");
    }
}

// One reward pays once however often the controllers initialised again before it.
TEST_F(AdsTest, ManyShowsAndReinitialisationsStillPayOnce) {
    mSettings.autoResult = ShowResult::Skipped;
    setStoredChips("10000");
    start();
    for (int i = 0; i < 12; ++i) {
        rewarded()->ShowVideoAds("tryagain");  // skipped, then falls back and initialises again
        interstitial()->ShowInst();
        rewarded()->init();
        interstitial()->init();
        engine().advanceFast(0.2);
    }
    EXPECT_EQ(title()->mChips, 10000);
    // The event's own no-op handler and ours.
    EXPECT_EQ(MediationEvents::onRewardedVideoAdRewarded.handlerCount(), 2u);
    EXPECT_EQ(MediationEvents::onInterstitialAdClosed.handlerCount(), 2u);
    EXPECT_EQ(MediationEvents::onBannerAdLoaded.handlerCount(), 2u);

    engine().advanceFast(LOAD_DELAY + 0.5);
    ASSERT_TRUE(MediationAgent::getAgent().isRewardedVideoAvailable());
    platform::AdNetworkConfig config = AdNetwork::config();
    config.autoResult = ShowResult::Finished;
    AdNetwork::configure(config);
    rewarded()->ShowVideoAds("tryagain");
    EXPECT_EQ(title()->mChips, 10500);
    EXPECT_EQ(storedChips().value_or(""), "10500");
}

// ---- rewarded video at the table -------------------------------------------------------------

TEST_F(AdsTest, RewardEarnedAtTheTableCreditsTheTablesWalletAndSavesIt) {
    setStoredChips("10000");
    start("GameScene");
    GameManager* gm = GameManager::current;
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(MediationAgent::getAgent().isRewardedVideoAvailable());
    int64_t before = gm->chips();

    gm->showRewardAd();
    EXPECT_EQ(gm->chips(), before + 500);
    EXPECT_EQ(gm->handles().coinText->text(), std::to_string(before + 500));
    EXPECT_EQ(storedChips().value_or(""), std::to_string(before + 500));

    // A skipped one pays nothing.
    engine().advanceFast(LOAD_DELAY + 0.5);
    platform::AdNetworkConfig config = AdNetwork::config();
    config.autoResult = ShowResult::Skipped;
    AdNetwork::configure(config);
    int64_t after = gm->chips();
    gm->showRewardAd();
    EXPECT_EQ(gm->chips(), after);
}

// ---- interstitials ---------------------------------------------------------------------------

TEST_F(AdsTest, InterstitialFallsBackToTheVideoPlacementWhenNoneIsReady) {
    setStoredChips("10000");
    start();
    ASSERT_TRUE(MediationAgent::getAgent().isInterstitialReady());
    ASSERT_TRUE(AdService::isReady("video"));

    LogCapture log;
    interstitial()->ShowInst();  // the mediation one; its close asks for the next
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
    EXPECT_TRUE(AdService::isReady("video"));
    ASSERT_FALSE(MediationAgent::getAgent().isInterstitialReady());

    interstitial()->ShowInst();  // nothing ready: the engine's "video" placement shows
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
    EXPECT_FALSE(AdService::isReady("video"));
    EXPECT_TRUE(AdService::isReady("rewardedVideo"));
    EXPECT_EQ(title()->mChips, 10000);  // an interstitial video pays nothing

    engine().advanceFast(LOAD_DELAY + 0.5);
    EXPECT_TRUE(MediationAgent::getAgent().isInterstitialReady());
    EXPECT_TRUE(AdService::isReady("video"));
}

TEST_F(AdsTest, StartingAMatchAsksForAnInterstitialAndLoadsTheGameAtOnce) {
    mSettings.autoResult.reset();  // the interstitial stays on screen
    start();
    tap("PlayButton");
    engine().advanceFast(1.0);
    tap("CutModeButton");
    EXPECT_TRUE(AdNetwork::isShowing());
    EXPECT_EQ(engine().activeScene(), "GameScene");
    EXPECT_NE(GameManager::current, nullptr);
    EXPECT_EQ(Kx_RunSession::gameMode(), GameManager::CUT_MODE);
    // The ad stays over the new scene.
    EXPECT_NE(engine().findObject(AdNetwork::OVERLAY), nullptr);
}

TEST_F(AdsTest, ResultDialogsAskForAnInterstitial) {
    start("GameScene");
    ASSERT_TRUE(MediationAgent::getAgent().isInterstitialReady());
    LogCapture log;
    ASSERT_TRUE(Kx_ResultDialog::showInterstitial);
    Kx_ResultDialog::showInterstitial();
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
}

// ---- caps a deployment sets ------------------------------------------------------------------

class AdCaps : public AdsTest {
  protected:
    // A result opens (the table is left to itself: only its dialog matters here).
    void result() {
        GameManager* gm = GameManager::current;
        ASSERT_NE(gm, nullptr);
        gm->winDialog()->show();
    }
    void closeResult() { GameManager::current->winDialog()->hide(); }
    // Until the network has another interstitial ready.
    void reload() { engine().advanceFast(LOAD_DELAY + 0.5); }
};

TEST_F(AdCaps, AtMostOnePerNMatches) {
    mSettings.interstitialEveryMatches = 3;
    start("GameScene");
    LogCapture log;
    std::vector<int> shown;
    for (int match = 1; match <= 7; ++match) {
        const int before = log.count("interstitial ad opened");
        result();
        if (log.count("interstitial ad opened") > before) shown.push_back(match);
        closeResult();
        reload();
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(log.count("ads: no interstitial now: one per 3 matches"), 4);
    EXPECT_EQ(interstitial()->matchesPlayed(), 7);
}

TEST_F(AdCaps, AtMostOnePerMMinutesWhoeverAsks) {
    mSettings.interstitialEveryMinutes = 10;
    start();
    LogCapture log;
    interstitial()->ShowInst();  // starting a match
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
    reload();
    engine().advanceFast(5 * 60.0);
    interstitial()->ShowInst();
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
    EXPECT_EQ(log.count("ads: no interstitial now: one per 10 minutes"), 1);
    engine().advanceFast(5 * 60.0 + 1.0);
    interstitial()->ShowInst();
    EXPECT_EQ(log.count("interstitial ad opened"), 2);
}

TEST_F(AdCaps, AResultIsReadFirstAndAClosedOneAsksNothing) {
    mSettings.resultInterstitialDelaySeconds = 2.0;
    start("GameScene");
    LogCapture log;
    result();
    engine().advance(1.9);
    EXPECT_EQ(log.count("interstitial ad opened"), 0) << "the result is read first";
    engine().advance(0.2);
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
    closeResult();
    reload();
    result();
    engine().advance(1.0);
    closeResult();  // the next game before the ad: none over the deal
    engine().advance(1.5);
    EXPECT_EQ(log.count("interstitial ad opened"), 1);
    EXPECT_EQ(log.count("ads: no interstitial now: the result was closed first"), 1);
}

// ---- single controllers across scene loads ---------------------------------------------------

TEST_F(AdsTest, ControllersStaySingleAcrossSceneLoads) {
    start();
    for (int i = 0; i < 3; ++i) {
        engine().loadSceneNow(i % 2 ? TITLE_SCENE : "GameScene");
        engine().step(FRAME);
        installAds(mSettings);  // installing again adds nothing
        // A scene that brings its own controllers keeps none of them.
        platform::SceneObject::create("SceneAds")->addComponent<AdInterstitial>();
        platform::SceneObject::create("SceneBanner")->addComponent<AdBanner>();
        platform::SceneObject::create("SceneRewarded")->addComponent<AdRewarded>();
        engine().step(FRAME);
    }
    EXPECT_EQ(engine().findComponents<AdBanner>().size(), 1u);
    EXPECT_EQ(engine().findComponents<AdInterstitial>().size(), 1u);
    EXPECT_EQ(engine().findComponents<AdRewarded>().size(), 1u);
    EXPECT_EQ(MediationEvents::onBannerAdLoaded.handlerCount(), 2u);
    EXPECT_EQ(MediationEvents::onInterstitialAdClosed.handlerCount(), 2u);
    EXPECT_EQ(MediationEvents::onRewardedVideoAdRewarded.handlerCount(), 2u);
    EXPECT_TRUE(AdNetwork::bannerVisible());
}

}  // namespace
