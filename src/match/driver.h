#pragma once
// A table of Mindi run on the match model, with no scene, no clock and no engine: the one judge of
// what happens at a table, at the desktop's table, in the simulations and on a table server.
//
// WHAT IT RUNS
//
// A table plays matches one after another. Before the first, the first-turn draw names the seat
// that leads (match/deal.h); each later match is led by the seat after the one that led the last.
// A match: the stake of every seat that plays for chips (a wallet that cannot pay it is first
// topped up with the gift), the deal, in HIDE MODE the first seat's hide, then the turns until the
// model says the match is over, and the prize for the winners. The rules themselves are the
// model's (rules/match_state.h); the driver asks it and never decides a rule question itself.
//
// Each seat is played by a person or by the computer at a level (ai/levels.h); a seat can change
// hands at any moment (a person who drops is played for). A computer seat decides from its own
// observation alone, with a seed made from that observation and the table's decision seed, so the
// same table plays the same cards again. A Classic seat that hides draws its card at random from
// the match's hide draws (match/deal.h hideSeed), which are apart from the deals: one seed deals
// every match alike whoever hides, a person or the computer.
//
// USING IT
//
// The driver is advanced by its caller, who plays out its events in between at its own pace:
//   - waitingFor() says what happens next: the driver's own step (advance()), a person's hide or
//     play at a seat, or, once a match is over, the next match (nextMatch()).
//   - advance() runs the driver's own steps (the draw, stake, deal, computer seats, a reveal that
//     is due before a person plays) until a person must act or the match is over, and appends the
//     events to `out`.
//   - hide(seat, card) and play(seat, card) take a person's action; anything else is refused with
//     a reason and changes nothing. They do not advance past the action: call advance() after.
//   - computerChoice(seat) is the card the seat's computer would play (or hide) now, for playing
//     in place of a person who is away; pass it to play() or hide().
// Events are values (match/events.h). A driver is rebuilt from the events it emitted (rebuild()),
// to resume a match, take over a table or replay one.
//
// The chips are not the driver's: it stakes and pays through a ChipsAccount (the desktop's one
// wallet, a server's ledger); without one, nobody plays for chips and no chips events come.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/classic.h"
#include "ai/levels.h"
#include "match/deal.h"
#include "match/events.h"
#include "rules/match_state.h"

namespace match {

// The chips of the seats that play for them. The amounts are the account's: the desktop's wallet
// (wallet/wallet.h) or a server's ledger.
class ChipsAccount {
  public:
    virtual ~ChipsAccount() = default;
    virtual bool playsForChips(rules::Seat seat) const = 0;
    virtual int64_t balance(rules::Seat seat) const = 0;
    virtual bool canStake(rules::Seat seat) const = 0;
    // Tops up a wallet that cannot pay the stake.
    virtual void gift(rules::Seat seat) = 0;
    // Takes the stake; returns what it took.
    virtual int64_t stake(rules::Seat seat) = 0;
    // The match's result for the seat; returns what it paid (a loss pays nothing).
    virtual int64_t settle(rules::Seat seat, bool won) = 0;
};

struct SeatControl {
    bool person = false;
    ai::Level level = ai::Level::Classic;  // when the computer plays it

    bool operator==(const SeatControl&) const = default;
};

struct DriverSetup {
    rules::TrumpMode mode = rules::TrumpMode::Cut;
    // YOU a person, the others Classic: the desktop's table.
    std::array<SeatControl, rules::NUM_SEATS> seats{{{true}, {}, {}, {}}};
    uint64_t seed = 0;                     // the table's draws: first turn, deals, random hides
    uint64_t decisionSeed = 0x6d696e6469;  // mixed into every computer decision

    bool operator==(const DriverSetup&) const = default;
};

// What the table waits for.
enum class WaitKind : uint8_t {
    Advance,    // the driver's own step: call advance()
    Hide,       // the person at `seat` hides a card
    Play,       // the person at `seat` plays a card
    NextMatch,  // the match is over; nextMatch() starts the next
};

struct Wait {
    WaitKind kind = WaitKind::Advance;
    rules::Seat seat = rules::NO_SEAT;

    bool operator==(const Wait&) const = default;
};

// Why an action was refused.
enum class Refusal : uint8_t {
    None,         // accepted
    NotAPerson,   // the seat is played by the computer
    NotYourTurn,  // another seat is to act, or the driver's own step comes first
    HideNotDue,   // no hide is due now (or not by this seat)
    PlayNotDue,   // a hide comes first
    NotInHand,    // the seat does not hold the card
    IllegalCard,  // the seat holds it but may not play it now
    MatchOver,    // the match is over
    NotOver,      // nextMatch() while a match is in play
};
// "none", "not_a_person", "not_your_turn", ... (the table protocol's words).
const char* refusalName(Refusal r);

class Driver {
  public:
    // A new table: nothing drawn yet. Its draws come from its own sources seeded with setup.seed
    // (the draw and the deals; each match's hides), or all from `shared` when given (a source the
    // caller draws from as well, a test's stacked deck; it must outlive the driver, and such a
    // driver's draw counts cannot restore it).
    explicit Driver(const DriverSetup& setup, RandomSource* shared = nullptr);

