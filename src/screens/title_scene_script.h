#pragma once
// The title screen: wallet, profile picture, sound toggle, rewards button and the buttons that
// start a match. One component on the title scene's controller object; its dialogs are
// components on the same object.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "screens/key_focus.h"
#include "wallet/wallet.h"

class Kx_ChooseModeDialog;
class Kx_ProgressDialog;
class Kx_ProfileDialog;
class Kx_MessageBox;
class Kx_QuitDialog;

class Kx_TitleSceneScript : public platform::Component {
  public:
    // How the screen reaches the ad controllers of the loaded scenes: the ads code sets these to
    // functions that search for its controller. Unset, the shared hooks of the result dialogs and
    // the wallet are used; with neither, the ad step is skipped.
    static inline std::function<void()> showInterstitial;
    static inline std::function<void(const std::string& rewardType)> showRewardedVideo;

    static inline const std::string PREFERENCE_SOUND = "sound";
    static inline const std::string PROFILE_PIC = "profile";
    static inline const std::string GIFT_MESSAGE = wallet::GIFT_MESSAGE;
    static inline const std::string NO_NETWORK_MESSAGE =
        platform::trMark("Please check your internet connection.");
    static constexpr int64_t GIFT_CHIPS = wallet::GIFT;
    static constexpr int64_t REWARD_CHIPS = wallet::REWARD;
    // Rest of the coin between two wobbles, and before the first one.
    static constexpr double WOBBLE_REPEAT_WAIT = 0.7;
    static constexpr double WOBBLE_FIRST_WAIT = 0.3;

    Kx_ChooseModeDialog* mChooseModeDialog = nullptr;
    Kx_ProgressDialog* mProgressDialog = nullptr;
    Kx_ProfileDialog* mProfileDialog = nullptr;
    platform::SceneObject* mTitleAnimation = nullptr;
    platform::SceneObject* mPlayButton = nullptr;
    platform::SceneObject* mSoundToggle = nullptr;  // children "sound" and "mute"
    // The statistics and settings buttons; hidden with the sound toggle while the mode dialog shows.
    platform::SceneObject* mScreenButtons = nullptr;
    platform::SceneObject* mPlayViaFacebook = nullptr;
    Kx_MessageBox* mMessageBox = nullptr;
    // Only where the game cannot close its window itself: the back key asks before it ends the game.
    Kx_QuitDialog* mQuitDialog = nullptr;
    platform::SceneObject* mDialogBG = nullptr;
    // The single toggle: on while effects or music are on. Pressing it switches both.
    bool mIsSoundEnabled = true;
    bool mEffectsEnabled = true;
    bool mMusicEnabled = true;
    platform::AudioSource* mAudioSource = nullptr;
    std::vector<platform::AudioClipPtr> mAudioClips;
    int BUTTON_TAP = 0;
    int DIALOG_BOX_SOUND = 1;
    platform::SceneObject* mCoinsImage = nullptr;
    platform::SceneObject* mButtonHolder = nullptr;
    platform::SceneObject* mRewardsButton = nullptr;
    std::vector<platform::SpritePtr> mProfilePics;
    platform::Image* mProfilePic = nullptr;
    int mProfileIndex = 0;
    // The player's wallet; mChips is its chips under the screen's own name.
    wallet::Wallet mWallet;
    int64_t& mChips = mWallet.mChips;
    platform::Text* mCoinText = nullptr;
    std::string CHIPS = "chips";
    bool mRewarded = false;
    platform::SceneObject* mRewardCoinAnimation = nullptr;  // carries a VectorAnimation
    // A match left unfinished (the window closed, a crash) waits in the store: the title offers
    // "Continue the match", and a new match asks first, as starting one gives that match up. The
    // scene sets both from the store (the title does not know how a match is kept).
    bool mMatchSaved = false;
    std::function<void()> mForfeitMatch;
    platform::SceneObject* mContinueButton = nullptr;
    Kx_QuitDialog* mNewMatchDialog = nullptr;

    // ---- life cycle ----
    void onEnable() override;
    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

    // ---- bound to the scene's controls ----
    void onPlay();
    void onHideMode();
    void onCutMode();
    void closeDialog();
    void onSoundToggle();
    void onPlayViaFacebook();
    // "Continue the match": the table takes up the saved match where it was.
    void continueMatch();
    // The new match question's answers.
    void onNewMatchYes();
    void onNewMatchNo();
    void hideMessageBox();
    void showReward();
    void showPickProfileDialog();
    void onProfilePictureSelected(int index);
    // The reward payment of a finished rewarded video.
    void add();
    void playSound(int whichSound);
    void onRewardAdCompleted();
    void onRewardAdLoaded();
    void onRewardAdClosed();
    void onBack();
    // The settings and statistics screens (the gear and chart buttons, the S and T keys).
    void showSettings();
    void showStats();
    // F1 or "?": the rules.
    void showHelp();

    // ---- internal steps (public for the scene and tests) ----
    void getSoundSettings();
    void setSoundToggle();
    void saveSoundPreferences();
    void loadProgress();
    void saveProgress();
    void saveProfilePic();
    void showChooseModeDialog();
    void startGame();
    void showProgress(const std::string& text);
    void hideProgress();

    bool isWobbling() const { return mWobbling; }

  private:
    void startGameInMode(int mode);
    void restoreTitle();
    void askToLeave();
    // Runs `then` at once, or after the player agreed to give up the saved match.
    void beforeNewMatch(std::function<void()> then);
    void startWobble(double firstWait);
    platform::TimedRoutine wobbleWait(double wait);
    void wobbleStep(size_t step);
    platform::TimedRoutine rewardChips();

    // The keys over a dialog's buttons.
    KeyFocus mKeys;
    // What the new match question goes on with when the player says yes.
    std::function<void()> mAfterNewMatch;
    // One wobble chain for the screen: enabling the screen again or a second "ad loaded" must not
    // stack a second chain, which would double the coin's swing.
    bool mWobbling = false;
};
