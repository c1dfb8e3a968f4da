/*
 * Checks the easing curves on their own, then runs tweens on the engine's clock and reads the
 * results back from scene objects. An engine test creates its objects after the fixture's reset,
 * starts tweens through the tween functions, and then moves time by hand with step, advance or
 * advanceFast. Values in mid-flight are compared with a tolerance, while a finished tween is
 * mostly expected to land exactly on its end value.
 */
#include <gtest/gtest.h>

#include "platform/easing.h"
#include "platform/engine.h"

using namespace platform;

namespace {

class TweenTest : public ::testing::Test {
  protected:
    // The tests don't delete what SceneObject::create returns, so the reset on both sides keeps
    // objects and running tweens out of the next test.
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }
};

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Relies on the Ease values running from 0 to EASE_COUNT - 1 without gaps. A new curve is then
    // covered too, and needs a name that easeFromName can turn back.
    for (int i = 0; i < EASE_COUNT; ++i) {
        auto e = static_cast<Ease>(i);
        EXPECT_FLOAT_EQ(evaluateEase(e, 0.0f), 0.0f) << easeName(e);
        EXPECT_NEAR(evaluateEase(e, 1.0f), 1.0f, 1e-6) << easeName(e);
        // Just short of the end the curve must already be close to 1, so a special case for t = 1
        // can't hide a jump in the last frame.
        EXPECT_NEAR(evaluateEase(e, 0.999999f), 1.0f, 0.01f) << easeName(e);
        Ease back;
        ASSERT_TRUE(easeFromName(easeName(e), &back));
        EXPECT_EQ(back, e);
    }
}

TEST(Easing, KnownMidpoints) {
    // OutQuad is 1 - (1 - t)^2, which gives 0.75 at 0.5; OutCubic gives 1 - 0.5^3 = 0.875.
    struct Case {
        Ease e;
        float t, v;
    } cases[] = {
        {Ease::OutQuad, 0.5f, 0.75f},       {Ease::InQuad, 0.5f, 0.25f},    {Ease::Linear, 0.3f, 0.3f},
        {Ease::InOutQuad, 0.5f, 0.5f},      {Ease::OutCubic, 0.5f, 0.875f}, {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::OutBounce, 0.5f, 0.765625f},
    };
    for (auto& c : cases) EXPECT_NEAR(evaluateEase(c.e, c.t), c.v, 1e-5) << easeName(c.e);
    EXPECT_LT(evaluateEase(Ease::InBack, 0.2f), 0.0f);  // back curves overshoot
    EXPECT_GT(evaluateEase(Ease::OutBack, 0.8f), 1.0f);
}

TEST_F(TweenTest, MoveUsesOutQuadByDefaultAndLandsExactly) {
    auto* o = SceneObject::create("o");
    tween::moveLocal(o, {100, 0, 0}, 1.0);
    engine().advance(0.5, 0.05);
    // No ease was set, so this pins the default: OutQuad gives 100 * 0.75 halfway, where Linear
    // would give 50.
    EXPECT_NEAR(o->localPosition().x, 75.0f, 1e-3);
    engine().advance(0.6, 0.05);
    EXPECT_FLOAT_EQ(o->localPosition().x, 100.0f);
}

TEST_F(TweenTest, RotationTakesTheShortestWay) {
    auto* o = SceneObject::create("o");
    o->setLocalEulerAngles({0, 0, 350});
    // From 350 to 10 the short way is +20 degrees through 0, one degree per 0.05 step.
    tween::rotateLocal(o, {0, 0, 10}, 1.0)->setEase(Ease::Linear);
    float minDistToZero = 360;
    for (int i = 0; i < 20; ++i) {
        engine().step(0.05);
        // Adding 360 first folds slightly negative angles into 0..360, so -5 reads as 355.
        float z = std::fmod(o->localEulerAngles().z + 360.0f, 360.0f);
        minDistToZero = std::min(minDistToZero, std::min(z, 360.0f - z));
        // never sweeps the long way through 180
        EXPECT_TRUE(z >= 349.9f || z <= 10.1f) << z;
    }
    EXPECT_LT(minDistToZero, 1.0f);
    EXPECT_NEAR(o->localEulerAngles().z, 10.0f, 1e-3);
    // The result is signed, from the first angle to the second: 10 to 350 is -20, not +340.
    EXPECT_NEAR(tween::shortestAngle(10, 350), -20.0f, 1e-4);
    EXPECT_NEAR(tween::shortestAngle(-90, 0), 90.0f, 1e-4);
}

