#include "ai/levels.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "ai/classic.h"
#include "ai/knowledge.h"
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
        case Level::Classic:
            break;
    }
    return trMark("Plays by a few fixed rules");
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
            return {60, 60 * 13 * 40, 0.5};
        case Level::Expert:
            return {500, 500 * 13 * 40, 1.5};
        case Level::Classic:
            break;
    }
    return {};
}

namespace {

// Cards left in the match (all hands) from which the Expert searches every deal to the end.
constexpr int SOLVE_FROM_CARDS = 28;

// The deals a decision that searches should get at least: a search may take its share of the
// budget and no more.
constexpr int MIN_SOLVED_DEALS = 50;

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
    Level level;
    DecisionStats stats;
    double start = threadSeconds();

    bool outOfTime() {
        if (budget.clockSeconds <= 0) return false;
        if (threadSeconds() - start > budget.clockSeconds) {
            stats.stoppedByClock = true;
            return true;
        }
        return false;
    }
};

// Each card in cands, played on deals drawn from the sampler: played out by the quick playout
// move, or (solve) searched to the end, the playout then only breaking ties. The best card; every
// card is judged on the same deals.
//
// A search is held to a share of the budget that leaves room for enough deals. When a deal takes
// more than that, the rest is too big to search on every deal yet: that deal and the ones after it
// are judged by playouts alone, so a decision never ends on a handful of deals (or none).
int bestBySampling(Chooser& ch, const DealSampler& sampler, const std::vector<int>& cands, rules::Team team,
                   rules::Rng& rng, const std::function<void(SimState&, int)>& apply, int cardsLeft,
                   Solver* solver) {
    const int n = static_cast<int>(cands.size());
    std::vector<double> total(cands.size(), 0.0), sw(cands.size()), sp(cands.size());
    SimState world, w, p;
    const int64_t playoutCost = static_cast<int64_t>(n) * (cardsLeft + 1);
    const int64_t solveCap = ch.budget.work / (static_cast<int64_t>(n) * MIN_SOLVED_DEALS);
    const bool search = solver != nullptr;
    for (int i = 0; i < ch.budget.samples; ++i) {
        if (ch.stats.work + playoutCost > ch.budget.work) break;
        if ((solver || (i & 7) == 7) && ch.outOfTime()) break;
        if (!sampler.sample(rng, world)) break;
        int64_t used = 0;
        bool solved = solver != nullptr;
        for (int j = 0; j < n; ++j) {
            w = world;
            apply(w, cands[static_cast<size_t>(j)]);
            if (solved) {
                // The playouts of this deal stay paid for, whatever the search takes.
                const int64_t room = std::min(solveCap, ch.budget.work - ch.stats.work - used - playoutCost);
                const int64_t before = solver->nodes();
                const int v = room > 0 ? solver->solve(w, team, room) : -1;
                used += solver->nodes() - before;
                if (v < 0) solved = false;
                sw[static_cast<size_t>(j)] = v;
            }
            p = w;
            used += playOut(p) + 1;
            sp[static_cast<size_t>(j)] = outcome(p, team);
        }
        ch.stats.work += used;
        ++ch.stats.samples;
        if (solved)
            ++ch.stats.solved;
        else
            solver = nullptr;
        for (int j = 0; j < n; ++j) {
            // A searched deal: the result, the playout breaking ties; else the playout alone.
            const double v = sp[static_cast<size_t>(j)];
            total[static_cast<size_t>(j)] += solved   ? sw[static_cast<size_t>(j)] + 0.25 * v
                                             : search ? 1.25 * v
                                                      : v;
        }
    }
    int best = 0;
    for (int j = 1; j < n; ++j)
        if (total[static_cast<size_t>(j)] > total[static_cast<size_t>(best)]) best = j;
    return cands[static_cast<size_t>(best)];
}

}  // namespace

Card chooseCard(Level level, const Observation& o, uint64_t seed, DecisionStats* stats) {
    return chooseCard(budgetOf(level), level, o, seed, stats);
}

Card chooseCard(const Budget& budget, Level level, const Observation& o, uint64_t seed,
                DecisionStats* stats) {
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

    Chooser ch{budget, level, {}};
    rules::Rng rng(mixSeed(seed, 0x51ed));
    const rules::Team team = rules::teamOf(o.seat);
    int cardsLeft = 0;
    for (int n : o.handSizes) cardsLeft += n;
    if (o.hiddenOwner != rules::NO_SEAT && !o.revealed) ++cardsLeft;
    // The Expert searches to the end once the rest is small enough to search on every deal.
    thread_local Solver solver;
    Solver* solve = nullptr;
    if (level == Level::Expert && cardsLeft <= SOLVE_FROM_CARDS) {
        solver.clear();
        solve = &solver;
    }
    const int card = bestBySampling(
        ch, sampler, cands, team, rng, [](SimState& w, int c) { w.play(c); }, cardsLeft, solve);
    if (stats) *stats = ch.stats;
    return Card::fromId(card);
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
    Chooser ch{budget, level, {}};
    const rules::Team team = rules::teamOf(o.seat);
    const int seat = o.seat;
    const int card = bestBySampling(
        ch, sampler, cands, team, rng,
        [seat](SimState& w, int c) {
            w.hands[static_cast<size_t>(seat)] &= ~bit(c);
            w.hiddenCard = static_cast<int8_t>(c);
        },
        rules::NUM_CARDS, nullptr);
    if (stats) *stats = ch.stats;
    return Card::fromId(card);
}

}  // namespace ai
