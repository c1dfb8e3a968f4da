#pragma once
// The statistics screen: matches, wins and win rate in each mode and in all, the current and best
// streak, the tens taken, the four-tens sweeps and the most chips held. "Reset statistics" asks
// first; Yes puts everything back to zero (the chips stay). Esc (the back key) closes the question
// if it is open, else returns to the title. Enter presses the button the ring is on: the reset
// button, then No in the question (the arrows move it to Yes).
#include <array>
#include <string>

#include "platform/audio_source.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "screens/key_focus.h"
#include "wallet/stats.h"

// A yes/no question sliding in like the other dialogs.
class Kx_ConfirmDialog : public platform::Component {
  public:
    platform::SceneObject* mDialog = nullptr;
    bool isShowing = false;

    void show();
    void hide();
};

class Kx_StatsSceneScript : public platform::Component {
  public:
    // ---- set by the scene ----
    // Columns: cut, hide, all; rows: matches, wins, win rate.
    std::array<std::array<platform::Text*, 3>, 3> mTable{};
    platform::Text* mCurrentStreak = nullptr;
    platform::Text* mBestStreak = nullptr;
    platform::Text* mTens = nullptr;
    platform::Text* mSweeps = nullptr;
    platform::Text* mMostChips = nullptr;
    Kx_ConfirmDialog* mConfirm = nullptr;
    platform::SceneObject* mDialogBG = nullptr;
    platform::SceneObject* mResetButton = nullptr;
    platform::AudioSource* mAudioSource = nullptr;
    platform::AudioClipPtr mTapClip;

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

    // ---- bound to the controls ----
    void askReset();
    void confirmReset();
    void cancelReset();
    void close();

    const stats::Stats& shown() const { return mStats; }

  private:
    void refresh();
    void tap();

    stats::Stats mStats;
    bool mSoundOn = true;
    KeyFocus mKeys;
};
