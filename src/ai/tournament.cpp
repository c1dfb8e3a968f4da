/*
 * Plays two levels against each other over pairs of matches and reports the result as text. Both
 * matches of a pair start from the same deal with the levels swapped between the teams, so the
 * luck of the cards falls on both sides alike. runTournament() shares the pair numbers out among
 * threads; each plays its pairs with planPair() and playMatch() and tallies into a Partial of its
 * own. After the threads are joined the partials are summed, the confidence interval is worked
 * out, and formatTournament() can print the whole.
 */
#include "ai/tournament.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>

namespace ai {

using rules::MatchState;
using rules::Seat;

namespace {

// Processor time of the calling thread, so time spent waiting for a core while other matches run
// is not counted. Two readings can be compared only when taken on the same thread.
uint64_t threadNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// 32 bits hold about 4.29 seconds in nanoseconds; a longer time stays at the maximum instead of
// wrapping round to a small one.
uint32_t clampNs(uint64_t ns) {
    return ns > 0xffffffffull ? 0xffffffffu : static_cast<uint32_t>(ns);
}

}  // namespace

// The deal depends on the setup and the index alone, so threads may take the pairs in any order
// and still get the same deals.
PairPlan planPair(const TournamentSetup& setup, int index) {
    const uint64_t dealSeed = mixSeed(setup.seed, static_cast<uint64_t>(index));
    rules::Rng rng(dealSeed);
    // Every seat leads the first trick equally often.
    const Seat first = static_cast<Seat>(index % rules::NUM_SEATS);
    const MatchState deal = MatchState::deal(setup.mode, first, rng);
    // The decisions' seed is the tournament's, not the deal's: a decision hears of the deal only
    // what its seat observes.
    const uint64_t decisions = mixSeed(setup.seed, 0xdec1de);
    PairPlan pair{{MatchPlan{deal, {}, true, decisions}, MatchPlan{deal, {}, false, decisions}}};
    for (int m = 0; m < 2; ++m) {
        MatchPlan& plan = pair.matches[static_cast<size_t>(m)];
        for (Seat s = 0; s < rules::NUM_SEATS; ++s) {
            const bool ours = rules::teamOf(s) == rules::OURS;
            // With teamIsOurs true, our seats get setup.team and the others setup.versus. With it
            // false the comparison turns round: our seats give true == false, hence versus, and
            // the others false == false, hence team.
            plan.seats[static_cast<size_t>(s)] = ours == plan.teamIsOurs ? setup.team : setup.versus;
        }
    }
    return pair;
}

// Plays one match from its planned deal to the end. A refused card is counted and replaced by the
// first of the hand or of the legal cards, so a faulty choice shows in the result and the match
// still moves on.
MatchOutcome playMatch(const MatchPlan& plan) {
    MatchOutcome out;
    MatchState m = plan.deal;
    auto levelOf = [&plan](Seat s) { return plan.seats[static_cast<size_t>(s)]; };
    if (m.hideDue()) {
        const Seat seat = m.firstSeat();
        const rules::Observation o = m.observe(seat);
        // The observation is made before the clock starts, so its cost is left out; working out
        // the decision's seed falls inside the measured time.
        const uint64_t t0 = threadNs();
        rules::Card card = chooseHide(levelOf(seat), o, decisionSeed(plan.seed, o));
        out.decisionNs[static_cast<size_t>(seat)].push_back(clampNs(threadNs() - t0));
        if (!m.hide(card)) {
            ++out.illegalCards;
            m.hide(m.hand(seat).first());
        }
    }
    // Each seat reads the others by how they play, as it would at the table.
    SeatModels models{};
    for (Seat s = 0; s < rules::NUM_SEATS; ++s) models[static_cast<size_t>(s)] = modelOf(levelOf(s));
    while (!m.over()) {
        // The table turns the hidden card up before the seat chooses.
        if (m.revealDue()) m.reveal();
        const Seat seat = m.turn();
        const rules::Observation o = m.observe(seat);
        const uint64_t t0 = threadNs();
        const rules::Card card =
            chooseCard(budgetOf(levelOf(seat)), levelOf(seat), o, decisionSeed(plan.seed, o), models);
        out.decisionNs[static_cast<size_t>(seat)].push_back(clampNs(threadNs() - t0));
        if (!m.play(seat, card).accepted) {
            ++out.illegalCards;
            m.play(seat, m.legalCards(seat).first());
        }
    }
    out.ourTeamWon = m.ourTeamWon();
    out.tens = {m.tens(rules::OURS), m.tens(rules::THEIRS)};
    out.tricks = {m.tricks(rules::OURS), m.tricks(rules::THEIRS)};
    return out;
}

namespace {

// The totals of one thread, written by that thread alone until the join, which is why the tallying
// needs no lock.
struct Partial {
    SideTally team, versus;
    int64_t illegal = 0;
};

void tally(SideTally& side, const MatchOutcome& o, bool ours, const std::array<Level, 4>& seats) {
    const size_t t = ours ? 0 : 1;
    ++side.matches;
    // For the other side ours is false, so a match our team lost gives false == false and counts
    // as its win.
    side.wins += o.ourTeamWon == ours ? 1 : 0;
    side.tens += o.tens[t];
    side.sweeps += o.tens[t] == rules::TENS_IN_PACK ? 1 : 0;
    for (Seat s = 0; s < rules::NUM_SEATS; ++s) {
        // Skips the seats of the other team, so each side collects the times of its own two seats.
        if ((rules::teamOf(s) == rules::OURS) != ours) continue;
        (void)seats;
        const auto& d = o.decisionNs[static_cast<size_t>(s)];
        side.decisionNs.insert(side.decisionNs.end(), d.begin(), d.end());
    }
}

}  // namespace

TournamentResult runTournament(const TournamentSetup& setup) {
    TournamentResult r;
    r.setup = setup;
    const int n = std::max(0, setup.pairs);
    const int threads = std::clamp(setup.threads, 1, 256);
    // Sized before any thread starts and never resized, because the threads hold references to its
    // elements.
    std::vector<Partial> parts(static_cast<size_t>(threads));
    std::atomic<int> next{0};
    auto work = [&](Partial& part) {
        // fetch_add hands each index to one thread only. Every thread ends on its first index at
        // or past n, so with no pairs nobody plays.
        for (int i; (i = next.fetch_add(1)) < n;) {
            const PairPlan pair = planPair(setup, i);
            for (const MatchPlan& plan : pair.matches) {
                const MatchOutcome o = playMatch(plan);
                part.illegal += o.illegalCards;
                tally(part.team, o, plan.teamIsOurs, plan.seats);
                tally(part.versus, o, !plan.teamIsOurs, plan.seats);
            }
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread does the work of part 0 itself; with one thread no
    // other is started.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, std::ref(parts[static_cast<size_t>(t)]));
    work(parts[0]);
    for (std::thread& t : pool) t.join();

    r.team.level = setup.team;
    r.versus.level = setup.versus;
    for (Partial& p : parts) {
        for (auto [into, from] : {std::pair{&r.team, &p.team}, std::pair{&r.versus, &p.versus}}) {
            into->matches += from->matches;
            into->wins += from->wins;
            into->tens += from->tens;
            into->sweeps += from->sweeps;
            into->decisionNs.insert(into->decisionNs.end(), from->decisionNs.begin(), from->decisionNs.end());
        }
        r.illegalCards += p.illegal;
    }
    if (r.team.matches > 0)
        r.teamShare = static_cast<double>(r.team.wins) / static_cast<double>(r.team.matches);
    std::tie(r.teamLow95, r.teamHigh95) = wilson95(r.team.wins, r.team.matches);
    return r;
}

// The Wilson score interval for a share of wins at 95 %. For 5 wins in 10 the centre is 0.5 and
// the half width about 0.263, giving 0.237 to 0.763. It keeps a width even at no wins or all wins:
// 0 in 10 gives 0 to about 0.278. Without trials nothing is known, so the whole range comes back.
std::pair<double, double> wilson95(int64_t wins, int64_t trials) {
    if (trials <= 0) return {0.0, 1.0};
    constexpr double Z = 1.96;
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(wins) / n;
    const double scale = 1 + Z * Z / n;
    const double centre = (p + Z * Z / (2 * n)) / scale;
    const double half = Z * std::sqrt(p * (1 - p) / n + Z * Z / (4 * n * n)) / scale;
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

namespace {

std::string timeLine(const SideTally& s, const char* role) {
    // Sorted as a copy, since the result is const and its times stay in the order they were
    // gathered.
    std::vector<uint32_t> d = s.decisionNs;
    if (d.empty()) return fmt::format("  {} ({}): no decisions\n", levelName(s.level), role);
    std::sort(d.begin(), d.end());
    auto at = [&d](double q) {
        // Nearest rank.
        const double rank = std::ceil(q * static_cast<double>(d.size()));
        // Ranks count from 1 and indices from 0. With 10 decisions the median has rank 5, index 4,
        // and p99 has rank ceil(9.9) = 10, index 9. The bounds keep the index inside the vector.
        const size_t i = std::min(d.size() - 1, static_cast<size_t>(std::max(1.0, rank)) - 1);
        return d[i] / 1e6;
    };
    return fmt::format("  {} ({}): median {:.3f} ms, p99 {:.3f} ms, max {:.3f} ms over {} decisions\n",
                       levelName(s.level), role, at(0.5), at(0.99), d.back() / 1e6, d.size());
}

}  // namespace

std::string formatTournament(const TournamentResult& r) {
    const TournamentSetup& s = r.setup;
    std::string out = fmt::format("tournament: {} duplicate pairs ({} matches), {}, {} against {}, seed {}\n",
                                  s.pairs, 2 * static_cast<int64_t>(s.pairs),
                                  s.mode == rules::TrumpMode::Cut ? "CUT MODE" : "HIDE MODE",
                                  levelName(s.team), levelName(s.versus), s.seed);
    const double lo = 100 * r.teamLow95, hi = 100 * r.teamHigh95;
    out += "matches won:\n";
    out += fmt::format("  {} (team): {} of {}, {:.1f} % (95 % CI {:.1f} - {:.1f} %)\n",
                       levelName(r.team.level), r.team.wins, r.team.matches, 100 * r.teamShare, lo, hi);
    // Each match is won by one side or the other, so this share is the complement of the team's
    // and its bounds change places: 45 to 65 for the team reads 35 to 55 here.
    out += fmt::format("  {} (versus): {} of {}, {:.1f} % (95 % CI {:.1f} - {:.1f} %)\n",
                       levelName(r.versus.level), r.versus.wins, r.versus.matches, 100 * (1 - r.teamShare),
                       100 - hi, 100 - lo);
    // Gives 0 when no match was played, which avoids dividing by zero.
    auto perMatch = [](int64_t x, int64_t m) {
        return m > 0 ? static_cast<double>(x) / static_cast<double>(m) : 0.0;
    };
    out += fmt::format("tens per match: {} {:.2f}, {} {:.2f}\n", levelName(r.team.level),
                       perMatch(r.team.tens, r.team.matches), levelName(r.versus.level),
                       perMatch(r.versus.tens, r.versus.matches));
    out += fmt::format("four-tens sweeps: {} {}, {} {}\n", levelName(r.team.level), r.team.sweeps,
                       levelName(r.versus.level), r.versus.sweeps);
    out += "decision time (processor time of the deciding thread):\n";
    out += timeLine(r.team, "team");
    out += timeLine(r.versus, "versus");
    if (r.illegalCards > 0) out += fmt::format("illegal cards chosen: {}\n", r.illegalCards);
    return out;
}

}  // namespace ai
