/*
 * Passes the player's actions to the driver as seat YOU and hands back what happened as a queue of
 * events. The events of each action or step land in mStep, and took() adds them to mPending, which
 * nextEvent() empties one at a time. The driver is stepped only once that queue is empty and the
 * player has sat down, so one step's events are taken before the next step is made.
 */
#include "match/local_table.h"

LocalTable::LocalTable(const match::DriverSetup& setup, wallet::Wallet& wallet, platform::PrefsStore* store,
                       match::RandomSource* random)
    : mChips(wallet, store), mDriver(setup, random) {
    mDriver.setChips(&mChips);
}

LocalTable::LocalTable(match::Driver driver, wallet::Wallet& wallet, platform::PrefsStore* store)
    : mChips(wallet, store), mDriver(std::move(driver)) {
    mDriver.setChips(&mChips);
}

void LocalTable::sitDown() {
    mSeated = true;
}

void LocalTable::setLevels(ai::Level opponents, ai::Level partner) {
    for (rules::Seat s : {rules::LEFT, rules::RIGHT}) mDriver.setSeat(s, {false, opponents});
    mDriver.setSeat(rules::TOP, {false, partner});
}

void LocalTable::took() {
    mPending.insert(mPending.end(), mStep.begin(), mStep.end());
    if (mKeeper && !mStep.empty()) mKeeper->record(mDriver.setup(), mStep);
}

match::Refusal LocalTable::hide(rules::Card card) {
    mStep.clear();
    const match::Refusal r = mDriver.hide(rules::YOU, card, mStep);
    took();
    // The listener is called after took(), so nextEvent() already has the new events when it runs;
    // a refused action does not call it.
    if (r == match::Refusal::None && onEvents) onEvents();
    return r;
}

match::Refusal LocalTable::play(rules::Card card) {
    mStep.clear();
    const match::Refusal r = mDriver.play(rules::YOU, card, mStep);
    took();
    if (r == match::Refusal::None && onEvents) onEvents();
    return r;
}

match::Refusal LocalTable::nextMatch() {
    return mDriver.nextMatch();
}

std::optional<match::Event> LocalTable::nextEvent() {
    if (mPending.empty() && mSeated && mDriver.waitingFor().kind == match::WaitKind::Advance) {
        mStep.clear();
        mDriver.step(mStep);
        took();
    }
    if (mPending.empty()) return std::nullopt;
    match::Event e = std::move(mPending.front());
    mPending.pop_front();
    return e;
}

match::Wait LocalTable::waiting() const {
    // While events are queued the answer is Advance, even if the driver already waits for the
    // player, so a caller empties the queue first.
    return mPending.empty() ? mDriver.waitingFor() : match::Wait{match::WaitKind::Advance, rules::NO_SEAT};
}

std::optional<rules::Observation> LocalTable::view() const {
    if (!mDriver.state()) return std::nullopt;
    return mDriver.state()->observe(rules::YOU);
}

std::optional<ai::DecisionRequest> LocalTable::adviceRequest() const {
    return mDriver.adviceRequest(rules::YOU, ai::BEST_LEVEL);
}
