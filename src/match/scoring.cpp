// The score of a match and its result.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "match/match_result.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "screens/result_dialogs.h"
#include "wallet/stats.h"

using platform::Log;

namespace {

void logScores(int ourScore, int ourMindi, int theirScore, int theirMindi) {
    Log::info(fmt::format("mOurScore: {}, mOurMindiScore: {}", ourScore, ourMindi));
    Log::info(fmt::format("mTheirScore: {}, mTheirMindiScore: {}", theirScore, theirMindi));
}

void fill(Kx_ResultDialog* dialog, int ourScore, int ourMindi, int theirScore, int theirMindi) {
    dialog->mOurScore = ourScore;
    dialog->mOurMindi = ourMindi;
    dialog->mTheirScore = theirScore;
    dialog->mTheirMindi = theirMindi;
}

// Tricks and tens of both teams as the model counts them; nothing before a match is dealt.
struct Counts {
    int ourScore = 0, theirScore = 0, ourMindi = 0, theirMindi = 0;
};

Counts countsOf(const rules::MatchState* m) {
    if (!m) return {};
    return {m->tricks(rules::OURS), m->tricks(rules::THEIRS), m->tens(rules::OURS), m->tens(rules::THEIRS)};
}

}  // namespace

void GameManager::setScore(Player* winner, int) {
    if (!winner) return;
    // The model counted the trick (and its tens) for the winner's team when it was played.
    const Counts c = countsOf(match());
    logScores(c.ourScore, c.ourMindi, c.theirScore, c.theirMindi);
    updateScores();
}

void GameManager::updateScores() {
    const Counts c = countsOf(match());
    if (mOurHandScoreLbl) mOurHandScoreLbl->setText(fmt::format("Hands: {}", c.ourScore));
    if (mTheirHandScoreLbl) mTheirHandScoreLbl->setText(fmt::format("Hands: {}", c.theirScore));
    if (mOurHandsPanel) mOurHandsPanel->setActive(true);
    if (mTheirHandsPanel) mTheirHandsPanel->setActive(true);
    // At 0 a label keeps its old text; its panel is hidden until that team takes a ten.
    if (c.ourMindi > 0 && mOurMindiScoreLbl) mOurMindiScoreLbl->setText(std::to_string(c.ourMindi));
    if (c.theirMindi > 0 && mTheirMindiScoreLbl) mTheirMindiScoreLbl->setText(std::to_string(c.theirMindi));
}

void GameManager::showScoreCard() {
    Log::info("showScoreCard");
    const Counts c = countsOf(match());
    logScores(c.ourScore, c.ourMindi, c.theirScore, c.theirMindi);

    std::string resultLine;
    const bool won = rules::ourTeamWins(c.ourScore, c.theirScore, c.ourMindi, c.theirMindi);
    if (!won) {
        if (mLossDialog) {
            fill(mLossDialog, c.ourScore, c.ourMindi, c.theirScore, c.theirMindi);
            mLossDialog->mStake = mStakeTaken;
            mLossDialog->mWinnings = 0;
            mLossDialog->show();
        }
        playSound(LOSS_SOUND);
        mWallet.recordLoss();
        resultLine = match_result::lossLine(c.theirScore, c.theirMindi);
    } else {
        if (mWinDialog) {
            fill(mWinDialog, c.ourScore, c.ourMindi, c.theirScore, c.theirMindi);
            mWinDialog->mStake = mStakeTaken;
            mWinDialog->mWinnings = wallet::PRIZE;
            mWinDialog->show();
        }
        playSound(WIN_SOUND);
        mWallet.recordWin();
        resultLine = match_result::winLine(c.ourScore, c.ourMindi);
    }
    stats::recordMatch(mGameMode, won, c.ourMindi, mWinStreak, mChips);
    // On the disk at once, so the result stands even if the game is closed before the next match.
    mWallet.saveProgress(platform::PrefsStore::instance());
    if (mCoinText) mCoinText->setText(wallet::groupedText(mChips));
    clearAllGlows();
    Log::info(resultLine);
}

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
