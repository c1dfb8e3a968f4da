/*
 * Holds the wallet arithmetic and its stored form, and links rewarded videos to whichever table is
 * loaded. Loading checks the stored values and repairs bad ones in memory; stake, pay and
 * recordWin then change only the Wallet object, so a caller has to follow them with saveChips or
 * saveProgress. Both saves also update the chip record in stats before the one write to disk. The
 * two globals are plain registrations: they hold what was last set and are empty until then.
 */
#include "wallet/wallet.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/prefs.h"
#include "wallet/stats.h"

using platform::Log;
using platform::PrefsStore;
using platform::SceneObject;

namespace wallet {
namespace {
RewardVideoService* gRewardService = nullptr;
TableRewardReceiver gTableReward;

// A stored text as a log line may show it: short, and with nothing that could break the line.
std::string shown(const std::string& text) {
    std::string out;
    // The cast matters where char is signed: bytes of non-ASCII text would be negative, compare
    // below 0x20 and turn into '?'.
    for (char c : text.substr(0, 40))
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    return text.size() > 40 ? out + "..." : out;
}
}  // namespace

// `out` is written only on success, so a caller's default survives a failure. Negative numbers are
// accepted; loadChips turns them away itself.
bool parseChips(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    int64_t v = 0;
    const char* b = text.data();
    const char* e = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(b, e, v);
    // from_chars stops at the first character it cannot use, so the end check is what rejects
    // "10500x". A number beyond 64 bits comes back as an error code.
    if (ec != std::errc() || ptr != e) return false;
    out = v;
    return true;
}

std::string plainText(int64_t chips) {
    return std::to_string(chips);
}

std::string shownText(int64_t chips) {
    return platform::formatNumber(chips, platform::NumberStyle::Plain);
}

std::string groupedText(int64_t chips) {
    return platform::formatNumber(chips, platform::NumberStyle::Grouped);
}

bool Wallet::loadChips(PrefsStore& store) {
    if (!store.hasKey(CHIPS_KEY)) return false;
    int64_t chips = 0;
    // The game writes decimal text; a store edited by hand may hold a plain number.
    const bool number = store.hasInt(CHIPS_KEY);
    // A plain number is turned into text first, so both stored forms pass the same checks below.
    const std::string text = number ? std::to_string(store.getInt64(CHIPS_KEY)) : store.getString(CHIPS_KEY);
    if (!parseChips(text, chips)) {
        Log::warning("wallet: the stored chips '" + shown(text) + "' are not a number; read as 0");
        chips = 0;
    } else if (chips < 0) {
        Log::warning(fmt::format("wallet: the stored chips {} are below zero; read as 0", chips));
        chips = 0;
    }
    mChips = chips;
    // True even when the text was damaged: the result says that the key was there, not that its
    // value was good.
    return true;
}

int readCount(const PrefsStore& store, const std::string& key, int current) {
    if (!store.hasKey(key)) return current;
    if (!store.hasInt(key)) {
        Log::warning(fmt::format("wallet: the stored {} '{}' is not a number; read as 0", key,
                                 shown(store.getString(key))));
        return 0;
    }
    const int n = store.getInt(key);
    if (n >= 0) return n;
    Log::warning(fmt::format("wallet: the stored {} {} is below zero; read as 0", key, n));
    return 0;
}

bool Wallet::loadProgress(PrefsStore& store) {
    const bool stored = loadChips(store);
    mTotalWins = readCount(store, TOTAL_WINS_KEY, mTotalWins);
    mWinStreak = readCount(store, WIN_STREAK_KEY, mWinStreak);
    return stored;
}

// The limit is inclusive: 500 chips can pay and leave 0, while 499 are refused and stay as they
// are.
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
    // The room left is compared before adding, since signed overflow is undefined. With 200 chips
    // of room, a payment of 500 stops at the maximum. The early return for amounts of 0 or less
    // keeps MOST - amount itself in range.
    mChips = mChips > MOST - amount ? MOST : mChips + amount;
}

void Wallet::recordWin() {
    // The stake was taken earlier, so a won match nets 500: 10000 becomes 9500, then 10500.
    pay(PRIZE);
    if (mTotalWins < std::numeric_limits<int>::max()) ++mTotalWins;
    if (mWinStreak < std::numeric_limits<int>::max()) ++mWinStreak;
}

void Wallet::saveChips(PrefsStore& store) const {
    store.setString(CHIPS_KEY, plainText(mChips));
    // Has to come before save, so that the chip record goes to disk in the same write as the
    // wallet.
    stats::noteChipsHeld(store, mChips);
    store.save();
}

void Wallet::saveProgress(PrefsStore& store) const {
    store.setString(CHIPS_KEY, plainText(mChips));
    stats::noteChipsHeld(store, mChips);
    store.setInt(TOTAL_WINS_KEY, mTotalWins);
    store.setInt(WIN_STREAK_KEY, mWinStreak);
    store.save();
}

void setRewardVideoService(RewardVideoService* service) {
    // Only the pointer is kept, so whoever installs a service must set null before destroying it.
    gRewardService = service;
}
RewardVideoService* rewardVideoService() {
    return gRewardService;
}

void setTableRewardReceiver(TableRewardReceiver receiver) {
    gTableReward = std::move(receiver);
}

bool creditTableReward(int64_t chips) {
    // Calling an empty std::function throws, so a receiver without `credit` is treated as no
    // table.
    if (!gTableReward.credit) return false;
    gTableReward.credit(chips);
    return true;
}

const platform::SceneObject* tableWalletLabel() {
    return gTableReward.walletLabel ? gTableReward.walletLabel() : nullptr;
}

}  // namespace wallet
