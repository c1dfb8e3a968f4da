// The settings and statistics screens driven through their real scenes on the virtual clock, and
// the records they keep in the store.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ai/levels.h"
#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "scenes/comfort_scenes.h"
#include "scenes/title_scene.h"
#include "screens/settings_screen.h"
#include "screens/sound_manager.h"
#include "screens/stats_screen.h"
#include "screens/title_scene_script.h"
#include "screens/toast.h"
#include "support/scratch_store.h"
#include "wallet/settings.h"
#include "wallet/stats.h"

namespace {

using platform::engine;
using platform::Input;
using platform::Key;
using platform::Keys;
using platform::PrefsStore;
using platform::SceneObject;

// One frame in seconds at 60 frames a second; tap() and key() move the virtual clock on by exactly
// this much.
constexpr double FRAME = 1.0 / 60.0;

// Runs the screens against a store on disk that belongs to the test. The settings, statistics and
// prefs code work on process-wide state, so open() rebuilds the engine around them and restart()
// also rereads the store. A test may fill the store before open(), since the scene reads it while
// starting.
class Screens : public ::testing::Test {
  protected:
    // Runs once for the whole suite. A picture is added only if its name is not registered yet,
    // and one pixel is enough because the tests compare names and never look at the image.
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        // Pictures the screens choose between, so the one shown can be read back by name.
        for (const char* name : {"switchOn", "switchOff", "buttonGold", "buttonDim", "ClubSmall",
                                 "ClubGreenSmall", "DiamondSmall", "DiamondBlueSmall"})
            if (!platform::Sprites::has(name))
                platform::Sprites::add(platform::Sprites::make(name, 1, 1, {0, 0, 0, 255}));
    }
    // Runs before the fixture's members are destroyed, so the scene is gone before mStore is.
    void TearDown() override { platform::Engine::reset(); }

    // A fresh engine with the scene loaded and started, as after a start of the program.
    void open(const std::string& scene) {
        // The reset comes first because the input, the keys and the scene registrations must be
        // set up for the new engine, and the scenes must be registered before one can be loaded by
        // name. The fixed seed keeps runs repeatable. The step of 0.0 starts the scene without
        // moving the clock.
        platform::Engine::reset();
        Input::install();
        Keys::clear();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 1;
        engine().loadSceneNow(scene);
        engine().step(0.0);
    }
    // The program ends and starts again: the store is read back from the disk.
    void restart(const std::string& scene) {
        // The shared store must be reopened before the scene loads, or the screen would start from
        // the values still in memory and the test would not prove that they were saved.
        PrefsStore::instance().open(mStore.prefsPath());
        open(scene);
    }
    // A failed ASSERT leaves only this helper, not the test that called it: the failure is
    // recorded with the object's name, the frame is skipped and the test goes on.
    void tap(const std::string& name) {
        ASSERT_TRUE(Input::tapObject(name)) << name;
        engine().step(FRAME);
    }
    // Each press gets a frame of its own, so a row of key() calls counts as that many separate
    // presses.
    void key(Key k) {
        Keys::press(k);
        engine().step(FRAME);
    }
    // Pressing back does not have to change the scene: with a question open it closes that
    // instead, and the second frame does no harm.
    void back() {
        Input::pressBack();
        engine().step(FRAME);
        engine().step(FRAME);  // the scene load lands at the end of the frame
    }
    // Gives an empty string when the object, its Image or its sprite is missing, so a wrong name
    // fails the comparison instead of crashing. The true lets the search find hidden objects too.
    static std::string spriteOf(const std::string& object) {
        SceneObject* o = engine().findObject(object, true);
        auto* img = o ? o->getComponent<platform::Image>() : nullptr;
        return img && img->mSprite ? img->mSprite->name : "";
    }
    // Null when the loaded scene has no such screen. The engine owns the result, so ask again
    // after open() or restart() rather than keeping the pointer.
    static Kx_SettingsSceneScript* settingsScreen() {
        return engine().findComponent<Kx_SettingsSceneScript>(true);
    }
    static Kx_StatsSceneScript* statsScreen() { return engine().findComponent<Kx_StatsSceneScript>(true); }
    // What reached the disk, read by a store of its own.
    std::optional<int> storedInt(const std::string& k) const {
        // A second store on the same path sees only what was written to the file, so a value
        // changed in memory but not saved would fail here. A missing key gives nullopt, which
        // differs from a stored 0; -12345 is a fallback that no test expects, so it cannot pass
        // for a real value.
        PrefsStore disk;
        disk.open(mStore.prefsPath());
        if (!disk.hasKey(k)) return std::nullopt;
        return disk.getInt(k, -12345);
    }

