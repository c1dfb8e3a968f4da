// The title screen driven through its real scene on the virtual clock: the stored wallet, the sound
// toggle, the mode and profile dialogs, the back key, the coin wobble and the way to the game and back.
#include "scenes/title_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sprite.h"
#include "screens/decorations.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "screens/sound_manager.h"
#include "screens/title_scene_script.h"

namespace {

using platform::engine;
using platform::Input;
using platform::PrefsStore;
using platform::SceneObject;

// One frame at 60 a second, the step that tap() and back() take after their input.
constexpr double FRAME = 1.0 / 60.0;

// Angles in (-180, 180], so that -15 and 345 compare equal.
float signedAngle(float deg) {
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough:
    // 345 becomes -15, -345 becomes 15, and -180 becomes 180.
    float a = std::fmod(deg, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

class TitleScene : public ::testing::Test {
  protected:
    // The parameterised fixtures derived from this one run it again for their own suites, so a
    // picture is added only when it is not there yet.
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);  // silent: sounds run on the virtual clock
        // Distinct pictures, so the one shown can be told apart.
        for (int i = 1; i <= 6; ++i)
            if (!platform::Sprites::has("Pick0" + std::to_string(i)))
                platform::Sprites::add(
                    platform::Sprites::make("Pick0" + std::to_string(i), 1, 1, {0, 0, 0, 255}));
    }

    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name holds a slash, as in StartShowsAndStoresTheWallet/Missing,
        // which would split the directory name. The process id keeps test programs running side by
        // side apart.
        std::replace(name.begin(), name.end(), '/', '_');
        mDir = std::filesystem::temp_directory_path() /
               ("mindi_title_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::create_directories(mDir);
        PrefsStore::instance().open(prefsPath());
        PrefsStore::instance().deleteAll();
    }

    void TearDown() override {
        // The scene goes first, while its store directory still exists. The two hooks are static
        // and may hold references to a finished test's local variables, so they are cleared here.
        platform::Engine::reset();
        Kx_TitleSceneScript::showInterstitial = nullptr;
        Kx_TitleSceneScript::showRewardedVideo = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }

    std::string prefsPath() const { return (mDir / "prefs").string(); }

    // Starts from an empty engine each time, with a fixed seed. The title reads its settings
    // during the first frame, so a test stores them before calling this. The search includes
    // inactive objects, which matters while the splash hides the title's content.
    Kx_TitleSceneScript* open(const std::string& scene = TITLE_SCENE) {
        platform::Engine::reset();
        Input::install();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 42;
        engine().loadSceneNow(scene);
        engine().step(0.0);  // the scene starts on its first frame
        return engine().findComponent<Kx_TitleSceneScript>(true);
    }

    // What reached the disk, read by a store of its own.
    std::optional<std::string> storedText(const std::string& key) const {
        PrefsStore disk;
        disk.open(prefsPath());
        if (!disk.hasKey(key)) return std::nullopt;
        return disk.getString(key);
    }
    std::optional<int> storedInt(const std::string& key) const {
        PrefsStore disk;
        disk.open(prefsPath());
        if (!disk.hasKey(key)) return std::nullopt;
        return disk.getInt(key);
    }

    void tap(const std::string& name) {
        // A failed assertion leaves only this helper, so the test goes on after it. The frame that
        // follows lets the scene act on the tap.
        ASSERT_TRUE(Input::tapObject(name)) << name;
        engine().step(FRAME);
    }
    void back() {
        Input::pressBack();
        engine().step(FRAME);
    }
    static bool active(const std::string& name) {
        SceneObject* o = engine().findObject(name, true);
        // The object must be active along with all its parents; an object that does not exist
        // counts as not shown.
        return o && o->activeInHierarchy();
    }
    // The title artwork, the main buttons and the sound toggle.
    static bool titleShown() {
        return active("TitleAnimation") && active("ButtonHolder") && active("SoundToggle");
    }

    std::filesystem::path mDir;
};

// ---- the stored wallet at start -----------------------------------------------------------------

struct WalletCase {
    const char* name;
    // No value means that the key is not written before the start; in storedAfter it means that
    // the start must not have written it either.
    std::optional<std::string> stored;
    std::string label;
    // Whether the start replaces the wallet and says so in the message box.
    bool gift;
    std::optional<std::string> storedAfter;
};

class TitleWallet : public TitleScene, public ::testing::WithParamInterface<WalletCase> {};

// A wallet is kept from 500, the stake, upward: 500 stays 500, while 300 becomes 10000 with the
// gift message. Zero, negative numbers and text that is not wholly a number are replaced as well.
// A missing key shows 10000 without a gift and stores nothing. 5000000000 must survive, so 32 bits
// are not enough, and a number too large for 64 bits is treated as damaged.
TEST_P(TitleWallet, StartShowsAndStoresTheWallet) {
    const WalletCase& c = GetParam();
    if (c.stored) {
        PrefsStore::instance().setString("chips", *c.stored);
        PrefsStore::instance().save();
    }
    Kx_TitleSceneScript* title = open();
    ASSERT_NE(title, nullptr);

    EXPECT_EQ(title->mCoinText->text(), c.label);
    // The number behind the label is compared too, so a right text over a wrong wallet fails.
    EXPECT_EQ(std::to_string(title->mChips), c.label);
    ASSERT_NE(title->mMessageBox, nullptr);
    EXPECT_EQ(title->mMessageBox->isShowing, c.gift);
    if (c.gift) {
        EXPECT_EQ(title->mMessageBox->mMessage->getComponent<platform::Text>()->text(),
                  "Congratulations, you have been rewarded 10000 coins.");
    }
    EXPECT_FALSE(active("DialogBackdrop")) << "the gift shows without the dimming layer";
    EXPECT_EQ(storedText("chips"), c.storedAfter);

    // A first start has sound on and the music going.
    EXPECT_TRUE(title->mIsSoundEnabled);
    EXPECT_TRUE(active("sound"));
    EXPECT_FALSE(active("mute"));
    ASSERT_NE(Kx_SoundManager::myInstance, nullptr);
    EXPECT_TRUE(Kx_SoundManager::myInstance->mBGAudio->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Stored, TitleWallet,
    ::testing::Values(WalletCase{"Missing", std::nullopt, "10000", false, std::nullopt},
                      WalletCase{"Plain", "10000", "10000", false, "10000"},
                      WalletCase{"Zero", "0", "10000", true, "10000"},
                      WalletCase{"Negative", "-5", "10000", true, "10000"},
                      WalletCase{"Letters", "lots", "10000", true, "10000"},
                      WalletCase{"TrailingText", "12x", "10000", true, "10000"},
                      WalletCase{"Beyond32Bits", "5000000000", "5000000000", false, "5000000000"},
                      WalletCase{"BelowTheStake", "300", "10000", true, "10000"},
                      WalletCase{"TheStake", "500", "500", false, "500"},
                      WalletCase{"MostNegative", "-9223372036854775808", "10000", true, "10000"},
                      WalletCase{"Beyond64Bits", "99999999999999999999", "10000", true, "10000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleScene, DamagedStoredWalletIsLoggedAsTheTableLogsIt) {
    // 300 is replaced like the damaged values but is a proper number, so it brings no warning:
    // being poor is not damage.
    const std::pair<const char*, bool> cases[] = {
        {"lots", true}, {"-5", true}, {"99999999999999999999", true}, {"300", false}, {"10000", false}};
    for (auto& [stored, warned] : cases) {
        SCOPED_TRACE(stored);
        // The start before this one may have stored 10000 over its damaged text, so every round
        // writes its own value anew.
        PrefsStore::instance().setString("chips", stored);
        PrefsStore::instance().save();
        // A new capture each round, opened before the scene starts, holds the warnings of that
        // start alone.
        platform::LogCapture log;
        open();
        EXPECT_EQ(!log.withPrefix("wallet: the stored chips").empty(), warned);
    }
}

// add() is the step that pays: memory, label and disk must all move from 10000 to 10500 in the one
// call.
TEST_F(TitleScene, RewardPaymentAddsFiveHundredShownAndStored) {
    PrefsStore::instance().setString("chips", "10000");
    Kx_TitleSceneScript* title = open();
    title->add();
    EXPECT_EQ(title->mChips, 10500);
    EXPECT_EQ(title->mCoinText->text(), "10500");
    EXPECT_EQ(storedText("chips"), "10500");
}

TEST_F(TitleScene, RewardsButtonAsksForATryAgainVideoOrDoesNothing) {
    open();
    // The hook is empty at this point, so the button has to check it before calling.
    tap("RewardsButton");  // no ad controller: nothing happens, nothing breaks
    std::string asked;
    Kx_TitleSceneScript::showRewardedVideo = [&](const std::string& kind) { asked = kind; };
    tap("RewardsButton");
    EXPECT_EQ(asked, "tryagain");
}

// ---- sound ----------------------------------------------------------------------------------------

TEST_F(TitleScene, SoundToggleTapsBeforeTheFlipAndStoresTheSetting) {
    PrefsStore::instance().setInt("sound", 0);
    Kx_TitleSceneScript* title = open();
    platform::AudioSource* music = Kx_SoundManager::myInstance->mBGAudio;
    EXPECT_FALSE(title->mIsSoundEnabled);
    EXPECT_TRUE(active("mute"));
    EXPECT_FALSE(active("sound"));
    EXPECT_FALSE(music->isPlaying()) << "sound off: the title starts no music";

    tap("SoundToggle");  // on
    // This must be checked before the second tap, which does start the effect on the same audio
    // source.
    EXPECT_FALSE(title->mAudioSource->isPlaying()) << "the tap is not heard when sound was off";
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(active("sound"));
    EXPECT_FALSE(active("mute"));
    // Each flip is read back from the disk right after the tap, so the setting is saved at once
    // and not on leaving.
    EXPECT_EQ(storedInt("sound"), 1);

    tap("SoundToggle");  // off
    EXPECT_TRUE(title->mAudioSource->isPlaying()) << "the tap is heard when sound was on";
    EXPECT_EQ(title->mAudioSource->clip(), title->mAudioClips[0]);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(active("mute"));
    EXPECT_EQ(storedInt("sound"), 0);
}

TEST_F(TitleScene, SoundStoredAsTwoReadsAsOff) {
    PrefsStore::instance().setInt("sound", 2);
    // Sound counts as on for a stored 1; 0 and 2 both read as off, so this is no test for
    // non-zero.
    EXPECT_FALSE(open()->mIsSoundEnabled);
}

TEST_F(TitleScene, OnlyTheFirstThreeEffectsPlay) {
    Kx_TitleSceneScript* title = open();
    // 3 is the first id past the end, -1 lies below the range and 99 far above it. They come
    // before id 2, because a playing source would hide whether they stayed silent.
    for (int id : {3, -1, 99}) {
        title->playSound(id);
        EXPECT_FALSE(title->mAudioSource->isPlaying()) << id;
    }
    title->playSound(2);
    EXPECT_TRUE(title->mAudioSource->isPlaying());
    EXPECT_EQ(title->mAudioSource->clip(), title->mAudioClips[2]);
}

// ---- dialogs and the back key -----------------------------------------------------------------------

TEST_F(TitleScene, BackKeyClosesTheOpenDialogAndOtherwiseQuits) {
    Kx_TitleSceneScript* title = open();
    // Opening the mode dialog hides the artwork, the buttons and the sound toggle, so the key has
    // to bring them back as well as close the dialog.
    tap("PlayButton");
    EXPECT_TRUE(title->mChooseModeDialog->isShowing);
    EXPECT_FALSE(active("TitleAnimation"));
    EXPECT_FALSE(active("ButtonHolder"));
    EXPECT_FALSE(active("SoundToggle"));

    back();
    EXPECT_FALSE(title->mChooseModeDialog->isShowing);
    EXPECT_TRUE(titleShown());
    EXPECT_FALSE(engine().quitRequested());

    tap("ProfilePicture");
    EXPECT_TRUE(title->mProfileDialog->isShowing);
    back();
    EXPECT_FALSE(title->mProfileDialog->isShowing);
    // Checked after each closed dialog, since one press must not both close a dialog and quit.
    // Only the press with nothing open asks to quit.
    EXPECT_FALSE(engine().quitRequested());

    back();
    EXPECT_TRUE(engine().quitRequested());
}

// Where the game cannot close its window (a web page), the back key asks first; back again or NO
// keeps the game, YES ends it. The splash is not asked over.
TEST_F(TitleScene, WhereTheWindowCannotCloseBackAsksBeforeLeaving) {
    Kx_TitleSceneScript* title = nullptr;
    // The scene is loaded a second time after the run settings are installed, so that its start
    // sees them. That load builds the scene anew, so the script is looked up again.
    auto reopen = [&](const std::string& scene) {
        title = open(scene);
        RunConfig run;
        run.askBeforeLeaving = true;
        Kx_RunSession::install(run);
        engine().loadSceneNow(scene);
        engine().step(0.0);
        title = engine().findComponent<Kx_TitleSceneScript>(true);
    };
    reopen(SPLASH_SCENE);
    // The key is pressed during the four seconds of the splash; waiting 5 s then shows that the
    // press was dropped and not kept for later.
    back();
    engine().advanceFast(5.0);  // the splash is over
    ASSERT_NE(title->mQuitDialog, nullptr);
    EXPECT_FALSE(title->mQuitDialog->isShowing) << "back on the splash asks nothing";

    back();
    EXPECT_TRUE(title->mQuitDialog->isShowing);
    EXPECT_TRUE(active("DialogBackdrop"));
    EXPECT_FALSE(active("QuitDialogMessage")) << "no chips are on the table here";
    // A second press answers the question with no, the same as the button tapped further down.
    back();
    EXPECT_FALSE(title->mQuitDialog->isShowing);
    EXPECT_FALSE(active("DialogBackdrop"));
    EXPECT_FALSE(engine().quitRequested());

    back();
    // The panel needs its slide before a button on it can be tapped, so the clock moves 0.4 s
    // first; the other dialog tests wait the same way.
    engine().advanceFast(0.4);  // the panel slides in
    tap("QuitNo");
    EXPECT_FALSE(title->mQuitDialog->isShowing);
    EXPECT_FALSE(active("DialogBackdrop"));
    EXPECT_FALSE(engine().quitRequested());
    // The title's buttons are used again only once the panel has left, and the tap on play then
    // shows that the closed question no longer holds back input.
    engine().advanceFast(0.5);  // the panel slides away
    tap("PlayButton");
    EXPECT_TRUE(title->mChooseModeDialog->isShowing) << "the title answers after the question";
    // This press closes the mode dialog; the next one finds nothing open and brings the question
    // back for the YES branch.
    back();

    back();
    engine().advanceFast(0.4);
    tap("QuitYes");
    EXPECT_TRUE(engine().quitRequested());
}

TEST_F(TitleScene, ClosingTheModeDialogBringsTheTitleBack) {
    Kx_TitleSceneScript* title = open();
    tap("PlayButton");
    engine().advanceFast(0.4);  // the panel slides in
    tap("ChooseModeClose");
    EXPECT_FALSE(title->mChooseModeDialog->isShowing);
    EXPECT_TRUE(titleShown());
    // Closing the dialog must not start a game, so the active scene is still the title.
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
}

TEST_F(TitleScene, PickedPictureIsShownAndStored) {
    // The stored picture is 1 and not 0, so it can be told from the picture the scene shows by
    // itself.
    PrefsStore::instance().setInt("profile", 1);
    Kx_TitleSceneScript* title = open();
    EXPECT_EQ(title->mProfileIndex, 1);
    EXPECT_EQ(title->mProfilePic->mSprite, title->mProfilePics[1]);

    tap("ProfilePicture");
    engine().advanceFast(0.4);
    tap("ProfilePic4");
    EXPECT_EQ(title->mProfileIndex, 4);
    // The index counts from 0 and matches the number in the object's name: ProfilePic4 gives index
    // 4 and the fifth entry.
    EXPECT_EQ(title->mProfilePic->mSprite, title->mProfilePics[4]);
    EXPECT_FALSE(title->mProfileDialog->isShowing);
    EXPECT_EQ(storedInt("profile"), 4);
}

TEST_F(TitleScene, StoredPictureOutOfRangeKeepsTheScenePicture) {
    // 9 lies past the end of the pictures, so the index must fall back to 0 before it is used to
    // read the list. The bad value is logged.
    PrefsStore::instance().setInt("profile", 9);
    platform::LogCapture log;
    Kx_TitleSceneScript* title = open();
    EXPECT_EQ(title->mProfileIndex, 0);
    EXPECT_EQ(title->mProfilePic->mSprite, platform::Sprites::get("Pick01"));
    EXPECT_FALSE(log.withPrefix("stored profile picture 9").empty());
}

struct OnlineCase {
    const char* name;
    bool reachable;
};

class TitleOnline : public TitleScene, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(TitleOnline, PlayOnlineClearsTheGuestFlag) {
    Kx_TitleSceneScript* title = open();
    // Set after the scene has started and before the tap, so the title must look at the network
    // when the button is pressed.
    Kx_RunSession::get().mRun.online = GetParam().reachable;
    tap("PlayOnlineButton");
    // The guest flag is cleared in both cases, even when the message about the network is all that
    // opens.
    EXPECT_FALSE(Kx_RunSession::isGuest());
    if (GetParam().reachable) {
        EXPECT_TRUE(title->mChooseModeDialog->isShowing);
        EXPECT_FALSE(title->mMessageBox->isShowing);
        return;
    }
    EXPECT_FALSE(title->mChooseModeDialog->isShowing);
    EXPECT_TRUE(title->mMessageBox->isShowing);
    EXPECT_EQ(title->mMessageBox->mMessage->getComponent<platform::Text>()->text(),
              Kx_TitleSceneScript::NO_NETWORK_MESSAGE);
    // This message dims the screen behind it, unlike the gift at the start, so OK has to take the
    // dimming layer away too.
    EXPECT_TRUE(active("DialogBackdrop"));
    engine().advanceFast(0.4);
    tap("MessageBoxOK");
    EXPECT_FALSE(title->mMessageBox->isShowing);
    EXPECT_FALSE(active("DialogBackdrop"));
}

INSTANTIATE_TEST_SUITE_P(Network, TitleOnline,
                         ::testing::Values(OnlineCase{"Reachable", true}, OnlineCase{"Offline", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- to the game and back -----------------------------------------------------------------------

struct ModeCase {
    const char* button;
    int mode;
};

class TitleMode : public TitleScene, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TitleMode, ModeButtonAsksForAnAdAndLoadsTheGameInThatMode) {
    int ads = 0;
    Kx_TitleSceneScript::showInterstitial = [&] { ++ads; };
    open();
    tap("PlayButton");
    engine().advanceFast(0.4);
    tap(GetParam().button);
    // Exactly one ad request for the whole way in: opening the dialog must not ask, and the mode
    // button must not ask twice.
    EXPECT_EQ(ads, 1);
    EXPECT_EQ(Kx_RunSession::gameMode(), GetParam().mode);
    // The plain play button leads to a guest game, where the online button clears the flag.
    EXPECT_TRUE(Kx_RunSession::isGuest());
    // The scene has changed by the end of the tap's single frame, so the load does not wait for an
    // ad to finish.
    EXPECT_EQ(engine().activeScene(), "GameScene");
}

INSTANTIATE_TEST_SUITE_P(Modes, TitleMode,
                         ::testing::Values(ModeCase{"CutModeButton", GameManager::CUT_MODE},
                                           ModeCase{"HideModeButton", GameManager::HIDE_MODE}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(TitleScene, RoundTripThroughAGameKeepsTheProgress) {
    auto& store = PrefsStore::instance();
    store.setString("chips", "10000");
    store.setInt("totalwins", 3);
    store.setInt("streak", 2);
    store.save();
    open();
    tap("PlayButton");
    engine().advanceFast(0.4);
    tap("CutModeButton");
    ASSERT_EQ(engine().activeScene(), "GameScene");

    // The stake of 500 leaves 9500 of 10000. Waiting for it first matters: quitting earlier would
    // not show that the loss survives the way back.
    ASSERT_TRUE(engine().runFastUntil(
        [] { return GameManager::current && GameManager::current->chips() == 9500; }, 10.0))
        << "the stake is taken";
    GameManager::current->quitGame();
    ASSERT_TRUE(engine().runFastUntil([] { return engine().activeScene() == TITLE_SCENE; }, 2.0));
    // Gives the new title its first frame, in which it reads the wallet and the second sound
    // manager removes itself.
    engine().step(FRAME);

    // The wins and the streak stay at 3 and 2, so leaving an unfinished game costs the stake and
    // touches neither record.
    EXPECT_EQ(storedText("chips"), "9500");
    EXPECT_EQ(storedInt("totalwins"), 3);
    EXPECT_EQ(storedInt("streak"), 2);
    auto* title = engine().findComponent<Kx_TitleSceneScript>(true);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->mCoinText->text(), "9500");
    // The sound manager outlives the change of scene while the title brings another; two of them
    // would play the music twice.
    EXPECT_EQ(engine().findComponents<Kx_SoundManager>(true).size(), 1u)
        << "the second manager removed itself";
    EXPECT_TRUE(Kx_SoundManager::myInstance->mBGAudio->isPlaying());
}

// ---- the coin wobble ------------------------------------------------------------------------------

TEST_F(TitleScene, WobbleReturnsToZeroEveryCycleAndIsNeverDoubled) {
    Kx_TitleSceneScript* title = open();
    SceneObject* coin = title->mCoinsImage;
    // Fixed frames: each step of the chain starts on the frame the one before it ends.
    constexpr double DT = 1.0 / 240.0;
    // Rests: stretches of at least 0.2 s at exactly 0 degrees (the bounces of the last step touch 0
    // only for moments).
    struct Rest {
        double from, to;
    };
    std::vector<Rest> rests;
    double restFrom = 0.0;
    float lowest = 0.0f, highest = 0.0f;
    bool atRest = true;
    // A cycle is 1.1 s of swing and 0.7 s of rest, so the rests end at 0.3, 2.1, 3.9, 5.7 and 7.5
    // s. A rest is recorded when the next swing begins, so the loop runs on to 7.6 s to catch the
    // fifth.
    for (double t = 0.0; t < 7.6; t += DT) {
        // The window of half a step either side picks a single frame near 2.0 s, inside the rest
        // from 1.4 to 2.1 s.
        if (std::abs(t - 2.0) < DT / 2) {  // in a rest: enabling again must not start a second chain
            title->sceneObject()->setActive(false);
            title->sceneObject()->setActive(true);
        }
        engine().advance(DT, DT);
        float a = signedAngle(coin->worldEulerAngles().z);
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
        bool rest = std::abs(a) < 1e-4f;
        // The clock has already moved past this frame, so one step is taken off to get the time at
        // which it began.
        if (!atRest && rest) restFrom = engine().time() - DT;
        // The 0.2 s limit drops the short touches of zero while the last step bounces, which would
        // otherwise split one swing into several.
        if (atRest && !rest && engine().time() - restFrom > 0.2)
            rests.push_back({restFrom, engine().time() - DT});
        atRest = rest;
    }
    // The coin must reach both ends of 15 degrees and go no further; a second chain running over
    // the first would disturb these limits or the timing below.
    EXPECT_NEAR(lowest, -15.0f, 0.05f);
    EXPECT_NEAR(highest, 15.0f, 0.05f);
    // 0.3 s before the first swing; then 1.1 s of swing back to exactly 0 and a 0.7 s rest.
    ASSERT_EQ(rests.size(), 5u);
    EXPECT_NEAR(rests[0].to, 0.3, 0.02);
    for (size_t i = 1; i < rests.size(); ++i) {
        // Measured from the end of one rest to the start of the next, so a restarted chain shows
        // up as a swing of the wrong length.
        EXPECT_NEAR(rests[i].from - rests[i - 1].to, 1.1, 0.03) << "swing " << i;
        EXPECT_NEAR(rests[i].to - rests[i].from, 0.7, 0.03) << "rest " << i;
    }
    EXPECT_TRUE(title->isWobbling());
}

// ---- splash and help ------------------------------------------------------------------------------

TEST_F(TitleScene, SplashShowsForFourSecondsThenStaysAway) {
    open(SPLASH_SCENE);
    EXPECT_TRUE(active("Splash"));
    EXPECT_FALSE(active("TitleContent"));
    // The two steps meet at the limit: the splash is still there at 3.9 s and gone at 4.0 s.
    engine().advanceFast(3.9);
    EXPECT_TRUE(active("Splash"));
    EXPECT_FALSE(active("PlayButton"));
    engine().advanceFast(0.1);
    EXPECT_FALSE(active("Splash"));
    EXPECT_TRUE(active("PlayButton"));

    // Puts the splash back by hand with the title hidden; a single frame must undo both, so the
    // end of the splash is lasting and not a one-time switch.
    engine().findObject("Splash", true)->setActive(true);
    engine().findObject("TitleContent", true)->setActive(false);
    engine().step(FRAME);
    EXPECT_FALSE(active("Splash"));
    EXPECT_TRUE(active("TitleContent"));
}

// The page shows the splash while the program loads: the game's splash then lasts only the rest of
// its four seconds, and a page that showed it that long opens on the title.
TEST_F(TitleScene, ASplashShownBeforeTheGameDrewLastsOnlyTheRest) {
    // These leave 4, 2.5, 0.01, 0 and 0 seconds. 9.0 checks that a page slower than the splash
    // does not give a negative rest.
    for (double before : {0.0, 1.5, 3.99, 4.0, 9.0}) {
        platform::Engine::reset();
        Input::install();
        registerAllScenes();
        engine().loadSceneNow(SPLASH_SCENE);
        auto* timer = engine().findComponent<loading>(true);
        ASSERT_NE(timer, nullptr);
        // The time has to be set between the load and the first frame, which is why open(), which
        // does both, is not used here.
        timer->setShownBefore(before);
        engine().step(0.0);
        const double rest = std::max(0.0, loading::SPLASH_SECONDS - before);
        // With 0.05 s or less to go there is no room for a check before the end, so 3.99, 4.0 and
        // 9.0 go straight to the final one.
        if (rest > 0.05) {
            engine().advanceFast(rest - 0.05);
            EXPECT_TRUE(active("Splash")) << before;
            EXPECT_FALSE(active("PlayButton")) << before;
        }
        engine().advanceFast(rest > 0.05 ? 0.05 : 0.0);
        // One more frame of 1/60 s, about 0.017 s, covers the 0.01 s left at 3.99 and lets the
        // title take over.
        engine().step(FRAME);
        EXPECT_FALSE(active("Splash")) << before;
        EXPECT_TRUE(active("PlayButton")) << before;
    }
}

TEST_F(TitleScene, TitleFromAGameHasNoSplash) {
    open(TITLE_SCENE);
    // The splash object is missing from this scene altogether, not just hidden, so coming back
    // from a game cannot show it. The program itself still begins with the splash scene.
    EXPECT_EQ(engine().findObject("Splash", true), nullptr);
    EXPECT_TRUE(active("PlayButton"));
    EXPECT_EQ(firstSceneName(), SPLASH_SCENE);
}

struct HelpExit {
    const char* name;
    bool backKey;
};

class TitleHelp : public TitleScene, public ::testing::WithParamInterface<HelpExit> {};

TEST_P(TitleHelp, HelpButtonOpensHelpAndItLeadsBackToTheTitle) {
    open();
    tap("HelpButton");
    ASSERT_EQ(engine().activeScene(), HELP_SCENE);
    // The help scene was loaded during the tap, so it gets a frame of its own before its text is
    // checked.
    engine().step(FRAME);
    EXPECT_TRUE(active("HelpText0"));
    if (GetParam().backKey)
        back();
    else
        tap("HelpCloseButton");
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
    // On the help page the back key leads to the title; the same press on the title would have
    // asked to quit.
    EXPECT_FALSE(engine().quitRequested());
}

INSTANTIATE_TEST_SUITE_P(Exits, TitleHelp,
                         ::testing::Values(HelpExit{"CloseButton", false}, HelpExit{"BackKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
