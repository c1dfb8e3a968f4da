// The spinning decoration and the random name label on their own objects.
#include "screens/decorations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cards/run_session.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace {

using platform::engine;
using platform::SceneObject;

// The engine is one shared object, so it is reset on both sides of a test and no scene object
// passes from one to the next.
class Decorations : public ::testing::Test {
  protected:
    void SetUp() override { platform::Engine::reset(); }
    void TearDown() override { platform::Engine::reset(); }
};

struct SpinCase {
    const char* name;
    bool x, y, z;
    float speed;
    // Speed 1 turns a flagged axis by 100 degrees a second: y goes from 20 to 120, z at speed 2
    // from 30 to 230, and half speed adds 50 to each. The results stay below 360, so no wrapping
    // enters the comparison.
    glm::vec3 after;  // angles after one second from (10, 20, 30)
};

class RotateSpin : public Decorations, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(RotateSpin, TurnsOnlyTheFlaggedAxes) {
    const SpinCase& c = GetParam();
    SceneObject* o = SceneObject::create("Spinner");
    o->setLocalEulerAngles({10.0f, 20.0f, 30.0f});
    auto* r = o->addComponent<Rotate>();
    r->isXAxis = c.x;
    r->isYAxis = c.y;
    r->isZAxis = c.z;
    r->speed = c.speed;
    // One second in 50 frames of 0.02 s, so the turn has to add up over frames.
    engine().advance(1.0, 1.0 / 50.0);
    glm::vec3 e = o->localEulerAngles();
    EXPECT_NEAR(e.x, c.after.x, 1e-2);
    EXPECT_NEAR(e.y, c.after.y, 1e-2);
    EXPECT_NEAR(e.z, c.after.z, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Axes, RotateSpin,
                         ::testing::Values(SpinCase{"YOnly", false, true, false, 1.0f, {10, 120, 30}},
                                           SpinCase{"ZTwiceAsFast", false, false, true, 2.0f, {10, 20, 230}},
                                           SpinCase{"AllHalfSpeed", true, true, true, 0.5f, {60, 70, 80}},
                                           SpinCase{"None", false, false, false, 1.0f, {10, 20, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Decorations, RandomNameIsOneOfFiveWithEqualChance) {
    Kx_RunSession::get().mRun.seed = 11;
    constexpr int DRAWS = 5000;
    std::map<std::string, int> seen;
    platform::LogCapture log;
    SceneObject* holder = SceneObject::create("Names");
    for (int i = 0; i < DRAWS; ++i) {
        SceneObject* o = SceneObject::create("Name", holder);
        auto* label = o->addComponent<platform::Text>();
        auto* pick = o->addComponent<REndom_change_txt>();
        pick->myText = label;
        // A frame of zero length starts the new component without moving the clock; myText must be
        // set by then.
        engine().step(0.0);
        ++seen[label->text()];
        ASSERT_TRUE(log.contains(label->text()));
        o->destroy();
    }
    REndom_change_txt names;
    ASSERT_EQ(seen.size(), names.animalDescriptions.size());
    for (const std::string& n : names.animalDescriptions) {
        // With 5000 draws each name is expected 1000 times, and 851 to 1149 passes. The standard
        // deviation is about 28, so the margin is over five of them. A name never drawn reads as 0
        // here and fails.
        EXPECT_GT(seen[n], DRAWS / 5 - 150) << n;
        EXPECT_LT(seen[n], DRAWS / 5 + 150) << n;
    }
}

}  // namespace
