// The ads as the player sees them: the banner strip, the interstitial's countdown and close
// button, and the video's progress and Skip button, driven through real taps on the virtual clock.
#include "ads_fixture.h"

namespace {

using platform::AdNetwork;
using platform::engine;
using platform::LogCapture;
using platform::MediationAgent;
using platform::SceneObject;

bool active(const char* name) {
    SceneObject* o = engine().findObject(name, true);
    return o && o->activeInHierarchy();
}

class Overlay : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        mSettings.autoResult.reset();
        mSettings.interstitialSeconds = 3.0;
        mSettings.videoSeconds = 6.0;
        setStoredChips("10000");
    }
};

TEST_F(Overlay, BannerShowsAtTheBottomOverEveryScene) {
    start();
    ASSERT_TRUE(AdNetwork::bannerVisible());
    SceneObject* banner = engine().findObject(AdNetwork::BANNER);
    ASSERT_NE(banner, nullptr);
    EXPECT_FLOAT_EQ(banner->worldPosition().y, -338.0f);
    EXPECT_EQ(engine().findObject(AdNetwork::ROOT)->sortingOrder(), AdNetwork::SORTING_ORDER);
    EXPECT_TRUE(AdBanner::myInstance->Isshow);

    engine().loadSceneNow("GameScene");
    engine().step(FRAME);
    EXPECT_TRUE(AdNetwork::bannerVisible());
    AdBanner::myInstance->HideBanner();
    EXPECT_FALSE(AdNetwork::bannerVisible());
    AdBanner::myInstance->Show();
    EXPECT_TRUE(AdNetwork::bannerVisible());
    AdBanner::myInstance->DestroyBanner();
    EXPECT_FALSE(AdNetwork::bannerVisible());
}

TEST_F(Overlay, InterstitialClosesOnlyAfterItsCountdown) {
    start();
    interstitial()->ShowInst();
    ASSERT_TRUE(AdNetwork::isShowing());
    EXPECT_TRUE(active("AdCountdown"));
    EXPECT_FALSE(active(AdNetwork::CLOSE_BUTTON));
    // A tap on the scene beneath reaches nothing: the rewards button stays unpressed.
    tap("RewardsButton");
    EXPECT_EQ(title()->mChips, 10000);

    engine().advanceFast(3.1);
    EXPECT_FALSE(active("AdCountdown"));
    ASSERT_TRUE(active(AdNetwork::CLOSE_BUTTON));
    tap(AdNetwork::CLOSE_BUTTON);
    EXPECT_FALSE(AdNetwork::isShowing());
    engine().step(FRAME);
    EXPECT_EQ(engine().findObject(AdNetwork::OVERLAY, true), nullptr);

    engine().advanceFast(LOAD_DELAY + 0.5);  // the close asked for the next one
    EXPECT_TRUE(MediationAgent::getAgent().isInterstitialReady());
}

// The back key closes a full-screen ad; the title beneath, which would quit, never sees it.
TEST_F(Overlay, BackKeyClosesTheAdBeforeTheSceneSeesIt) {
    start();
    interstitial()->ShowInst();
    ASSERT_TRUE(AdNetwork::isShowing());
    platform::Input::pressBack();
    engine().step(FRAME);
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_FALSE(engine().quitRequested());
    platform::Input::pressBack();  // now the title's own back key: it quits
    engine().step(FRAME);
    EXPECT_TRUE(engine().quitRequested());
}

TEST_F(Overlay, SkippedVideoPaysNothingAndAWatchedOnePays500) {
    start();
    tap("RewardsButton");
    ASSERT_TRUE(AdNetwork::isShowing());
    ASSERT_TRUE(active(AdNetwork::SKIP_BUTTON));
    engine().advanceFast(2.0);
    tap(AdNetwork::SKIP_BUTTON);
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_EQ(title()->mChips, 10000);

    // The mediation video is loading again; the engine's placement serves this one.
    LogCapture log;
    tap("RewardsButton");
    ASSERT_TRUE(AdNetwork::isShowing());
    engine().advanceFast(3.0);
    auto* fill = engine().findObject("AdProgressFill")->getComponent<platform::Image>();
    EXPECT_NEAR(fill->mSize.x, 240.0f, 10.0f);  // half way
    EXPECT_EQ(title()->mChips, 10000);
    engine().advanceFast(3.5);
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_EQ(title()->mChips, 10500);
    EXPECT_EQ(storedChips().value_or(""), "10500");
    EXPECT_EQ(log.count("The player skipped the video - DO NOT REWARD!"), 0);
}

}  // namespace
