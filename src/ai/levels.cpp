#include "ai/levels.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "ai/classic.h"
#include "ai/inference.h"
#include "ai/knowledge.h"
#include "ai/nets.h"
#include "ai/playout.h"
#include "ai/search.h"

namespace ai {

using rules::Card;
using rules::Observation;

// Marks the words the player reads (the settings screen shows them in the player's language;
// see platform/catalogue.h): the names stay the stored and logged ones.
constexpr const char* trMark(const char* text) {
    return text;
}

const char* levelName(Level level) {
    switch (level) {
        case Level::Strong:
            return trMark("Strong");
        case Level::Expert:
            return trMark("Expert");
        case Level::Master:
            return trMark("Master");
        case Level::Classic:
            break;
    }
    return trMark("Classic");
}

const char* levelSummary(Level level) {
    switch (level) {
        case Level::Strong:
            return trMark("Tries each card on likely deals first");
        case Level::Expert:
            return trMark("Tries many more deals, and thinks the last tricks through");
        case Level::Master:
            return trMark("Learned from thousands of games: reads the table and plans ahead");
        case Level::Classic:
            break;
    }
    return trMark("Plays by a few fixed rules");
}

SeatModel modelOf(Level level) {
    return level == Level::Classic ? SeatModel::Classic : SeatModel::Sensible;
}

std::string levelList() {
    std::string out;
    for (size_t i = 0; i < LEVELS.size(); ++i) {
        if (i > 0) out += i + 1 == LEVELS.size() ? " or " : ", ";
        out += levelName(LEVELS[i]);
    }
    return out;
}

std::optional<Level> parseLevel(std::string_view text) {
    for (Level l : LEVELS) {
        const std::string name = levelName(l);
        std::string lower = name;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        if (text == name || text == lower) return l;
    }
    return std::nullopt;
}

uint64_t mixSeed(uint64_t seed, uint64_t n) {
    uint64_t z = seed ^ (n + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t decisionSeed(uint64_t tableSeed, const Observation& o) {
    uint64_t z = mixSeed(tableSeed, static_cast<uint64_t>(o.seat) | static_cast<uint64_t>(o.mode) << 4 |
                                        static_cast<uint64_t>(o.firstSeat) << 8 |
                                        static_cast<uint64_t>(o.trump) << 12 |
                                        static_cast<uint64_t>(o.hiddenOwner + 1) << 16 |
                                        static_cast<uint64_t>(o.hiddenCard.id()) << 20 |
                                        static_cast<uint64_t>(o.revealed) << 28);
    // The hand in the order it came (the classic rules read that order too), then the play.
    for (Card c : o.hand) z = mixSeed(z, static_cast<uint64_t>(c.id()) + 1);
    z = mixSeed(z, 0xdead);
    for (const rules::Play& p : o.plays)
        z = mixSeed(z, static_cast<uint64_t>(p.card.id()) << 3 | static_cast<uint64_t>(p.seat));
    return mixSeed(z, static_cast<uint64_t>(o.revealedAt + 2));
}

Budget budgetOf(Level level) {
    switch (level) {
        case Level::Strong:
            return {10, 10 * 13 * 40, 0.5};
        case Level::Expert:
            return {600, 3000000, 1.5};
        case Level::Master:
            return {800, 7000000, 2.0};
        case Level::Classic:
            break;
    }
    return {};
}

namespace {

// How a level judges its cards on the deals it draws.
enum class Rollout : uint8_t {
    Perfect,  // played out by the quick move, every seat seeing every hand
    // Half that playout, half the networks: the trick in play finished by the policy network (each
    // seat from what it could see), then the value network's chance for the position.
    Learned,
};

struct Plan {
    Rollout rollout = Rollout::Perfect;
    bool inference = false;  // deals weighted by the others' play
    bool policy = false;     // ... read by the policy network
    int solveFrom = 0;       // cards left in the match from which deals are searched to the end
    int64_t solveNodes = 0;  // nodes a searched deal may take, all its cards together
    int firstLook = 0;       // deals before the cards' separation is first checked (0: never)
};

Plan planOf(Level level) {
    switch (level) {
        case Level::Strong:
            return {Rollout::Perfect, false, false, 0, 0, 0};
        case Level::Expert:
            return {Rollout::Perfect, true, false, 28, 60000, 96};
        case Level::Master:
            return {Rollout::Learned, true, true, 32, 100000, 96};
        case Level::Classic:
            break;
    }
    return {};
}

// Deals a searching decision draws: a few dozen, each searched to the end.
constexpr int SOLVED_DEALS = 40;

// What a network evaluation costs, counted as search nodes (about as long as this many).
constexpr int64_t NET_COST = 150;

// Where the best card stands clear of the next: its lead over it on the deals so far, in standard
// errors of that lead.
constexpr double SEPARATED = 2.5;

// The clock the backstop reads: this thread's processor time, so a busy machine does not cut a
// decision short.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A finished match from one team's side: a win counts most; the tens and tricks taken break ties
// between cards that win (or lose) on the same deals.
double outcome(const SimState& s, rules::Team team) {
    const int other = 1 - team;
    const double tens = s.tens[static_cast<size_t>(team)] - s.tens[static_cast<size_t>(other)];
    const double tricks = s.tricks[static_cast<size_t>(team)] - s.tricks[static_cast<size_t>(other)];
    return (s.wins(team) ? 1.0 : 0.0) + 0.04 * tens / 4.0 + 0.01 * tricks / 13.0;
}

// The cards worth trying: of cards that differ in nothing that can matter (neighbours in a suit
// with no card between them that is still out, neither a ten), only the lowest.
std::vector<int> distinctCards(uint64_t legal, uint64_t mine, uint64_t live) {
    std::vector<int> out;
    for (int su = 0; su < 4; ++su) {
        const uint64_t cards = legal & suitBits(su);
        int prev = -1;
        for (uint64_t r = cards; r; r &= r - 1) {
            const int c = lowestId(r);
            bool same = prev >= 0 && !isTenId(prev) && !isTenId(c);
            if (same) {
                const uint64_t between = (bit(c) - 1) & ~((bit(prev) << 1) - 1);
                same = (between & live & ~mine) == 0;
            }
            if (!same) out.push_back(c);
            prev = c;
        }
    }
    return out;
}

struct Chooser {
    const Budget& budget;
    Plan plan;
    DecisionStats stats;
    double start = threadSeconds();

    bool outOfTime() {
        if (budget.cancel && budget.cancel->load(std::memory_order_relaxed)) return true;
        if (budget.clockSeconds <= 0) return false;
        if (threadSeconds() - start > budget.clockSeconds) {
            stats.stoppedByClock = true;
            return true;
        }
        return false;
    }
};

// A deal weighed for the decision: its weight (the others' play read on it).
using Weigh = std::function<double(const SimState&, int64_t&)>;

// The result for `team` of w (the card already played in it), judged by the plan's rollout; the
// work it took is added to used.
double judge(const Plan& plan, SimState& w, rules::Team team, const PolicyContext& history, int64_t& used) {
    switch (plan.rollout) {
        case Rollout::Perfect:
            used += playOut(w) + 1;
            return outcome(w, team);
        case Rollout::Learned: {
            SimState p = w;
            used += playOut(p) + 1;
            const double playout = outcome(p, team);
            const int now = settled(w, team);
            if (now >= 0) return 0.5 * (now + playout);
            const PolicyNet& policy = PolicyNet::shipped();
            PolicyContext h = history;
            while (w.size > 0 && !w.over) {
                const int c = policy.best(h, w);
                h.record(w, c);
                w.play(c);
                used += NET_COST;
            }
            used += NET_COST;
            const int st = settled(w, team);
            return 0.5 * ((st >= 0 ? st : ValueNet::shipped().valueFor(w, team)) + playout);
        }
    }
    return 0.5;
}

// Each card in cands, played on deals drawn from the sampler and judged by the plan (or, near the
// end, searched to the end, the rollout then only breaking ties). Every card is judged on the same
// deals, each deal counting by its weight. The best card.
//
// A search is held to its share of the work. A deal that takes more than that is judged by the
// rollout alone, and so are the ones after it: a decision never ends on a handful of deals.
int bestBySampling(Chooser& ch, const DealSampler& sampler, const std::vector<int>& cands, rules::Team team,
                   rules::Rng& rng, const std::function<void(SimState&, int)>& apply, int cardsLeft,
                   Solver* solver, const Weigh& weigh, int64_t weighCost, const PolicyContext& history) {
    const int n = static_cast<int>(cands.size());
    std::vector<double> total(cands.size(), 0.0), v(cands.size()), sv(cands.size()), rv(cands.size());
    std::vector<std::vector<double>> seen(cands.size());
    std::vector<double> weights;
    SimState world, w;
    const Plan& plan = ch.plan;
    // What a deal costs at least, before any search: its weighing and its rollouts.
    const int64_t rolloutCost =
        static_cast<int64_t>(n) * (cardsLeft + 1 + (plan.rollout == Rollout::Learned ? 4 * NET_COST : 0)) +
        (weigh ? weighCost : 0);
    const int64_t solveCap = plan.solveNodes > 0 ? plan.solveNodes / n : 0;
    const bool search = solver != nullptr;
    const int maxDeals = search ? std::min(ch.budget.samples, SOLVED_DEALS) : ch.budget.samples;
    double weightSum = 0;
    for (int i = 0; i < maxDeals; ++i) {
        if (ch.stats.work + rolloutCost > ch.budget.work) break;
        if ((solver || (i & 7) == 7 || ch.budget.cancel) && ch.outOfTime()) break;
        if (!sampler.sample(rng, world)) break;
        int64_t used = 0;
        const double weight = weigh ? weigh(world, used) : 1.0;
        bool solved = solver != nullptr;
        for (int j = 0; j < n; ++j) {
            w = world;
            apply(w, cands[static_cast<size_t>(j)]);
            if (solved) {
                const int64_t room = std::min(solveCap, ch.budget.work - ch.stats.work - used - rolloutCost);
                const int64_t before = solver->nodes();
                const int r = room > 0 ? solver->solve(w, team, room) : -1;
                used += solver->nodes() - before;
                if (r < 0) solved = false;
                sv[static_cast<size_t>(j)] = r;
            }
            rv[static_cast<size_t>(j)] = judge(plan, w, team, history, used);
        }
        // A searched deal: the result, the rollout breaking ties; else the rollout alone.
        for (int j = 0; j < n; ++j)
            v[static_cast<size_t>(j)] = solved
                                            ? sv[static_cast<size_t>(j)] + 0.25 * rv[static_cast<size_t>(j)]
                                        : search ? 1.25 * rv[static_cast<size_t>(j)]
                                                 : rv[static_cast<size_t>(j)];
        ch.stats.work += used;
        ++ch.stats.samples;
        if (solved)
            ++ch.stats.solved;
        else
            solver = nullptr;
        weights.push_back(weight);
        weightSum += weight;
        for (int j = 0; j < n; ++j) {
            total[static_cast<size_t>(j)] += weight * v[static_cast<size_t>(j)];
            seen[static_cast<size_t>(j)].push_back(v[static_cast<size_t>(j)]);
        }
        // More deals only while the best cards are close.
        const int dealt = i + 1;
        if (plan.firstLook > 0 && dealt >= plan.firstLook && dealt % 16 == 0 && n > 1 && weightSum > 0) {
            int b = 0, s = -1;
            for (int j = 1; j < n; ++j)
                if (total[static_cast<size_t>(j)] > total[static_cast<size_t>(b)]) b = j;
            for (int j = 0; j < n; ++j)
                if (j != b && (s < 0 || total[static_cast<size_t>(j)] > total[static_cast<size_t>(s)])) s = j;
            double mean = 0, sq = 0, w2 = 0;
            for (int k = 0; k < dealt; ++k) {
                const double d = seen[static_cast<size_t>(b)][static_cast<size_t>(k)] -
                                 seen[static_cast<size_t>(s)][static_cast<size_t>(k)];
                mean += weights[static_cast<size_t>(k)] * d;
                sq += weights[static_cast<size_t>(k)] * d * d;
                w2 += weights[static_cast<size_t>(k)] * weights[static_cast<size_t>(k)];
            }
            mean /= weightSum;
            const double var = std::max(0.0, sq / weightSum - mean * mean);
            const double effective = weightSum * weightSum / w2;
            if (mean > SEPARATED * std::sqrt(var / effective) + 1e-9) {
                ch.stats.separated = true;
                break;
            }
        }
    }
    std::vector<double> score(cands.size());
    for (int j = 0; j < n; ++j)
        score[static_cast<size_t>(j)] = weightSum > 0 ? total[static_cast<size_t>(j)] / weightSum : 0.0;
    int best = 0;
    for (int j = 1; j < n; ++j)
        if (score[static_cast<size_t>(j)] > score[static_cast<size_t>(best)]) best = j;
    return cands[static_cast<size_t>(best)];
}

// The others' models, all sensible.
constexpr SeatModels ALL_SENSIBLE{};

}  // namespace

Card chooseCard(Level level, const Observation& o, uint64_t seed, DecisionStats* stats) {
    return chooseCard(budgetOf(level), level, o, seed, ALL_SENSIBLE, stats);
}

Card chooseCard(const Budget& budget, Level level, const Observation& o, uint64_t seed,
                DecisionStats* stats) {
    return chooseCard(budget, level, o, seed, ALL_SENSIBLE, stats);
}

Card chooseCard(const Budget& budget, Level level, const Observation& o, uint64_t seed,
                const SeatModels& others, DecisionStats* stats) {
    if (stats) *stats = {};
    if (o.turn != o.seat || o.legal.empty()) return Card();
    if (level == Level::Classic) {
        const Card c = classicChoice(o).card;
        // The rules assume the reveal came first; a card they may not play falls back to one it may.
        return o.legal.contains(c) ? c : o.legal.first();
    }
    if (o.legal.size() == 1) return o.legal.first();

    const Knowledge k = infer(o);
    const DealSampler sampler(k);
    const uint64_t mine = o.legal.bits() | o.hand.set().bits();
    uint64_t gone = 0;
    for (int i = 0; i < o.plays.size() - o.trick.size; ++i) gone |= bit(o.plays[i].card.id());
    const uint64_t live = rules::CardSet::all().bits() & ~gone;
    const std::vector<int> cands = distinctCards(o.legal.bits(), mine, live);
    if (cands.size() == 1 || !sampler.feasible()) return Card::fromId(cands.front());

    Chooser ch{budget, planOf(level), {}};
    rules::Rng rng(mixSeed(seed, 0x51ed));
    const rules::Team team = rules::teamOf(o.seat);
    int cardsLeft = 0;
    for (int n : o.handSizes) cardsLeft += n;
    if (o.hiddenOwner != rules::NO_SEAT && !o.revealed) ++cardsLeft;
    // Near the end the rest is searched to its end on every deal.
    thread_local Solver solver;
    Solver* solve = nullptr;
    if (ch.plan.solveFrom > 0 && cardsLeft <= ch.plan.solveFrom) {
        solver.clear();
        solve = &solver;
    }
    Weigh weigh;
    const PolicyNet* policy =
        ch.plan.policy && PolicyNet::shipped().ready() ? &PolicyNet::shipped() : nullptr;
    const int64_t perDeal = o.plays.size() * (policy ? NET_COST : 2);
    if (ch.plan.inference && !o.plays.empty()) {
        weigh = [&o, &others, policy, perDeal](const SimState& deal, int64_t& used) {
            used += perDeal;
            return playLikelihood(o, deal, others, {}, policy);
        };
    }
    const PolicyContext history = PolicyContext::of(o);
    const int card = bestBySampling(
        ch, sampler, cands, team, rng, [](SimState& w, int c) { w.play(c); }, cardsLeft, solve, weigh,
        perDeal, history);
    if (stats) *stats = ch.stats;
    return Card::fromId(card);
}

Card decide(const DecisionRequest& r, DecisionStats* stats) {
    return chooseCard(r.budget, r.level, r.observation, r.seed, r.others, stats);
}

Card chooseHide(Level level, const Observation& o, uint64_t seed, DecisionStats* stats) {
    return chooseHide(budgetOf(level), level, o, seed, stats);
}

Card chooseHide(const Budget& budget, Level level, const Observation& o, uint64_t seed,
                DecisionStats* stats) {
    if (stats) *stats = {};
    if (o.hand.empty()) return Card();
    rules::Rng rng(mixSeed(seed, 0x41de));
    if (level == Level::Classic) {
        // As the table's computer seats always have: a card of the hand at random.
        return o.hand[static_cast<int>(rng.below(static_cast<uint32_t>(o.hand.size())))];
    }
    // The hide is the first decision: the other hands are any share of the 39 unseen cards.
    Knowledge k = infer(o);
    k.base.hiddenOwner = static_cast<int8_t>(o.seat);
    k.base.turn = static_cast<int8_t>(o.firstSeat);
    k.base.leader = static_cast<int8_t>(o.firstSeat);
    for (int p = 0; p < 4; ++p) k.unknownCount[static_cast<size_t>(p)] = p == o.seat ? 0 : 13;
    const DealSampler sampler(k);
    const uint64_t hand = o.hand.set().bits();
    const std::vector<int> cands = distinctCards(hand, hand, rules::CardSet::all().bits());
    if (cands.size() == 1 || !sampler.feasible()) return Card::fromId(cands.front());
    Chooser ch{budget, planOf(level), {}};
    const rules::Team team = rules::teamOf(o.seat);
    const int seat = o.seat;
    const int card = bestBySampling(
        ch, sampler, cands, team, rng,
        [seat](SimState& w, int c) {
            w.hands[static_cast<size_t>(seat)] &= ~bit(c);
            w.hiddenCard = static_cast<int8_t>(c);
        },
        rules::NUM_CARDS, nullptr, Weigh(), 0, PolicyContext::of(o));
    if (stats) *stats = ch.stats;
    return Card::fromId(card);
}

}  // namespace ai
