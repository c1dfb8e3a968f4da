#include "wallet/wallet.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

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

// A stored text as a log line may show it: short, and with nothing that could break the line.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 40))
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    return text.size() > 40 ? out + "..." : out;
}
}  // namespace

bool parseChips(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    int64_t v = 0;
    const char* b = text.data();
    const char* e = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || ptr != e) return false;
    out = v;
    return true;
}

std::string plainText(int64_t chips) {
    return std::to_string(chips);
}

std::string groupedText(int64_t chips) {
    // Work on the magnitude as unsigned so the most negative value has one too.
    const bool negative = chips < 0;
    const uint64_t magnitude =
        negative ? uint64_t(0) - static_cast<uint64_t>(chips) : static_cast<uint64_t>(chips);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

bool Wallet::loadChips(PrefsStore& store) {
    if (!store.hasKey(CHIPS_KEY)) return false;
    const std::string text = store.getString(CHIPS_KEY);
    int64_t chips = 0;
    if (!parseChips(text, chips)) {
        Log::warning("wallet: the stored chips '" + shown(text) + "' are not a number; read as 0");
        chips = 0;
    } else if (chips < 0) {
        Log::warning(fmt::format("wallet: the stored chips {} are below zero; read as 0", chips));
        chips = 0;
    }
    mChips = chips;
    return true;
}

void Wallet::loadProgress(PrefsStore& store) {
    loadChips(store);
    if (store.hasKey(TOTAL_WINS_KEY)) mTotalWins = store.getInt(TOTAL_WINS_KEY);
    if (store.hasKey(WIN_STREAK_KEY)) mWinStreak = store.getInt(WIN_STREAK_KEY);
}

bool Wallet::stake() {
    if (!canStake()) {
        Log::warning(
            fmt::format("wallet: {} chips cannot pay the stake of {}; nothing taken", mChips, STAKE));
        return false;
    }
    mChips -= STAKE;
    return true;
}

void Wallet::pay(int64_t amount) {
    if (amount <= 0) return;
    constexpr int64_t MOST = std::numeric_limits<int64_t>::max();
    mChips = mChips > MOST - amount ? MOST : mChips + amount;
}

void Wallet::recordWin() {
    pay(PRIZE);
    if (mTotalWins < std::numeric_limits<int>::max()) ++mTotalWins;
    if (mWinStreak < std::numeric_limits<int>::max()) ++mWinStreak;
}

void Wallet::saveChips(PrefsStore& store) const {
    store.setString(CHIPS_KEY, plainText(mChips));
    store.save();
}

void Wallet::saveProgress(PrefsStore& store) const {
    store.setString(CHIPS_KEY, plainText(mChips));
    store.setInt(TOTAL_WINS_KEY, mTotalWins);
    store.setInt(WIN_STREAK_KEY, mWinStreak);
    store.save();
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
    if (mWallet.loadChips(store) && mCoinText) mCoinText->setText(wallet::plainText(mChips));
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
    mWallet.saveProgress(PrefsStore::instance());
}

bool GameManager::topUpShortWallet() {
    if (mWallet.canStake()) return false;
    mWallet.gift();
    if (mCoinText) mCoinText->setText(wallet::plainText(mChips));
    saveProgress();
    if (mMessageBox) mMessageBox->show("Congratulations, you have been rewarded 10000 coins.");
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
    if (mWallet.stake()) {
        Log::info(fmt::format("placeYourChips after -500: {}", mChips));
        // On the disk at once: the chips on the table are lost even if the game is closed now.
        mWallet.saveProgress(PrefsStore::instance());
    }
    if (mCoinText) mCoinText->setText(wallet::plainText(mChips));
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
