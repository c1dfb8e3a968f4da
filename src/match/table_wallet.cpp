#include "match/table_wallet.h"

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"

using platform::Log;

void TableWallet::load(platform::PrefsStore& store) {
    if (mWallet.loadProgress(store)) show(mWallet.mChips);
    Log::info(fmt::format("mChips: {}, mTotalWins: {}, mWinStreak: {}", mWallet.mChips, mWallet.mTotalWins,
                          mWallet.mWinStreak));
}

void TableWallet::save(platform::PrefsStore& store) const {
    Log::info(fmt::format("saveProgress mChips: {}, mTotalWins: {}, mWinStreak: {}", mWallet.mChips,
                          mWallet.mTotalWins, mWallet.mWinStreak));
    mWallet.saveProgress(store);
}

void TableWallet::show(int64_t chips) const {
    if (mLabel) mLabel->setText(wallet::shownText(chips));
}

void TableWallet::showGrouped(int64_t chips) const {
    if (mLabel) mLabel->setText(wallet::groupedText(chips));
}

void TableWallet::reward(int64_t chips, platform::PrefsStore& store) {
    // The table's wallet is the one its next save writes, so it must hear of the reward, or the
    // stored chips would be overwritten again.
    mWallet.pay(chips);
    show(mWallet.mChips);
    Log::info(fmt::format("reward: {} chips to the table, mChips: {}", chips, mWallet.mChips));
    save(store);
}
