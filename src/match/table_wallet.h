#pragma once
// The table's side of the one wallet: the chips, wins and streak as stored, shown in the table's
// wallet label, and paid into by a reward earned at the table. The match's stake and prize go
// through the driver (match/wallet_chips.h); the label shows them when the table shows them.
#include <cstdint>

#include "wallet/wallet.h"

namespace platform {
class PrefsStore;
class Text;
}  // namespace platform

class TableWallet {
  public:
    void attach(platform::Text* label) { mLabel = label; }
    wallet::Wallet& wallet() { return mWallet; }
    const wallet::Wallet& wallet() const { return mWallet; }
    int64_t chips() const { return mWallet.mChips; }

    // The stored chips, wins and streak; the label shows stored chips. Logs what it read.
    void load(platform::PrefsStore& store);
    // Logs and stores the chips, wins and streak.
    void save(platform::PrefsStore& store) const;
    // The label: plainly ("10500"), or grouped ("10,500") right after a result.
    void show(int64_t chips) const;
    void showGrouped(int64_t chips) const;
    // A reward earned at the table: paid, shown and stored at once.
    void reward(int64_t chips, platform::PrefsStore& store);

  private:
    wallet::Wallet mWallet;
    platform::Text* mLabel = nullptr;
};
