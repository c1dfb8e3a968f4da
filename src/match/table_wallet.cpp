// The table's wallet: the stored progress, the stake with its coins, rewards, and leaving the
// table.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "wallet/wallet.h"

using platform::Log;
using platform::PrefsStore;
using platform::SceneObject;

namespace {

platform::Image* seatPicture(const Player& seat) {
    SceneObject* o = seat.mProfile ? seat.mProfile->findChild("profileMask/profile") : nullptr;
    return o ? o->getComponent<platform::Image>() : nullptr;
}

// No computer seat wears the picture the player chose: one that would gets the first picture no
// seat shows.
void keepSeatPicturesApart(const std::vector<std::unique_ptr<Player>>& players,
                           const std::vector<platform::SpritePtr>& pictures,
                           const platform::SpritePtr& yours) {
    if (!yours) return;
    for (size_t p = 1; p < players.size(); ++p) {
        platform::Image* img = seatPicture(*players[p]);
        if (!img || img->mSprite != yours) continue;
        for (const platform::SpritePtr& other : pictures) {
            bool shown = other == yours;
            for (size_t q = 1; q < players.size() && !shown; ++q) {
                const platform::Image* at = seatPicture(*players[q]);
                shown = at && at->mSprite == other;
            }
            if (shown) continue;
            img->setSprite(other);
            break;
        }
    }
}

}  // namespace

void GameManager::loadProgress() {
    auto& store = PrefsStore::instance();
    if (mWallet.loadProgress(store) && mCoinText) mCoinText->setText(wallet::plainText(mChips));
    if (store.hasKey(PROFILE_PIC)) {
        int index = store.getInt(PROFILE_PIC);
        if (index >= 0 && index < static_cast<int>(mProfilePics.size())) {
            mProfileIndex = index;
            if (mProfilePic) mProfilePic->setSprite(mProfilePics[static_cast<size_t>(index)]);
            keepSeatPicturesApart(mPlayers, mProfilePics, mProfilePics[static_cast<size_t>(index)]);
        } else {
            Log::warning(
                fmt::format("stored profile picture {} is out of range; keeping the scene's", index));
        }
    }
    Log::info(fmt::format("mChips: {}, mTotalWins: {}, mWinStreak: {}", mChips, mTotalWins, mWinStreak));
}

void GameManager::saveProgress() {
    Log::info(fmt::format("saveProgress mChips: {}, mTotalWins: {}, mWinStreak: {}", mChips, mTotalWins,
                          mWinStreak));
    mWallet.saveProgress(PrefsStore::instance());
}

bool GameManager::topUpShortWallet() {
    if (mWallet.canStake()) return false;
    mWallet.gift();
    if (mCoinText) mCoinText->setText(wallet::plainText(mChips));
    saveProgress();
    if (mMessageBox) mMessageBox->show(wallet::GIFT_MESSAGE);
    return true;
}

void GameManager::startFirstMatch() {
    // The first match of the scene checks the wallet as every later one does; after the gift's
    // OK it goes on with the draw.
    if (topUpShortWallet()) {
        mDrawAfterGift = true;
        return;
    }
    startRoutine(placeYourChips());
    startRoutine(dealACardToAllPlayers());
}

platform::TimedRoutine GameManager::placeYourChips() {
    if (mPlacedAlready) co_return;
    mPlacedAlready = true;
    co_await platform::waitSeconds(tableSeconds(0.3));
    std::array<glm::vec3, 4> home{};
    for (size_t i = 0; i < mCoinObjects.size(); ++i) {
        SceneObject* coin = mCoinObjects[i];
        if (!coin) continue;
        coin->setActive(true);
        home[i] = coin->worldPosition();
        SceneObject* bet = mBetPosition;
        platform::tween::move(coin, {0.0f, 0.0f, 0.0f}, tableSeconds(0.4))
            ->setOwner(this)
            .onComplete([coin, bet, this] {
                glm::vec3 to = bet ? bet->worldPosition() : glm::vec3(0.0f);
                platform::tween::move(coin, to, tableSeconds(0.3))->setOwner(this).onComplete([coin, bet] {
                    if (bet) bet->setActive(true);
                    coin->setActive(false);
                });
            });
        playSound(COIN_JIGGLE);
    }
    co_await platform::waitSeconds(tableSeconds(1.0));
    for (size_t i = 0; i < mCoinObjects.size(); ++i)
        if (mCoinObjects[i]) mCoinObjects[i]->setWorldPosition(home[i]);
    Log::info(fmt::format("placeYourChips: {}", mChips));
    if (mWallet.stake()) {
        mStakeTaken = wallet::STAKE;
        Log::info(fmt::format("placeYourChips after -500: {}", mChips));
        // On the disk at once: the chips on the table are lost even if the game is closed now.
        mWallet.saveProgress(PrefsStore::instance());
    }
    if (mCoinText) mCoinText->setText(wallet::plainText(mChips));
}

