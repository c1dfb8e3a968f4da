#pragma once
// Reading the other seats' play: how likely the cards they played were on one guessed deal, under
// a model of each seat. A deal on which a seat would have played what it did counts for more than
// one on which it would not; the deals a decision draws are weighted so.
//
// The deal is replayed from the start: each seat's hand then is its guessed hand now with the
// cards it has played, and before each of its plays the model is asked what it would have played
// from what it could see at that moment. Only the guessed deal and the public play are read.
#include <array>
#include <cstdint>

#include "ai/sim.h"
#include "rules/match_state.h"

namespace ai {

class PolicyNet;

// How the seat deciding takes another seat to play.
enum class SeatModel : uint8_t {
    Sensible,  // a player who plays from its own cards and the table (any level but Classic, a person)
    Classic,   // the classic rules, which play one card in every position
};
using SeatModels = std::array<SeatModel, rules::NUM_SEATS>;

// How much a deal loses for each play its model would not have made.
struct InferenceWeights {
    double sensibleMiss = 0.4;  // a sensible seat plays another card than the model's now and then
    double classicMiss = 0.08;  // the classic rules hardly ever do
};

// The weight of a deal: the product over every play of a seat other than o.seat of that play's
// likelihood under the seat's model (1 for a play it had to make). `deal` is the position now
// with every hand guessed (a DealSampler's draw); with a policy network, sensible seats are read
// by it instead of by the quick guess.
double playLikelihood(const rules::Observation& o, const SimState& deal, const SeatModels& models,
                      const InferenceWeights& weights = {}, const PolicyNet* net = nullptr);

}  // namespace ai
