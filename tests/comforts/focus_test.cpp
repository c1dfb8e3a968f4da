// Every dialog and the title show which control has the keyboard focus as soon as they open, on
// the button Enter presses; a question that can lose something starts on its safe answer.
#include <functional>
#include <string>

#include "platform/prefs.h"
#include "scenes/comfort_scenes.h"
#include "screens/result_dialogs.h"
#include "screens/title_scene_script.h"
#include "table_fixture.h"

namespace {

using platform::engine;
using platform::SceneObject;

// Adds helpers that open a scene, tap by name and report which button the focus ring marks.
class Focus : public TableFixture {
  protected:
    static void open(const std::string& scene) {
        engine().loadSceneNow(scene);
        // A zero-length step lets the new scene start before half a second of virtual time passes.
        engine().step(0.0);
        engine().advance(0.5);
    }
    static void tap(const std::string& name) {
        // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its
        // own check too.
        ASSERT_TRUE(platform::Input::tapObject(name)) << name;
        engine().step(FRAME);
    }
    // The button under the keyboard's ring, or "" when no ring shows.
    static std::string ringedButton() {
        SceneObject* ring = engine().findObject("KeyFocusRing");
        if (!ring || !ring->activeInHierarchy() || !ring->parent()) return "";
        // The ring has no link to its button that the test can read, so the button is found as the
        // active sibling at exactly the same local position. A ring that matches none gives "?",
        // which differs from no ring at all.
        for (SceneObject* o : ring->parent()->children())
            if (o != ring && o->localPosition() == ring->localPosition() && o->activeSelf()) return o->name();
        return "?";
    }
};

// The action in open runs after the scene has loaded, since it may tap buttons or look up
// components there.
struct Case {
    const char* what;
    std::string scene;
    std::function<void()> open;
    const char* ringed;
};

TEST_F(Focus, EveryDialogAndTheTitleShowWhereEnterGoes) {
    const Case cases[] = {
        {"the title", TITLE_SCENE, [] {}, "PlayButton"},
        {"the mode dialog", TITLE_SCENE, [] { tap("PlayButton"); }, "CutModeButton"},
        {"the picture dialog", TITLE_SCENE,
         [] {
             // The stored value has to be set before loadProgress reads it; picture 3 is then the
             // current one, and the ring should start there.
             platform::PrefsStore::instance().setInt("profile", 3);
             engine().findComponent<Kx_TitleSceneScript>()->loadProgress();
             tap("ProfilePicture");
         },
         "ProfilePic3"},
        {"the gift message", TITLE_SCENE,
         [] {
             // With no chips left, loading the progress brings up the gift message without a tap.
             platform::PrefsStore::instance().setString("chips", "0");
             engine().findComponent<Kx_TitleSceneScript>()->loadProgress();
         },
         "MessageBoxOK"},
        {"the statistics", STATS_SCENE, [] {}, "StatsReset"},
        {"the reset question", STATS_SCENE, [] { tap("StatsReset"); }, "ResetNo"},
    };
    for (const Case& c : cases) {
        fresh();
        open(c.scene);
        c.open();
        engine().advance(0.5);
        EXPECT_EQ(ringedButton(), c.ringed) << c.what;
        shot(std::string("focus_") + c.ringed);
    }
}

TEST_F(Focus, TheTablesDialogsStartOnTheirSafeOrNextStep) {
    GameManager* gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 60.0));
    back();
    engine().step(FRAME);
    EXPECT_EQ(ringedButton(), "QuitNo") << "leaving forfeits the stake: No first";
    // A second back press closes the question again without leaving the match.
    back();
    engine().step(FRAME);
    EXPECT_EQ(ringedButton(), "") << "no ring without a dialog";
    // The seats play the match to its end by themselves; either result will do, and the check
    // below follows whichever dialog is showing.
    ASSERT_TRUE(engine().runFastUntil(
        [&] { return gm->winDialog()->isShowing || gm->lossDialog()->isShowing; }, 600.0));
    engine().advance(0.5);
    EXPECT_EQ(ringedButton(), gm->winDialog()->isShowing ? "WinClose" : "LossClose") << "the next game";
}

}  // namespace