    // Googletest builds a new fixture object for each test, so each one gets its own ScratchStore.
    ScratchStore mStore{"comforts"};
};

// ---- settings -------------------------------------------------------------------------------

TEST_F(Screens, SettingsChosenByTapSurviveARestart) {
    open(SETTINGS_SCENE);
    ASSERT_NE(settingsScreen(), nullptr);
    EXPECT_EQ(settingsScreen()->current(), settings::Settings{}) << "an empty store: all defaults";
    EXPECT_EQ(spriteOf("EffectsSwitch"), "switchOn");
    EXPECT_EQ(spriteOf("Speed100"), "buttonGold");

    tap("MusicSwitch");
    tap("Speed200");
    tap("FourColourSwitch");
    // Stored at once, before the screen is left.
    EXPECT_EQ(storedInt("music"), 0);
    EXPECT_EQ(storedInt("anim_speed"), 200);
    EXPECT_EQ(storedInt("four_colour_deck"), 1);
    // Effects was not tapped, yet its key is on the disk: changing one setting writes the
    // untouched ones as well.
    EXPECT_EQ(storedInt("sound_effects"), 1);
    EXPECT_EQ(storedInt("sound"), 1) << "the old single setting follows the effects";

    restart(SETTINGS_SCENE);
    // Starts from the defaults and changes just the three tapped fields, so the comparison also
    // proves that the other settings came back unchanged.
    settings::Settings want;
    want.music = false;
    want.speedPercent = 200;
    want.fourColourDeck = true;
    EXPECT_EQ(settingsScreen()->current(), want);
    EXPECT_EQ(spriteOf("MusicSwitch"), "switchOff");
    EXPECT_EQ(spriteOf("EffectsSwitch"), "switchOn");
    EXPECT_EQ(spriteOf("Speed200"), "buttonGold");
    // Choosing 200 must also dim the former choice; a row with two gold buttons would pass the
    // line above.
    EXPECT_EQ(spriteOf("Speed100"), "buttonDim");
    EXPECT_EQ(spriteOf("FourColourSwitch"), "switchOn");
    // The four-colour deck turns the preview's clubs green and its diamonds blue.
    EXPECT_EQ(spriteOf("PreviewSuit2"), "ClubGreenSmall");
    EXPECT_EQ(spriteOf("PreviewSuit3"), "DiamondBlueSmall");
}

// The level rows offer what the computer player offers, and say in one line what the chosen
// level does.
TEST_F(Screens, TheLevelRowsListTheComputerLevelsEachSaidInOneLine) {
    open(SETTINGS_SCENE);
    // Object names are built from the row's name: "Opponents" gives OpponentsRow,
    // OpponentsRowDetail and one button for each level, such as OpponentsClassic.
    for (const char* row : {"Opponents", "Partner"}) {
        SceneObject* rowObj = engine().findObject(std::string(row) + "Row", true);
        ASSERT_NE(rowObj, nullptr);
        // Counts the row's tappable children only. The loop over the levels would notice a missing
        // button but not one too many; this count catches both.
        int buttons = 0;
        for (SceneObject* c : rowObj->children())
            if (c->getComponent<platform::TapHandler>()) ++buttons;
        EXPECT_EQ(buttons, static_cast<int>(ai::LEVELS.size())) << row;
        for (ai::Level level : ai::LEVELS) {
            const std::string name = ai::levelName(level);
            tap(row + name);
            EXPECT_EQ(spriteOf(row + name), "buttonGold");
            const std::string summary = ai::levelSummary(level);
            EXPECT_FALSE(summary.empty());
            EXPECT_EQ(engine()
                          .findObject(std::string(row) + "RowDetail", true)
                          ->getComponent<platform::Text>()
                          ->text(),
                      summary)
                << row << " " << name;
        }
    }
    // The last opponents tap was on the last level, and the partner taps that followed must not
    // have changed it.
    EXPECT_EQ(settingsScreen()->levels().opponents, ai::levelName(ai::LEVELS.back()));
}

