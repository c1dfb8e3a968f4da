// Choosing the language as a player does: the settings' language row (by tap and by keys), the
// screens in the chosen language afterwards, and a whole run of the program that takes its
// language from --lang, the store or the environment, with the log in English throughout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/art_sprites.h"
#include "app/options.h"
#include "cards/run_session.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "scenes/comfort_scenes.h"
#include "scenes/title_scene.h"
#include "screens/settings_screen.h"
#include "support/scratch_store.h"

namespace {

using platform::engine;
using platform::Input;
using platform::Key;

// Two ways of testing the choice share one process. LanguageRow steps the engine by hand and reads
// objects by name after taps and key presses, while LanguageRun calls app::runApp on a scratch
// data folder and searches the log file it leaves. Both touch process-wide state (the engine, the
// current language, the environment variables), so the fixtures put it back after a test. Input
// takes effect only as the engine is stepped, so checks come after one or more frames.
constexpr double FRAME = 1.0 / 60.0;

// A missing object, or one without a Text, gives "(no Heading)" or the like, so a wrong name shows
// up as a readable mismatch instead of a null dereference.
std::string textOf(const std::string& object) {
    platform::SceneObject* o = engine().findObject(object, true);
    auto* t = o ? o->getComponent<platform::Text>() : nullptr;
    return t ? t->mText : "(no " + object + ")";
}

// The sprite tells which language button is lit: "buttonGold" for the chosen one, "buttonDim" for
// another.
std::string spriteOf(const std::string& object) {
    platform::SceneObject* o = engine().findObject(object, true);
    auto* img = o ? o->getComponent<platform::Image>() : nullptr;
    return img && img->mSprite ? img->mSprite->name : "(none)";
}

class LanguageRow : public ::testing::Test {
  protected:
    // Runs once for the suite. The catalogue folder is the build tree's, so the compiled
    // catalogues must have been built before these tests can show Gujarati, Hindi or Marathi.
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        app::loadArtSprites(1.0f);
        platform::setCatalogueFolder(std::string(MINDI_BINARY_DIR) + "/locale");
    }
    void SetUp() override { mStore.emplace("language-row"); }
    // A test that stops at a failed ASSERT can leave another language on, and later tests that
    // compare English texts would then fail too. The scenes go before the scratch store they were
    // run with.
    void TearDown() override {
        platform::Engine::reset();
        platform::setLanguage("en");
        mStore.reset();
    }
    // Starts from an empty engine, so input and scenes are registered again before the scene is
    // loaded. It leaves the chosen language alone, which lets a test reopen the settings midway
    // and find them still in the language it picked. The fixed seed keeps the run session the same
    // from test to test.
    void open(const std::string& scene) {
        platform::Engine::reset();
        Input::install();
        platform::Keys::clear();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 1;
        engine().loadSceneNow(scene);
        engine().step(0.0);
        engine().step(FRAME);
    }
    // One frame follows each press, so two presses in a row are handled in separate frames.
    void key(Key k) {
        platform::Keys::press(k);
        engine().step(FRAME);
    }
    // Looked up afresh at each call, because changing the language builds the screen again and a
    // pointer kept from before would be stale.
    Kx_SettingsSceneScript* settingsScreen() { return engine().findComponent<Kx_SettingsSceneScript>(); }
    std::optional<ScratchStore> mStore;
};

TEST_F(LanguageRow, ATapStoresTheLanguageAndShowsTheScreenInIt) {
    open(SETTINGS_SCENE);
    EXPECT_EQ(textOf("Heading"), "Settings");
    EXPECT_EQ(spriteOf("Language_en"), "buttonGold");
    EXPECT_EQ(textOf("Language_guLabel"), "ગુજરાતી") << "each language is named in its own";
    // The capture has to begin before the tap, or the line about the change would be missed.
    platform::LogCapture log;
    ASSERT_TRUE(Input::tapObject("Language_gu"));
    // Two frames leave time for the tap to be handled and for the screen to be built again before
    // its texts are read.
    engine().step(FRAME);
    engine().step(FRAME);
    EXPECT_EQ(platform::PrefsStore::instance().getString("language"), "gu");
    EXPECT_EQ(platform::currentLanguage(), "gu");
    EXPECT_EQ(engine().activeScene(), SETTINGS_SCENE);
    EXPECT_EQ(textOf("Heading"), "સેટિંગ્સ");
    EXPECT_EQ(spriteOf("Language_gu"), "buttonGold");
    EXPECT_EQ(spriteOf("Language_en"), "buttonDim");
    EXPECT_TRUE(log.contains("settings: language gu")) << "the log says it in English";

    // Everything from now on is in Gujarati: the title too.
    platform::Input::pressBack();
    engine().step(FRAME);
    engine().step(FRAME);
    ASSERT_EQ(engine().activeScene(), TITLE_SCENE);
    EXPECT_EQ(textOf("PlayButtonLabel"), "રમો");
    // ... and back to English.
    open(SETTINGS_SCENE);
    // The button is found by its object name, which stays the same while the labels are in
    // Gujarati.
    ASSERT_TRUE(Input::tapObject("Language_en"));
    engine().step(FRAME);
    engine().step(FRAME);
    EXPECT_EQ(textOf("Heading"), "Settings");
    EXPECT_EQ(platform::PrefsStore::instance().getString("language"), "en");
}

