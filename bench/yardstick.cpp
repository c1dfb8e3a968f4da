// The all-seeing yardstick: how far a level is from the limit. One team sees every hand and, from
// the second trick on, searches the rest of the match to its end before each card (the first
// trick, and a search too big for its node limit, go by the quick all-seeing playout move); the
// other team plays at a level. Duplicate pairs, as the tournament plays them. Not a level: it
// reads cards no seat can see.
//
//   bench_yardstick --pairs N --mode cut|hide --versus LEVEL [--seed S] [--threads T]
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ai/levels.h"
#include "ai/playout.h"
#include "ai/search.h"
#include "ai/sim.h"
#include "ai/tournament.h"

using namespace rules;

namespace {

// Nodes one card's search may take before the playout judges it instead.
constexpr int64_t NODE_LIMIT = 2000000;

double margin(const ai::SimState& s, Team team) {
    const int other = 1 - team;
    return 0.04 * (s.tens[static_cast<size_t>(team)] - s.tens[static_cast<size_t>(other)]) +
           0.01 * (s.tricks[static_cast<size_t>(team)] - s.tricks[static_cast<size_t>(other)]);
}

Card allSeeing(const MatchState& m, ai::Solver& solver) {
    const Seat seat = m.turn();
    const CardSet legal = m.legalCards(seat);
    if (legal.size() == 1) return legal.first();
    const ai::SimState s = ai::SimState::from(m);
    if (m.tricksPlayed() == 0) return Card::fromId(ai::playoutCard(s));
    const Team team = teamOf(seat);
    solver.clear();
    double best = -1e9;
    Card pick = legal.first();
    for (Card c : legal) {
        ai::SimState w = s;
        w.play(c.id());
        ai::SimState p = w;
        ai::playOut(p);
        const double tie = (p.wins(team) ? 0.5 : 0.0) + margin(p, team);
        const int r = solver.solve(w, team, NODE_LIMIT);
        const double v = (r < 0 ? (p.wins(team) ? 1 : 0) : r) * 10.0 + tie;
        if (v > best) {
            best = v;
            pick = c;
        }
    }
    return pick;
}

bool playMatch(const ai::MatchPlan& plan, bool seeingIsOurs, ai::Level level, ai::Solver& solver) {
    MatchState m = plan.deal;
    auto seeing = [&](Seat s) { return (teamOf(s) == OURS) == seeingIsOurs; };
    if (m.hideDue()) {
        const Seat first = m.firstSeat();
        const Observation o = m.observe(first);
        // The hide is decided at the level's best, from the seat's own cards, for both sides.
        m.hide(ai::chooseHide(seeing(first) ? ai::BEST_LEVEL : level, o, ai::decisionSeed(plan.seed, o)));
    }
    while (!m.over()) {
        if (m.revealDue()) m.reveal();
        const Seat seat = m.turn();
        Card c;
        if (seeing(seat)) {
            c = allSeeing(m, solver);
        } else {
            const Observation o = m.observe(seat);
            c = ai::chooseCard(level, o, ai::decisionSeed(plan.seed, o));
        }
        if (!m.play(seat, c).accepted) m.play(seat, m.legalCards(seat).first());
    }
    return m.ourTeamWon() == seeingIsOurs;
}

int usage(const std::string& why) {
    fmt::print(stderr,
               "bench_yardstick: {}\nusage: bench_yardstick --pairs N --mode cut|hide --versus LEVEL "
               "[--seed S] [--threads T]\n",
               why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ai::TournamentSetup setup;
    std::string mode, versus;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--pairs")
            setup.pairs = std::atoi(v.c_str());
        else if (a == "--mode")
            mode = v;
        else if (a == "--versus")
            versus = v;
        else if (a == "--seed")
            setup.seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--threads")
            setup.threads = std::atoi(v.c_str());
        else
            return usage("unknown flag " + a);
    }
    const std::optional<ai::Level> level = ai::parseLevel(versus);
    if (!level) return usage("--versus needs " + ai::levelList());
    if (mode != "cut" && mode != "hide") return usage("--mode needs cut or hide");
    if (setup.pairs < 1 || setup.threads < 1 || setup.threads > 64)
        return usage("--pairs and --threads 1-64 are needed");
    setup.mode = mode == "cut" ? TrumpMode::Cut : TrumpMode::Hide;
    setup.team = *level;
    setup.versus = *level;

    std::vector<uint8_t> levelWins(static_cast<size_t>(setup.pairs));
    std::atomic<int> next{0};
    auto work = [&] {
        ai::Solver solver;
        for (int i; (i = next.fetch_add(1)) < setup.pairs;) {
            const ai::PairPlan pair = ai::planPair(setup, i);
            uint8_t won = 0;
            for (int k = 0; k < 2; ++k)
                won += !playMatch(pair.matches[static_cast<size_t>(k)], k == 0, *level, solver);
            levelWins[static_cast<size_t>(i)] = won;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < setup.threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    double sum = 0, sq = 0;
    for (uint8_t w : levelWins) {
        sum += w / 2.0;
        sq += (w / 2.0) * (w / 2.0);
    }
    const double n = setup.pairs, mean = sum / n;
    const double half = n > 1 ? 1.96 * std::sqrt(std::max(0.0, (sq - n * mean * mean) / (n - 1)) / n) : 0.0;
    fmt::print("yardstick: {} duplicate pairs, {}, the all-seeing team against {}, seed {}\n", setup.pairs,
               mode == "cut" ? "CUT MODE" : "HIDE MODE", ai::levelName(*level), setup.seed);
    fmt::print("  {} wins {:.1f} % (95 % CI {:.1f} - {:.1f} %), the all-seeing team {:.1f} %\n",
               ai::levelName(*level), 100 * mean, 100 * (mean - half), 100 * (mean + half), 100 * (1 - mean));
    return 0;
}