TEST_F(Screens, TheTextSizeGrowsTheLabelsAtOnceAndIsKept) {
    open(SETTINGS_SCENE);
    // Reads the size as drawn, with the label scale applied.
    auto size = [](const std::string& name) {
        return engine().findObject(name, true)->getComponent<platform::Text>()->shownSize();
    };
    EXPECT_EQ(spriteOf("TextSize100"), "buttonGold");
    // Measured before the change, so that the same heading can be compared after it.
    const float heading = size("Heading");
    tap("TextSize150");
    EXPECT_EQ(storedInt("text_size"), 150);
    EXPECT_FLOAT_EQ(engine().labelScale(), 1.5f);
    key(Key::M);  // a word that grows: the toast
    EXPECT_FLOAT_EQ(size("ToastText"), 24.0f * 1.5f) << "a label grows";
    EXPECT_FLOAT_EQ(size("Heading"), heading) << "a heading keeps its size";
    // The keys walk the row too.
    for (int i = 0; i < Kx_SettingsSceneScript::TEXT_SIZE; ++i) key(Key::Down);
    // The focus is still on the first row, since the tap did not move it, so pressing Down as many
    // times as the row's index lands on the text size. Left then steps from 150 to 125.
    key(Key::Left);
    EXPECT_EQ(storedInt("text_size"), 125);
    restart(TITLE_SCENE);
    // The title does not apply the stored 125, so the new engine's own scale shows. That proves
    // the 1.25 below comes from the settings screen and is not left over.
    EXPECT_FLOAT_EQ(engine().labelScale(), 1.0f) << "a fresh engine";
    restart(SETTINGS_SCENE);
    EXPECT_FLOAT_EQ(engine().labelScale(), 1.25f) << "the screen applies what is stored";
    EXPECT_EQ(spriteOf("TextSize125"), "buttonGold");
}

TEST_F(Screens, ComputerLevelsChosenByTapSurviveARestart) {
    open(SETTINGS_SCENE);
    EXPECT_EQ(spriteOf("OpponentsClassic"), "buttonGold") << "a new player meets the classic table";
    EXPECT_EQ(spriteOf("PartnerClassic"), "buttonGold");
    tap("OpponentsExpert");
    tap("PartnerStrong");
    restart(SETTINGS_SCENE);
    // Two different levels are used so that a mix-up between the rows' keys would show.
    EXPECT_EQ(settingsScreen()->levels(), (settings::Levels{"Expert", "Strong"}));
    EXPECT_EQ(spriteOf("OpponentsExpert"), "buttonGold");
    EXPECT_EQ(spriteOf("OpponentsClassic"), "buttonDim");
    EXPECT_EQ(spriteOf("PartnerStrong"), "buttonGold");
}

