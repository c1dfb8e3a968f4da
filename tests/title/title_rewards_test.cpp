// The title screen's reward hooks (video loaded, closed, completed) and its progress texts, on the
// real title scene and the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "cards/run_session.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/vector_animation.h"
#include "scenes/title_scene.h"
#include "screens/dialogs.h"
#include "screens/title_scene_script.h"
#include "support/scratch_store.h"

namespace {

using platform::engine;
using platform::PrefsStore;

// Each test gets its own scratch store; the engine, and with it the scene, is reset before that
// store goes.
class TitleRewards : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::AudioDevice::instance().open(false);
        mScratch.emplace("title-rewards");
    }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }

    // Returns the title script after its first frame. Stored values a test wants the title to read
    // must be set before this call, because the wallet label is filled at the start.
    Kx_TitleSceneScript* open() {
        platform::Engine::reset();
        platform::Input::install();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 42;
        engine().loadSceneNow(TITLE_SCENE);
        engine().step(0.0);
        return engine().findComponent<Kx_TitleSceneScript>(true);
    }
    // A missing label reads as empty text, so a comparison fails instead of the test crashing.
    static std::string label(const platform::Text* t) { return t ? t->text() : std::string(); }

    std::optional<ScratchStore> mScratch;
};

TEST_F(TitleRewards, ClosedVideoFliesTheCoinsAndShowsTheWalletWhenTheyStop) {
    PrefsStore::instance().setString("chips", "700");
    Kx_TitleSceneScript* title = open();
    ASSERT_NE(title, nullptr);
    auto* anim = title->mRewardCoinAnimation->getComponent<platform::VectorAnimation>();
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(label(title->mCoinText), "700");

    // The wallet changes behind the label; the label follows only when the coins have landed.
    title->mChips = 1200;
    platform::LogCapture log;
    title->onRewardAdClosed();
    EXPECT_TRUE(log.contains("rewardChips"));
    // The two steps stand on either side of the 0.3 s delay: nothing plays at 0.29 s, and the
    // coins fly at 0.31 s.
    engine().advanceFast(0.29);
    EXPECT_FALSE(anim->isPlaying()) << "the coins wait 0.3 s";
    engine().advanceFast(0.02);
    ASSERT_TRUE(anim->isPlaying());
    EXPECT_GE(anim->currentFrame(), 1.0f) << "played from frame 1";
    EXPECT_EQ(label(title->mCoinText), "700");

    // The limit is the clip's own length plus a second, so a clip that never stops fails here
    // instead of hanging.
    ASSERT_TRUE(engine().runFastUntil([&] { return !anim->isPlaying(); }, anim->clip().duration() + 1.0));
    EXPECT_EQ(label(title->mCoinText), "1200");
}

TEST_F(TitleRewards, LoadedVideoShowsTheRewardsButtonAndCompletedOnlyMarksIt) {
    Kx_TitleSceneScript* title = open();
    ASSERT_NE(title, nullptr);
    // The button is hidden first, so that finding it active proves the hook showed it.
    title->mRewardsButton->setActive(false);
    platform::LogCapture log;
    title->onRewardAdLoaded();
    EXPECT_TRUE(log.contains("onRewardAdLoaded"));
    EXPECT_TRUE(title->mRewardsButton->activeSelf());
    EXPECT_TRUE(title->isWobbling());

    // The completed hook logs 500 chips and sets mRewarded, yet the wallet must stay as it was.
    // Paying here as well as in add() would count the reward twice.
    const int64_t chips = title->mChips;
    title->onRewardAdCompleted();
    EXPECT_TRUE(log.contains("Congrats, you got 500 chips"));
    EXPECT_TRUE(title->mRewarded);
    EXPECT_EQ(title->mChips, chips) << "the payment comes through add() alone";
}

TEST_F(TitleRewards, ProgressTextIsLoggedAndShownThenHidden) {
    Kx_TitleSceneScript* title = open();
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->mProgressDialog, nullptr);
    platform::LogCapture log;
    title->showProgress("Signing in...");
    EXPECT_TRUE(log.contains("showProgress Signing in..."));
    EXPECT_TRUE(title->mProgressDialog->isShowing);
    EXPECT_TRUE(title->mProgressDialog->isSpinning());
    // The text is read from the dialog's own message object, so both the log line and what the
    // player sees are covered.
    EXPECT_EQ(title->mProgressDialog->mMessage->getComponent<platform::Text>()->text(), "Signing in...");
    // Hiding is checked right after the call, with no frame stepped in between.
    title->hideProgress();
    EXPECT_FALSE(title->mProgressDialog->isShowing);
}

}  // namespace
