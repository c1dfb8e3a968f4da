#pragma once
// The scoring rules of a match, as plain functions: when it ends and which team won.
#include <cstdint>
#include <string>

namespace match_result {

inline constexpr int TRICKS_PER_MATCH = 13;
inline constexpr int TENS = 4;

// Over after the 13th trick, or as soon as one team holds all four tens.
bool isMatchOver(int numOfHands, int ourMindis, int theirMindis);

// Tens decide; with equal tens, hands do. Their team wins only with strictly more.
bool ourTeamWins(int ourHands, int theirHands, int ourMindis, int theirMindis);

// The log lines of a result.
std::string winLine(int ourHands, int ourMindis);
std::string lossLine(int theirHands, int theirMindis);

// Grouped thousands, no decimals: 10500 -> "10,500", -1500 -> "-1,500".
std::string formatN0(int64_t value);

}  // namespace match_result
