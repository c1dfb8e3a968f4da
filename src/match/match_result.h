#pragma once
// The match result as the table tells it: when the model says it is over and who won, and the
// log lines that say so.
#include <string>

#include "rules/match_state.h"

namespace match_result {

inline constexpr int TRICKS_PER_MATCH = rules::TRICKS_PER_MATCH;
inline constexpr int TENS = rules::TENS_IN_PACK;

inline bool isMatchOver(int numOfHands, int ourMindis, int theirMindis) {
    return rules::isMatchOver(numOfHands, ourMindis, theirMindis);
}
inline bool ourTeamWins(int ourHands, int theirHands, int ourMindis, int theirMindis) {
    return rules::ourTeamWins(ourHands, theirHands, ourMindis, theirMindis);
}

// The log lines of a result.
std::string winLine(int ourHands, int ourMindis);
std::string lossLine(int theirHands, int theirMindis);

}  // namespace match_result
