#pragma once
// Duplicate matches between two levels on the match model: each deal is played twice, once with
// the "team" level on our side (YOU and TOP) and once with it on theirs, the other level in the
// other seats, so the luck of the cards falls to both alike.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ai/levels.h"
#include "rules/match_state.h"

namespace ai {

struct TournamentSetup {
    int pairs = 0;
    rules::TrumpMode mode = rules::TrumpMode::Cut;
    Level team = Level::Expert;
    Level versus = Level::Classic;
    uint64_t seed = 1;
    int threads = 1;
};

// One match of a pair: the deal (before any hide) and the level of each seat.
struct MatchPlan {
    rules::MatchState deal;
    std::array<Level, rules::NUM_SEATS> seats{};
    bool teamIsOurs = true;  // the setup's team level sits at YOU and TOP
    uint64_t seed = 0;       // the decisions' seeds come from it and the seat's observation
};

struct PairPlan {
    std::array<MatchPlan, 2> matches;
};

PairPlan planPair(const TournamentSetup& setup, int index);

struct MatchOutcome {
    bool ourTeamWon = false;
    std::array<int, 2> tens{};  // by team (OURS, THEIRS)
    std::array<int, 2> tricks{};
    int illegalCards = 0;  // cards a level chose that the rules refused (never, we hope)
    // Thread processor time of each decision, nanoseconds, by seat.
    std::array<std::vector<uint32_t>, rules::NUM_SEATS> decisionNs;
};

MatchOutcome playMatch(const MatchPlan& plan);

struct SideTally {
    Level level = Level::Classic;
    int64_t matches = 0;
    int64_t wins = 0;
    int64_t tens = 0;
    int64_t sweeps = 0;  // matches in which this side took all four tens
    std::vector<uint32_t> decisionNs;
};

struct TournamentResult {
    TournamentSetup setup;
    SideTally team, versus;
    double teamShare = 0;  // of matches won by the team level
    // Its 95 % confidence interval (Wilson's, over the matches): right at a few matches and at 0 or
    // 100 %, where an interval from the pairs' spread shrinks to nothing. The duplicate pairs make the
    // true spread somewhat smaller, so it errs wide.
    double teamLow95 = 0, teamHigh95 = 1;
    int64_t illegalCards = 0;
};

// Wilson's 95 % score interval for `wins` of `trials`, as shares; (0, 1) for no trials.
std::pair<double, double> wilson95(int64_t wins, int64_t trials);

TournamentResult runTournament(const TournamentSetup& setup);
std::string formatTournament(const TournamentResult& r);

}  // namespace ai
