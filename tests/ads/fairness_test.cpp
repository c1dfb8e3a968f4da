// Ads that keep the player's trust, driven through real taps on the virtual clock: a tap that just
// misses the close button is no ad click, the close targets are large enough to hit, an ad between
// screens never dresses up as a rewarded video, and a rewarded video says what it paid.
#include "ads_fixture.h"
#include "platform/ui.h"
#include "screens/reward_note.h"
#include "support/table_scene.h"

namespace {

using platform::AdNetwork;
using platform::engine;
using platform::Input;
using platform::MediationEvents;
using platform::SceneObject;

// The second argument lets hidden objects be found too: the close button's centre is read while
// its countdown still hides it.
SceneObject* object(const char* name) {
    return engine().findObject(name, true);
}

// A missing object counts as inactive, so false does not tell the two cases apart.
bool active(const char* name) {
    SceneObject* o = object(name);
    return o && o->activeInHierarchy();
}

// Runs ads that wait for the player: with autoResult cleared, an ad stays up until it is tapped
// away or runs out. Clicks on interstitials and on videos go into the same counter, mClicks, so a
// test can check that a tap was no click of either kind.
class Fairness : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        mSettings.autoResult.reset();
        mSettings.interstitialSeconds = 3.0;
        mSettings.videoSeconds = 6.0;
        setStoredChips("10000");
        MediationEvents::onInterstitialAdClicked.subscribe(this, &Fairness::clicked);
        MediationEvents::onRewardedVideoAdClicked.subscribe(this, &Fairness::videoClicked);
    }
    void TearDown() override {
        // The events are static and outlive the fixture, so a subscription left behind would call
        // into a destroyed object in a later test.
        MediationEvents::onInterstitialAdClicked.unsubscribe(this, &Fairness::clicked);
        MediationEvents::onRewardedVideoAdClicked.unsubscribe(this, &Fairness::videoClicked);
        AdsTest::TearDown();
    }
    void clicked() { ++mClicks; }
    void videoClicked(const platform::AdPlacementInfo&) { ++mClicks; }

    // Taps a point instead of a named object, so whatever lies there receives it. That is what
    // makes a near miss testable.
    void tapAt(glm::vec2 p) {
        Input::tap(p);
        engine().step(FRAME);
    }
    // The object must exist, though it may be hidden; its local origin is converted to design
    // space, the space Input::tap is given here.
    static glm::vec2 centreOf(const char* name) { return Input::toDesign(object(name), {0, 0}); }
    // Returns an empty string when there is no note at all.
    static std::string note() {
        SceneObject* n = engine().findObject("RewardNote");
        return n ? n->findChild("RewardNoteText")->getComponent<platform::Text>()->text() : "";
    }

    int mClicks = 0;
};

// The same misses are tried twice, before and after the button appears, because the area around it
// must stay quiet in both states. A click on the headline then shows that the counter does work,
// so the zeros before it mean something.
TEST_F(Fairness, TapsJustBesideTheCloseButtonAreNoAdClicks) {
    start();
    interstitial()->ShowInst();
    ASSERT_TRUE(AdNetwork::isShowing());
    const glm::vec2 close = centreOf(AdNetwork::CLOSE_BUTTON);
    // Each offset passes 22 units, half of the 44-unit minimum, on at least one axis: {20, -50} is
    // within it sideways but well below it.
    const glm::vec2 misses[] = {{-45, 0}, {0, -45}, {-40, -35}, {20, -50}, {-60, 10}};
    // While the countdown runs, where the button is about to appear...
    for (glm::vec2 d : misses) tapAt(close + d);
    EXPECT_EQ(mClicks, 0);
    EXPECT_TRUE(AdNetwork::isShowing());
    // Just past the 3.0 second countdown. The five taps before it took only five frames, about
    // 0.08 seconds, so they all fell inside the countdown.
    engine().advanceFast(3.1);
    ASSERT_TRUE(active(AdNetwork::CLOSE_BUTTON));
    // ... and once it shows.
    for (glm::vec2 d : misses) tapAt(close + d);
    EXPECT_EQ(mClicks, 0);
    EXPECT_TRUE(AdNetwork::isShowing());
    // The ad itself still takes a click on its body.
    tapAt(centreOf("AdHeadline"));
    EXPECT_EQ(mClicks, 1);
    // The button is at least 44 x 44 and takes a tap off its centre.
    auto* handler = object(AdNetwork::CLOSE_BUTTON)->getComponent<platform::TapHandler>();
    EXPECT_GE(handler->hitSize().x, AdNetwork::MIN_CLOSE_TARGET);
    EXPECT_GE(handler->hitSize().y, AdNetwork::MIN_CLOSE_TARGET);
    // One unit inside the corner of the smallest allowed target: 44 / 2 - 1 gives an offset of
    // (21, -21). The ad must close and the click count must stay at 1.
    tapAt(close + glm::vec2(AdNetwork::MIN_CLOSE_TARGET / 2 - 1, -(AdNetwork::MIN_CLOSE_TARGET / 2 - 1)));
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_EQ(mClicks, 1);
}

