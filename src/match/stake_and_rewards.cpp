// The table's chips: the stored progress, the gift, the stake with its coins, rewards, and
// leaving the table.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "screens/dialogs.h"
#include "screens/profile_pictures.h"
#include "screens/result_dialogs.h"
#include "wallet/wallet.h"

using platform::Log;
using platform::PrefsStore;
using platform::SceneObject;
using platform::TimedRoutine;

// The seats need their panels and pictures before this runs, since keepPicturesApart() compares
// what they show at that moment. The stored index is used unchecked, so it must lie below the size
// passed to stored(). With no stored choice the scene's pictures stay as they are.
void GameManager::loadProgress() {
    auto& store = PrefsStore::instance();
    mWallet.load(store);
    if (const std::optional<int> index =
            profile_pictures::stored(store, mScene.profilePics.size(), "the scene's")) {
        mProfileIndex = *index;
        const platform::SpritePtr& yours = mScene.profilePics[static_cast<size_t>(*index)];
        if (mScene.profilePic) mScene.profilePic->setSprite(yours);
        mSeats.keepPicturesApart(mScene.profilePics, yours);
    }
}

void GameManager::saveProgress() {
    mWallet.save(PrefsStore::instance());
}

TimedRoutine GameManager::giveGift(const match::Credited& gift) {
    // A wallet that cannot pay the stake was topped up (and stored): the match waits for the
    // message's OK.
    mWallet.show(gift.balance);
    saveProgress();
    // Without a message box there is no OK to wait for, so the routine ends here with the balance
    // already shown and saved.
    if (!mMessageBox) co_return;
    mMessageBox->show(wallet::GIFT_MESSAGE);
    co_await platform::waitUntil([this] { return !mMessageBox->isShowing; });
}

// The stake is taken by value because the routine uses it again after its waits, when the caller's
// event may be gone.
TimedRoutine GameManager::placeYourChips(match::Staked stake) {
    mStakeShown = stake.amount;
    mBalanceShown = stake.balance;
    co_await mPace.clock().wait(pace::STAKE_START);
    // Must have at least as many places as coinObjects, since both are indexed by i.
    std::array<glm::vec3, 4> home{};
    SceneObject* bet = mScene.betPosition;
    for (size_t i = 0; i < mScene.coinObjects.size(); ++i) {
        SceneObject* coin = mScene.coinObjects[i];
        if (!coin) continue;
        coin->setActive(true);
        home[i] = coin->worldPosition();
        // Each coin flies in two legs, the second started when the first ends. The pot's position
        // is read at that point, and the world origin stands in when there is no pot. The coin
        // hides on arrival, just after the pot is lit.
        mPace.clock()
            .move(coin, {0.0f, 0.0f, 0.0f}, pace::COIN_TO_MIDDLE)
            ->setOwner(this)
            .onComplete([this, coin, bet] {
                const glm::vec3 to = bet ? bet->worldPosition() : glm::vec3(0.0f);
                mPace.clock().move(coin, to, pace::COIN_TO_POT)->setOwner(this).onComplete([coin, bet] {
                    if (bet) bet->setActive(true);
                    coin->setActive(false);
                });
            });
        playSound(COIN_JIGGLE);
    }
    // This wait has to outlast both legs: a coin put home while still flying could be carried off
    // again by its move.
    co_await mPace.clock().wait(pace::STAKE_SHOWN);
    // The coins go back while hidden, because the next stake reads their positions as home; left
    // at the pot, they would start from there.
    for (size_t i = 0; i < mScene.coinObjects.size(); ++i)
        if (mScene.coinObjects[i]) mScene.coinObjects[i]->setWorldPosition(home[i]);
    // stake.balance is what remains after the stake, so adding the amount gives the earlier
    // figure: 1500 left after a stake of 500 logs 2000, then 1500.
    Log::info(fmt::format("placeYourChips: {}", stake.balance + stake.amount));
    if (stake.amount > 0) Log::info(fmt::format("placeYourChips after -500: {}", stake.balance));
    // The label changes last, once the coins have landed.
    mWallet.show(stake.balance);
}

