#pragma once
// The desktop's table: a match::Driver on this machine with the player at YOU and the computer at
// the three other seats at the levels of the settings, staking and paying through the one wallet.
#include <deque>
#include <memory>

#include "match/saved_match.h"
#include "match/table_link.h"
#include "match/wallet_chips.h"

namespace platform {
class PrefsStore;
}

class LocalTable final : public TableLink {
  public:
    // `random`: where the table's draws come from, when not from a source of its own seeded with
    // setup.seed; it must outlive the table.
    LocalTable(const match::DriverSetup& setup, wallet::Wallet& wallet, platform::PrefsStore* store,
               match::RandomSource* random = nullptr);
    // A table whose match is where the driver stands (a match resumed, or a test's position).
    LocalTable(match::Driver driver, wallet::Wallet& wallet, platform::PrefsStore* store);

    void sitDown() override;
    match::Refusal hide(rules::Card card) override;
    match::Refusal play(rules::Card card) override;
    match::Refusal nextMatch() override;
    std::optional<match::Event> nextEvent() override;
    const match::Event* pendingEvent() const override {
        return mPending.empty() ? nullptr : &mPending.front();
    }
    match::Wait waiting() const override;
    std::optional<rules::Observation> view() const override;
    std::optional<ai::DecisionRequest> adviceRequest() const override;
    const rules::MatchState* model() const override { return mDriver.state(); }

    // The computer seats' levels, from the next decision on.
    void setLevels(ai::Level opponents, ai::Level partner);
    // Where every step of the match is kept so that it survives the window closing (none: kept
    // nowhere, as in a simulation). It must outlive the table.
    void keep(SavedMatch* keeper) { mKeeper = keeper; }
    const match::Driver& driver() const { return mDriver; }

  private:
    // Queues what the last action or step brought, and keeps it.
    void took();

    // Until the player sits down the driver takes no step.
    bool mSeated = false;
    match::WalletChips mChips;
    match::Driver mDriver;
    std::vector<match::Event> mStep;
    std::deque<match::Event> mPending;
    SavedMatch* mKeeper = nullptr;
};