    // Rebuilds a driver from the events a driver with this setup emitted since the table began,
    // or since the Staked or Dealt event that began a match of it: the position, the table's
    // match count and the draws are where the last event left them. The chips are not touched
    // (the events have been paid already). The beginning of the next match is no event: a
    // driver rebuilt from a finished match waits for nextMatch(). Nothing (and why) when an event
    // does not fit the position before it.
    static std::optional<Driver> rebuild(const DriverSetup& setup, const std::vector<Event>& events,
                                         std::string* why = nullptr);

    void setChips(ChipsAccount* chips) { mChips = chips; }
    // A seat changes hands; from its next decision on.
    void setSeat(rules::Seat seat, const SeatControl& control);
    const SeatControl& seat(rules::Seat seat) const { return mSetup.seats[static_cast<size_t>(seat)]; }
    const DriverSetup& setup() const { return mSetup; }

    // A table in the middle of a match (a test's position): the match as given, its first seat
    // and matches dealt so far; the first-turn draw is behind it.
    static Driver atPosition(const DriverSetup& setup, const rules::MatchState& match, int matchesDealt = 1);

    Wait waitingFor() const;
    void advance(std::vector<Event>& out);
    // One of the steps advance() repeats: the stakes, the draw, the deal, a due reveal, or a
    // computer seat's hide or card (with the trick, the end and the prize it brings); nothing
    // when a person is to act or the match is over. For a caller that shows each step before the
    // next is taken (the desktop's table: a computer seat decides after it has been seen to think).
    void step(std::vector<Event>& out);
    // `why` tells the events how the card was chosen: by the person (the default), or by the
    // computer in the person's place (computerChoice's Decision), so a record tells them apart.
    Refusal hide(rules::Seat seat, rules::Card card, std::vector<Event>& out, const Decision& why = {});
    Refusal play(rules::Seat seat, rules::Card card, std::vector<Event>& out, const Decision& why = {});
    // Once a match is over: the next one begins (the stake and deal come with advance()).
    Refusal nextMatch();

    // The card the seat's computer would play now, or hide when the seat's hide is due (a Classic
    // hide draws from the table's source); no card when the seat has nothing to do. With `why`,
    // how it was chosen.
    rules::Card computerChoice(rules::Seat seat, Decision* why = nullptr);
    // The card the computer would play in the seat's place at this level, drawing nothing (the
    // hint); no card when it is not the seat's turn.
    rules::Card adviceFor(rules::Seat seat, ai::Level level) const;
    // The same question by value, to be thought over elsewhere (ai::decide answers it as
    // adviceFor would); none when it is not the seat's turn.
    std::optional<ai::DecisionRequest> adviceRequest(rules::Seat seat, ai::Level level) const;

    // The match in play or just over; none before the first deal.
    const rules::MatchState* state() const { return mMatch ? &*mMatch : nullptr; }
    rules::Seat firstSeat() const { return mFirst; }
    // Matches dealt at this table.
    int matchesDealt() const { return mMatchesDealt; }
    uint64_t randomUsed() const { return mOwnRandom.used(); }

  private:
    enum class Stage : uint8_t { Stake, Draw, Deal, Playing, Over };

    rules::Card adviceFor(rules::Seat seat, ai::Level level, ai::Reason* reason,
                          ai::DecisionStats* stats) const;
    // What the seat sees when its turn has come (the hidden card up if it is due); none when it
    // is not the seat's turn.
    std::optional<rules::Observation> turnView(rules::Seat seat) const;
    // Tops up the wallets that cannot pay the stake; whether any was.
    bool giftSeats(std::vector<Event>& out);
    void stakeSeats(std::vector<Event>& out);
    void deal(std::vector<Event>& out);
    void hideFor(rules::Seat seat, rules::Card card, const Decision& why, std::vector<Event>& out);
    void playFor(rules::Seat seat, rules::Card card, const Decision& why, std::vector<Event>& out);
    void revealIfDue(std::vector<Event>& out);
    void settle(std::vector<Event>& out);
    RandomSource& random() { return mShared ? *mShared : static_cast<RandomSource&>(mOwnRandom); }
    RandomSource& hideRandom() { return mShared ? *mShared : static_cast<RandomSource&>(mHideRandom); }
    // Applies one event as a fact (rebuild); false and why when it does not fit.
    bool apply(const Event& e, std::string& why);

    DriverSetup mSetup;
    SeededRandom mOwnRandom;  // the first-turn draw and the deals
    MixRandom mHideRandom;    // the match's random hide (hideSeed)
    RandomSource* mShared = nullptr;
    ChipsAccount* mChips = nullptr;
    Stage mStage = Stage::Stake;
    bool mDrawn = false;  // the first-turn draw is done
    rules::Seat mFirst = rules::YOU;
    int mMatchesDealt = 0;
    std::optional<rules::MatchState> mMatch;
};

}  // namespace match
