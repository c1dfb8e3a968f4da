/*
 * Turns a table's gift, stake and result into calls on the wallet, saving after a change; the seat
 * passed in is ignored.
 */
#include "match/wallet_chips.h"

#include "platform/prefs.h"

namespace match {

void WalletChips::save() {
    if (mStore) mWallet.saveProgress(*mStore);
}

void WalletChips::gift(rules::Seat) {
    mWallet.gift();
    save();
}

int64_t WalletChips::stake(rules::Seat) {
    if (!mWallet.stake()) return 0;
    save();
    return wallet::STAKE;
}

int64_t WalletChips::settle(rules::Seat, bool won) {
    // Read first, so the return is the net change.
    const int64_t before = mWallet.mChips;
    if (won)
        mWallet.recordWin();
    else
        mWallet.recordLoss();
    save();
    return mWallet.mChips - before;
}

}  // namespace match
