// Routines of a held owner stand still and make up for it afterwards; others go on.
#include <gtest/gtest.h>

#include <optional>

#include "platform/engine.h"

using namespace platform;

namespace {

// The tests move the engine's clock by hand and watch when waiting routines wake. Two hosts own
// the routines, and the hold callback stops those of mTable while mHeld is set. A routine stores
// the engine time when its wait ends, so an empty optional means it is still waiting. The engine
// is shared state and is reset before and after each test.
struct Host : Component {};

TimedRoutine waitThenNote(double seconds, std::optional<double>* at) {
    co_await waitSeconds(seconds);
    *at = engine().time();
}

// The routine keeps only the pointers, so the flag and the optional must outlive it.
TimedRoutine untilThenNote(const bool* flag, std::optional<double>* at) {
    co_await waitUntil([flag] { return *flag; });
    *at = engine().time();
}

// Run with and without the cheap "anything held?" question beside the per-owner one.
class Hold : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        Engine::reset();
        mTable = SceneObject::create("table")->addComponent<Host>();
        mOther = SceneObject::create("other")->addComponent<Host>();
        std::function<bool()> anyHeld;
        // Otherwise the function stays empty and the engine has just the per-owner question to
        // ask.
        if (GetParam()) anyHeld = [this] { return mHeld; };
        engine().setHold([this](const Component* owner) { return mHeld && owner == mTable; }, anyHeld);
    }
    void TearDown() override { Engine::reset(); }

    Host* mTable = nullptr;
    Host* mOther = nullptr;
    bool mHeld = false;
};

TEST_P(Hold, AHeldWaitEndsAsMuchLaterAsItStoodStill) {
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast clock" : "fixed steps");
        std::optional<double> table, other;
        // The second pass continues on the same engine, so times are measured from here.
        const double t0 = engine().time();
        mTable->startRoutine(waitThenNote(1.0, &table));
        mOther->startRoutine(waitThenNote(1.0, &other));
        auto run = [&](double s) { fast ? engine().advanceFast(s) : engine().advance(s, 0.05); };
        run(0.5);
        mHeld = true;
        run(1.5);  // held from 0.5 to 2.0
        EXPECT_FALSE(table) << "nothing wakes while held";
        ASSERT_TRUE(other) << "other owners go on";
        EXPECT_NEAR(*other - t0, 1.0, 1e-6);
        mHeld = false;
        // Half a second of waiting was left at the release at 2.0, so the wake is due at 2.5: 2.45
        // is too early, 2.55 is past it.
        run(0.45);
        EXPECT_FALSE(table);
        run(0.1);
        ASSERT_TRUE(table);
        // The tolerance is one fixed step of 0.05 and a little for rounding.
        EXPECT_NEAR(*table - t0, 2.5, 0.051) << "one second of waiting, plus 1.5 s held";
    }
}

TEST_P(Hold, AConditionThatHoldsStillWaitsForTheRelease) {
    bool flag = true;
    std::optional<double> at;
    mHeld = true;
    mTable->startRoutine(untilThenNote(&flag, &at));
    engine().advanceFast(3.0);
    EXPECT_FALSE(at);
    EXPECT_GE(engine().nextEventTime(), 1e300) << "a held routine is no event for the fast clock";
    mHeld = false;
    // Steps of zero length let the routine resume without moving the clock.
    engine().step(0.0);
    engine().step(0.0);
    EXPECT_TRUE(at);
}

TEST_P(Hold, ResetLetsGo) {
    // This second reset must drop the callback that SetUp installed, so setting mHeld below has no
    // effect.
    Engine::reset();
    auto* host = SceneObject::create("h")->addComponent<Host>();
    std::optional<double> at;
    host->startRoutine(waitThenNote(0.2, &at));
    mHeld = true;
    engine().advance(0.3);
    EXPECT_TRUE(at) << "no hold after a reset";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAnyHeld, Hold, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Held" : "NoneHeld";
                         });

}  // namespace
