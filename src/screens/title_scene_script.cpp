/*
 * Runs the title screen: it opens matches and the other screens, shows the dialogs, and looks
 * after the sound toggle, the picture, the wallet and the rewards coin. Each frame update() picks
 * the buttons of the dialog in front for the key focus, while onBack() closes what is open. A new
 * match passes through beforeNewMatch(), which asks first if one is saved, then the mode dialog,
 * then startGameInMode(); continueMatch() goes straight to the table. The choices are left in
 * Kx_RunSession for the game scene, so they must be set before it is loaded.
 */
#include "screens/title_scene_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "cards/constants.h"
#include "cards/run_session.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/vector_animation.h"
#include "screens/dialogs.h"
#include "screens/profile_pictures.h"
#include "screens/result_dialogs.h"
#include "screens/sound_manager.h"
#include "wallet/settings.h"
#include "wallet/wallet.h"

using platform::Ease;
using platform::Log;
using platform::PrefsStore;

namespace {

// One leg of the swing: the z angle given to the tween, its length and its easing. The seven legs
// of WOBBLE take 1.1 seconds together.
struct WobbleStep {
    float angle;
    double seconds;
    Ease ease;
};

// The swing of the rewards coin; the rest before the first step is a routine's wait.
constexpr std::array<WobbleStep, 7> WOBBLE{{
    {-15.0f, 0.3, Ease::OutQuad},
    {15.0f, 0.1, Ease::OutQuad},
    {-10.0f, 0.1, Ease::InOutBounce},
    {10.0f, 0.1, Ease::OutQuad},
    {-5.0f, 0.2, Ease::InOutBounce},
    {5.0f, 0.2, Ease::InOutBounce},
    {0.0f, 0.1, Ease::InOutBounce},
}};

void setActive(platform::SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

}  // namespace

// ---- life cycle -------------------------------------------------------------------------------
// Input here is a single pointer, so there is no multi-touch to switch off.

void Kx_TitleSceneScript::onEnable() {
    setActive(mRewardsButton, true);
    startWobble(WOBBLE_FIRST_WAIT);
}

void Kx_TitleSceneScript::start() {
    platform::SceneObject* self = sceneObject();
    // The dialogs sit on this same object and are looked up before loadProgress(), which may need
    // mMessageBox for the gift message.
    mProgressDialog = self->getComponent<Kx_ProgressDialog>();
    mChooseModeDialog = self->getComponent<Kx_ChooseModeDialog>();
    mProfileDialog = self->getComponent<Kx_ProfileDialog>();
    mMessageBox = self->getComponent<Kx_MessageBox>();
    mQuitDialog = self->getComponent<Kx_QuitDialog>();

    // The flags must be read before the toggle is drawn and before the music is started from them.
    getSoundSettings();
    setSoundToggle();
    loadProgress();
    if (Kx_SoundManager::myInstance && mMusicEnabled) Kx_SoundManager::myInstance->playBGAudio();
}

void Kx_TitleSceneScript::update() {
    if (platform::Input::backPressed()) {
        onBack();
        return;
    }
    // The dialog in front takes the keys: the mode's two buttons, the message's OK, the pictures;
    // on the title itself its two play buttons. The ring shows where Enter goes.
    std::vector<platform::SceneObject*> buttons;
    int byDefault = 0;
    // True when the title's own buttons are visible and neither the new match question, the quit
    // question, the mode dialog, the message nor the pictures are showing; the progress dialog is
    // not asked.
    const bool idle =
        mButtonHolder && mButtonHolder->activeInHierarchy() &&
        !(mProfileDialog && mProfileDialog->isShowing) && !(mMessageBox && mMessageBox->isShowing) &&
        !(mChooseModeDialog && mChooseModeDialog->isShowing) && !(mQuitDialog && mQuitDialog->isShowing) &&
        !(mNewMatchDialog && mNewMatchDialog->isShowing);
    // The first match wins, so the two questions come before the other dialogs. In both, No stands
    // first, and with byDefault at 0 it is the default.
    if (mNewMatchDialog && mNewMatchDialog->isShowing && mNewMatchDialog->mQuitDialog) {
        buttons = {mNewMatchDialog->mQuitDialog->findChild("NewMatchNo"),
                   mNewMatchDialog->mQuitDialog->findChild("NewMatchYes")};
    } else if (mQuitDialog && mQuitDialog->isShowing && mQuitDialog->mQuitDialog) {
        buttons = {mQuitDialog->mQuitDialog->findChild("QuitNo"),
                   mQuitDialog->mQuitDialog->findChild("QuitYes")};
    } else if (mChooseModeDialog && mChooseModeDialog->isShowing && mChooseModeDialog->mDialog) {
        buttons = {mChooseModeDialog->mDialog->findChild("CutModeButton"),
                   mChooseModeDialog->mDialog->findChild("HideModeButton")};
    } else if (mMessageBox && mMessageBox->isShowing && mMessageBox->mOkButton &&
               mMessageBox->mOkButton->activeSelf()) {
        buttons = {mMessageBox->mOkButton};
    } else if (mProfileDialog && mProfileDialog->isShowing && mProfileDialog->mDialog) {
        for (size_t i = 0; i < mProfilePics.size(); ++i)
            buttons.push_back(mProfileDialog->mDialog->findChild(fmt::format("ProfilePic{}", i)));
        byDefault = std::clamp(mProfileIndex, 0, static_cast<int>(mProfilePics.size()) - 1);
    } else if (idle) {
        buttons = {mContinueButton, mPlayButton, mPlayViaFacebook};
    }
    buttons.erase(std::remove(buttons.begin(), buttons.end(), nullptr), buttons.end());
    if (mKeys.handle(buttons, byDefault) || !idle) return;

    // The screens open from the title itself, not over a dialog or the splash.
    if (platform::Keys::pressed(platform::Key::S))
        showSettings();
    else if (platform::Keys::pressed(platform::Key::T))
        showStats();
    else if (platform::Keys::pressed(platform::Key::Help))
        showHelp();
}

void Kx_TitleSceneScript::showHelp() {
    playSound(BUTTON_TAP);
    platform::engine().loadScene("HelpScene");
}

void Kx_TitleSceneScript::showSettings() {
    playSound(BUTTON_TAP);
    platform::engine().loadScene("SettingsScene");
}

void Kx_TitleSceneScript::showStats() {
    playSound(BUTTON_TAP);
    platform::engine().loadScene("StatsScene");
}

// ---- starting a match -------------------------------------------------------------------------

void Kx_TitleSceneScript::onPlay() {
    playSound(BUTTON_TAP);
    // The guest flag is set only once the way is free: if the player keeps the saved match, the
    // session is left as it was.
    beforeNewMatch([this] {
        Kx_RunSession::get().mIsGuest = true;
        showChooseModeDialog();
    });
}

void Kx_TitleSceneScript::continueMatch() {
    playSound(BUTTON_TAP);
    // The saved match is a guest's table of computer seats; no advertisement before it goes on.
    Kx_RunSession& session = Kx_RunSession::get();
    session.mIsGuest = true;
    session.mResumeMatch = true;
    startGame();
}

// Runs the given step at once when no match is saved or there is no question to show; otherwise
// keeps it in mAfterNewMatch until the answer. Yes runs it, No drops it.
void Kx_TitleSceneScript::beforeNewMatch(std::function<void()> then) {
    if (!mMatchSaved || !mNewMatchDialog) {
        then();
        return;
    }
    mAfterNewMatch = std::move(then);
    playSound(DIALOG_BOX_SOUND);
    setActive(mDialogBG, true);
    mNewMatchDialog->show();
}

void Kx_TitleSceneScript::onNewMatchYes() {
    if (mNewMatchDialog) mNewMatchDialog->hide();
    setActive(mDialogBG, false);
    // Given up: its stake stays lost, as leaving a table loses it.
    if (mForfeitMatch) mForfeitMatch();
    // With the flag down, the next new match starts without asking, and the button for going on
    // with the old one is hidden.
    mMatchSaved = false;
    setActive(mContinueButton, false);
    // The member is emptied before the step runs, so the step cannot be run twice and may itself
    // set a new one.
    if (auto then = std::exchange(mAfterNewMatch, {})) then();
}

void Kx_TitleSceneScript::onNewMatchNo() {
    if (mNewMatchDialog) mNewMatchDialog->hide();
    setActive(mDialogBG, false);
    mAfterNewMatch = {};
}

void Kx_TitleSceneScript::onHideMode() {
    startGameInMode(Constants::HIDE_MODE);
}

void Kx_TitleSceneScript::onCutMode() {
    startGameInMode(Constants::CUT_MODE);
}

void Kx_TitleSceneScript::startGameInMode(int mode) {
    // The scene load goes on whether or not an advertisement shows.
    if (showInterstitial)
        showInterstitial();
    else if (Kx_ResultDialog::showInterstitial)
        Kx_ResultDialog::showInterstitial();
    playSound(BUTTON_TAP);
    Kx_RunSession::get().mGameMode = mode;
    if (mChooseModeDialog) mChooseModeDialog->hide();
    startGame();
}

void Kx_TitleSceneScript::startGame() {
    platform::engine().loadScene("GameScene");
}

void Kx_TitleSceneScript::showChooseModeDialog() {
    // These four are hidden while the dialog is open; restoreTitle() must show the same four
    // again, or part of the title stays hidden after it closes.
    setActive(mTitleAnimation, false);
    setActive(mButtonHolder, false);
    setActive(mSoundToggle, false);
    setActive(mScreenButtons, false);
    if (mChooseModeDialog) mChooseModeDialog->show();
    playSound(DIALOG_BOX_SOUND);
}

void Kx_TitleSceneScript::closeDialog() {
    // Closing the dialog must bring the title and its buttons back, as the back key does;
    // otherwise the screen is left without a way to start a match.
    if (mChooseModeDialog) mChooseModeDialog->hide();
    restoreTitle();
}

void Kx_TitleSceneScript::restoreTitle() {
    setActive(mTitleAnimation, true);
    setActive(mButtonHolder, true);
    setActive(mSoundToggle, true);
    setActive(mScreenButtons, true);
}

void Kx_TitleSceneScript::onPlayViaFacebook() {
    playSound(BUTTON_TAP);
    // The flag stays like this even if no network is found or the question is answered No;
    // onPlay() and continueMatch() set their own value before a match.
    Kx_RunSession::get().mIsGuest = false;
    if (Constants::isNetworkReachable()) {
        // No login: an online player picks the mode like a guest does.
        beforeNewMatch([this] { showChooseModeDialog(); });
        return;
    }
    playSound(DIALOG_BOX_SOUND);
    setActive(mDialogBG, true);
    if (mMessageBox) mMessageBox->show(NO_NETWORK_MESSAGE);
}

// Closes one thing for each press, the first that applies. With a quit dialog in the scene a
// message is not caught here but goes on to askToLeave(), which puts it away and asks; without one
// the last step ends the game.
void Kx_TitleSceneScript::onBack() {
    if (mNewMatchDialog && mNewMatchDialog->isShowing) {
        onNewMatchNo();
        return;
    }
    // The message in front closes, as its OK does (rather than the game ending under it).
    if (mMessageBox && mMessageBox->isShowing && !mQuitDialog) {
        hideMessageBox();
        return;
    }
    if (mChooseModeDialog && mChooseModeDialog->isShowing) {
        mChooseModeDialog->hide();
        restoreTitle();
        return;
    }
    if (mProfileDialog && mProfileDialog->isShowing) {
        mProfileDialog->hide();
        return;
    }
    if (mQuitDialog) {
        askToLeave();
        return;
    }
    platform::engine().quit();
}

// A page cannot close itself, and an edge swipe is easily made: the game ends only when the
// player says so. Back again while the question shows keeps the game, as the other dialogs close.
void Kx_TitleSceneScript::askToLeave() {
    if (mQuitDialog->isShowing) {
        mQuitDialog->hide();
        setActive(mDialogBG, false);
        return;
    }
    // The splash covers the screen: nothing to ask about yet.
    if (platform::SceneObject* splash = platform::engine().findObject("Splash");
        splash && splash->activeInHierarchy())
        return;
    // The message goes first, because hiding it switches the background off, which is then
    // switched on again for the question.
    if (mMessageBox && mMessageBox->isShowing) hideMessageBox();
    playSound(DIALOG_BOX_SOUND);
    setActive(mDialogBG, true);
    mQuitDialog->show();
}

// ---- dialogs ----------------------------------------------------------------------------------

void Kx_TitleSceneScript::hideMessageBox() {
    setActive(mDialogBG, false);
    if (mMessageBox && mMessageBox->isShowing) mMessageBox->hide();
}

void Kx_TitleSceneScript::showPickProfileDialog() {
    Log::info("showPickProfileDialog");
    if (mProfileDialog) mProfileDialog->show();
}

void Kx_TitleSceneScript::onProfilePictureSelected(int index) {
    Log::info(fmt::format("onProfilePictureSelected: {}", index));
    // Checked before use as an index: with 6 pictures, -1 and 6 are refused and 0 to 5 pass.
    if (index < 0 || index >= static_cast<int>(mProfilePics.size())) {
        Log::warning(fmt::format("profile picture {} is not one of the {} pictures; ignored", index,
                                 mProfilePics.size()));
        return;
    }
    if (mProfilePic) mProfilePic->setSprite(mProfilePics[static_cast<size_t>(index)]);
    // saveProfilePic() stores mProfileIndex, so it has to be set before that call.
    mProfileIndex = index;
    if (mProfileDialog) mProfileDialog->hide();
    saveProfilePic();
}

void Kx_TitleSceneScript::saveProfilePic() {
    auto& store = PrefsStore::instance();
    store.setInt(PROFILE_PIC, mProfileIndex);
    store.save();
}

void Kx_TitleSceneScript::showProgress(const std::string& text) {
    Log::info("showProgress " + text);
    if (mProgressDialog) mProgressDialog->show(text);
}

void Kx_TitleSceneScript::hideProgress() {
    if (mProgressDialog) mProgressDialog->hide();
}

// ---- sound ------------------------------------------------------------------------------------

void Kx_TitleSceneScript::getSoundSettings() {
    settings::Settings s = settings::load();
    mEffectsEnabled = s.effects;
    mMusicEnabled = s.music;
    mIsSoundEnabled = s.anySound();
}

void Kx_TitleSceneScript::setSoundToggle() {
    if (!mSoundToggle) return;
    setActive(mSoundToggle->findChild("sound"), mIsSoundEnabled);
    setActive(mSoundToggle->findChild("mute"), !mIsSoundEnabled);
}

void Kx_TitleSceneScript::saveSoundPreferences() {
    // The single toggle speaks for effects and music together ("sound" goes with them).
    settings::Settings s = settings::load();
    s.effects = s.music = mIsSoundEnabled;
    settings::save(s);
}

void Kx_TitleSceneScript::onSoundToggle() {
    playSound(BUTTON_TAP);  // before the flip: heard only when effects were on
    mIsSoundEnabled = !mIsSoundEnabled;
    // From here effects and music agree, even if the settings screen had set them apart.
    mEffectsEnabled = mMusicEnabled = mIsSoundEnabled;
    setSoundToggle();
    saveSoundPreferences();
    if (Kx_SoundManager* music = Kx_SoundManager::myInstance) {
        if (mIsSoundEnabled)
            music->playBGAudio();
        else
            music->stopAudio();
    }
}

void Kx_TitleSceneScript::playSound(int whichSound) {
    if (!mEffectsEnabled || !mAudioSource) return;
    // The sounds are numbered 0 to 2; an index outside that or past the clips held is ignored
    // without a word.
    if (whichSound < 0 || whichSound > 2 || whichSound >= static_cast<int>(mAudioClips.size())) return;
    const platform::AudioClipPtr& clip = mAudioClips[static_cast<size_t>(whichSound)];
    if (!clip) return;
    mAudioSource->setClip(clip);
    mAudioSource->play();
}

// ---- wallet and rewards -----------------------------------------------------------------------

void Kx_TitleSceneScript::loadProgress() {
    auto& store = PrefsStore::instance();
    // When the chips are not loaded, nothing is shown and, more important, nothing is saved over
    // the stored value.
    if (mWallet.loadChips(store)) {
        // The same rule as the table's: a wallet that cannot pay a stake gets the gift.
        if (!mWallet.canStake()) {
            // The gift comes before the save below, so it is kept even if the game ends right
            // after.
            mWallet.gift();
            if (mMessageBox) mMessageBox->show(GIFT_MESSAGE);
        }
        if (mCoinText) mCoinText->setText(wallet::shownText(mChips));
        saveProgress();
    }
    if (const std::optional<int> index =
            profile_pictures::stored(store, mProfilePics.size(), "the default")) {
        mProfileIndex = *index;
        if (mProfilePic) mProfilePic->setSprite(mProfilePics[static_cast<size_t>(*index)]);
    }
}

void Kx_TitleSceneScript::saveProgress() {
    Log::info(fmt::format("saveProgress mChips: {}", mChips));
    mWallet.saveChips(PrefsStore::instance());
}

void Kx_TitleSceneScript::add() {
    mWallet.pay(REWARD_CHIPS);
    // Saved first, because loadProgress() reads the chips back from the store; without the save
    // the payment would be lost there.
    saveProgress();
    loadProgress();
}

void Kx_TitleSceneScript::showReward() {
    // A hook set on this screen wins over the shared service. With neither, nothing happens.
    if (showRewardedVideo) {
        showRewardedVideo("tryagain");
        return;
    }
    wallet::RewardVideoService* service = wallet::rewardVideoService();
    if (service && service->show) service->show("tryagain");
}

void Kx_TitleSceneScript::onRewardAdCompleted() {
    Log::info("Congrats, you got 500 chips");
    mRewarded = true;
}

void Kx_TitleSceneScript::onRewardAdLoaded() {
    Log::info("onRewardAdLoaded");
    setActive(mRewardsButton, true);
    startWobble(WOBBLE_FIRST_WAIT);
}

void Kx_TitleSceneScript::onRewardAdClosed() {
    startRoutine(rewardChips());
}

platform::TimedRoutine Kx_TitleSceneScript::rewardChips() {
    Log::info("rewardChips");
    co_await platform::waitSeconds(0.3);
    // The coin may have been destroyed during the wait, so it is tested only after it.
    if (mRewardCoinAnimation && !mRewardCoinAnimation->isDestroyed()) {
        if (auto* anim = mRewardCoinAnimation->getComponent<platform::VectorAnimation>()) {
            // Set before play(), so that the end of the animation finds it; the label then takes
            // the amount held at that moment.
            anim->onStopped = [this](platform::VectorAnimation*) {
                if (mCoinText) mCoinText->setText(wallet::shownText(mChips));
            };
            anim->play(1);
        }
    }
    co_await platform::waitSeconds(0.1);
}

// ---- coin wobble ------------------------------------------------------------------------------

void Kx_TitleSceneScript::startWobble(double firstWait) {
    // mWobbling keeps a single swing going: both onEnable() and onRewardAdLoaded() call this, and
    // a second chain of tweens would turn the same picture at the same time.
    if (mWobbling || !mCoinsImage) return;
    mWobbling = true;
    startRoutine(wobbleWait(firstWait));
}

platform::TimedRoutine Kx_TitleSceneScript::wobbleWait(double wait) {
    co_await platform::waitSeconds(wait);
    wobbleStep(0);
}

// Plays one leg of WOBBLE and has the tween call it again with step + 1. Past the last leg, at
// step 7, it waits WOBBLE_REPEAT_WAIT and begins at 0, so the chain goes on until the picture is
// gone.
void Kx_TitleSceneScript::wobbleStep(size_t step) {
    if (!mCoinsImage || mCoinsImage->isDestroyed()) {
        mWobbling = false;
        return;
    }
    if (step >= WOBBLE.size()) {
        startRoutine(wobbleWait(WOBBLE_REPEAT_WAIT));
        return;
    }
    const WobbleStep& s = WOBBLE[step];
    platform::tween::rotate(mCoinsImage, {0.0f, 0.0f, s.angle}, s.seconds)
        ->setOwner(this)
        .setEase(s.ease)
        .onComplete([this, step] { wobbleStep(step + 1); });
}