TEST_F(Screens, KeyboardWalksTheRowsAndChangesThem) {
    open(SETTINGS_SCENE);
    // Stays valid through the test because the scene is not reloaded before the back() at the end.
    Kx_SettingsSceneScript* s = settingsScreen();
    SceneObject* ring = engine().findObject("SettingsFocus", true);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->activeSelf()) << "the ring shows where the keys go from the start";
    EXPECT_EQ(ring->localPosition(), engine().findObject("EffectsRow", true)->localPosition());

    // Effects is the first row and music the second, so two presses reach the speed.
    key(Key::Down);
    key(Key::Down);
    EXPECT_EQ(s->focusedRow(), Kx_SettingsSceneScript::SPEED);
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_EQ(ring->localPosition(), engine().findObject("SpeedRow", true)->localPosition());
    // From 100 the presses give 150, 200 and 300; the fourth finds no faster step and changes
    // nothing.
    key(Key::Right);
    key(Key::Right);
    key(Key::Right);
    key(Key::Right);  // stops at the fastest
    EXPECT_EQ(s->current().speedPercent, 300);
    key(Key::Left);
    EXPECT_EQ(s->current().speedPercent, 200);
    // Back up to the music row, where Space and Enter both flip the switch: off, then on again.
    key(Key::Up);
    key(Key::Space);
    EXPECT_FALSE(s->current().music);
    key(Key::Enter);
    EXPECT_TRUE(s->current().music);
    key(Key::Down);
    key(Key::Down);
    EXPECT_EQ(s->focusedRow(), Kx_SettingsSceneScript::TRICK_PAUSE);
    // Right and Left stop at the ends of a row, while Enter goes from the last choice to the
    // first. The three Rights are enough to reach the end whatever lies between.
    key(Key::Right);
    key(Key::Right);
    key(Key::Right);  // stops at the last
    EXPECT_EQ(s->current().trickPause, settings::TrickPause::UntilTap);
    key(Key::Enter);  // and Enter walks round
    EXPECT_EQ(s->current().trickPause, settings::TrickPause::AsNow);
    // One step on from AsNow is stored as the number 1.
    key(Key::Right);
    EXPECT_EQ(storedInt("trick_pause"), 1);
    key(Key::Down);
    EXPECT_EQ(s->focusedRow(), Kx_SettingsSceneScript::FOUR_COLOUR);
    key(Key::Enter);
    EXPECT_TRUE(s->current().fourColourDeck);
    EXPECT_EQ(storedInt("anim_speed"), 200);
    EXPECT_EQ(storedInt("four_colour_deck"), 1);
    // The computer levels: Right steps up, Enter walks round, and past the last row it stays.
    key(Key::Down);
    key(Key::Right);
    EXPECT_EQ(s->levels().opponents, "Strong");
    key(Key::Down);
    EXPECT_EQ(s->focusedRow(), Kx_SettingsSceneScript::PARTNER);
    // Enter takes the partner from Classic through Strong to Expert, then to Master, and from
    // there round to Classic.
    key(Key::Enter);
    key(Key::Enter);
    EXPECT_EQ(s->levels().partner, "Expert");
    key(Key::Enter);
    EXPECT_EQ(s->levels().partner, "Master");
    key(Key::Enter);
    EXPECT_EQ(s->levels().partner, "Classic");
    key(Key::Left);
    EXPECT_EQ(s->levels().partner, "Classic") << "stops at the first level";
    // Levels are stored by name, as text, unlike the speed and the switches, which are numbers.
    EXPECT_EQ(platform::PrefsStore::instance().getString("level_opponents"), "Strong");
    EXPECT_EQ(platform::PrefsStore::instance().getString("level_partner"), "Classic");
    key(Key::Down);
    key(Key::Down);
    key(Key::Down);
    EXPECT_EQ(s->focusedRow(), Kx_SettingsSceneScript::LANGUAGE) << "past the last row it stays";

    back();
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE) << "Esc goes back to the title";
}