void GameManager::backToMenu() {
    // The match is over and its result stored; the next one is not set up, so nothing is staked.
    Log::info("backToMenu");
    if (mWinDialog && mWinDialog->isShowing) mWinDialog->hide();
    if (mLossDialog && mLossDialog->isShowing) mLossDialog->hide();
    if (mScene.dialogBG) mScene.dialogBG->setActive(false);
    saveProgress();
    // The dialog slides away first.
    platform::tween::delayedCall(
        pace::MENU_TO_TITLE, [this] { loadTitleScene(); }, sceneObject());
}

// Does nothing when there is no video service or it has no show function. No chips are paid here;
// that waits for onRewardAdClosed().
void GameManager::showRewardAd() {
    auto* service = wallet::rewardVideoService();
    if (!service || !service->show) return;
    service->show("tryagain");
}

// Notes that the video was watched to the end. This must come before onRewardAdClosed(), which
// pays according to the flag.
void GameManager::onRewardAdCompleted() {
    Log::info("Congrats, you got 500 coins");
    rewardAdWatched = true;
}

void GameManager::onRewardAdClosed() {
    Log::info("game mgr: onRewardAdClosed");
    if (rewardAdWatched) {
        // Paid and stored before the routine starts, so the chips are kept even if the routine is
        // stopped during its pauses.
        mWallet.wallet().pay(wallet::REWARD);
        mWallet.wallet().saveProgress(PrefsStore::instance());
        Log::info(fmt::format("rewardAdWatched is true, game mgr: onRewardAdClosed: {}", mWallet.chips()));
        startRoutine(rewardChips());
        // Cleared in both branches, so one watched video pays once and a later close without a
        // completed one pays nothing.
        rewardAdWatched = false;
    } else {
        mWallet.show(mWallet.chips());
        rewardAdWatched = false;
        Log::info(fmt::format("rewardAdWatched is false, game mgr: onRewardAdClosed: {}", mWallet.chips()));
        createNewGame();
    }
}

TimedRoutine GameManager::rewardChips() {
    Log::info("rewardChips");
    for (double pause : pace::REWARD_PAUSES) co_await mPace.clock().wait(pause);
}

void GameManager::creditReward(int64_t chips) {
    mWallet.reward(chips, PrefsStore::instance());
}

// The table is cleared and saved at once, and the title scene is scheduled afterwards, so the
// stopping of routines is over before the delayed call is made.
void GameManager::quitGame() {
    Log::info("quitGame");
    giveUpMatch();
    platform::tween::delayedCall(
        pace::QUIT_TO_TITLE, [this] { loadTitleScene(); }, sceneObject());
}

void GameManager::giveUpMatch() {
    // Leaving forfeits the match, as the dialog says: it is not kept to go on with.
    if (mSaved) mSaved->forfeit();
    // The table is being left: whatever it was showing would go on working with the cards
    // destroyed below.
    stopAllRoutines();
    // A stopped routine never reaches code that would reset this flag, so it is reset here.
    mShowing = false;
    if (mInfoDialog && mInfoDialog->isShowing) mInfoDialog->hide();
    if (mScene.dialogBG) mScene.dialogBG->setActive(false);
    if (mQuitDialog) mQuitDialog->hide();
    // The card objects are destroyed through the hands, so this must come before the hands are
    // emptied. A hand may not hold a null, as its cards are not tested; the hidden card may be
    // null, and its pointer is cleared so that nothing reaches the destroyed object.
    for (Player& seat : mSeats) {
        for (SceneObject* card : seat.mCards) card->destroy();
        seat.mCards.clear();
        if (seat.mHiddenCard) seat.mHiddenCard->destroy();
        seat.mHiddenCard = nullptr;
    }
    clearTable();
    mCards.clear();
    saveProgress();
}

// Touches just the dialog and its backdrop, so the match goes on from where it stood.
void GameManager::dontQuit() {
    if (mScene.dialogBG) mScene.dialogBG->setActive(false);
    if (mQuitDialog) mQuitDialog->hide();
}

void GameManager::loadTitleScene() {
    platform::engine().loadScene("TitleScene");
}
