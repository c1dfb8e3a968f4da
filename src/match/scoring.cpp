// The score of a match and its result, as the events tell them.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "match/match_result.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "screens/result_dialogs.h"
#include "wallet/stats.h"

using platform::Log;

namespace {

void logScores(std::array<int, 2> tricks, std::array<int, 2> tens) {
    Log::info(fmt::format("mOurScore: {}, mOurMindiScore: {}", tricks[rules::OURS], tens[rules::OURS]));
    Log::info(
        fmt::format("mTheirScore: {}, mTheirMindiScore: {}", tricks[rules::THEIRS], tens[rules::THEIRS]));
}

// A team's tricks so far ("Hands: 3").
std::string handsText(int tricks) {
    return platform::tr("Hands: {count}", {{"count", platform::formatNumber(tricks)}});
}

// Sets the four counts that both result dialogs share through their base class. The stake and the
// winnings are left to showScoreCard(), which adds them before the dialog is shown.
void fill(Kx_ResultDialog* dialog, const match::MatchOver& m) {
    dialog->mOurScore = m.tricks[rules::OURS];
    dialog->mOurMindi = m.tens[rules::OURS];
    dialog->mTheirScore = m.tricks[rules::THEIRS];
    dialog->mTheirMindi = m.tens[rules::THEIRS];
}

}  // namespace

// The arrays are indexed by rules::OURS and rules::THEIRS and hold totals, not the gain of this
// trick. A pile is switched off again when its team's total is 0, so an event with 0 and 1 hides
// our pile and shows theirs.
void GameManager::setScore(const match::TrickTaken& trick) {
    logScores(trick.tricks, trick.teamTens);
    updateScores(trick.tricks, trick.teamTens);
    // Each team's trick pile shows once it has a trick.
    if (mScene.ourTrickPile) mScene.ourTrickPile->setActive(trick.tricks[rules::OURS] > 0);
    if (mScene.theirTrickPile) mScene.theirTrickPile->setActive(trick.tricks[rules::THEIRS] > 0);
}

// Overwrites the labels instead of adding to them, so a second call with the same arrays changes
// nothing and zeros bring them back to the start. Each handle is tested by itself, so a table with
// a label but no panel still gets its text.
void GameManager::updateScores(std::array<int, 2> tricks, std::array<int, 2> tens) {
    if (mScene.ourHandScoreLbl) mScene.ourHandScoreLbl->setText(handsText(tricks[rules::OURS]));
    if (mScene.theirHandScoreLbl) mScene.theirHandScoreLbl->setText(handsText(tricks[rules::THEIRS]));
    if (mScene.ourHandsPanel) mScene.ourHandsPanel->setActive(true);
    if (mScene.theirHandsPanel) mScene.theirHandsPanel->setActive(true);
    // Both teams' tens are always in sight, 0 too: they decide the match.
    if (mScene.ourMindiScoreLbl) mScene.ourMindiScoreLbl->setText(platform::formatNumber(tens[rules::OURS]));
    if (mScene.theirMindiScoreLbl)
        mScene.theirMindiScoreLbl->setText(platform::formatNumber(tens[rules::THEIRS]));
    if (mScene.ourMindiPanel) mScene.ourMindiPanel->setActive(true);
    if (mScene.theirMindiPanel) mScene.theirMindiPanel->setActive(true);
}

void GameManager::showScoreCard(const match::MatchOver& result) {
    Log::info("showScoreCard");
    logScores(result.tricks, result.tens);
    // The prize, if the match paid one, comes with the result; the wallet has it already.
    int64_t winnings = 0;
    // Looks at the next event without removing it, and takes it only if it is a prize; another
    // kind stays queued for its own handling. A prize for another seat is taken too, but leaves
    // winnings at 0.
    if (const match::Event* next = peekEvent())
        if (const auto* c = std::get_if<match::Credited>(next);
            c && c->reason == match::CreditReason::Prize) {
            if (c->seat == YOU) winnings = c->amount;
            takeEvent();
        }

    std::string resultLine;
    const bool won = result.ourTeamWon;
    // The two dialogs are different classes, so one arm is cast to the shared base to give the
    // conditional a single pointer type.
    Kx_ResultDialog* dialog = won ? static_cast<Kx_ResultDialog*>(mWinDialog) : mLossDialog;
    if (dialog) {
        fill(dialog, result);
        // The stake is the one placeYourChips() noted when this match's coins were laid down, as
        // the result event is not asked for it here.
        dialog->mStake = mStakeShown;
        dialog->mWinnings = winnings;
        dialog->show();
    }
    playSound(won ? WIN_SOUND : LOSS_SOUND);
    // The line quotes the winning side's counts: ours after a win, theirs after a loss.
    resultLine = won ? match_result::winLine(result.tricks[rules::OURS], result.tens[rules::OURS])
                     : match_result::lossLine(result.tricks[rules::THEIRS], result.tens[rules::THEIRS]);
    const wallet::Wallet& w = mWallet.wallet();
    // mBalanceShown dates from the stake, so the prize is added for display: 1500 left after the
    // stake and a prize of 1000 show 2500. The other branch reads w.mChips and must not add
    // winnings, or the prize would count twice. Statistics are recorded in that branch alone.
    if (mLink && mLink->remote()) {
        // A table of people: its chips are the server's, as its events told them.
        mWallet.showGrouped(mBalanceShown + winnings);
    } else {
        stats::recordMatch(mGameMode, won, result.tens[rules::OURS], w.mWinStreak, w.mChips);
        mWallet.showGrouped(w.mChips);
    }
    clearAllGlows();
    Log::info(resultLine);
}

// Closing the result leads straight into the next game, even when there is no dialog to hide.
// backToMenu() is the way out that starts none.
void GameManager::closeWinDialog() {
    Log::info("closeWinDialog");
    if (mWinDialog) mWinDialog->hide();
    createNewGame();
}

void GameManager::closeLoseDialog() {
    Log::info("closeLoseDialog");
    if (mLossDialog) mLossDialog->hide();
    createNewGame();
}