TEST_F(Screens, MusicStopsAndStartsAtOnce) {
    open(TITLE_SCENE);
    ASSERT_NE(Kx_SoundManager::myInstance, nullptr);
    // The pointer is kept across the scene change below, which works because the sound manager and
    // its source outlive the title scene.
    platform::AudioSource* music = Kx_SoundManager::myInstance->mBGAudio;
    ASSERT_TRUE(music->isPlaying());
    // Uses loadScene and not open(), which would reset the engine and end the music. The load
    // lands at the end of the first frame; the second lets the new screen run.
    engine().loadScene(SETTINGS_SCENE);
    engine().step(FRAME);
    engine().step(FRAME);
    ASSERT_NE(settingsScreen(), nullptr);
    EXPECT_TRUE(music->isPlaying()) << "the title's music plays on into the screen";
    tap("MusicSwitch");
    EXPECT_FALSE(music->isPlaying());
    tap("MusicSwitch");
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(Screens, DamagedSettingsFallBackToTheirDefaultsWithAWarning) {
    PrefsStore& store = PrefsStore::instance();
    store.setInt("anim_speed", 250);
    store.setString("music", "loud");
    store.setInt("sound_effects", 7);
    // The default is off, so a 1 that is read back as on proves the entry was really used.
    store.setInt("four_colour_deck", 1);
    store.setInt("text_size", 90);
    // Not a setting at all: it is here to show that saving the settings leaves other keys alone.
    store.setString("chips", "12345");
    // Needed for the restart further down, which reads the damaged values from the disk again.
    store.save();
    platform::LogCapture log;
    // The true asks for the warnings; the screens load without them, as the second half of the
    // test shows.
    settings::Settings s = settings::load(true);
    EXPECT_EQ(s.speedPercent, 100);
    EXPECT_TRUE(s.music);
    EXPECT_TRUE(s.effects);
    EXPECT_TRUE(s.fourColourDeck) << "a sound entry beside damaged ones still counts";
    EXPECT_TRUE(log.contains("settings: stored anim_speed is 250, not one of 100, 150, 200, 300; using 100"));
    EXPECT_TRUE(log.contains("settings: stored music is the text 'loud', not 1 or 0; using on"));
    EXPECT_TRUE(log.contains("settings: stored sound_effects is 7, not 1 or 0; using on"));
    EXPECT_TRUE(log.contains("settings: stored text_size is 90, not one of 100, 125, 150; using 100"));
    EXPECT_EQ(s.textPercent, 100);
    // One warning for each of the four damaged entries and none for settings that are merely
    // absent, such as the trick pause.
    EXPECT_EQ(log.withPrefix("settings: ").size(), 4u);

    // The screens read quietly, and nothing is lost until the player changes a setting.
    log.clear();
    restart(SETTINGS_SCENE);
    EXPECT_EQ(settingsScreen()->current().speedPercent, 100);
    EXPECT_TRUE(log.withPrefix("settings: stored").empty());
    // Reading puts the default on the screen but does not repair the store.
    EXPECT_EQ(storedInt("anim_speed"), 250);
    // The tap saves the whole set, so the damaged sound_effects of 7 is replaced by the 1 that was
    // in use.
    tap("Speed150");
    EXPECT_EQ(storedInt("anim_speed"), 150);
    EXPECT_EQ(storedInt("sound_effects"), 1);
    EXPECT_EQ(PrefsStore::instance().getString("chips"), "12345");
}

TEST_F(Screens, TheOldSingleSoundSettingStandsForBoth) {
    // Only a stored 1, or no entry, means on. A 2 counts as off here, whereas a damaged
    // sound_effects falls back to on.
    struct Case {
        std::optional<int> sound;
        bool on;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.sound ? std::to_string(*c.sound) : "missing");
        // Clears the last round's value, so the "missing" case is truly empty and the newer keys,
        // which would take precedence, are absent.
        PrefsStore::instance().deleteAll();
        if (c.sound) PrefsStore::instance().setInt("sound", *c.sound);
        settings::Settings s = settings::load();
        EXPECT_EQ(s.effects, c.on);
        EXPECT_EQ(s.music, c.on);
    }
}