void GameManager::backToMenu() {
    // The match is over and its result stored; the next one is not set up, so nothing is staked.
    Log::info("backToMenu");
    if (mWinDialog && mWinDialog->isShowing) mWinDialog->hide();
    if (mLossDialog && mLossDialog->isShowing) mLossDialog->hide();
    if (mDialogBG) mDialogBG->setActive(false);
    mMatchOver = true;
    saveProgress();
    // The dialog slides away first.
    platform::tween::delayedCall(
        0.3, [this] { loadTitleScene(); }, sceneObject());
}

void GameManager::showRewardAd() {
    auto* service = wallet::rewardVideoService();
    if (!service || !service->show) return;
    service->show("tryagain");
}

void GameManager::onRewardAdCompleted() {
    Log::info("Congrats, you got 500 coins");
    rewardAdWatched = true;
}

void GameManager::onRewardAdClosed() {
    Log::info("game mgr: onRewardAdClosed");
    if (rewardAdWatched) {
        mWallet.pay(wallet::REWARD);
        mWallet.saveProgress(PrefsStore::instance());
        Log::info(fmt::format("rewardAdWatched is true, game mgr: onRewardAdClosed: {}", mChips));
        startRoutine(rewardChips());
        rewardAdWatched = false;
    } else {
        if (mCoinText) mCoinText->setText(wallet::plainText(mChips));
        rewardAdWatched = false;
        Log::info(fmt::format("rewardAdWatched is false, game mgr: onRewardAdClosed: {}", mChips));
        createNewGame();
    }
}

platform::TimedRoutine GameManager::rewardChips() {
    Log::info("rewardChips");
    co_await platform::waitSeconds(tableSeconds(0.3));
    co_await platform::waitSeconds(tableSeconds(0.1));
}

void GameManager::creditReward(int64_t chips) {
    // The table's wallet is the one its next save writes, so it must hear of the reward, or the
    // stored chips would be overwritten again.
    mWallet.pay(chips);
    if (mCoinText) mCoinText->setText(wallet::plainText(mChips));
    Log::info(fmt::format("reward: {} chips to the table, mChips: {}", chips, mChips));
    saveProgress();
}

void GameManager::quitGame() {
    Log::info("quitGame");
    // The table is being left: the draw, the deal or a turn still under way would go on working
    // with the cards destroyed below.
    stopAllRoutines();
    if (mInfoDialog && mInfoDialog->isShowing) mInfoDialog->hide();
    if (mDialogBG) mDialogBG->setActive(false);
    if (mQuitDialog) mQuitDialog->hide();
    for (auto& seat : mPlayers) {
        for (SceneObject* card : seat->mCards) card->destroy();
        seat->mCards.clear();
        if (seat->mHiddenCard) {
            seat->mHiddenCard->destroy();
            seat->mHiddenCard = nullptr;
        }
    }
    clearTable();
    // Nothing more may start on this table: it is being left.
    mMatchOver = true;
    saveProgress();
    platform::tween::delayedCall(
        0.5, [this] { loadTitleScene(); }, sceneObject());
}

void GameManager::dontQuit() {
    if (mDialogBG) mDialogBG->setActive(false);
    if (mQuitDialog) mQuitDialog->hide();
}

void GameManager::loadTitleScene() {
    platform::engine().loadScene("TitleScene");
}
