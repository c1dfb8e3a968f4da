#pragma once
// A quick card for the seat to play in a position where every hand is known: the move the stronger
// levels assume of every seat when they play a guessed deal out to its end. It knows who holds
// what (it plays a guessed deal, not the real table), so it can tell a safe winner from a risky
// one:
//   - with the trick its team's and safe, it gives a ten to it, else its cheapest card;
//   - against the other team it takes the trick with its cheapest safe winner (its own ten first),
//     tries its best winner when tens are at stake, and else throws its cheapest card (not a ten);
//   - leading, it cashes a safe winner (a safe ten first), else leads low where its partner is
//     strong and no opponent can trump;
//   - cutting (CUT MODE), it makes its strongest suit the trump.
#include "ai/sim.h"

namespace ai {

int playoutCard(const SimState& s);

// The same move made without sight of the other hands: what a sensible seat plays from its own
// cards and the table alone. The Expert reads the others' play by it.
int guessedCard(const SimState& s);

// Plays the position out with playoutCard for every seat. Returns the number of cards played.
int playOut(SimState& s);

}  // namespace ai
