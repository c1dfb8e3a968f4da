#pragma once
// What happens at a table, as values: the driver emits these (match/driver.h), a table plays them
// on the scene, a table server sends them to its clients and keeps them as the table's record.
//
// A table's events, in the order they come:
//   [Credited (a gift)] Staked, FirstTurnDrawn (before the table's first match only), Dealt,
//   [Hidden], then for each card [Revealed] Played, after every fourth card TrickTaken, and at the
//   end MatchOver and [Credited (the prize)]. The next match starts again with Staked.
// Staked and Credited come only for seats that play for chips.
//
// Every event is public except for two secrets: Dealt carries every hand and Hidden the hidden
// card. viewFor() gives what one seat may know of an event (its own hand only, the hidden card only
// to its owner); that is the one place where a table's events are filtered for a seat. The JSON
// form (toJson, eventFromJson) is one versioned form for the desktop's saved match, a server's
// store, its clients and replays.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>

#include "ai/classic.h"
#include "ai/levels.h"
#include "rules/match_state.h"

namespace match {

// The version of the JSON form; a reader refuses any other.
inline constexpr int EVENT_FORM_VERSION = 1;

// Who chose a card, and how: what a table writes in its log beside the card.
struct Decision {
    bool computer = false;                 // a computer seat's choice, or one made for a person
    ai::Level level = ai::Level::Classic;  // the level it played at
    ai::Reason reason = ai::Reason::Lead;  // Classic only: which of its rules chose the card
    int samples = 0;                       // Strong and better: the deals it judged the card on
    bool random = false;                   // a hide drawn at random (Classic)

    bool operator==(const Decision&) const = default;
};

// Before the table's first match: one card to each seat; the highest leads.
struct FirstTurnDrawn {
    std::array<rules::Card, rules::NUM_SEATS> cards{};
    std::array<rules::Hand, rules::NUM_SEATS> passedOver{};  // put aside (face equal to one drawn)
    rules::Seat first = rules::YOU;
    uint64_t randomUsed = 0;  // the table's deal draws so far (the driver's own; no seat sees it)

    bool operator==(const FirstTurnDrawn&) const = default;
};

// A match dealt: every hand in the order its cards came (only its own in a seat's view).
struct Dealt {
    int match = 0;  // the table's matches before this one
    rules::TrumpMode mode = rules::TrumpMode::Cut;
    rules::Seat first = rules::YOU;
    std::array<rules::Hand, rules::NUM_SEATS> hands{};
    uint64_t randomUsed = 0;

    bool operator==(const Dealt&) const = default;
};

// HIDE MODE: the first seat hid a card (the card in its owner's view only).
struct Hidden {
    rules::Seat seat = rules::NO_SEAT;
    rules::Card card;
    Decision decision;
    uint64_t randomUsed = 0;  // a random hide: the match's hide draws so far

    bool operator==(const Hidden&) const = default;
};

// The hidden card turned up: its suit is the trump and it is back in its owner's hand.
struct Revealed {
    rules::Seat owner = rules::NO_SEAT;
    rules::Card card;

    bool operator==(const Revealed&) const = default;
};

struct Played {
    rules::Seat seat = rules::NO_SEAT;
    rules::Card card;
    bool trumpSet = false;  // CUT MODE: this card made its suit the trump
    Decision decision;

    bool operator==(const Played&) const = default;
};

// After the fourth card of a trick.
struct TrickTaken {
    rules::Trick trick;
    rules::Seat winner = rules::NO_SEAT;
    rules::Card winningCard;
    int tens = 0;  // in this trick, all to the winner's team
    int tricksPlayed = 0;
    std::array<int, 2> tricks{};  // by team, this trick counted
    std::array<int, 2> teamTens{};
    bool matchOver = false;

    bool operator==(const TrickTaken& o) const;
};

// The model says the match is over: after its 13th trick, or as soon as one team holds all tens.
struct MatchOver {
    bool ourTeamWon = false;
    int tricksPlayed = 0;
    std::array<int, 2> tricks{};  // by team
    std::array<int, 2> tens{};

    bool operator==(const MatchOver&) const = default;
};

// A seat's stake taken as its match began.
struct Staked {
    rules::Seat seat = rules::YOU;
    int64_t amount = 0;
    int64_t balance = 0;  // after the stake

    bool operator==(const Staked&) const = default;
};

enum class CreditReason : uint8_t { Prize, Gift };

// Chips paid to a seat: a won match's prize, or the gift that tops up a wallet that cannot pay
// the stake (the wallet is set to the gift, so amount is what it gained).
struct Credited {
    rules::Seat seat = rules::YOU;
    int64_t amount = 0;
    int64_t balance = 0;  // after the credit
    CreditReason reason = CreditReason::Prize;

    bool operator==(const Credited&) const = default;
};

using Event =
    std::variant<FirstTurnDrawn, Dealt, Hidden, Revealed, Played, TrickTaken, MatchOver, Staked, Credited>;

// The event's name in the JSON form: "firstTurnDrawn", "dealt", ...
const char* eventName(const Event& e);

// What `seat` may know of the event; rules::NO_SEAT is an onlooker, who sees what is public. No
// event for a seat that is not told of it at all (another seat's chips). The draw counts are
// never told.
std::optional<Event> viewFor(const Event& e, rules::Seat seat);

nlohmann::json toJson(const Event& e);
// Reads the JSON form; nothing (and why) for anything malformed or of another version.
std::optional<Event> eventFromJson(const nlohmann::json& j, std::string* why = nullptr);

}  // namespace match
