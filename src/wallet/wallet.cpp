#include "wallet/wallet.h"

#include <fmt/format.h>

#include <charconv>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "screens/dialogs.h"

using platform::Log;
using platform::PrefsStore;
using platform::SceneObject;

namespace wallet {
namespace {
RewardVideoService* gRewardService = nullptr;
}

int64_t parseChips(const std::string& text) {
    int64_t v = 0;
    const char* b = text.data();
    const char* e = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr != e || text.empty()) return 0;
    return v;
}

std::string formatN0(int64_t chips) {
    bool neg = chips < 0;
    uint64_t mag = neg ? 0 - static_cast<uint64_t>(chips) : static_cast<uint64_t>(chips);
    std::string digits = std::to_string(mag);
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out.push_back(digits[static_cast<size_t>(i)]);
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out.push_back(',');
    }
    return neg ? "-" + out : out;
}

void setRewardVideoService(RewardVideoService* service) {
    gRewardService = service;
}
RewardVideoService* rewardVideoService() {
    return gRewardService;
}

}  // namespace wallet

void GameManager::loadProgress() {
    auto& store = PrefsStore::instance();
    if (store.hasKey(CHIPS)) {
        // Stored as decimal text; read back as the 64-bit number it was written as.
        mChips = wallet::parseChips(store.getString(CHIPS));
        if (mCoinText) mCoinText->setText(std::to_string(mChips));
    }
    if (store.hasKey(TOTAL_WINS)) mTotalWins = store.getInt(TOTAL_WINS);
    if (store.hasKey(WIN_STREAK)) mWinStreak = store.getInt(WIN_STREAK);
    if (store.hasKey(PROFILE_PIC)) {
        int index = store.getInt(PROFILE_PIC);
        if (index >= 0 && index < static_cast<int>(mProfilePics.size())) {
            mProfileIndex = index;
            if (mProfilePic) mProfilePic->setSprite(mProfilePics[static_cast<size_t>(index)]);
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
    auto& store = PrefsStore::instance();
    store.setString(CHIPS, std::to_string(mChips));
    store.setInt(TOTAL_WINS, mTotalWins);
    store.setInt(WIN_STREAK, mWinStreak);
    store.save();
}

platform::TimedRoutine GameManager::placeYourChips() {
    if (mPlacedAlready) co_return;
    mPlacedAlready = true;
    co_await platform::waitSeconds(0.3);
    std::array<glm::vec3, 4> home{};
    for (size_t i = 0; i < mCoinObjects.size(); ++i) {
        SceneObject* coin = mCoinObjects[i];
        if (!coin) continue;
        coin->setActive(true);
        home[i] = coin->worldPosition();
        SceneObject* bet = mBetPosition;
        platform::tween::move(coin, {0.0f, 0.0f, 0.0f}, 0.4)->setOwner(this).onComplete([coin, bet, this] {
            glm::vec3 to = bet ? bet->worldPosition() : glm::vec3(0.0f);
            platform::tween::move(coin, to, 0.3)->setOwner(this).onComplete([coin, bet] {
                if (bet) bet->setActive(true);
                coin->setActive(false);
            });
        });
        playSound(COIN_JIGGLE);
    }
    co_await platform::waitSeconds(1.0);
    for (size_t i = 0; i < mCoinObjects.size(); ++i)
        if (mCoinObjects[i]) mCoinObjects[i]->setWorldPosition(home[i]);
    Log::info(fmt::format("placeYourChips: {}", mChips));
    mChips -= 500;
    Log::info(fmt::format("placeYourChips after -500: {}", mChips));
    if (mCoinText) mCoinText->setText(std::to_string(mChips));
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
        mChips += 500;
        Log::info(fmt::format("rewardAdWatched is true, game mgr: onRewardAdClosed: {}", mChips));
        startRoutine(rewardChips());
        rewardAdWatched = false;
    } else {
        if (mCoinText) mCoinText->setText(std::to_string(mChips));
        rewardAdWatched = false;
        Log::info(fmt::format("rewardAdWatched is false, game mgr: onRewardAdClosed: {}", mChips));
        createNewGame();
    }
}

platform::TimedRoutine GameManager::rewardChips() {
    Log::info("rewardChips");
    co_await platform::waitSeconds(0.3);
    co_await platform::waitSeconds(0.1);
}

void GameManager::onStopRewardAnimation(SceneObject*) {
    Log::info("onStopRewardAnimation");
    if (mCoinText) mCoinText->setText(std::to_string(mChips));
    createNewGame();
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
