// Whole matches on the match model alone, no scene: how fast the rules themselves play.
//   RandomLegal: every seat plays a random card it may play (goal: 1,000,000 matches/s, one core)
//   Classic:     every seat plays by the computer seats' present rules (goal: 100,000 matches/s)
// items_per_second is matches per second. Run on one core: taskset -c 0 build/bench/bench_model_bench
#include <benchmark/benchmark.h>

#include "ai/classic.h"
#include "rules/match_state.h"

using namespace rules;

namespace {

TrumpMode modeOf(const benchmark::State& state) {
    return state.range(0) == 0 ? TrumpMode::Cut : TrumpMode::Hide;
}

// The seat that leads hides a card at random, as a computer seat does.
void hideIfDue(MatchState& m, Rng& rng) {
    if (!m.hideDue()) return;
    const CardSet hand = m.hand(m.firstSeat());
    m.hide(hand.nth(static_cast<int>(rng.below(static_cast<uint32_t>(hand.size())))));
}

void RandomLegal(benchmark::State& state) {
    const TrumpMode mode = modeOf(state);
    Rng rng(12345);
    Seat first = YOU;
    int64_t matches = 0, tricks = 0;
    for (auto _ : state) {
        MatchState m = MatchState::deal(mode, first, rng);
        hideIfDue(m, rng);
        while (!m.over()) {
            const Seat seat = m.turn();
            m.play(seat, m.legalCards(seat).pick(static_cast<uint32_t>(rng.next())));
        }
        tricks += m.tricksPlayed();
        benchmark::DoNotOptimize(m);
        first = nextSeat(first);
        ++matches;
    }
    state.SetItemsProcessed(matches);
    state.SetLabel(bitRoutinesName());
    state.counters["tricks_per_match"] = static_cast<double>(tricks) / static_cast<double>(matches);
}

void Classic(benchmark::State& state) {
    const TrumpMode mode = modeOf(state);
    Rng rng(12345);
    Seat first = YOU;
    int64_t matches = 0, ourWins = 0;
    for (auto _ : state) {
        MatchState m = MatchState::deal(mode, first, rng);
        hideIfDue(m, rng);
        while (!m.over()) {
            if (m.revealDue()) m.reveal();
            const Seat seat = m.turn();
            m.play(seat, ai::classicChoice(m.observe(seat)).card);
        }
        ourWins += m.ourTeamWon();
        first = nextSeat(first);
        ++matches;
    }
    state.SetItemsProcessed(matches);
    state.counters["our_win_share"] = static_cast<double>(ourWins) / static_cast<double>(matches);
}

}  // namespace

BENCHMARK(RandomLegal)->Arg(0)->Arg(1)->ArgName("hide");
BENCHMARK(Classic)->Arg(0)->Arg(1)->ArgName("hide");

BENCHMARK_MAIN();
