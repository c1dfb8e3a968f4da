// Every screen and dialog in every language, drawn at 1280x720 and at 800x450: no text overflows
// its button, panel or line, runs into another or leaves the screen (the layout checker of
// tests/support), and every text with words in it comes from the catalogue (a text shown in
// Hindi, Gujarati or Marathi exactly as in English is one the catalogue does not know).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ads/ads.h"
#include "app/art_sprites.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "i18n/language_check.h"
#include "platform/ads_standin.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/scene_kit.h"
#include "scenes/comfort_scenes.h"
#include "scenes/title_scene.h"
#include "screens/first_match_notes.h"
#include "screens/progress_notice.h"
#include "screens/title_scene_script.h"
#include "support/layout_check.h"
#include "support/scratch_store.h"
#include "wallet/first_match_notes.h"

namespace {

using platform::engine;
using platform::Input;

struct State {
    const char* name;
    std::string scene;
    std::function<void()> open;  // from the scene just started; none: as it starts
};

class LanguagesLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        app::loadArtSprites(1.0f);
        platform::setCatalogueFolder(std::string(MINDI_BINARY_DIR) + "/locale");
    }
    void SetUp() override { mStore.emplace("languages-layout"); }
    void TearDown() override {
        platform::Engine::reset();
        platform::AdNetwork::reset();
        platform::setLanguage("en");
        mStore.reset();
    }
    static void start(const std::string& scene) {
        platform::Engine::reset();
        platform::AdNetwork::reset();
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
    static Kx_TitleSceneScript* title() { return engine().findComponent<Kx_TitleSceneScript>(); }

    // Each state in each language, at both sizes.
    void checkStates(const std::vector<State>& states) {
        for (const State& s : states) {
            std::map<std::string, std::string> english;
            for (const platform::LanguageInfo& lang : platform::supportedLanguages()) {
                SCOPED_TRACE(std::string(s.name) + " in " + lang.englishName);
                ASSERT_TRUE(platform::setLanguage(lang.code));
                start(s.scene);
                engine().advance(0.5);
                if (s.open) s.open();
                engine().advance(1.0);
                language_check::expectWordsFit(std::string(s.name) + "-" + lang.code);
                std::map<std::string, std::string> shown = language_check::shownTexts();
                if (lang.code == std::string("en")) {
                    english = shown;
                    continue;
                }
                EXPECT_EQ(language_check::untranslated(english, shown), "") << "texts not from the catalogue";
            }
        }
    }
    std::optional<ScratchStore> mStore;
};

TEST_F(LanguagesLayout, TheTitleAndItsDialogs) {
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
        {"splash", SPLASH_SCENE, {}},
        {"sound toast", TITLE_SCENE,
         [] {
             platform::Keys::press(platform::Key::M);
             engine().step(1.0 / 60);
         }},
    });
}

// The line along the top while progress is not kept (here: saves fail, a folder in the way of
// the save's temporary file).
TEST_F(LanguagesLayout, TheProgressNotice) {
    const std::string obstacle = mStore->prefsPath() + ".tmp." + std::to_string(::getpid());
    checkStates({
        {"progress notice", TITLE_SCENE,
         [obstacle] {
             installProgressNotice();
             std::filesystem::create_directories(obstacle + "/x");
             tap("SoundToggle");
         }},
    });
    std::filesystem::remove_all(obstacle);
}

TEST_F(LanguagesLayout, TheHelpSettingsAndStatistics) {
    checkStates({
        {"help", HELP_SCENE, {}},
        {"settings", SETTINGS_SCENE, {}},
        {"statistics", STATS_SCENE, {}},
        {"reset question", STATS_SCENE, [] { tap("StatsReset"); }},
    });
}

// The stand-in's full-screen ads over the title: an interstitial counting down, a video with its
// Skip button.
TEST_F(LanguagesLayout, TheAds) {
    auto withAds = [](bool video) {
        return [video] {
            ads::AdSettings s;
            s.mediationAppKey = "1a2b3c4d";
            s.gameId = "1234567";
            s.fillRate = 1.0;
            s.loadDelaySeconds = 0.1;
            s.interstitialSeconds = 5.0;
            s.videoSeconds = 10.0;
            installAds(s);
            engine().advance(0.5);
            if (video)
                tap("RewardsButton");
            else
                engine().findComponent<AdInterstitial>()->ShowInst();
        };
    };
    checkStates({
        {"interstitial", TITLE_SCENE, withAds(false)},
        {"rewarded video", TITLE_SCENE, withAds(true)},
    });
}

// Each note of the first match in every language, over a bare table, pointing at a card of the
// hand and at the tens' count: the words fit their plate, which keeps clear of the hand.
TEST_F(LanguagesLayout, TheFirstMatchNotes) {
    const FirstMatchNote notes[] = {FirstMatchNote::FollowSuit, FirstMatchNote::TensDecide,
                                    FirstMatchNote::TrumpCut, FirstMatchNote::TrumpHide,
                                    FirstMatchNote::Hint};
    for (const platform::LanguageInfo& lang : platform::supportedLanguages()) {
        ASSERT_TRUE(platform::setLanguage(lang.code));
        for (FirstMatchNote note : notes) {
            SCOPED_TRACE(std::string(firstMatchNoteText(note)).substr(0, 20) + " in " + lang.englishName);
            platform::Engine::reset();
            Input::install();
            platform::SceneObject* table = platform::kit::node(nullptr, "Table");
            platform::kit::image(table, "Felt", "table", {0, 0}, {1280, 720});
            Kx_FirstMatchNotes* shown = buildFirstMatchNotes();
            shown->setKeepClear({-400, -300}, {420, -165});
            engine().step(0.0);
            first_match::replay();
            shown->begin();
            shown->offer(note, note == FirstMatchNote::TensDecide ? glm::vec2(505, 330) : glm::vec2(0, -230));
            engine().step(1.0 / 60);
            ASSERT_TRUE(shown->showing());
            language_check::expectWordsFit(
                fmt::format("first-match-note-{}-{}", static_cast<int>(note), lang.code));
            if (lang.code != std::string("en")) {
                EXPECT_NE(shown->mText->text(), firstMatchNoteText(note)) << "not from the catalogue";
            }
        }
    }
}

}  // namespace
