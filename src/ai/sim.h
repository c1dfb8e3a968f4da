#pragma once
// A match position with every hand known, made for looking ahead: a few words that copy in one go,
// the rules of MatchState (rules/match_state.h) played on bitsets, and nothing else (no play log,
// no hand order). A stronger seat builds one for each deal it thinks possible and plays it out.
// The rules here must stay the model's; a test plays both side by side.
#include <array>
#include <cstdint>

#include "rules/match_state.h"

namespace ai {

inline constexpr int NO_SUIT = 4;
inline constexpr uint64_t SUIT_MASK = 0x1fff;
inline constexpr uint64_t TENS_MASK =
    (uint64_t(1) << 8) | (uint64_t(1) << 21) | (uint64_t(1) << 34) | (uint64_t(1) << 47);

constexpr uint64_t suitBits(int suit) {
    return suit >= 0 && suit < 4 ? SUIT_MASK << (13 * suit) : 0;
}
constexpr int suitOf(int card) {
    return card / 13;
}
constexpr uint64_t bit(int card) {
    return uint64_t(1) << card;
}
constexpr bool isTenId(int card) {
    return card % 13 == 8;
}
inline int lowestId(uint64_t s) {
    return __builtin_ctzll(s);
}
inline int highestId(uint64_t s) {
    return 63 - __builtin_clzll(s);
}
inline int countOf(uint64_t s) {
    return __builtin_popcountll(s);
}

struct SimState {
    std::array<uint64_t, 4> hands{};
    std::array<int8_t, 4> trick{};  // card ids in play order, from the leader on
    int8_t leader = 0;
    int8_t size = 0;  // cards in the trick
    int8_t turn = 0;
    int8_t trump = NO_SUIT;
    bool hideMode = false;
    int8_t hiddenOwner = -1;  // a card is hidden (or was: see revealed)
    int8_t hiddenCard = -1;
    bool revealed = false;
    int8_t plays = 0;        // cards played in the match
    int8_t revealedAt = -2;  // the card of the match in whose turn the hidden card came up; -2 never
    int8_t tricksPlayed = 0;
    std::array<int8_t, 2> tricks{};
    std::array<int8_t, 2> tens{};
    bool over = false;

    bool cardHidden() const { return hiddenOwner >= 0 && !revealed; }
    int ledSuit() const { return size > 0 ? suitOf(trick[0]) : NO_SUIT; }
    bool revealDue() const;
    bool trumpSetThisTurn() const;
    // The trump as it will be when the seat to play has played (a due reveal sets it).
    int trumpNow() const { return revealDue() ? suitOf(hiddenCard) : trump; }
    // The hand of the seat to play as it will be once a due reveal is done.
    uint64_t handNow() const;
    uint64_t legal() const;
    // Plays a legal card for the seat at turn (turning the hidden card up first when due).
    void play(int card);
    // The index in the trick of the card that wins it so far.
    int winningIndex() const;
    // Once over: whether the team won.
    bool wins(rules::Team team) const;

    // The position of a model match (the hidden card too, whoever may know it).
    static SimState from(const rules::MatchState& m);
};

}  // namespace ai
