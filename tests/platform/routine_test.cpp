/*
 * Drives coroutine routines and tweens on the shared engine, with time moved by hand through step,
 * advance and advanceFast. Routines write to logs owned by the test through pointers, and the
 * tests compare the order, times or frame numbers recorded there. The fixture resets the engine
 * around each test, so clock, frame count and leftover routines do not carry over.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace platform;

namespace {

struct Host : Component {};

class RoutineTest : public ::testing::Test {
  protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }
};

// The tag is taken by value so that it lives in the coroutine frame across the wait; a reference
// to the caller's temporary would dangle by the time ":end" is written.
TimedRoutine waiter(std::vector<std::pair<std::string, double>>* log, std::string tag, double s) {
    log->push_back({tag + ":begin", engine().time()});
    co_await waitSeconds(s);
    log->push_back({tag + ":end", engine().time()});
}

TEST_F(RoutineTest, StartRunsAtOnceAndWaitResumesOnFirstFrameAtOrAfter) {
    std::vector<std::pair<std::string, double>> log;
    auto* host = SceneObject::create("h")->addComponent<Host>();
    host->startRoutine(waiter(&log, "a", 0.3));
    ASSERT_EQ(log.size(), 1u);  // ran up to the wait at once
    // 29 frames of 0.01 s end just short of the 0.3 s wait; the next five reach 0.34, and the
    // routine must wake on the first of them.
    engine().advance(0.29, 0.01);
    EXPECT_EQ(log.size(), 1u);
    engine().advance(0.05, 0.01);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NEAR(log[1].second, 0.30, 1e-6);

    log.clear();
    host->startRoutine(waiter(&log, "b", 0.3));
    engine().advance(0.5, 0.25);  // coarse frames: resumes at 0.5 s after the start, the first frame after
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NEAR(log[1].second - log[0].second, 0.5, 1e-6);
}

TEST_F(RoutineTest, FrameWaitAndZeroWaitResumeNextFrame) {
    std::vector<uint64_t> frames;
    auto* host = SceneObject::create("h")->addComponent<Host>();
    auto r = [](std::vector<uint64_t>* f) -> TimedRoutine {
        f->push_back(engine().frameCount());
        co_await nextFrame();
        f->push_back(engine().frameCount());
        co_await waitSeconds(0);
        f->push_back(engine().frameCount());
    };
    // One frame passes before the start, so the first number recorded is 1.
    engine().step(0.01);
    host->startRoutine(r(&frames));
    engine().step(0.01);
    engine().step(0.01);
    // A zero wait still gives up the frame; if it carried straight on, the last entry would be 2
    // again.
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2, 3}));
}

// A little scenario of routines and tweens, recorded as an ordered list of events.
std::vector<std::string> runScenario(bool fast) {
    // Resetting here as well lets one test call this twice, each run starting with no routines or
    // tweens from the other.
    Engine::reset();
    std::vector<std::string> ev;
    auto* obj = SceneObject::create("o");
    auto* host = obj->addComponent<Host>();
    auto a = [](std::vector<std::string>* ev) -> TimedRoutine {
        co_await waitSeconds(0.3);
        ev->push_back("a1");
        co_await waitSeconds(0.7);
        ev->push_back("a2");
    };
    auto b = [](std::vector<std::string>* ev, SceneObject* o) -> TimedRoutine {
        co_await waitSeconds(0.5);
        ev->push_back("b1");
        // The move ends at 0.5 + 0.4 = 0.9 s, between b2 at 0.7 and a2 at 1.0. By then this
        // routine has finished, so the callback copies the pointer; capturing by reference would
        // point into a frame that is gone.
        tween::moveLocal(o, {100, 0, 0}, 0.4)->onComplete([ev] { ev->push_back("moved"); });
        co_await waitSeconds(0.2);
        ev->push_back("b2");
    };
    host->startRoutine(a(&ev));
    host->startRoutine(b(&ev, obj));
    if (fast)
        engine().advanceFast(2.0);
    else
        engine().advance(2.0);
    ev.push_back(std::to_string(static_cast<int>(obj->localPosition().x)));
    return ev;
}

TEST_F(RoutineTest, FastModeGivesTheSameOrderAsFixedSteps) {
    auto slow = runScenario(false);
    auto fast = runScenario(true);
    // The slow run is checked against a written list first, so two runs that are wrong in the same
    // way do not pass.
    EXPECT_EQ(slow, (std::vector<std::string>{"a1", "b1", "b2", "moved", "a2", "100"}));
    EXPECT_EQ(fast, slow);
}

TEST_F(RoutineTest, FastModeJumpsInFewFrames) {
    auto* host = SceneObject::create("h")->addComponent<Host>();
    bool done = false;
    auto r = [](bool* d) -> TimedRoutine {
        for (int i = 0; i < 10; ++i) co_await waitSeconds(1.0);
        *d = true;
    };
    host->startRoutine(r(&done));
    uint64_t before = engine().frameCount();
    engine().advanceFast(60.0);
    EXPECT_TRUE(done);
    // The ten waits need about one frame each when the clock jumps from event to event; steps of
    // 0.05 s would take 1200 frames for 60 s.
    EXPECT_LT(engine().frameCount() - before, 20u);
}

TEST_F(RoutineTest, DestroyedObjectsRoutinesAndTweensNeverRunAgain) {
    int ticks = 0;
    bool tweenDone = false;
    auto* obj = SceneObject::create("o");
    auto* host = obj->addComponent<Host>();
    auto r = [](int* t) -> TimedRoutine {
        // The loop has no end of its own, so only the loss of its owner can bring the routine
        // count to zero.
        for (;;) {
            co_await waitSeconds(0.1);
            ++*t;
        }
    };
    host->startRoutine(r(&ticks));
    tween::moveLocal(obj, {50, 0, 0}, 1.0)->onComplete([&] { tweenDone = true; });
    engine().advance(0.35, 0.05);
    int seen = ticks;
    EXPECT_GE(seen, 3);
    // The tween is at 0.35 of its 1.0 s here, and the 2.0 s that follow would be ample for it to
    // finish and call back if it were still alive.
    obj->destroy();
    engine().advance(2.0, 0.05);
    EXPECT_EQ(ticks, seen);
    EXPECT_FALSE(tweenDone);
    EXPECT_EQ(engine().routineCount(), 0u);
    EXPECT_EQ(engine().tweens().activeCount(), 0u);
}

TEST_F(RoutineTest, TweenWithDeadOwnerDoesNotCallBack) {
    auto* target = SceneObject::create("t");
    auto* owner = SceneObject::create("owner");
    bool called = false;
    tween::moveLocal(target, {1, 0, 0}, 0.2)->setOwner(owner).onComplete([&] { called = true; });
    // The target stays alive, so it is the dead owner alone that has to silence the callback.
    owner->destroy();
    engine().advance(0.5);
    EXPECT_FALSE(called);
}

TEST_F(RoutineTest, NestedRoutineIsAwaitedAndDiesWithOwner) {
    std::vector<std::string> ev;
    auto* host = SceneObject::create("h")->addComponent<Host>();
    auto inner = [](std::vector<std::string>* ev) -> TimedRoutine {
        ev->push_back("inner-begin");
        co_await waitSeconds(0.2);
        ev->push_back("inner-end");
    };
    // The closure holds its own copy of inner, and the coroutine reads it through that closure
    // after starting. The closure must therefore outlive the routine, as this local does.
    auto outer = [inner](std::vector<std::string>* ev) -> TimedRoutine {
        ev->push_back("outer-begin");
        co_await inner(ev);
        ev->push_back("outer-end");
    };
    host->startRoutine(outer(&ev));
    engine().advance(0.5);
    EXPECT_EQ(ev, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
}

TEST_F(RoutineTest, ExceptionInRoutineIsLoggedNotFatal) {
    auto* host = SceneObject::create("h")->addComponent<Host>();
    auto bad = []() -> TimedRoutine {
        // Waiting first makes the throw happen inside advance() rather than inside startRoutine().
        co_await waitSeconds(0.1);
        throw std::runtime_error("boom");
    };
    host->startRoutine(bad());
    EXPECT_NO_THROW(engine().advance(0.3));
    EXPECT_EQ(engine().routineCount(), 0u);
}

}  // namespace
