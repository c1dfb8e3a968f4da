#pragma once
// The computer seats' levels. Every level decides from one seat's observation alone.
//
//   Classic  the table's own fixed rules (ai/classic.h); it hides a card at random.
//   Strong   draws a few deals that fit what the seat knows (ai/knowledge.h) and plays each of
//            its cards out on every deal with the quick playout move (ai/playout.h), every seat
//            seeing every hand; the card with the best average result is played.
//   Expert   the same on many more deals, read against the others' play (ai/inference.h): deals
//            on which they would have played what they did count for more. It draws more deals
//            only while its best cards are close, and from the seventh trick on it searches the
//            rest of the match to the end on a few dozen deals (ai/search.h).
//   Master   the Expert with a learned player (ai/nets.h): the others' play is read by the policy
//            network, and until the end is near enough to search (from the sixth trick on) a card
//            on a guessed deal is judged half by the playout, half by the value network after the
//            policy has finished the trick.
//
// A decision is reproducible: the same observation and seed give the same card. It is bounded by
// a count of work (playout cards, search nodes, network evaluations), with a clock as a backstop
// that a sound budget never reaches.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/inference.h"
#include "rules/match_state.h"

namespace ai {

enum class Level : uint8_t { Classic, Strong, Expert, Master };

// Every level on offer, from the weakest; the first is the default. What the player chooses from
// (the settings list these), so a new level is offered once it is here.
inline constexpr std::array<Level, 4> LEVELS{Level::Classic, Level::Strong, Level::Expert, Level::Master};
// The level the hint plays at: the best.
inline constexpr Level BEST_LEVEL = Level::Master;

// "Classic", "Strong", "Expert", "Master".
const char* levelName(Level level);
// What the level does, in one line for the player.
const char* levelSummary(Level level);
// The levels' names as a list for a message: "Classic, Strong, Expert or Master".
std::string levelList();
// Reads a level's name (also in lower case); nothing for anything else.
std::optional<Level> parseLevel(std::string_view text);

struct Budget {
    int samples = 0;          // deals drawn
    int64_t work = 0;         // playout cards plus search nodes, at most
    double clockSeconds = 0;  // backstop: stop drawing deals after this long (0: no clock)
    // Set (from any thread) when the answer is no longer wanted: the decision stops drawing deals
    // and returns what it has. Never read to choose a card, only to stop.
    const std::atomic<bool>* cancel = nullptr;
};

// The budget a level works to.
Budget budgetOf(Level level);

// What one decision cost.
struct DecisionStats {
    int samples = 0;  // deals the cards were judged on
    int solved = 0;   // of them, searched to the end
    int64_t work = 0;
    bool stoppedByClock = false;
    bool separated = false;  // stopped drawing deals because the best card stood clear
};

// The card the seat to play plays at this level. In HIDE MODE the hidden card should have been
// turned up already when that is due (MatchState::reveal), as the table does; a seat that does
// not know the hidden card otherwise guesses it. No card off turn.
rules::Card chooseCard(Level level, const rules::Observation& o, uint64_t seed,
                       DecisionStats* stats = nullptr);
rules::Card chooseCard(const Budget& budget, Level level, const rules::Observation& o, uint64_t seed,
                       DecisionStats* stats = nullptr);
// The same, knowing how the other seats play (a Classic seat by the classic rules); without it
// every other seat is taken for a sensible player.
rules::Card chooseCard(const Budget& budget, Level level, const rules::Observation& o, uint64_t seed,
                       const SeatModels& others, DecisionStats* stats = nullptr);
// The model of a seat at a level (a person: Sensible).
SeatModel modelOf(Level level);

// Everything one card decision reads, by value: it can be thought over on another thread while the
// table goes on.
struct DecisionRequest {
    Level level = Level::Classic;
    Budget budget;
    rules::Observation observation;
    uint64_t seed = 0;  // the decision's own (decisionSeed)
    SeatModels others{};
};
// The card chooseCard gives for the request.
rules::Card decide(const DecisionRequest& request, DecisionStats* stats = nullptr);

// HIDE MODE: the card the first seat hides, from its observation before the hide (all 13 cards).
rules::Card chooseHide(Level level, const rules::Observation& o, uint64_t seed,
                       DecisionStats* stats = nullptr);
rules::Card chooseHide(const Budget& budget, Level level, const rules::Observation& o, uint64_t seed,
                       DecisionStats* stats = nullptr);

// A 64-bit mix of a seed and a number, for deriving the seeds of single decisions.
uint64_t mixSeed(uint64_t seed, uint64_t n);

// The seed of one decision: the caller's seed (the table's own, never one made from the deal)
// mixed with everything the observation holds, so the same observation always gets the same
// decision and no unseen card can reach it.
uint64_t decisionSeed(uint64_t tableSeed, const rules::Observation& o);

}  // namespace ai