TEST_F(Screens, TheTitlesToggleSwitchesEffectsAndMusicTogether) {
    settings::Settings mixed;
    mixed.music = false;  // effects on, music off: the toggle shows sound on
    // Saved before the title opens, because the title takes its toggle and its music from the
    // store when it starts.
    settings::save(mixed);
    open(TITLE_SCENE);
    Kx_TitleSceneScript* title = engine().findComponent<Kx_TitleSceneScript>(true);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->mIsSoundEnabled);
    EXPECT_FALSE(Kx_SoundManager::myInstance->mBGAudio->isPlaying()) << "music off: none at the title";
    tap("SoundToggle");
    // The toggle follows the effects, so it stood at on and the first tap turns both off.
    EXPECT_EQ(settings::load(), settings::Settings({false, false, 100, false}));
    tap("SoundToggle");
    // The second tap turns both on: that music was off before is not remembered.
    EXPECT_EQ(settings::load(), settings::Settings{});
    EXPECT_TRUE(Kx_SoundManager::myInstance->mBGAudio->isPlaying());
}

TEST_F(Screens, TheTitleOpensBothScreensByButtonAndKey) {
    struct Case {
        const char* button;
        Key key;
        const std::string* scene;
    };
    for (const Case& c :
         {Case{"SettingsButton", Key::S, &SETTINGS_SCENE}, Case{"StatsButton", Key::T, &STATS_SCENE}}) {
        SCOPED_TRACE(c.button);
        // Each round starts from a fresh title, so the first screen's visit cannot help the
        // second.
        open(TITLE_SCENE);
        tap(c.button);
        // tap() already ran the frame in which the load lands; this one runs the new scene.
        engine().step(FRAME);
        EXPECT_EQ(engine().activeScene(), *c.scene);
        back();
        EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
        key(c.key);
        engine().step(FRAME);
        EXPECT_EQ(engine().activeScene(), *c.scene);
    }
    // Not while the mode dialog is open: its buttons hide with the sound toggle.
    open(TITLE_SCENE);
    tap("PlayButton");
    EXPECT_FALSE(engine().findObject("SettingsButton", true)->activeInHierarchy());
    // Waits the same two frames as above, long enough for a load to land if the key had wrongly
    // asked for one.
    key(Key::S);
    engine().step(FRAME);
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
}

TEST_F(Screens, MMutesEverythingOnEveryScreenAndBringsItBack) {
    open(TITLE_SCENE);
    platform::AudioSource* music = Kx_SoundManager::myInstance->mBGAudio;
    ASSERT_TRUE(music->isPlaying());
    key(Key::M);
    EXPECT_FALSE(music->isPlaying());
    // The toggle's child "sound" is the picture for sound on, so it must be hidden now.
    EXPECT_FALSE(engine().findObject("SoundToggle", true)->findChild("sound")->activeSelf())
        << "the title's icon follows";
    EXPECT_EQ(storedInt("sound_effects"), 0);
    EXPECT_EQ(storedInt("music"), 0);

    // The engine is kept, so the mute made at the title has to reach the next screen together with
    // the same music source.
    engine().loadScene(SETTINGS_SCENE);
    engine().step(FRAME);
    engine().step(FRAME);
    EXPECT_EQ(spriteOf("MusicSwitch"), "switchOff");
    // Both were off, so M turns both on, and the switches on the open screen must follow.
    key(Key::M);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(spriteOf("MusicSwitch"), "switchOn");
    EXPECT_EQ(spriteOf("EffectsSwitch"), "switchOn");

    engine().loadScene("GameScene");
    engine().step(FRAME);
    engine().step(FRAME);
    GameManager* table = GameManager::current;
    ASSERT_NE(table, nullptr);
    // The table has its own sounds, which must agree with the stored setting when it opens and
    // change with M while it runs.
    EXPECT_TRUE(table->sounds().enabled());
    key(Key::M);
    EXPECT_FALSE(table->sounds().enabled()) << "the table's effects stop at once";
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(storedInt("sound"), 0);
}