TEST_F(LanguageRow, TheKeysChangeItAndTheRingStaysOnTheRow) {
    open(SETTINGS_SCENE);
    while (settingsScreen()->focusedRow() != Kx_SettingsSceneScript::LANGUAGE) key(Key::Down);
    // The row runs en, hi, gu, mr. One Right goes from en to hi, the next two pass gu and reach
    // mr, and a fourth changes nothing.
    key(Key::Right);
    engine().step(FRAME);
    EXPECT_EQ(platform::currentLanguage(), "hi");
    EXPECT_EQ(textOf("Heading"), "सेटिंग्स");
    ASSERT_NE(settingsScreen(), nullptr);
    EXPECT_EQ(settingsScreen()->focusedRow(), Kx_SettingsSceneScript::LANGUAGE) << "the screen built again";
    EXPECT_EQ(engine().findObject("SettingsReopened", true), nullptr) << "the note was taken";
    key(Key::Right);
    key(Key::Right);
    engine().step(FRAME);
    EXPECT_EQ(platform::currentLanguage(), "mr");
    key(Key::Right);
    engine().step(FRAME);
    EXPECT_EQ(platform::currentLanguage(), "mr") << "the row ends at its last language";
    key(Key::Enter);
    engine().step(FRAME);
    EXPECT_EQ(platform::currentLanguage(), "en") << "Enter walks round to the first";
}

// A whole run, as the player starts the program.
class LanguageRun : public ::testing::Test {
  protected:
    // Clears the variables that could choose a language, so the developer's own locale cannot
    // decide the result. Values are copied into strings before unsetenv, since the pointer from
    // getenv may not outlive it.
    void SetUp() override {
        mStore.emplace("language-run");
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* old = std::getenv(v)) mSaved.emplace_back(v, old);
            ::unsetenv(v);
        }
    }
    // All four are unset first, so a LANG set by the test does not linger where there was none
    // before; then the saved ones return.
    void TearDown() override {
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(v);
        for (const auto& [k, v] : mSaved) ::setenv(k.c_str(), v.c_str(), 1);
        mStore.reset();
    }
    // Runs the program to a screenshot of the title; returns its log.
    std::string run(std::vector<std::string> args) {
        const std::string data = (mStore->dir() / "data").string();
        std::vector<std::string> all{
            "--data-dir", data, "--offline", "--screenshot", (mStore->dir() / "shot.png").string(),
            "--at",       "1"};
        all.insert(all.end(), args.begin(), args.end());
        app::ParseResult parsed = app::parseOptions(all);
        // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(parsed.run) << parsed.message;
        std::ostringstream out, err;
        EXPECT_EQ(app::runApp(parsed.options, out, err), 0) << err.str();
        // Read after runApp has returned. If there is no log file the result is empty, and the
        // searches in the test fail.
        std::ifstream in(data + "/mindi.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::optional<ScratchStore> mStore;
    std::vector<std::pair<std::string, std::string>> mSaved;
};

TEST_F(LanguageRun, FromTheEnvironmentTheStoreAndTheCommandLine) {
    ::setenv("LANG", "gu_IN.UTF-8", 1);
    std::string log = run({});
    EXPECT_NE(log.find("[info] language: Gujarati ("), std::string::npos) << log;
    EXPECT_EQ(platform::currentLanguage(), "en") << "the run puts English back when it ends";

    // The stored choice wins over the environment...
    platform::PrefsStore store;
    // This is the file the next run reads, through a store object of the test's own. The choice
    // must be saved to disk before run() is called.
    store.open((mStore->dir() / "data" / "prefs.json").string());
    store.setString("language", "hi");
    ASSERT_TRUE(store.save());
    log = run({});
    EXPECT_NE(log.find("[info] language: Hindi ("), std::string::npos) << log;
    // ... and --lang over both, for one run; the stored choice stays.
    log = run({"--lang", "mr"});
    EXPECT_NE(log.find("[info] language: Marathi ("), std::string::npos) << log;
    // Opened again so that the answer comes from the file as the run left it, not from what this
    // object was given earlier.
    store.open((mStore->dir() / "data" / "prefs.json").string());
    EXPECT_EQ(store.getString("language"), "hi");
    // A damaged choice is named and the environment's language shown.
    store.setString("language", "zz");
    ASSERT_TRUE(store.save());
    log = run({});
    EXPECT_NE(
        log.find("[warning] settings: stored language 'zz' is not one the game speaks; using the system's"),
        std::string::npos)
        << log;
    EXPECT_NE(log.rfind("[info] language: Gujarati ("), std::string::npos) << log;
}

}  // namespace
