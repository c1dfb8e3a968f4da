// The table laid out at the usual window and at the smallest, through a match: the first-turn
// draw, our turn, a trick on the table, the last trick, the quit question and the result.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cards/card.h"
#include "comforts/table_fixture.h"
#include "platform/render.h"
#include "screens/last_trick_view.h"
#include "screens/result_dialogs.h"
#include "support/layout_check.h"

namespace {

using platform::engine;
using platform::SceneObject;

bool inCard(const SceneObject* o) {
    for (; o; o = o->parent())
        if (o->getComponent<Card>()) return true;
    return false;
}

class TableLayout : public TableFixture {
  protected:
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        app::loadArtSprites(1.0f);
    }
    // The cards fan over each other on purpose; what they cover still counts.
    static layout::Options options() {
        layout::Options o;
        o.skip = [](const SceneObject* obj) { return obj->getComponent<Card>() != nullptr; };
        o.mayOverlap = [](const SceneObject* a, const SceneObject* b) { return inCard(a) && inCard(b); };
        return o;
    }
    static bool resultShowing(const GameManager* gm) {
        return (gm->winDialog() && gm->winDialog()->isShowing) ||
               (gm->lossDialog() && gm->lossDialog()->isShowing);
    }
    static void expectTidyAt(const std::string& state, float text) {
        for (glm::ivec2 size : {glm::ivec2(1280, 720), platform::MIN_WINDOW_SIZE}) {
            platform::OffscreenRenderer r(size.x, size.y);
            EXPECT_EQ(layout::report(layout::faults(r, options())), "")
                << state << " at " << size.x << "x" << size.y << ", text " << text * 100 << " %";
        }
    }
    static void expectTidy(const std::string& state) {
        for (float text : {1.0f, 1.5f})
            for (glm::ivec2 size : {glm::ivec2(1280, 720), platform::MIN_WINDOW_SIZE}) {
                engine().setLabelScale(text);
                platform::OffscreenRenderer r(size.x, size.y);
                EXPECT_EQ(layout::report(layout::faults(r, options())), "")
                    << state << " at " << size.x << "x" << size.y << ", text " << text * 100 << " %";
            }
        engine().setLabelScale(1.0f);
    }
};

TEST_F(TableLayout, ThroughAMatch) {
    GameManager* gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_NE(gm, nullptr);
    engine().advance(1.9);  // the draw's cards are up, before the first seat is named
    expectTidy("the first-turn draw");
    engine().advance(0.4);
    expectTidy("the first seat named");

    ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 60.0));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->plays().size() >= 6; }, 120.0));
    expectTidy("a trick on the table");
    // Who took the trick, on a plate made to fit when it shows: at each text size from the start.
    for (float text : {1.5f, 1.0f}) {
        engine().setLabelScale(text);
        ASSERT_TRUE(engine().runFastUntil([&] { return !active("TrickWinner"); }, 60.0));
        ASSERT_TRUE(engine().runFastUntil([&] { return active("TrickWinner"); }, 60.0));
        engine().advance(0.4);
        expectTidyAt("a finished trick and who took it", text);
    }

    gm->showLastTrick();
    engine().advance(0.5);
    expectTidy("the last trick");
    gm->showLastTrick();

    back();
    engine().advance(0.5);
    expectTidy("the quit question");
    back();

    ASSERT_TRUE(engine().runFastUntil([&] { return resultShowing(gm); }, 600.0));
    engine().advanceFast(1.0);
    expectTidy(gm->winDialog()->isShowing ? "the win" : "the loss");
}

TEST_F(TableLayout, TheTrumpsWords) {
    GameManager* gm = start(GameManager::HIDE_MODE, 5, true);
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(engine().runFastUntil([&] { return active("TrumpHiddenBadge"); }, 60.0));
    engine().advance(0.5);  // the hidden card has gone aside
    expectTidy("the trump hidden");
    // The banner is made to fit when it shows: at each text size from the start.
    for (float text : {1.5f, 1.0f}) {
        fresh();
        engine().setLabelScale(text);
        GameManager* g = start(GameManager::CUT_MODE, 5, true);
        ASSERT_TRUE(engine().runFastUntil([&] { return active("BannerText"); }, 600.0));
        ASSERT_NE(g, nullptr);
        engine().advance(0.5);
        expectTidyAt("the cut said", text);
    }
}

TEST_F(TableLayout, TheCardToHideIsAskedFor) {
    GameManager* gm = startWhereWeLead();
    ASSERT_NE(gm, nullptr);
    engine().advance(0.5);
    expectTidy("the card to hide asked for");
}

}  // namespace