// M says what it did for a moment, on every screen: a key gives no other sign at the table.
TEST_F(Screens, MSaysSoundOffOrOnForAMoment) {
    // Searches without the true, so a hidden toast counts as none. An empty string means that
    // nothing is shown.
    auto toast = []() -> std::string {
        SceneObject* o = engine().findObject("ToastText");
        return o && o->activeInHierarchy() ? o->getComponent<platform::Text>()->text() : "";
    };
    // The store is shared by the three rounds. M is pressed twice in each, leaving the sound on,
    // so every round can expect "Sound off" first.
    for (const std::string& scene : {TITLE_SCENE, SETTINGS_SCENE, std::string("GameScene")}) {
        open(scene);
        EXPECT_EQ(toast(), "") << scene;
        key(Key::M);
        EXPECT_EQ(toast(), "Sound off") << scene;
        key(Key::M);
        EXPECT_EQ(toast(), "Sound on") << scene << ": one at a time, the new one in its place";
        // Past the showing and the fading, with a tenth of a second to spare.
        engine().advance(TOAST_SECONDS + TOAST_FADE_SECONDS + 0.1);
        EXPECT_EQ(toast(), "") << scene << ": gone by itself";
    }
}

// ---- statistics -----------------------------------------------------------------------------

TEST_F(Screens, MatchesAreCountedByModeWithTheRecords) {
    PrefsStore::instance().setString("chips", "9500");
    // The arguments after the result are the tens won, the streak reached and the chips held
    // afterwards.
    stats::recordMatch(101, true, 3, 1, 10500);
    stats::recordMatch(101, false, 0, 0, 10000);
    stats::recordMatch(102, true, 4, 1, 12000);
    stats::recordMatch(102, true, 2, 2, 11500);
    stats::recordMatch(0, true, 1, 3, 9000);  // a table opened without a mode: no mode column
    // The current streak is read from this key, while the best one comes from the recorded
    // matches, whose streaks were 1, 0, 1, 2 and 3.
    PrefsStore::instance().setInt("streak", 3);
    stats::Stats s = stats::load();
    EXPECT_EQ(s.cut.matches, 2);
    EXPECT_EQ(s.cut.wins, 1);
    EXPECT_EQ(s.hide.matches, 2);
    EXPECT_EQ(s.hide.wins, 2);
    // Two matches in each mode; the one without a mode is left out. Three of the four were won,
    // which gives 75 percent.
    EXPECT_EQ(s.all().matches, 4);
    EXPECT_EQ(s.all().winRatePercent(), 75);
    EXPECT_EQ(s.cut.winRatePercent(), 50);
    // With no matches the rate is 0, so nothing is divided by zero.
    EXPECT_EQ(stats::ModeStats{}.winRatePercent(), 0);
    // The match without a mode does count in the totals: 3 + 0 + 4 + 2 + 1 = 10.
    EXPECT_EQ(s.tens, 10);
    // Only one of the matches brought in four tens.
    EXPECT_EQ(s.sweeps, 1);
    EXPECT_EQ(s.currentStreak, 3);
    EXPECT_EQ(s.bestStreak, 3);
    // The highest amount seen, not the latest, which was 9000.
    EXPECT_EQ(s.mostChips, 12000);

    open(STATS_SCENE);
    auto label = [](const std::string& name) {
        SceneObject* o = engine().findObject(name, true);
        return o ? o->getComponent<platform::Text>()->text() : "";
    };
    // The number at the end of the name picks the column: 0 for cut, 1 for hide, 2 for both
    // together.
    EXPECT_EQ(label("StatsMatches0"), "2");
    EXPECT_EQ(label("StatsWins1"), "2");
    EXPECT_EQ(label("StatsWinRate2"), "75%");
    EXPECT_EQ(label("StatsSweeps"), "1");
    EXPECT_EQ(label("StatsMostChips"), "12,000");
}

