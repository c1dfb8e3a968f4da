/*
 * Builds the title screen in code, with or without a splash over it, as well as the help screen,
 * and registers the run's scenes with the engine. The builder makes an inactive controller first,
 * then hangs pictures, buttons and dialogs on the scene, storing in the controller the objects it
 * will need and giving the buttons callbacks into it. Activating the controller is the last step,
 * so it starts with its fields filled. Visible content and dialogs sit under separate roots, which
 * lets the splash hide the one without touching the other.
 */
#include "scenes/title_scene.h"

#include <fmt/format.h>

#include <cmath>

#include "cards/run_session.h"
#include "match/saved_match.h"
#include "online/friends_farewell.h"
#include "online/table_session.h"
#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/numbers.h"
#include "platform/prefs.h"
#include "platform/scene_kit.h"
#include "platform/vector_animation.h"
#include "scenes/comfort_scenes.h"
#include "scenes/friends_scene.h"
#include "scenes/game_scene.h"
#include "scenes/shortcuts.h"
#include "screens/decorations.h"
#include "screens/dialog_builders.h"
#include "screens/help_panel.h"
#include "screens/profile_pictures.h"
#include "screens/title_scene_script.h"
#include "wallet/wallet.h"

using namespace platform::kit;
using platform::SceneObject;
using platform::TapHandler;
using platform::tr;

namespace {

// Layout in design units (1280 x 720, origin at the centre, y up).
constexpr glm::vec2 PROFILE_POS{-570.0f, 292.0f};
// The reward coins land by this point too, so moving the wallet also moves the end of their
// flight.
constexpr glm::vec2 WALLET_POS{-405.0f, 292.0f};
constexpr glm::vec2 STATS_POS{310.0f, 292.0f};
constexpr glm::vec2 SETTINGS_POS{400.0f, 292.0f};
constexpr glm::vec2 HELP_POS{490.0f, 292.0f};
constexpr glm::vec2 SOUND_POS{580.0f, 292.0f};
constexpr glm::vec2 REWARDS_POS{495.0f, -285.0f};

// Puts a tap area on an object. The size is the area that answers to taps and need not match the
// picture's size.
TapHandler* tappable(SceneObject* o, glm::vec2 size, std::function<void()> onTap) {
    auto* tap = o->addComponent<TapHandler>();
    tap->mHitSize = size;
    tap->onTap = std::move(onTap);
    return tap;
}

// Taps on a dialog's panel must not reach the buttons of the screen beneath it.
void swallowTaps(SceneObject* panel, glm::vec2 size) {
    // A null panel is passed over, and a panel that already has a handler keeps it, so a dialog's
    // own tap action is not replaced by the empty one.
    if (panel && !panel->getComponent<TapHandler>()) tappable(panel, size, [] {});
}

// The sign of the speed sets the direction: the logo's two stars get 0.6 and -0.6 and so turn
// opposite ways.
Rotate* spin(SceneObject* o, float speed) {
    auto* r = o->addComponent<Rotate>();
    r->isZAxis = true;
    r->speed = speed;
    return r;
}

// Five coins that fly from the rewards button to the wallet and fade out on arrival.
SceneObject* rewardCoinAnimation(SceneObject* parent) {
    // The coins leave one after another, 4 frames apart, and fly 18 frames each. The fifth starts
    // at frame 18, lands at 36 and has faded by 38, inside the clip's 40 frames (about 1.3 seconds
    // at 30 a second). More coins or longer flights need a larger lastFrame.
    SceneObject* root = node(parent, "RewardCoinAnimation");
    platform::VectorClip clip;
    clip.frameRate = 30.0f;
    clip.lastFrame = 40.0f;
    constexpr int COINS = 5;
    // The offset of -82 matches the coin picture on the rewards button, so the flight seems to
    // begin at that coin.
    const glm::vec3 from{REWARDS_POS.x - 82.0f, REWARDS_POS.y, 0.0f};
    const glm::vec3 to{WALLET_POS.x - 60.0f, WALLET_POS.y, 0.0f};
    for (int i = 0; i < COINS; ++i) {
        // The same name goes to the coin's node and to its two tracks, which is what ties them
        // together; change them together.
        std::string name = fmt::format("RewardCoin{}", i + 1);
        auto* coin = image(root, name, "coin", {from.x, from.y}, {38, 38});
        coin->setAlpha(0.0f);
        float start = 2.0f + 4.0f * i, land = start + 18.0f;
        // The top of the flight is the midpoint raised by 140 and spread sideways by coin. From
        // (413, -285) to (-465, 292) the midpoint is (-26, 3.5), so the first coin passes (-86,
        // 143.5) and the fifth (34, 143.5).
        glm::vec3 arc = (from + to) * 0.5f + glm::vec3(-60.0f + 30.0f * i, 140.0f, 0.0f);
        clip.track(name, platform::ClipChannel::Position)
            .key(0, from)
            .key(start, from, platform::Ease::OutSine)
            .key((start + land) * 0.5f, arc, platform::Ease::InSine)
            .key(land, to);
        // Each coin becomes visible while it waits at the button, is opaque for the whole flight
        // and fades in the two frames after landing.
        clip.track(name, platform::ClipChannel::Alpha)
            .key(0, 0.0f)
            .key(start, 1.0f)
            .key(land, 1.0f)
            .key(land + 2, 0.0f);
    }
    root->addComponent<platform::VectorAnimation>()->setClip(std::move(clip));
    return root;
}

// The splash: logo, a spinning star and a word of patience, over the title's own background.
SceneObject* buildSplash() {
    SceneObject* splash = node(nullptr, "Splash");
    // Above the title's dialogs, which use order 10.
    splash->setSortingOrder(20);
    image(splash, "SplashBackground", "titleBackground", {0, 0}, {1280, 720});
    auto* shade = image(splash, "SplashShade", "dialogBackdrop", {0, 0}, {1280, 720});
    shade->setAlpha(0.55f);
    image(splash, "SplashLogo", "titleLogo", {0, 70}, {600, 200});
    spin(image(splash, "SplashStar", "star", {0, -105}, {64, 64})->sceneObject(), 2.0f);
    text(splash, "SplashText", tr("Shuffling the deck..."), 26, {0, -175}, SOFT)->mShadow = true;
    // Swallows taps while the splash shows.
    tappable(splash, {1280, 720}, [] {});
    return splash;
}

}  // namespace

