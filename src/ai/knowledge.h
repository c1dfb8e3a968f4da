#pragma once
// What one seat can work out from its observation, and deals drawn to fit it.
//
// A seat knows its hand, every card played and by whom, the trump once public and its own hidden
// card. From the play it learns more: a seat that did not follow the led suit has none of it left,
// and a seat that was bound to play a trump (HIDE MODE, the trump turned up in its turn or the one
// before) and did not has no trump either. The turned-up hidden card is back in its owner's hand
// until played. Before the reveal the hidden card is one of the unseen cards, out of every hand.
//
// The sampler draws the unseen cards over the other hands (and the hidden card) uniformly among
// the deals that fit: hand sizes, voids and known cards. It counts the ways to share out each suit
// first, so no draw is ever thrown away.
#include <array>
#include <cstdint>

#include "ai/sim.h"
#include "rules/match_state.h"

namespace ai {

struct Knowledge {
    rules::Seat seat = rules::YOU;
    uint64_t unseen = 0;                // cards whose place the seat does not know
    std::array<uint64_t, 4> known{};    // cards the seat knows to be in each hand (its own hand too)
    std::array<uint8_t, 4> voids{};     // by seat, a bit per suit it cannot hold (known cards aside)
    std::array<int, 4> unknownCount{};  // cards of each hand the seat does not know
    bool hiddenUnknown = false;         // the hidden card is one of the unseen cards
    SimState base;                      // the public position with the known cards in the hands
    bool consistent = true;             // the counts add up (false only for a broken observation)
};

Knowledge infer(const rules::Observation& o);

class DealSampler {
  public:
    explicit DealSampler(const Knowledge& k);
    // A full position: base with the unseen cards dealt out. False when no deal fits.
    bool sample(rules::Rng& rng, SimState& out) const;
    bool feasible() const { return mFeasible; }

  private:
    // ways[s][a][b]: how many ways suits s..3 can go to the three other seats (a, b cards still to
    // fill in the first two; the third takes the rest).
    double ways(int s, int a, int b) const {
        return mWays[static_cast<size_t>(s)][static_cast<size_t>(a)][static_cast<size_t>(b)];
    }

    Knowledge mK;
    std::array<int, 3> mSeats{};  // the other seats
    std::array<std::array<std::array<double, 14>, 14>, 5> mWays{};
    std::array<int, 5> mRest{};  // unseen cards of suits s..3 (hidden card apart)
    bool mFeasible = false;
};

}  // namespace ai