TEST_F(TweenTest, DelayRelativeLoopsAndCallbacks) {
    auto* o = SceneObject::create("o");
    o->setLocalPosition({10, 0, 0});
    int done = 0;
    // Relative makes the end 10 + 5 = 15. The move waits until 0.3 and ends at 0.5, so the checks
    // at 0.29 and 0.59 fall on either side of it.
    tween::moveLocal(o, {5, 0, 0}, 0.2)->setRelative().setDelay(0.3).setEase(Ease::Linear).onComplete([&] {
        ++done;
    });
    engine().advance(0.29, 0.01);
    EXPECT_FLOAT_EQ(o->localPosition().x, 10.0f);
    engine().advance(0.3, 0.01);
    EXPECT_FLOAT_EQ(o->localPosition().x, 15.0f);
    EXPECT_EQ(done, 1);

    auto* s = SceneObject::create("s");
    auto yoyo = tween::scale(s, 2.0f, 0.5);
    yoyo->setLoops(2, LoopType::Yoyo).setEase(Ease::Linear);
    engine().advance(0.5, 0.01);
    // The turning point of the yoyo. The tolerance covers a step or two of rounding, as each 0.01
    // step changes the scale by 0.02.
    EXPECT_NEAR(s->localScale().x, 2.0f, 0.05f);
    engine().advance(0.6, 0.01);
    EXPECT_FLOAT_EQ(s->localScale().x, 1.0f);
    EXPECT_TRUE(yoyo->isComplete());
}

TEST_F(TweenTest, PunchScaleBouncesAndReturnsToStart) {
    auto* o = SceneObject::create("o");
    tween::punchScale(o, glm::vec3(0.5f), 0.6, 0, 0.3f);
    float peak = 1.0f;
    // 40 steps make 0.8 seconds, past the 0.6 of the punch, so the last frames show the scale at
    // rest.
    for (int i = 0; i < 40; ++i) {
        engine().step(0.02);
        peak = std::max(peak, o->localScale().x);
    }
    EXPECT_GT(peak, 1.2f);
    EXPECT_LE(peak, 1.5f);
    EXPECT_FLOAT_EQ(o->localScale().x, 1.0f);
}

TEST_F(TweenTest, SequenceRunsStepsInOrder) {
    auto* o = SceneObject::create("o");
    std::vector<std::string> ev;
    auto seq = tween::sequence();
    seq->append(tween::moveLocal(o, {10, 0, 0}, 0.2));
    seq->appendCallback(
        [&] { ev.push_back("moved:" + std::to_string(static_cast<int>(o->localPosition().x))); });
    seq->appendInterval(0.3);
    seq->append(tween::scale(o, 0.0f, 0.1));
    seq->onComplete([&] { ev.push_back("done"); });
    // The move ends at 0.2, the interval at 0.5 and the scale at 0.6, so at 0.25 only the callback
    // has fired. It reads the position as it runs, and the int cast would turn 9.99 into 9, so
    // "moved:10" shows that the move had landed first.
    engine().advance(0.25, 0.01);
    EXPECT_EQ(ev, (std::vector<std::string>{"moved:10"}));
    EXPECT_FLOAT_EQ(o->localScale().x, 1.0f);
    engine().advanceFast(1.0);
    EXPECT_EQ(ev, (std::vector<std::string>{"moved:10", "done"}));
    EXPECT_FLOAT_EQ(o->localScale().x, 0.0f);
}

TEST_F(TweenTest, WorldMoveUnderScaledParent) {
    auto* p = SceneObject::create("p");
    p->setLocalPosition({100, 100, 0});
    p->setLocalScale(glm::vec3(0.5f));
    auto* c = SceneObject::create("c", p);
    tween::move(c, {0, 0, 0}, 0.3);
    engine().advanceFast(1.0);
    EXPECT_NEAR(c->worldPosition().x, 0.0f, 1e-3);
    // World x is 100 + 0.5 * local x, so world 0 needs local -200.
    EXPECT_NEAR(c->localPosition().x, -200.0f, 1e-3);
}

TEST_F(TweenTest, KillWithCompleteJumpsToEnd) {
    auto* o = SceneObject::create("o");
    bool called = false;
    auto t = tween::moveLocal(o, {100, 0, 0}, 1.0);
    t->onComplete([&] { called = true; });
    engine().advance(0.1);
    // With true, the kill at 0.1 seconds puts the object at its end value and still calls
    // onComplete.
    tween::kill(o, true);
    EXPECT_TRUE(called);
    EXPECT_FLOAT_EQ(o->localPosition().x, 100.0f);
}

}  // namespace