TEST_F(Screens, ResetAsksFirstAndKeepsTheChips) {
    PrefsStore::instance().setString("chips", "20000");
    // These two keys are kept apart from the stats_ entries; the reset has to clear them as well.
    PrefsStore::instance().setInt("streak", 2);
    PrefsStore::instance().setInt("totalwins", 9);
    stats::recordMatch(101, true, 4, 2, 20000);
    open(STATS_SCENE);
    Kx_StatsSceneScript* s = statsScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shown().cut.matches, 1);

    tap("StatsReset");
    EXPECT_TRUE(s->mConfirm->isShowing);
    tap("ResetNo");
    EXPECT_FALSE(s->mConfirm->isShowing);
    EXPECT_EQ(stats::load().cut.matches, 1) << "No keeps everything";

    tap("StatsReset");
    back();  // Esc closes the question, not the screen
    EXPECT_EQ(engine().activeScene(), STATS_SCENE);
    EXPECT_FALSE(s->mConfirm->isShowing);

    key(Key::Enter);  // the keyboard asks too
    EXPECT_TRUE(s->mConfirm->isShowing);
    engine().advance(0.5);
    key(Key::Enter);  // and Enter in the question is No, the choice that loses nothing
    EXPECT_FALSE(s->mConfirm->isShowing);
    EXPECT_EQ(stats::load().cut.matches, 1);

    key(Key::Enter);
    engine().advance(0.5);
    key(Key::Left);  // the ring goes to Yes
    key(Key::Enter);
    EXPECT_FALSE(s->mConfirm->isShowing);
    EXPECT_EQ(s->shown().all().matches, 0);
    EXPECT_EQ(s->shown().sweeps, 0);
    EXPECT_EQ(s->shown().bestStreak, 0);
    EXPECT_EQ(s->shown().currentStreak, 0);
    EXPECT_EQ(s->shown().mostChips, 20000) << "the chips held now are the record from now on";
    EXPECT_EQ(storedInt("streak"), 0);
    EXPECT_EQ(storedInt("totalwins"), 0);
    // storedInt() reads numbers only and the chips are stored as text, so a separate store is
    // opened here.
    PrefsStore disk;
    disk.open(mStore.prefsPath());
    EXPECT_EQ(disk.getString("chips"), "20000");
}

TEST_F(Screens, DamagedStatisticsReadAsZeroWithAWarning) {
    PrefsStore::instance().setString("stats_cut_matches", "lots");
    PrefsStore::instance().setInt("stats_tens", -4);
    // A good entry among damaged ones, which must keep its value.
    PrefsStore::instance().setInt("stats_sweeps", 2);
    platform::LogCapture log;
    // Warns without being asked, unlike settings::load(), which needs a true for it.
    stats::Stats s = stats::load();
    EXPECT_EQ(s.cut.matches, 0);
    EXPECT_EQ(s.tens, 0);
    EXPECT_EQ(s.sweeps, 2);
    EXPECT_TRUE(log.contains("stats: stored stats_cut_matches is the text 'lots', not a count; using 0"));
    EXPECT_TRUE(log.contains("stats: stored stats_tens is -4, not a count; using 0"));
}

}  // namespace

namespace {

// The keys' hints of both screens show only where there is a keyboard to press them on.
TEST_F(Screens, KeysHintsShowOnlyWhereThereIsAKeyboard) {
    for (const std::string& scene : {SETTINGS_SCENE, STATS_SCENE}) {
        for (const bool keyboard : {true, false}) {
            // Set before open(), so the screen already knows when it starts; clearing the keys in
            // open() does not undo it.
            Keys::setKeyboard(keyboard);
            open(scene);
            SceneObject* hint = engine().findObject("KeysHint", true);
            ASSERT_NE(hint, nullptr) << scene;
            EXPECT_EQ(hint->activeInHierarchy(), keyboard)
                << scene << (keyboard ? " with" : " without") << " a keyboard";
        }
    }
    // The keyboard flag outlives the engine and the last round left it off, so it is put back for
    // the tests that follow.
    Keys::setKeyboard(true);
}

}  // namespace
