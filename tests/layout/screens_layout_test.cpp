// Every screen of the game and each of its dialogs laid out at the usual window and at the
// smallest one: no text or control overlaps another, hides under a picture, leaves its panel or
// the screen.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/art_sprites.h"
#include "cards/run_session.h"
#include "match/driver.h"
#include "match/saved_match.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "scenes/comfort_scenes.h"
#include "scenes/title_scene.h"
#include "screens/dialogs.h"
#include "screens/title_scene_script.h"
#include "support/layout_check.h"
#include "support/scratch_store.h"

namespace {

using platform::engine;
using platform::Input;

struct State {
    const char* name;
    std::string scene;
    std::function<void()> open;         // from the scene just started; none: as it starts
    std::function<void()> before = {};  // what the store holds before the scene starts
};

// A match left in play at the person's first turn, as the table keeps it.
void keepAMatch() {
    match::DriverSetup setup;
    setup.seed = 4;
    match::Driver driver(setup);
    std::vector<match::Event> events;
    // advance() stops after a step that said nothing (the stake of a table without chips).
    for (int i = 0; i < 10 && driver.waitingFor().kind == match::WaitKind::Advance; ++i)
        driver.advance(events);
    SavedMatch(platform::PrefsStore::instance()).record(setup, events);
}

class Layout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        app::loadArtSprites(1.0f);
    }
    void SetUp() override { mStore.emplace("layout"); }
    void TearDown() override {
        platform::Engine::reset();
        mStore.reset();
    }
    static void start(const std::string& scene) {
        platform::Engine::reset();
        Input::install();
        platform::Keys::clear();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 1;
        engine().loadSceneNow(scene);
        engine().step(0.0);
    }
    static void tap(const std::string& name) {
        ASSERT_TRUE(Input::tapObject(name)) << name;
        engine().step(1.0 / 60);
    }
    // Each state at the full window and at the smallest; the slides are over by then.
    void checkStates(const std::vector<State>& states) {
        for (const State& s : states) {
            if (s.before) s.before();
            start(s.scene);
            engine().advance(0.5);
            if (s.open) s.open();
            engine().advance(1.0);
            for (float text : {1.0f, 1.5f})
                for (glm::ivec2 size : {glm::ivec2(1280, 720), platform::MIN_WINDOW_SIZE}) {
                    engine().setLabelScale(text);
                    platform::OffscreenRenderer r(size.x, size.y);
                    EXPECT_EQ(layout::report(layout::faults(r)), "")
                        << s.name << " at " << size.x << "x" << size.y << ", text " << text * 100 << " %";
                }
            engine().setLabelScale(1.0f);
        }
    }
    static Kx_TitleSceneScript* title() {
        return engine().findObject("TitleScreen")->getComponent<Kx_TitleSceneScript>();
    }
    std::optional<ScratchStore> mStore;
};

TEST_F(Layout, TheTitleAndItsDialogs) {
    checkStates({
        {"title", TITLE_SCENE, {}},
        {"mode dialog", TITLE_SCENE, [] { tap("PlayButton"); }},
        {"picture dialog", TITLE_SCENE, [] { tap("ProfilePicture"); }},
        {"gift message", TITLE_SCENE,
         [] {
             platform::PrefsStore::instance().setString("chips", "0");
             title()->loadProgress();
         }},
        {"no network message", TITLE_SCENE,
         [] {
             Kx_RunSession::get().mRun.online = false;
             tap("PlayOnlineButton");
         }},
        {"progress", TITLE_SCENE, [] { title()->showProgress("Looking for other players..."); }},
        {"the sound toast", TITLE_SCENE,
         [] {
             platform::Keys::press(platform::Key::M);
             engine().step(1.0 / 60);
         }},
        {"title with a match to continue", TITLE_SCENE,
         [] { ASSERT_TRUE(engine().findObject("ContinueButton", true)->activeInHierarchy()); }, keepAMatch},
        {"new match question", TITLE_SCENE, [] { tap("PlayButton"); }, keepAMatch},
    });
}

TEST_F(Layout, TheHelpSettingsAndStatistics) {
    checkStates({
        {"help", HELP_SCENE, {}},
        {"settings", SETTINGS_SCENE, {}},
        {"settings with the keyboard", SETTINGS_SCENE,
         [] {
             platform::Keys::press(platform::Key::Down);
             engine().step(1.0 / 60);
         }},
        {"statistics", STATS_SCENE, {}},
        {"reset question", STATS_SCENE, [] { tap("StatsReset"); }},
    });
}

}  // namespace
