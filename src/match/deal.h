#pragma once
// The one way a table's cards are shuffled and dealt: at the table, in the simulations and on a
// table server alike, so one seed gives the same first turn and the same hands everywhere.
//
// A pack is shuffled the way the table's deck has always shuffled it: the 52 cards laid out clubs,
// spades, hearts, diamonds, each from the two up to the ace, and then drawn one at a time, each
// draw taking any of the cards left with equal chance. Cards are dealt from the top of the
// shuffled pack: 13 passes of one card to each seat, YOU, LEFT, TOP, RIGHT.
//
// The first-turn draw, once before a table's first match, gives each seat in that order one card
// from the top of a pack of its own. A card with the same face as one drawn before is put aside
// and cards are drawn on until one differs from that one card (only from it: a redraw may match
// another card drawn earlier). The seat with the highest card leads; of two equal ones, the seat
// that comes first in that order.
#include <array>
#include <cstdint>
#include <random>

#include "rules/cards.h"

namespace match {

// Where a table's draws come from: 64 random bits at a time.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual uint64_t next() = 0;
    // A whole number in [0, bound) for bound > 0 (0 otherwise), by the game's own mapping of the
    // bits, so a seeded run draws the same with every standard library: draws from the top of the
    // range that would favour small numbers are thrown away.
    int below(int bound);
};

// The table's own source: a 64-bit Mersenne twister from a seed, counting its draws so a rebuilt
// table can go on from the same point.
class SeededRandom final : public RandomSource {
  public:
    explicit SeededRandom(uint64_t seed = 0) : mEngine(seed), mSeed(seed) {}
    uint64_t next() override {
        ++mUsed;
        return mEngine();
    }
    uint64_t seed() const { return mSeed; }
    // Draws taken since the seed.
    uint64_t used() const { return mUsed; }
    // Starts again from the seed and skips `used` draws.
    void restore(uint64_t used);

  private:
    std::mt19937_64 mEngine;
    uint64_t mSeed;
    uint64_t mUsed = 0;
};

// A small source for the few draws of a match's hide: the n-th draw is a mix of the seed and n
// (splitmix64), so going back to any point is free and the source weighs 16 bytes.
class MixRandom final : public RandomSource {
  public:
    explicit MixRandom(uint64_t seed = 0) : mSeed(seed) {}
    uint64_t next() override;
    uint64_t used() const { return mUsed; }
    void restore(uint64_t used) { mUsed = used; }

  private:
    uint64_t mSeed;
    uint64_t mUsed = 0;
};

// The seed of the draws a match's random hide takes (a Classic computer seat hides any card of
// its hand): a stream of each match's own, apart from the deals, so whoever hides — a person or
// the computer — every match of a table deals the same for one seed.
uint64_t hideSeed(uint64_t tableSeed, int match);

// A shuffled pack: the card dealt first at index 0.
using Pack = std::array<rules::Card, rules::NUM_CARDS>;
Pack shuffledPack(RandomSource& random);
// The four hands dealt from a pack, each in the order its cards came.
std::array<rules::Hand, rules::NUM_SEATS> dealHands(const Pack& pack);

struct FirstTurnDraw {
    std::array<rules::Card, rules::NUM_SEATS> cards{};  // each seat's card, by seat
    // The cards put aside during each seat's draw, in the order they came (at most three each).
    std::array<rules::Hand, rules::NUM_SEATS> passedOver{};
    rules::Seat first = rules::YOU;  // leads the first trick
};
FirstTurnDraw drawFirstTurn(RandomSource& random);

}  // namespace match
