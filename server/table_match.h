#pragma once
// A server table's matches, on the match driver. The driver judges; this adapter lets the table pace
// it: every seat is a "person" to the driver, so it never runs ahead, and the table has the seat's
// computer act (a computer seat, or a person away or out of time) when its pause or timer is up. Each
// event comes out in its full form (what the store keeps) and in the form each seat may know of it,
// which the driver alone decides.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ai/levels.h"
#include "match/driver.h"
#include "rules/match_state.h"
#include "server/table_protocol.h"

namespace mindi::table {

// What the match waits for.
struct MatchWait {
    enum class Action { None, Hide, Play } mAction = Action::None;  // None: the match is over
    rules::Seat mSeat = rules::NO_SEAT;
};

// One event as the store keeps it and as each seat may know it.
struct MatchEvent {
    // How long the table lets the clients show it before the next action.
    enum class Pause { None, Trick, Deal, Draw };
    std::string mKind;  // the driver's names: "dealt", "played", ...
    Pause mPause = Pause::None;
    nlohmann::json mFull;                                 // everything: what the store keeps
    std::array<std::optional<nlohmann::json>, 4> mSeats;  // what each seat may know (nothing: not told)
    std::optional<nlohmann::json> mPublic;                // what a spectator may know
    // The chips this event moves: a stake taken or a prize paid (not the gift, which the stake's
    // ledger row brings with it).
    std::optional<rules::Seat> mStakeOf, mPrizeOf;
};

struct MatchSetup {
    rules::TrumpMode mMode = rules::TrumpMode::Cut;
    std::uint64_t mSeed = 0;          // the table's draws: first turn, deals, random hides
    std::uint64_t mDecisionSeed = 0;  // mixed into every computer decision
    ai::Level mLevel = ai::Level::Classic;

    nlohmann::json toJson() const;
    static std::optional<MatchSetup> fromJson(const nlohmann::json& j);
};

class TableMatch {
  public:
    // A table's first match: the first-turn draw, the stake and the deal come with it.
    TableMatch(const MatchSetup& setup, match::ChipsAccount* chips);
    // The table as the current match's stored events leave it (resume, takeover, replay); nothing (and
    // why) when they do not make a match.
    static std::unique_ptr<TableMatch> rebuild(const MatchSetup& setup, match::ChipsAccount* chips,
                                               const std::vector<nlohmann::json>& events, std::string* why);

    MatchWait waiting() const;
    // A person's action; refused with the protocol's reason, and nothing changed, when not allowed.
    std::optional<ErrorCode> hide(rules::Seat seat, rules::Card card);
    std::optional<ErrorCode> play(rules::Seat seat, rules::Card card);
    // The seat's computer acts for it.
    void actFor(rules::Seat seat);
    // The stronger levels think for milliseconds (the best for a quarter of a second): that is done on a
    // copy of the table, on another thread, and the card brought back to apply(). The classic level,
    // which is instant and may draw from the table's own random source, is never sent away.
    struct Choice {
        rules::Card mCard;
        match::Decision mWhy;
    };
    bool decidesAway(rules::Seat seat) const;
    ai::Level levelOf(rules::Seat seat) const;
    // Thinks at `level` (the seat's own, or a quicker one when the threads are busy).
    std::function<Choice()> decider(rules::Seat seat, ai::Level level) const;
    // The choice, if the match still waits for that seat's action; false (nothing done) when not.
    bool apply(rules::Seat seat, const Choice& choice);
    // Once over: the next match (led by the next seat), its stake and deal.
    void nextMatch();
    // The events made since the last call, in order.
    std::vector<MatchEvent> takeEvents();

    bool over() const;
    // Once over: whether the team of seats 0 and 2 won.
    bool firstTeamWon() const;
    // The cards the seat may play now (or, while its hide is due, the cards it may hide).
    nlohmann::json choices(rules::Seat seat) const;
    // What a seat may know now, for a reconnect's snapshot; NO_SEAT for a spectator.
    nlohmann::json observation(rules::Seat seat) const;
    const MatchSetup& setup() const { return mSetup; }
    int matchesDealt() const { return mDriver.matchesDealt(); }

  private:
    TableMatch(const MatchSetup& setup, match::Driver driver, match::ChipsAccount* chips);
    static match::DriverSetup driverSetup(const MatchSetup& setup);
    // Runs the driver's own steps (stake, draw, deal, a due reveal) up to the next seat's action.
    void settle();

    MatchSetup mSetup;
    match::Driver mDriver;
    std::vector<match::Event> mPending;
};

// The protocol's reason for a driver's refusal.
ErrorCode refusalCode(match::Refusal refusal);

}  // namespace mindi::table
