/*
 * Runs the result dialogs: show fills the labels, slides the panel in and may request an ad, as
 * mBehaviour directs. When the slide ends, the coin's wobble can start; from there each finished
 * tween starts the next step, and the last one waits and begins again at rotateDown.
 */
#include "screens/result_dialogs.h"

#include <array>

#include "platform/catalogue.h"
#include "platform/numbers.h"
#include "screens/dialogs.h"
#include "wallet/wallet.h"

using platform::Ease;

namespace {

// The angle is the z rotation to reach, in degrees, not a turn added to the last one; the final 0
// brings the coin upright.
struct WobbleStep {
    float angle;
    float seconds;
    Ease ease;
};

// Steps 4 to 7 of the cycle; 1 to 3 are the named operations.
constexpr std::array<WobbleStep, 4> LATER_STEPS{{
    {10.0f, 0.1f, Ease::OutQuad},
    {-5.0f, 0.2f, Ease::InOutBounce},
    {5.0f, 0.2f, Ease::InOutBounce},
    {0.0f, 0.1f, Ease::InOutBounce},
}};
constexpr int FIRST_LATER_STEP = 4;

}  // namespace

// Each case is a whole phrase for the catalogue. An amount of zero or less drops its part.
std::string Kx_ResultDialog::chipsMovedText(int64_t stake, int64_t winnings) {
    // A true minus sign, and the grouped thousands of a result.
    const std::string lost = wallet::groupedText(stake), won = wallet::groupedText(winnings);
    if (stake > 0 && winnings > 0)
        return platform::tr("−{stake} stake   +{winnings} win", {{"stake", lost}, {"winnings", won}});
    if (stake > 0) return platform::tr("−{stake} stake", {{"stake", lost}});
    if (winnings > 0) return platform::tr("+{winnings} win", {{"winnings", won}});
    return "";
}

void Kx_ResultDialog::fillLabels() {
    if (mChipsMoved) mChipsMoved->setText(chipsMovedText(mStake, mWinnings));
    if (mOurMindiScore) mOurMindiScore->setText(platform::formatNumber(mOurMindi));
    if (mTheirMindiScore) mTheirMindiScore->setText(platform::formatNumber(mTheirMindi));
    if (mOurHandScore) mOurHandScore->setText(platform::formatNumber(mOurScore));
    if (mTheirHandScore) mTheirHandScore->setText(platform::formatNumber(mTheirScore));
}

// slideLocal may return nothing, and then no wobble is started.
void Kx_ResultDialog::slideIn(bool wobbleAfter) {
    auto slide = dialogs::slideLocal(mDialog, dialogs::SHOWN_POSITION);
    if (slide && wobbleAfter) slide->setOwner(this).onComplete([this] { animateRewardAdBtn(); });
}

void Kx_ResultDialog::show() {
    isShowing = true;
    if (mBehaviour.fillsLabels) fillLabels();
    slideIn(mBehaviour.wobblesOnShow);
    // At once, while the panel still slides.
    if (mBehaviour.requestsAd && showInterstitial) showInterstitial();
}

// Unlike the other show, this fills the labels whatever mBehaviour says and never starts the
// wobble.
void Kx_ResultDialog::show(const std::string& /*title*/, const std::string& /*message*/) {
    isShowing = true;
    fillLabels();
    slideIn(false);
    if (mBehaviour.requestsAd && showInterstitial) showInterstitial();
}

void Kx_ResultDialog::hide() {
    isShowing = false;
    dialogs::slideLocal(mDialog, dialogs::HIDDEN_POSITION);
}

void Kx_ResultDialog::animateRewardAdBtn() {
    if (mWobbling || !mCoinsImage) return;
    // Set before the first wait and not cleared by hide, so showing the dialog again, even during
    // the delay, starts no second cycle.
    mWobbling = true;
    startRoutine(rotateDown(static_cast<float>(WOBBLE_START_DELAY)));
}

// Step 1, and the point each cycle returns to. The seven steps take 1.1 seconds, so with a
// repeatDelay of 0.8 the coin starts again every 1.9 seconds or so.
platform::TimedRoutine Kx_ResultDialog::rotateDown(float delay) {
    // The coin may go with its panel while we wait.
    platform::ObjectRef coin(mCoinsImage);
    co_await platform::waitSeconds(delay);
    if (!coin) co_return;
    platform::tween::rotate(coin.get(), {0.0f, 0.0f, -15.0f}, 0.3)->setOwner(this).onComplete([this] {
        rotateUp(0.1f, {0.0f, 0.0f, 15.0f}, false);
    });
}

void Kx_ResultDialog::rotateUp(float duration, glm::vec3 angle, bool /*stop*/) {
    if (!mCoinsImage) return;
    platform::tween::rotate(mCoinsImage, angle, duration)->setOwner(this).onComplete([this] {
        rotateFurtherUp(0.1f, {0.0f, 0.0f, -10.0f});
    });
}

void Kx_ResultDialog::rotateFurtherUp(float duration, glm::vec3 angle) {
    if (!mCoinsImage) return;
    platform::tween::rotate(mCoinsImage, angle, duration)
        ->setOwner(this)
        .setEase(Ease::InOutBounce)
        .onComplete([this] { wobbleStep(FIRST_LATER_STEP); });
}

void Kx_ResultDialog::wobbleStep(int step) {
    if (!mCoinsImage) return;
    // Step 4 maps to row 0 and step 7 to row 3; step 8 gives 4, past the table, which ends the
    // cycle and begins the rest.
    int i = step - FIRST_LATER_STEP;
    if (i >= static_cast<int>(LATER_STEPS.size())) {
        startRoutine(rotateDown(static_cast<float>(mBehaviour.repeatDelay)));
        return;
    }
    const WobbleStep& s = LATER_STEPS[i];
    platform::tween::rotate(mCoinsImage, {0.0f, 0.0f, s.angle}, s.seconds)
        ->setOwner(this)
        .setEase(s.ease)
        .onComplete([this, step] { wobbleStep(step + 1); });
}
