// A finger's width on a touch screen: controls drawn smaller than it still take the touches near
// them, without taking any from the controls beside them or reaching under a dialog.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

using namespace platform;

namespace {

// 44 CSS pixels on a phone 915 x 412 CSS pixels wide, where the table is drawn 0.572 times its size.
constexpr glm::vec2 FINGER{77.0f, 77.0f};

class TouchSize : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::reset();
        Input::install();
        // A button of the screen, then a dialog over it: a catcher over the whole screen, its panel,
        // and on the panel a cross, two toggles close together, a big button with an icon beside it
        // and a control drawn at half its size.
        control("Behind", nullptr, {-400, 0}, {30, 30});
        SceneObject* blocker = control("Blocker", nullptr, {0, 0}, {1280, 720});
        SceneObject* panel = control("Panel", blocker, {0, 0}, {600, 400});
        control("Cross", panel, {270, 170}, {40, 40});
        control("ToggleA", panel, {0, 0}, {50, 20});
        control("ToggleB", panel, {0, -30}, {50, 20});
        control("Button", panel, {-150, -120}, {200, 80});
        control("Icon", panel, {-20, -120}, {30, 30});
        control("Halved", panel, {200, -120}, {100, 100})->setLocalScale({0.5f, 0.5f, 1.0f});
    }
    void TearDown() override {
        Input::setLeastTouchSize({0, 0});
        Engine::reset();
    }
    SceneObject* control(const std::string& name, SceneObject* parent, glm::vec2 at, glm::vec2 size) {
        SceneObject* o = SceneObject::create(name, parent);
        o->setLocalPosition({at, 0});
        auto* tap = o->addComponent<TapHandler>();
        tap->mHitSize = size;
        tap->onTap = [] {};
        return o;
    }
    static std::string hit(glm::vec2 at) {
        SceneObject* o = Input::hitTest(at);
        return o ? o->name() : "nothing";
    }
};

TEST_F(TouchSize, SmallControlsTakeTheTouchesNearThemAndNoneOfTheirNeighbours) {
    struct Case {
        glm::vec2 at;
        const char* finger;  // with a finger's width
        const char* mouse;   // without one
        const char* why;
    };
    const Case cases[] = {
        {{270, 170}, "Cross", "Cross", "on the cross"},
        {{235, 170}, "Cross", "Panel", "beside the cross, on the panel"},
        {{305, 135}, "Cross", "Blocker", "past the panel's corner, near the cross"},
        {{0, -5}, "ToggleA", "ToggleA", "on a toggle"},
        {{0, 12}, "ToggleA", "Panel", "just above the upper toggle"},
        {{0, -17}, "ToggleB", "Panel", "between the toggles, nearer the lower"},
        {{0, -25}, "ToggleB", "ToggleB", "on the lower toggle, inside the upper one's reach"},
        {{-55, -120}, "Button", "Button", "on the big button, within the icon's reach"},
        {{15, -120}, "Icon", "Panel", "beside the icon, on the panel"},
        {{235, -120}, "Halved", "Panel", "beside a control drawn at half its size"},
        {{-370, 0}, "Blocker", "Blocker", "near a button under the dialog"},
        {{0, 300}, "Blocker", "Blocker", "far from every small control"},
    };
    for (const Case& c : cases) {
        Input::setLeastTouchSize(FINGER);
        EXPECT_EQ(hit(c.at), c.finger) << c.why;
        Input::setLeastTouchSize({0, 0});
        EXPECT_EQ(hit(c.at), c.mouse) << c.why << " (mouse)";
    }
}

TEST_F(TouchSize, ADialogsButtonsTakeTheTouchesNearThemFromTheShadeBehindIt) {
    // The table's way: a shade over the whole screen, and the dialog's buttons beside it, not on it.
    engine().findObject("Blocker")->setActive(false);
    control("Shade", nullptr, {0, 0}, {1280, 720});
    control("Yes", nullptr, {-100, 0}, {200, 66});
    control("No", nullptr, {100, 0}, {200, 66});
    Input::setLeastTouchSize(FINGER);
    EXPECT_EQ(hit({-100, 37}), "Yes");
    EXPECT_EQ(hit({100, -37}), "No");
    EXPECT_EQ(hit({-100, 60}), "Shade");  // past a finger's width
    Input::setLeastTouchSize({0, 0});
    EXPECT_EQ(hit({-100, 37}), "Shade");
}

TEST_F(TouchSize, ATouchNearASmallControlPressesIt) {
    int crosses = 0;
    engine().findObject("Cross")->getComponent<TapHandler>()->onTap = [&] { ++crosses; };
    Input::setLeastTouchSize(FINGER);
    Input::pointerDown({235, 150});
    Input::pointerUp({236, 151});
    engine().step(0.016);
    EXPECT_EQ(crosses, 1);
    // Without a finger's width the same touch lands on the panel.
    Input::setLeastTouchSize({0, 0});
    Input::pointerDown({235, 150});
    Input::pointerUp({236, 151});
    engine().step(0.016);
    EXPECT_EQ(crosses, 1);
}

}  // namespace
