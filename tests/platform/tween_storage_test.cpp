// Tweens live as records in the manager's flat storage, reached through handles: what a handle
// says must stay true however the storage is reused, grows under a running callback, or loses
// the objects its tweens move.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine.h"

using namespace platform;

namespace {

class TweenStorage : public ::testing::Test {
  protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }
};

TEST_F(TweenStorage, AHeldHandleKeepsItsTweensStateWhileOtherTweensComeAndGo) {
    SceneObject* o = SceneObject::create("o");
    TweenPtr done = tween::moveLocal(o, {10, 0, 0}, 0.1);
    TweenPtr killed = tween::scale(o, 2.0f, 5.0);
    engine().advance(0.2, 0.05);
    killed->kill();
    engine().step(0.01);
    // Many short tweens after them, each freed once over: their records must not land on ours.
    for (int i = 0; i < 200; ++i) tween::moveLocalY(o, static_cast<float>(i), 0.01);
    engine().advance(0.1, 0.05);
    EXPECT_TRUE(done->isComplete());
    EXPECT_FALSE(done->isActive());
    EXPECT_FALSE(killed->isComplete());
    EXPECT_FALSE(killed->isActive());
    EXPECT_DOUBLE_EQ(done->duration(), 0.1);
    EXPECT_DOUBLE_EQ(killed->duration(), 5.0);
    // A copy is the same tween; dropping one copy leaves the other as it was.
    TweenPtr copy = done;
    done.reset();
    EXPECT_FALSE(done);
    EXPECT_TRUE(copy->isComplete());
}

TEST_F(TweenStorage, CallbacksThatStartManyTweensWhileTheyRunAreSafe) {
    SceneObject* o = SceneObject::create("o");
    std::vector<SceneObject*> many;
    for (int i = 0; i < 50; ++i) many.push_back(SceneObject::create("m", o));
    int setterCalls = 0;
    float last = -1.0f;
    // A setter and a completion callback that start enough tweens to make the storage grow
    // while they run, and read their own captures afterwards.
    auto big = std::make_shared<std::vector<int>>(64, 7);
    tween::value(
        0.0f, 1.0f, 0.3,
        [&, big](float v) {
            ++setterCalls;
            for (SceneObject* m : many) tween::moveLocalX(m, v * 100.0f, 0.05);
            last = v + static_cast<float>((*big)[63] - 7);
        },
        o)
        ->setEase(Ease::Linear)
        .onComplete([&, big] {
            for (int i = 0; i < 600; ++i) tween::delayedCall(0.01, [] {});
            EXPECT_EQ((*big)[0], 7);
        });
    engine().advance(0.5, 0.02);
    EXPECT_GT(setterCalls, 10);
    EXPECT_FLOAT_EQ(last, 1.0f);
    engine().advanceFast(1.0);
    EXPECT_EQ(engine().tweens().activeCount(), 0u);
    for (SceneObject* m : many) EXPECT_FLOAT_EQ(m->localPosition().x, 100.0f);
}

TEST_F(TweenStorage, ACallbackMayReplaceItsOwnCallbackOrDropItsOwnHandle) {
    SceneObject* o = SceneObject::create("o");
    std::vector<std::string> ev;
    TweenPtr self;
    self = tween::moveLocal(o, {5, 0, 0}, 0.1);
    self->onComplete([&] {
        ev.push_back("first");
        self->onComplete([&] { ev.push_back("second"); });
        self.reset();  // the last handle, from inside its own callback
    });
    engine().advanceFast(0.5);
    EXPECT_EQ(ev, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(self);
    EXPECT_FLOAT_EQ(o->localPosition().x, 5.0f);
}

TEST_F(TweenStorage, ALoopingSequenceCallsItsStepsCallbacksEveryLoop) {
    SceneObject* o = SceneObject::create("o");
    int stepDone = 0, calls = 0, loopsDone = 0;
    auto seq = tween::sequence();
    TweenPtr step = tween::moveLocal(o, {10, 0, 0}, 0.2);
    step->onComplete([&] { ++stepDone; });
    seq->append(step);
    seq->appendCallback([&] { ++calls; });
    seq->setLoops(3);
    seq->onComplete([&] { ++loopsDone; });
    engine().advance(1.0, 0.05);
    EXPECT_EQ(stepDone, 3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(loopsDone, 1);
    EXPECT_TRUE(seq->isComplete());
}

TEST_F(TweenStorage, ATweenWhoseObjectIsFreedDiesQuietly) {
    bool called = false;
    TweenPtr t;
    {
        // An object the engine does not own, freed while its tween runs.
        SceneObject own("own");
        t = tween::moveLocal(&own, {100, 0, 0}, 1.0);
        t->onComplete([&] { called = true; });
        engine().step(0.1);
        EXPECT_GT(own.localPosition().x, 0.0f);
    }
    engine().advanceFast(2.0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(t->target(), nullptr);

    // And one the engine frees at the end of the frame it was destroyed in.
    SceneObject* card = SceneObject::create("card");
    TweenPtr u = tween::moveLocal(card, {100, 0, 0}, 1.0);
    u->onComplete([&] { called = true; });
    engine().step(0.1);
    card->destroy();
    EXPECT_EQ(u->target(), nullptr) << "a destroyed object is gone at once";
    engine().advanceFast(2.0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(u->isActive());
}

TEST_F(TweenStorage, TweensInStepShareTheCurveButEachKeepsItsOwnRoute) {
    // Same length, curve and start: one eased value for all, each moving from its own place to
    // its own end, by its own axes, and the world one through its parent.
    SceneObject* parent = SceneObject::create("p");
    parent->setLocalPosition({100, 0, 0});
    SceneObject* a = SceneObject::create("a");
    SceneObject* b = SceneObject::create("b", parent);
    SceneObject* c = SceneObject::create("c");
    a->setLocalPosition({-10, 0, 0});
    c->setLocalPosition({0, 50, 0});
    tween::moveLocal(a, {10, 0, 0}, 1.0)->setEase(Ease::Linear);
    tween::move(b, {0, 0, 0}, 1.0)->setEase(Ease::Linear);
    tween::moveLocalX(c, 30, 1.0)->setEase(Ease::Linear);
    tween::scale(c, 3.0f, 2.0)->setEase(Ease::Linear);  // the same curve, a different length
    engine().advance(0.5, 0.05);
    EXPECT_NEAR(a->localPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(b->worldPosition().x, 50.0f, 1e-3f);
    EXPECT_NEAR(b->localPosition().x, -50.0f, 1e-3f);
    EXPECT_NEAR(c->localPosition().x, 15.0f, 1e-3f);
    EXPECT_FLOAT_EQ(c->localPosition().y, 50.0f);
    EXPECT_NEAR(c->localScale().x, 1.5f, 1e-3f);
}

}  // namespace
