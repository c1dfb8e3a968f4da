// The layout checker on small made-up screens, one fault each, and the same screens laid out well.
#include <gtest/gtest.h>

#include "app/art_sprites.h"
#include "platform/engine.h"
#include "platform/render_sdl.h"
#include "platform/scene_kit.h"
#include "support/layout_check.h"

namespace {

using namespace platform::kit;
using platform::SceneObject;

// Small screens are built through the scene kit on a fresh engine, and the checker's report on
// them is compared as text. A case hangs its texts, buttons and images on the panel that panel()
// returns, then check() draws the scene offscreen at 1280 x 720 and turns the faults into a
// string, empty when nothing is wrong. The later tests use the same helpers to try the checker's
// options, a covering backdrop and the measuring of text. The art is loaded once, before the first
// test, and has to outlast the engine resets between tests.
class Checker : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app::loadArtSprites(1.0f); }
    void SetUp() override { platform::Engine::reset(); }
    void TearDown() override { platform::Engine::reset(); }
    static std::string check(const layout::Options& options = {}) {
        platform::OffscreenRenderer r(1280, 720);
        return layout::report(layout::faults(r, options));
    }
    // A 640 x 400 panel in the middle of the screen: its stitching runs 40 in from the sides.
    static SceneObject* panel() {
        SceneObject* root = node(nullptr, "Screen");
        image(root, "Felt", "table", {0, 0}, {1280, 720});
        // Cases draw inside this object; its parent, the root, is where they put things that must
        // lie outside the panel.
        return image(root, "Panel", "dialogPanel", {0, 0}, {640, 400})->sceneObject();
    }
};

struct Case {
    const char* what;
    std::function<void(SceneObject* panel)> build;
    // The whole report, line break included, so an extra fault fails the case just as a missing
    // one does.
    const char* fault;  // "" when laid out well
};

TEST_F(Checker, FindsEachKindOfFault) {
    const Case cases[] = {
        {"two labels apart",
         [](SceneObject* p) {
             text(p, "A", "Hands", 24, {-100, 0});
             text(p, "B", "Tens", 24, {100, 0});
         },
         ""},
        {"two labels on each other",
         [](SceneObject* p) {
             text(p, "A", "Hands", 24, {-20, 0});
             text(p, "B", "Tens", 24, {20, 0});
         },
         "text 'A' overlaps text 'B'\n"},
        {"a label on its own button",
         [](SceneObject* p) {
             auto* b = button(p, "Ok", "button", "", {0, -100}, {200, 66}, 24, [] {});
             // The label is a child of the button, which is what sets this case apart from the
             // next, where the text is the button's sibling.
             text(b->sceneObject(), "OkLabel", "OK", 28, {0, 2});
         },
         ""},
        {"a label over a button of its own",
         [](SceneObject* p) {
             button(p, "Ok", "button", "", {0, -100}, {200, 66}, 24, [] {});
             text(p, "Note", "Read me", 20, {0, -100});
         },
         "control 'Ok' overlaps text 'Note'\n"},
        {"a badge drawn over a word",
         [](SceneObject* p) {
             text(p, "Word", "Hands: 0", 24, {0, 0});
             // The coin spans x from -60 to -20 and is made after the word, so it is drawn over
             // the letters; the next case makes the two in the other order.
             image(p, "Badge", "coin", {-40, 0}, {40, 40});
         },
         "text 'Word' is covered by 'Badge'\n"},
        {"a label under a picture drawn before it",
         [](SceneObject* p) {
             image(p, "Coin", "coin", {0, 0}, {40, 40});
             text(p, "Word", "Hands: 0", 24, {0, 0});
         },
         ""},
        {"a button across the stitching",
         [](SceneObject* p) {
             // The left edge is at -200 - 105 = -305: still inside the panel, which ends at -320,
             // but past the stitching at -280.
             button(p, "Wide", "button", "", {-200, -150}, {210, 66}, 24, [] {});
         },
         "control 'Wide' leaves its panel 'Panel'\n"},
        {"a label in the corner ornament",
         [](SceneObject* p) {
             text(p, "Corner", "Teams", 24, {-228, 150}, GOLD, platform::TextAlign::Left, 100);
         },
         "text 'Corner' runs into a corner ornament of 'Panel'\n"},
        {"a label just clear of the ornament",
         [](SceneObject* p) {
             // Only 28 to the right and 20 down from the case before, which pins the ornament's
             // reach from both sides.
             text(p, "Corner", "Teams", 24, {-200, 130}, GOLD, platform::TextAlign::Left, 100);
         },
         ""},
        {"a close cross on the frame",
         [](SceneObject* p) {
             // The cross spans x from 258 to 314, over the stitching at 280, and is still
             // accepted.
             button(p, "Close", "closeButton", "", {286, 166}, {56, 56}, 24, [] {});
         },
         ""},
        {"a label past the edge of the screen",
         [](SceneObject* p) {
             text(p->parent(), "Far", "Far away", 24, {640, 0});
         },
         "text 'Far' is cut by the edge of the screen\n"},
        {"small print",
         [](SceneObject* p) {
             text(p, "Tiny", "fine print", 10, {0, 0});
         },
         "text 'Tiny' is too small to read: 10 pixels\n"},
        {"a dialog waiting above the screen",
         [](SceneObject* p) {
             SceneObject* hidden =
                 image(p->parent(), "Hidden", "dialogPanel", {0, 900}, {640, 400})->sceneObject();
             text(hidden, "HiddenText", "Not shown", 24, {0, 0});
         },
         ""},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole table, so the loop must clear the last case's panel itself
        // or its faults would join this report.
        platform::Engine::reset();
        c.build(panel());
        EXPECT_EQ(check(), c.fault) << c.what;
    }
}

