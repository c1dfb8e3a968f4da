// The score of a match and its result.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "match/match_result.h"
#include "screens/result_dialogs.h"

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

}  // namespace

void GameManager::setScore(Player* winner, int mindiCount) {
    if (!winner) return;
    ++mNumOfHands;
    if (seats::isOurTeam(winner->mPlayerPosition)) {
        ++mOurScore;
        mOurMindiScore += mindiCount;
    } else {
        ++mTheirScore;
        mTheirMindiScore += mindiCount;
    }
    logScores(mOurScore, mOurMindiScore, mTheirScore, mTheirMindiScore);
    updateScores();
}

void GameManager::updateScores() {
    if (mOurHandScoreLbl) mOurHandScoreLbl->setText(fmt::format("Hands: {}", mOurScore));
    if (mTheirHandScoreLbl) mTheirHandScoreLbl->setText(fmt::format("Hands: {}", mTheirScore));
    if (mOurHandsPanel) mOurHandsPanel->setActive(true);
    if (mTheirHandsPanel) mTheirHandsPanel->setActive(true);
    // At 0 a label keeps its old text; its panel is hidden until that team takes a ten.
    if (mOurMindiScore > 0 && mOurMindiScoreLbl) mOurMindiScoreLbl->setText(std::to_string(mOurMindiScore));
    if (mTheirMindiScore > 0 && mTheirMindiScoreLbl)
        mTheirMindiScoreLbl->setText(std::to_string(mTheirMindiScore));
}

void GameManager::showScoreCard() {
    Log::info("showScoreCard");
    logScores(mOurScore, mOurMindiScore, mTheirScore, mTheirMindiScore);

    std::string resultLine;
    if (!match_result::ourTeamWins(mOurScore, mTheirScore, mOurMindiScore, mTheirMindiScore)) {
        if (mLossDialog) {
            fill(mLossDialog, mOurScore, mOurMindiScore, mTheirScore, mTheirMindiScore);
            mLossDialog->show();
        }
        playSound(LOSS_SOUND);
        mWallet.recordLoss();
        resultLine = match_result::lossLine(mTheirScore, mTheirMindiScore);
    } else {
        if (mWinDialog) {
            fill(mWinDialog, mOurScore, mOurMindiScore, mTheirScore, mTheirMindiScore);
            mWinDialog->show();
        }
        playSound(WIN_SOUND);
        mWallet.recordWin();
        resultLine = match_result::winLine(mOurScore, mOurMindiScore);
    }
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
