// The vector-animation stand-in and the ten celebrations built on it.
#include "platform/vector_animation.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/ui.h"
#include "screens/mindi_animation.h"

using namespace platform;

namespace {

// The engine is reset before and after each test, so no scene object or clock time carries over.
// The clock starts from zero each time, which lets a test compare stoppedAt directly with the
// clip's length.
class VectorAnimationTest : public ::testing::Test {
  protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }

    // A 30-frame clip (1 s) that moves "dot" from x 0 to 300 and fades it out in the second half.
    VectorAnimation* makeClip() {
        root = SceneObject::create("anim");
        dot = SceneObject::create("dot", root);
        img = dot->addComponent<Image>();
        auto* anim = root->addComponent<VectorAnimation>();
        // At 30 frames a second one frame moves the dot 10 units. The alpha track has no key
        // before frame 15, so the first half of the clip relies on the first key's value being
        // held.
        VectorClip clip;
        clip.frameRate = 30.0f;
        clip.lastFrame = 30.0f;
        clip.track("dot", ClipChannel::Position)
            .key(0.0f, glm::vec3(0.0f))
            .key(30.0f, glm::vec3(300.0f, 0, 0));
        clip.track("dot", ClipChannel::Alpha).key(15.0f, 1.0f).key(30.0f, 0.0f);
        anim->setClip(clip);
        // Counts stops and notes the engine time of the last one, so tests can tell a missing
        // report from a doubled or late one.
        anim->onStopped = [this](VectorAnimation*) {
            ++stops;
            stoppedAt = engine().time();
        };
        return anim;
    }

    SceneObject* root = nullptr;
    SceneObject* dot = nullptr;
    Image* img = nullptr;
    int stops = 0;
    double stoppedAt = -1.0;
};

TEST_F(VectorAnimationTest, SamplesKeysLinearlyAndHoldsOutsideThem) {
    ClipTrack t;
    // Sorted, the keys are 10, 15 and 20 with values 0, 2 and 10. Frame 12.5 lies halfway from 0
    // to 2 and gives 1; frame 17.5 lies halfway from 2 to 10 and gives 6. If the key at 15 were
    // ignored, these would read 2.5 and 7.5.
    t.key(10.0f, glm::vec3(0.0f)).key(20.0f, glm::vec3(10.0f)).key(15.0f, glm::vec3(2.0f));  // out of order
    EXPECT_FLOAT_EQ(VectorClip::sample(t, 0.0f).x, 0.0f);
    EXPECT_FLOAT_EQ(VectorClip::sample(t, 12.5f).x, 1.0f);
    EXPECT_FLOAT_EQ(VectorClip::sample(t, 17.5f).x, 6.0f);
    EXPECT_FLOAT_EQ(VectorClip::sample(t, 99.0f).x, 10.0f);
    ClipTrack eased;
    // The ease set on a key shapes the stretch that starts there. OutQuad at the halfway point is
    // 1 - 0.5 * 0.5 = 0.75, where a linear stretch would give 0.5.
    eased.key(0.0f, 0.0f, Ease::OutQuad).key(10.0f, 1.0f);
    EXPECT_FLOAT_EQ(VectorClip::sample(eased, 5.0f).x, 0.75f);
}