TEST_F(Checker, LeavesOutWhatABackdropCoversAndWhatTheTestSkips) {
    SceneObject* p = panel();
    text(p, "A", "Hands", 24, {-20, 0});
    text(p, "B", "Tens", 24, {20, 0});
    layout::Options skipB;
    // With B left out, A has nothing to overlap, though both are still on the screen.
    skipB.skip = [](const SceneObject* o) { return o->name() == "B"; };
    EXPECT_EQ(check(skipB), "");
    layout::Options allowed;
    allowed.mayOverlap = [](const SceneObject*, const SceneObject*) { return true; };
    EXPECT_EQ(check(allowed), "");

    SceneObject* dialogs = node(nullptr, "Dialogs");
    // Raises the backdrop over the first screen, whose A and B still overlap and would be reported
    // by the plain check() below.
    dialogs->setSortingOrder(10);
    image(dialogs, "Backdrop", "dialogBackdrop", {0, 0}, {1280, 720});
    EXPECT_EQ(check(), "") << "what lies under the backdrop is not looked at";
    text(dialogs, "Over", "Over it", 24, {0, 0});
    text(dialogs, "Again", "Over it", 24, {0, 10});
    EXPECT_EQ(check(), "text 'Over' overlaps text 'Again'\n");
}

// A label that fits one line at the full window wraps at a smaller one, where its letters are
// smaller still than the box: the checker measures what that window draws.
TEST_F(Checker, MeasuresTextAsTheWindowDrawsIt) {
    SceneObject* p = panel();
    text(p, "Long", "A long line of words to wrap", 20, {0, 0}, CREAM, platform::TextAlign::Center, 400);
    platform::OffscreenRenderer big(1280, 720), small(960, 540);
    glm::vec2 lo, hi, slo, shi;
    const auto* t = p->findChild("Long")->getComponent<platform::Text>();
    // The corners hold no values until textInk fills them, so a failure has to stop the test
    // before they are compared.
    ASSERT_TRUE(big.textInk(*t, p->findChild("Long")->worldMatrix(), lo, hi));
    ASSERT_TRUE(small.textInk(*t, p->findChild("Long")->worldMatrix(), slo, shi));
    // The small window draws at 960 / 1280 = 0.75 of the size, yet the ink heights must agree
    // within 3; a second line in one of them would break that.
    EXPECT_NEAR(hi.y - lo.y, shi.y - slo.y, 3.0f) << "one line in both";
    EXPECT_GT(hi.x - lo.x, 300.0f);
    EXPECT_LT(hi.x - lo.x, 400.0f);
    EXPECT_LT(hi.y - lo.y, 20.0f) << "the letters, not the line's whole height";
}

}  // namespace