// Unlike the close button, Skip is there as soon as the video starts, so there is no countdown to
// wait out. The taps take a few frames of a six-second video, which is therefore still running at
// the last check.
TEST_F(Fairness, TapsJustBesideTheSkipButtonAreNoVideoClicks) {
    start();
    tap("RewardsButton");
    ASSERT_TRUE(AdNetwork::isShowing());
    const glm::vec2 skip = centreOf(AdNetwork::SKIP_BUTTON);
    for (glm::vec2 d : {glm::vec2(-90, 0), glm::vec2(0, 40), glm::vec2(85, -30)}) tapAt(skip + d);
    EXPECT_EQ(mClicks, 0);
    EXPECT_TRUE(AdNetwork::isShowing());
    auto* handler = object(AdNetwork::SKIP_BUTTON)->getComponent<platform::TapHandler>();
    EXPECT_GE(handler->hitSize().y, AdNetwork::MIN_CLOSE_TARGET);
    tapAt(centreOf("AdHeadline"));
    EXPECT_EQ(mClicks, 1) << "the video's own body is still its click";
}

TEST_F(Fairness, AnAdBetweenScreensIsNeverARewardedVideo) {
    start();
    interstitial()->ShowInst();  // the mediation interstitial
    engine().advanceFast(3.1);
    tap(AdNetwork::CLOSE_BUTTON);
    ASSERT_FALSE(AdNetwork::isShowing());
    // Guards the premise of the second half. The replacement needs a full second to load and only
    // one frame has passed since the close, so the next ShowInst has to fall back.
    ASSERT_FALSE(platform::MediationAgent::getAgent().isInterstitialReady());

    interstitial()->ShowInst();  // nothing ready: the engine's skippable placement stands in
    ASSERT_TRUE(AdNetwork::isShowing());
    // The Skip button and the progress bar belong to the rewarded video; a countdown is the mark
    // of an interstitial.
    EXPECT_FALSE(active(AdNetwork::SKIP_BUTTON)) << "no video that promises a reward";
    EXPECT_FALSE(active("AdProgressTrack"));
    EXPECT_TRUE(active("AdCountdown"));
    engine().advanceFast(3.1);
    tap(AdNetwork::CLOSE_BUTTON);
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_EQ(title()->mChips, 10000);
    EXPECT_TRUE(note().empty()) << "nothing was asked, nothing is said";
}

// Points the fallback placement at a rewarded one and leaves no mediation to serve the request.
// ShowInst must then show nothing, and the placement must still be ready afterwards, which proves
// it was not used up.
TEST_F(Fairness, ARewardedPlacementNeverStandsInForAnInterstitial) {
    mSettings.mediationAppKey.clear();  // only the engine's placements
    mSettings.videoPlacementId = "rewardedVideo";
    start();
    ASSERT_TRUE(platform::AdService::isReady("rewardedVideo"));
    interstitial()->ShowInst();
    EXPECT_FALSE(AdNetwork::isShowing());
    EXPECT_TRUE(platform::AdService::isReady("rewardedVideo"));
}

// One row of the table below: who serves the video and how it ends, then the note and the chips
// expected.
struct NoteCase {
    const char* name;
    bool mediation;
    platform::ShowResult result;
    std::string note;
    int64_t chips;
};