// Both versions of the screen share this one builder, so a change here shows in the title and in
// the splash scene alike. The order matters: the controller comes first because the callbacks
// capture it, and its picture list is filled before the profile dialog reads it.
void buildTitleScene(bool withSplash) {
    SceneObject* root = node(nullptr, "TitleScene");

    // The controller's object; kept inactive until its fields are set, so that enabling it (which
    // starts the coin's wobble) sees the scene's objects.
    SceneObject* host = node(root, "TitleScreen");
    host->setActive(false);
    // The callbacks below hold this raw pointer, so the controller has to live as long as the
    // buttons and dialogs that call it.
    auto* title = host->addComponent<Kx_TitleSceneScript>();

    // The music survives scene loads; a second manager removes itself.
    buildSoundManager();

    SceneObject* content = node(root, "TitleContent");
    image(content, "Background", "titleBackground", {0, 0}, {1280, 720});

    // Logo with a pair of slowly turning stars.
    SceneObject* logo = node(content, "TitleAnimation", {0, 170});
    image(logo, "TitleLogo", "titleLogo", {0, 0}, {600, 200});
    spin(image(logo, "LogoStarLeft", "star", {-330, 30}, {44, 44})->sceneObject(), 0.6f);
    spin(image(logo, "LogoStarRight", "star", {330, 30}, {44, 44})->sceneObject(), -0.6f);
    text(logo, "TitleTagline", tr("The game where the tens decide"), 24, {0, -115}, SOFT)->mShadow = true;
    title->mTitleAnimation = logo;

    // Profile picture, top left; a tap opens the picture choice.
    auto* pic = image(content, "ProfilePicture", "Pick01", PROFILE_POS, {84, 84});
    pic->mCircleMask = true;
    image(pic->sceneObject(), "ProfileRing", "avatarRing", {0, 0}, {96, 96});
    // The tap area follows the ring's 96 units, not the picture's 84, so a tap on the rim counts
    // as well.
    tappable(pic->sceneObject(), {96, 96}, [title] { title->showPickProfileDialog(); });
    title->mProfilePic = pic;
    title->mProfilePics = profile_pictures::all();

    // Wallet beside it.
    SceneObject* wallet = node(content, "WalletPanel", WALLET_POS);
    // The panel's dark slot, mirrored to the left, holds the coin; the number gets the wide part.
    image(wallet, "WalletPanelArt", "scorePanel", {0, 0}, {230, 60})
        ->sceneObject()
        ->setLocalScale({-1, 1, 1});
    // The coin and the number hang on the wallet node, not on the mirrored art, or they would be
    // drawn mirrored too.
    image(wallet, "WalletCoin", "coin", {-76, 0}, {40, 40});
    auto* chips = text(wallet, "WalletLabel", platform::formatNumber(wallet::GIFT), 28, {30, 0}, CREAM);
    chips->mShadow = true;
    title->mCoinText = chips;

    // Statistics, settings, help and sound, top right.
    SceneObject* screens = node(content, "ScreenButtons");
    // This group holds statistics and settings; help and sound hang directly on the content, so
    // hiding the group leaves those two in place.
    title->mScreenButtons = screens;
    auto* stats = image(screens, "StatsButton", "statsButton", STATS_POS, {64, 64});
    tappable(stats->sceneObject(), {64, 64}, [title] { title->showStats(); });
    auto* gear = image(screens, "SettingsButton", "gearButton", SETTINGS_POS, {64, 64});
    tappable(gear->sceneObject(), {64, 64}, [title] { title->showSettings(); });
    auto* help = image(content, "HelpButton", "helpButton", HELP_POS, {64, 64});
    tappable(help->sceneObject(), {64, 64}, [title] { title->showHelp(); });
    SceneObject* toggle = node(content, "SoundToggle", SOUND_POS);
    image(toggle, "sound", "soundOn", {0, 0}, {64, 64});
    // Both pictures share one place, and the toggle starts with the sound-on one showing.
    image(toggle, "mute", "soundOff", {0, 0}, {64, 64})->sceneObject()->setActive(false);
    tappable(toggle, {64, 64}, [title] { title->onSoundToggle(); });
    title->mSoundToggle = toggle;

    // The main buttons. A match left unfinished puts "Continue the match" first, and the others
    // move down a little to make room.
    SavedMatch saved(platform::PrefsStore::instance());
    title->mMatchSaved = saved.load().has_value();
    // Opens the saved match anew at the time of the call, because the local one above is gone once
    // this function returns.
    title->mForfeitMatch = [] { SavedMatch(platform::PrefsStore::instance()).forfeit(); };
    const bool resumable = title->mMatchSaved;
    SceneObject* buttons = node(content, "ButtonHolder", {0, -80});
    if (resumable) {
        auto* resume =
            button(buttons, "ContinueButton", "buttonGold", tr("Continue the match"), {0, 70}, {420, 80}, 28);
        resume->mHitSize = {420, 80};
        resume->onTap = [title] { title->continueMatch(); };
        title->mContinueButton = resume->sceneObject();
    }
    // The rows' places: as ever, or lower and a little slimmer under the continue button.
    const float top = resumable ? -18.0f : 0.0f;
    // With a match to continue, the rows stand at 70, -18, -100 and -182 inside the holder;
    // without one, at 0, -104 and -194. The step is used in the first case alone, and the slimmer
    // 72-unit rows leave 10 units between neighbours.
    const float step = resumable ? 82.0f : 0.0f;
    const glm::vec2 playSize = resumable ? glm::vec2{320, 72} : glm::vec2{320, 88};
    auto* play = button(buttons, "PlayButton", "button", tr("PLAY"), {0, top}, playSize, resumable ? 32 : 38);
    play->mHitSize = playSize;
    play->onTap = [title] { title->onPlay(); };
    const glm::vec2 rowSize = resumable ? glm::vec2{320, 72} : glm::vec2{320, 76};
    auto* online = button(buttons, "PlayOnlineButton", "buttonBlue", tr("PLAY ONLINE"),
                          {0, resumable ? top - step : -104.0f}, rowSize, 30);
    online->mHitSize = rowSize;
    online->onTap = [title] { title->onPlayViaFacebook(); };
    // Tables with people, where the run has a table service.
    if (online::Kx_TableSession::find()) {
        auto* friends = button(buttons, "PlayFriendsButton", "buttonGold", tr("PLAY WITH FRIENDS"),
                               {0, resumable ? top - 2 * step : -194.0f}, rowSize, 24);
        friends->mHitSize = rowSize;
        friends->onTap = [title] {
            title->playSound(title->BUTTON_TAP);
            // Looked up again at the tap instead of captured, since the session may have gone
            // since the screen was built. The visit begins before the friends scene loads.
            if (auto* session = online::Kx_TableSession::find()) session->begin();
            platform::engine().loadScene(online::FRIENDS_SCENE);
        };
    }
    title->mButtonHolder = buttons;
    title->mPlayButton = play->sceneObject();
    title->mPlayViaFacebook = online->sceneObject();

    // Rewards button with its wobbling coin, bottom right.
    auto* rewards = button(content, "RewardsButton", "buttonGold", "", REWARDS_POS, {250, 70});
    rewards->mHitSize = {250, 70};
    rewards->onTap = [title] {
        title->playSound(title->BUTTON_TAP);
        title->showReward();
    };
    title->mRewardsButton = rewards->sceneObject();
    title->mCoinsImage =
        image(title->mRewardsButton, "RewardsCoin", "coin", {-82, 2}, {46, 46})->sceneObject();
    text(title->mRewardsButton, "RewardsLabel", tr("FREE CHIPS"), 24, {24, 2}, CREAM)->mShadow = true;
    // Its right edge comes to 365, just clear of the button's left edge at 370. It takes no taps
    // of its own.
    image(content, "RewardsGift", "giftIcon", {REWARDS_POS.x - 165, REWARDS_POS.y + 8}, {70, 70});
    // Hung on the content, not on the button, because the flight's points are given in the
    // screen's centred coordinates.
    title->mRewardCoinAnimation = rewardCoinAnimation(content);

    // A mascot name, bottom left.
    SceneObject* mascot = node(content, "Mascot", {-470, -270});
    text(mascot, "MascotCaption", tr("Lucky mascot of the day"), 18, {0, 16}, SOFT)->mShadow = true;
    auto* mascotName = text(mascot, "MascotName", "", 28, {0, -16}, GOLD);
    mascotName->mShadow = true;
    mascot->addComponent<REndom_change_txt>()->myText = mascotName;

    // Effects.
    SceneObject* sound = node(root, "TitleSound");
    title->mAudioSource = sound->addComponent<platform::AudioSource>();
    for (const char* clip : {"button_tap", "dialog", "coin_jiggle"})
        title->mAudioClips.push_back(platform::AudioClips::get(clip));

    // Dialogs over everything, with the dimming layer behind the message box.
    SceneObject* dialogs = node(nullptr, "TitleDialogs");
    // The dialogs have a root of their own, so hiding the content does not hide them; order 10
    // keeps them over the content and under the splash.
    dialogs->setSortingOrder(10);
    auto* bg = image(dialogs, "DialogBackdrop", "dialogBackdrop", {0, 0}, {1280, 720});
    // While the backdrop shows, this empty handler covers the whole screen and keeps taps from the
    // title's buttons.
    tappable(bg->sceneObject(), {1280, 720}, [] {});
    bg->sceneObject()->setActive(false);
    title->mDialogBG = bg->sceneObject();

    // The dialog components go on the controller's object and their panels under the dialogs'
    // root; the choices come back to the controller through the callbacks.
    auto* mode = buildChooseModeDialog(
        host, dialogs, [title] { title->onCutMode(); }, [title] { title->onHideMode(); },
        [title] { title->closeDialog(); });
    swallowTaps(mode->mDialog, {720, 420});
    auto* profile = buildProfileDialog(host, dialogs, title->mProfilePics,
                                       [title](int index) { title->onProfilePictureSelected(index); });
    swallowTaps(profile->mDialog, {680, 420});
    auto* box = buildMessageBox(host, dialogs, [title] { title->hideMessageBox(); });
    swallowTaps(box->mDialog, {640, 380});
    auto* progress = buildProgressDialog(host, dialogs);
    swallowTaps(progress->mDialog, {560, 300});
    auto* newMatch = buildNewMatchDialog(
        dialogs, tr("The unfinished match and the chips on its table will be lost."),
        [title] { title->onNewMatchYes(); }, [title] { title->onNewMatchNo(); });
    swallowTaps(newMatch->mQuitDialog, {620, 340});
    title->mNewMatchDialog = newMatch;
    // Without this setting no quit dialog is built at all, so code that uses it must allow for a
    // null one.
    if (Kx_RunSession::config().askBeforeLeaving) {
        auto* quit = buildQuitDialog(
            host, dialogs, [] { platform::engine().quit(); },
            [title] {
                // Read from the controller when the player answers, because the local pointer is
                // still being set while this callback is made.
                if (title->mQuitDialog) title->mQuitDialog->hide();
                if (title->mDialogBG) title->mDialogBG->setActive(false);
            });
        swallowTaps(quit->mQuitDialog, {620, 340});
        // Nothing is on the table here: only the question.
        if (SceneObject* line = quit->mQuitDialog->findChild("QuitDialogMessage")) line->setActive(false);
    }
    // Why a visit to the table service ended, if it ended badly.
    auto* farewell = host->addComponent<online::Kx_FriendsFarewell>();
    // The farewell shares the title's message box and backdrop, so closing its message takes the
    // same path as closing any other message in that box.
    farewell->mMessageBox = box;
    farewell->mDialogBG = bg->sceneObject();

    if (withSplash) {
        SceneObject* splash = buildSplash();
        content->setActive(false);
        // The timer needs an active object of its own: placed under the content, it would be
        // switched off along with it.
        auto* timer = node(nullptr, "SplashTimer")->addComponent<loading>();
        timer->Flashscrenn = splash;
        timer->trueobj = content;
    }

    // Kept until the dialogs and the farewell are attached too, so the components on this object
    // start together, with their links in place.
    host->setActive(true);
}

// The panel has no logic of its own here: closing it and replaying the notes both go to the
// script, which is created first so the callbacks can capture it.
void buildHelpScene() {
    SceneObject* root = node(nullptr, "HelpScene");
    image(root, "Background", "titleBackground", {0, 0}, {1280, 720});
    auto* script = node(root, "HelpScreen")->addComponent<Kx_HelpSceneScript>();
    buildHelpPanel(
        root, [script] { script->onClose(); }, [script] { script->replayNotes(); });
}

// Registering stores the builders under their names, and a scene is built when it is loaded. The
// shortcuts differ: their object is created right here, so the engine must be ready by this call.
void registerAllScenes() {
    auto& e = platform::engine();
    e.registerScene(TITLE_SCENE, [] { buildTitleScene(false); });
    e.registerScene(SPLASH_SCENE, [] { buildTitleScene(true); });
    e.registerScene(HELP_SCENE, buildHelpScene);
    registerGameScenes();
    registerComfortScenes();
    registerFriendsScene();
    installShortcuts();
}

// A run that opens with this name gets the title built with its splash; the plain title has a
// separate name, for loads that should skip the wait.
const std::string& firstSceneName() {
    return SPLASH_SCENE;
}
