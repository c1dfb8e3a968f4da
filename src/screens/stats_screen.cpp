/*
 * Shows the stored statistics as text and lets the player clear them after a question. start()
 * loads the figures, refresh() writes them into the labels, and confirmReset() goes the same way
 * again after emptying the store. While the question is open, its isShowing flag decides what the
 * back key and the focus ring work on. The dialog only slides in and out; the background object
 * behind it is switched by the screen itself.
 */
#include "screens/stats_screen.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/catalogue.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "screens/dialogs.h"
#include "screens/settings_screen.h"
#include "wallet/settings.h"
#include "wallet/wallet.h"

using platform::Key;
using platform::Keys;

void Kx_ConfirmDialog::show() {
    // Set at once and not at the end of the slide, so update() gives the keys to the question
    // while it is still moving in.
    isShowing = true;
    if (mDialog) dialogs::slideLocal(mDialog, dialogs::SHOWN_POSITION)->setOwner(this);
}

void Kx_ConfirmDialog::hide() {
    isShowing = false;
    if (mDialog) dialogs::slideLocal(mDialog, dialogs::HIDDEN_POSITION)->setOwner(this);
}

void Kx_StatsSceneScript::start() {
    settings::Settings s = settings::load();
    mSoundOn = s.effects;
    applyMusicSetting(s.music);
    mStats = stats::load(true);
    refresh();
}

void Kx_StatsSceneScript::update() {
    const bool asking = mConfirm && mConfirm->isShowing;
    if (platform::Input::backPressed()) {
        if (asking)
            cancelReset();
        else
            close();
        return;
    }
    // The ring shows what Enter presses: the reset button, and in the question No, the choice
    // that loses nothing.
    std::vector<platform::SceneObject*> buttons;
    int byDefault = 0;
    if (asking && mConfirm->mDialog) {
        buttons = {mConfirm->mDialog->findChild("ResetYes"), mConfirm->mDialog->findChild("ResetNo")};
        byDefault = 1;
    } else if (mResetButton) {
        buttons = {mResetButton};
    }
    // A findChild() that finds nothing leaves a null in the list, which the key focus must not be
    // given.
    buttons.erase(std::remove(buttons.begin(), buttons.end(), nullptr), buttons.end());
    mKeys.handle(buttons, byDefault);
}

void Kx_StatsSceneScript::refresh() {
    auto set = [](platform::Text* t, const std::string& v) {
        if (t) t->setText(v);
    };
    const stats::ModeStats cols[3] = {mStats.cut, mStats.hide, mStats.all()};
    using platform::formatNumber;
    for (size_t c = 0; c < 3; ++c) {
        set(mTable[0][c], formatNumber(cols[c].matches));
        set(mTable[1][c], formatNumber(cols[c].wins));
        set(mTable[2][c],
            cols[c].matches > 0
                ? platform::tr("{percent}%", {{"percent", formatNumber(cols[c].winRatePercent())}})
                : "-");
    }
    set(mCurrentStreak, formatNumber(mStats.currentStreak));
    set(mBestStreak, formatNumber(mStats.bestStreak));
    set(mTens, formatNumber(mStats.tens));
    set(mSweeps, formatNumber(mStats.sweeps));
    set(mMostChips, wallet::groupedText(mStats.mostChips));
}

void Kx_StatsSceneScript::askReset() {
    tap();
    if (mDialogBG) mDialogBG->setActive(true);
    if (mConfirm) mConfirm->show();
}

void Kx_StatsSceneScript::confirmReset() {
    tap();
    stats::reset();
    // Read back from the store rather than cleared in memory, so the labels show what is really
    // kept now.
    mStats = stats::load(false);
    refresh();
    if (mDialogBG) mDialogBG->setActive(false);
    if (mConfirm) mConfirm->hide();
}

void Kx_StatsSceneScript::cancelReset() {
    tap();
    if (mDialogBG) mDialogBG->setActive(false);
    if (mConfirm) mConfirm->hide();
}

void Kx_StatsSceneScript::close() {
    platform::engine().loadScene("TitleScene");
}

void Kx_StatsSceneScript::tap() {
    if (!mSoundOn || !mAudioSource || !mTapClip) return;
    mAudioSource->setClip(mTapClip);
    mAudioSource->play();
}