// Derives from AdsTest and not Fairness, because these cases want the video to end by itself with
// a set result.
class RewardNote : public AdsTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(RewardNote, TheWalletSaysWhatTheVideoPaid) {
    const NoteCase& c = GetParam();
    if (!c.mediation) mSettings.mediationAppKey.clear();
    // Must be set before start, which passes the settings on. The single tap below then plays the
    // video through to this result, so the chips can be checked straight away.
    mSettings.autoResult = c.result;
    setStoredChips("10000");
    start();
    tap("RewardsButton");
    EXPECT_EQ(title()->mChips, c.chips);
    SceneObject* n = engine().findObject("RewardNote");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->findChild("RewardNoteText")->getComponent<platform::Text>()->text(), c.note);
    // Just below the wallet it speaks of, and gone a little later.
    glm::vec2 wallet = Input::toDesign(title()->mCoinText->sceneObject(), {0, 0});
    EXPECT_NEAR(n->worldPosition().x, wallet.x, 1.0f);
    // Design-space y grows upwards, so a smaller y is lower on the screen.
    EXPECT_LT(n->worldPosition().y, wallet.y);
    engine().advanceFast(4.0);
    engine().step(FRAME);
    EXPECT_EQ(engine().findObject("RewardNote"), nullptr);
}

// Two ways of serving a video times two outcomes: a finished one pays 500 on top of 10000, a
// skipped one leaves 10000. The names end up in the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Ads, RewardNote,
    ::testing::Values(
        NoteCase{"MediationFinished", true, platform::ShowResult::Finished, REWARD_PAID_NOTE, 10500},
        NoteCase{"MediationSkipped", true, platform::ShowResult::Skipped, REWARD_SKIPPED_NOTE, 10000},
        NoteCase{"ServiceFinished", false, platform::ShowResult::Finished, REWARD_PAID_NOTE, 10500},
        NoteCase{"ServiceSkipped", false, platform::ShowResult::Skipped, REWARD_SKIPPED_NOTE, 10000}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return info.param.name; });

}  // namespace

namespace {

// A picture's box in design space (unrotated objects).
struct Box {
    glm::vec2 lo, hi;
    // Strict comparisons: boxes that only share an edge do not overlap. One ending at x = 10 and
    // another starting at x = 10 are clear of each other.
    bool overlaps(const Box& o) const {
        return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y;
    }
};

// Converts two opposite corners, (-50, -70) and (50, 70) for a 100 x 140 card, then sorts them per
// axis so that lo stays below hi even if the conversion swaps them.
Box boxOf(const SceneObject* o, glm::vec2 size) {
    glm::vec2 a = Input::toDesign(o, -size * 0.5f), b = Input::toDesign(o, size * 0.5f);
    return {glm::min(a, b), glm::max(a, b)};
}

Box imageBox(const SceneObject* o) {
    return boxOf(o, o->getComponent<platform::Image>()->size());
}

TEST_F(Fairness, TheBannerLeavesTheHandAndTheHelpFrameClear) {
    mSettings.autoResult = platform::ShowResult::Finished;
    // The mode has to be chosen before the game scene loads in start.
    Kx_RunSession::get().mGameMode = GameManager::CUT_MODE;
    start("GameScene");
    ASSERT_TRUE(AdNetwork::bannerVisible());
    const Box banner = imageBox(object(AdNetwork::BANNER));
    GameManager* gm = GameManager::current;
    ASSERT_NE(gm, nullptr);
    // A reference, not a copy: it is taken before the deal and must show the cards that arrive
    // during it.
    const auto& hand = gm->seat(0).mCards;
    // The limit of 60 virtual seconds makes a deal that does not finish fail here instead of
    // running on.
    ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 60.0));
    engine().advanceFast(1.0);  // the sorted hand has settled
    for (SceneObject* card : hand) {
        SCOPED_TRACE(card->name());
        EXPECT_FALSE(boxOf(card, {100, 140}).overlaps(banner));
    }

    // From here on gm and hand belong to the scene just left and must not be used. The banner box
    // is the one measured at the table, so the last check relies on the strip keeping its place
    // between scenes.
    engine().loadSceneNow(HELP_SCENE);
    engine().step(FRAME);
    ASSERT_TRUE(AdNetwork::bannerVisible());
    EXPECT_FALSE(imageBox(object("HelpPanel")).overlaps(banner));
}

}  // namespace
