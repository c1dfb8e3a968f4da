#pragma once
// The desktop's one wallet as the chips of a table's driver: only the human's seat plays for
// chips, by the wallet's own amounts and rules, and every change is written to the store at once
// (when there is one), so closing the game at any moment loses nothing and gives nothing back.
#include "match/driver.h"
#include "wallet/wallet.h"

namespace platform {
class PrefsStore;
}

namespace match {

class WalletChips final : public ChipsAccount {
  public:
    // `store`: where the progress is kept; none keeps it in memory only.
    explicit WalletChips(wallet::Wallet& wallet, platform::PrefsStore* store = nullptr)
        : mWallet(wallet), mStore(store) {}

    bool playsForChips(rules::Seat seat) const override { return seat == rules::YOU; }
    int64_t balance(rules::Seat) const override { return mWallet.mChips; }
    bool canStake(rules::Seat) const override { return mWallet.canStake(); }
    void gift(rules::Seat) override;
    int64_t stake(rules::Seat) override;
    int64_t settle(rules::Seat, bool won) override;

  private:
    void save();
    wallet::Wallet& mWallet;
    platform::PrefsStore* mStore;
};

}  // namespace match