TEST_F(VectorAnimationTest, PlaysFromAFrameOnTheEngineClockAndReportsItsStop) {
    VectorAnimation* anim = makeClip();
    anim->play(15);
    EXPECT_TRUE(anim->isPlaying());
    // play() poses the children at once, without waiting for a step: frame 15 of 30 puts the dot
    // at 150.
    EXPECT_FLOAT_EQ(dot->localPosition().x, 150.0f);
    // 0.25 s adds 7.5 frames, reaching frame 22.5: x is 225, and alpha is halfway through its fade
    // from frame 15 to 30.
    engine().advance(0.25, 1.0 / 60.0);
    EXPECT_NEAR(dot->localPosition().x, 225.0f, 1.0f);
    EXPECT_NEAR(img->alpha(), 0.5f, 0.02f);
    EXPECT_EQ(stops, 0);
    // This would reach frame 31.5, past the last one. The clip must settle exactly on its frame 30
    // pose and report a single stop.
    engine().advance(0.3, 1.0 / 60.0);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(stops, 1);
    EXPECT_FLOAT_EQ(dot->localPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(img->alpha(), 0.0f);
}

TEST_F(VectorAnimationTest, FastModeStopsAtTheEndInsteadOfLeapingPastIt) {
    VectorAnimation* anim = makeClip();
    anim->play(0);
    engine().advanceFast(60.0);
    EXPECT_EQ(stops, 1);
    // The stop must carry the time of the clip's own end, 1 s, although the clock was asked to run
    // for 60.
    EXPECT_NEAR(stoppedAt, 1.0, 1e-6);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FLOAT_EQ(dot->localPosition().x, 300.0f);
}

TEST_F(VectorAnimationTest, RestartingAndStopping) {
    VectorAnimation* anim = makeClip();
    anim->play(0);
    engine().advance(0.5);
    anim->play(0);  // a restart is not a stop
    EXPECT_EQ(stops, 0);
    EXPECT_FLOAT_EQ(dot->localPosition().x, 0.0f);
    engine().advance(0.5);
    anim->stop();
    EXPECT_EQ(stops, 1);
    anim->stop();  // stopping a stopped clip reports nothing
    engine().advanceFast(5.0);
    EXPECT_EQ(stops, 1);
    // Both calls to play() count, though only one stop was reported for them.
    EXPECT_EQ(anim->timesPlayed(), 2);
}

TEST_F(VectorAnimationTest, DestroyedWhilePlayingEndsQuietly) {
    VectorAnimation* anim = makeClip();
    anim->play(0);
    // Destroying the object is not a stop: the callback must stay silent even when the clock runs
    // past the clip's end.
    root->destroy();
    engine().advanceFast(5.0);
    EXPECT_EQ(stops, 0);
}

TEST_F(VectorAnimationTest, MissingChildrenAreSkipped) {
    auto* lone = SceneObject::create("lone");
    auto* anim = lone->addComponent<VectorAnimation>();
    VectorClip clip;
    clip.lastFrame = 6.0f;
    // A track whose child does not exist moves nothing, but the clip still runs its length and
    // reports its stop.
    clip.track("nobody", ClipChannel::Scale).key(0.0f, 0.0f).key(6.0f, 1.0f);
    anim->setClip(clip);
    bool stopped = false;
    anim->onStopped = [&](VectorAnimation*) { stopped = true; };
    anim->play(0);
    engine().advanceFast(1.0);
    EXPECT_TRUE(stopped);
}

struct Celebration {
    bool fourTens, ours;
    int stars;
    bool hasText;
};

TEST_F(VectorAnimationTest, TenCelebrationsShowOnlyWhilePlaying) {
    const Celebration cases[] = {
        {false, true, mindi_fx::TEN_STARS, true},
        {false, false, mindi_fx::TEN_STARS, false},
        {true, true, mindi_fx::FOUR_TENS_STARS, true},
        {true, false, mindi_fx::FOUR_TENS_STARS, true},
    };
    for (const Celebration& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fourTens " << c.fourTens << " ours " << c.ours);
        // SetUp runs once per test, not per case, so each case clears the scene itself.
        Engine::reset();
        SceneObject* fx = SceneObject::create("Effects");
        SceneObject* anim = buildMindiAnimation(fx, "Ten", c.fourTens, c.ours);
        ASSERT_EQ(anim->parent(), fx);
        EXPECT_FALSE(anim->activeSelf());
        ASSERT_NE(anim->findChild(mindi_fx::BURST), nullptr);
        // Stars are numbered from 0, so the last one is stars - 1 and the name at stars must not
        // be found. Together the two checks pin the count.
        EXPECT_NE(anim->findChild(mindi_fx::starName(c.stars - 1)), nullptr);
        EXPECT_EQ(anim->findChild(mindi_fx::starName(c.stars)), nullptr);
        EXPECT_EQ(anim->findChild(mindi_fx::TEXT) != nullptr, c.hasText);
        auto* burst = anim->findChild(mindi_fx::BURST)->getComponent<Image>();
        EXPECT_FLOAT_EQ(burst->alpha(), 0.0f);  // invisible until played

        auto* clip = anim->getComponent<VectorAnimation>();
        // The animation is built inactive, so it is switched on before it is played. It switches
        // itself off again when the clip ends.
        anim->setActive(true);
        clip->play(1);
        // The sample point is a share of the clip's own duration, so the check follows clips of
        // different lengths.
        engine().advance(clip->clip().duration() * 0.4);
        EXPECT_GT(burst->alpha(), 0.5f);
        EXPECT_GT(anim->findChild(mindi_fx::BURST)->localScale().x, 0.5f);
        EXPECT_GT(glm::length(anim->findChild(mindi_fx::starName(0))->localPosition()), 50.0f);
        engine().advanceFast(5.0);
        EXPECT_FALSE(clip->isPlaying());
        EXPECT_FALSE(anim->activeSelf());
        EXPECT_FLOAT_EQ(burst->alpha(), 0.0f);
    }
}

TEST_F(VectorAnimationTest, TheirTextAnimationPopsTheWord) {
    SceneObject* anim = buildMindiTextAnimation(SceneObject::create("Effects"), "TheirText");
    auto* text = anim->findChild(mindi_fx::TEXT)->getComponent<Text>();
    EXPECT_EQ(text->text(), "MINDI!");
    anim->setActive(true);
    anim->getComponent<VectorAnimation>()->play(1);
    engine().advance(0.6);
    EXPECT_GT(text->mColor.a, 0.9f);
    EXPECT_GT(anim->findChild(mindi_fx::TEXT)->localScale().x, 0.9f);
    // Long enough for the clip to end, after which the object must have hidden itself.
    engine().advanceFast(5.0);
    EXPECT_FALSE(anim->activeSelf());
}

}  // namespace
