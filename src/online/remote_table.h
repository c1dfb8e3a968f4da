#pragma once
// A table of people, as the table plays it: the service's events (already filtered for the player's
// seat) turned to the table's frame and handed out one at a time as the table shows them, the
// player's taps sent to the service, and what the player's seat may know (its view) kept from the
// events the table has shown. The service is the only judge: a card sent is played when the service
// says it was.
//
// The events of the next match wait until the table has shown the result and asks for them, as a
// local table's do; a new match that begins while the result still shows closes it (the service
// does not wait).
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "match/table_link.h"
#include "online/table_messages.h"

namespace online {

class RemoteTable final : public TableLink {
  public:
    // `send` takes the service's messages (hide, play) and gives their ref.
    explicit RemoteTable(std::function<int64_t(nlohmann::json)> send) : mSend(std::move(send)) {}

    // ---- what the service said ----
    // The player's service seat, from the table's messages.
    void setYou(int you) { mYou = you; }
    int you() const { return mYou; }
    // An "event" message.
    void event(const nlohmann::json& message);
    // A "turn" message.
    void turn(const TurnInfo& turn);
    // A "state" message: what the seat may know, on sitting down again. True when it says more
    // than the events did (some were missed while away): the table must be laid out anew from it.
    bool resume(const StateInfo& state);
    // An "error" about one of the player's actions: the turn is the player's again.
    void refused(const ErrorInfo& error);

    // ---- the table ----
    void sitDown() override { mSeated = true; }
    match::Refusal hide(rules::Card card) override;
    match::Refusal play(rules::Card card) override;
    match::Refusal nextMatch() override;
    std::optional<match::Event> nextEvent() override;
    const match::Event* pendingEvent() const override;
    match::Wait waiting() const override;
    std::optional<rules::Observation> view() const override;
    // The hint, worked out on this machine from the seat's view.
    std::optional<ai::DecisionRequest> adviceRequest() const override;
    bool remote() const override { return true; }

    // Whose turn it is and how long they have (for the turn ring), in the table's frame; none when
    // the match waits for no seat, or the table still shows what came before.
    std::optional<TurnInfo> turnShown() const;
    // The next match has begun at the service while the table still shows the last result.
    bool nextMatchWaiting() const;
    int64_t lastSeq() const { return mSeqArrived; }
    // How many turns the service has given: a new one is a new count.
    int turns() const { return mTurns; }

  private:
    bool belongsToNextMatch(const match::Event& e) const;
    void apply(const match::Event& e);
    match::Refusal act(const char* type, rules::Card card, bool hide);

    std::function<int64_t(nlohmann::json)> mSend;
    int mYou = 0;
    int mTurns = 0;
    bool mSeated = false;
    std::deque<match::Event> mPending;
    int64_t mSeqArrived = 0;
    // The seat's view as far as the table has shown the events.
    std::optional<rules::Observation> mView;
    bool mShownOver = false;           // the table has shown the match's end
    bool mNextAsked = false;           // ... and asked for the next
    std::optional<TurnInfo> mTurn;     // local seat; the service's latest
    std::optional<TurnInfo> mSentFor;  // the turn an action was sent for, until the service answers
};

}  // namespace online
