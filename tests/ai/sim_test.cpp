// The look-ahead position plays by the model's rules: seeded matches played on a MatchState and on
// a SimState side by side agree after every card; the quick moves only ever pick cards the rules
// allow; and the end-of-match search gives the result a plain search of every line gives.
#include "ai/sim.h"

#include <gtest/gtest.h>

#include <functional>

#include "ai/playout.h"
#include "ai/search.h"
#include "rules/match_state.h"

using namespace rules;
using ai::SimState;

namespace {

void expectSame(const MatchState& m, const SimState& s, int card) {
    for (Seat p = 0; p < NUM_SEATS; ++p)
        ASSERT_EQ(m.hand(p).bits(), s.hands[static_cast<size_t>(p)]) << "card " << card;
    ASSERT_EQ(static_cast<int>(m.trump()), s.trump);
    ASSERT_EQ(m.trick().size, s.size);
    ASSERT_EQ(m.over(), s.over);
    ASSERT_EQ(m.tricks(OURS), s.tricks[0]);
    ASSERT_EQ(m.tens(THEIRS), s.tens[1]);
    ASSERT_EQ(m.revealed(), s.revealed);
    if (!m.over()) {
        ASSERT_EQ(m.turn(), s.turn);
        ASSERT_EQ(m.legalCards(m.turn()).bits(), s.legal()) << "card " << card;
        ASSERT_EQ(m.revealDue(), s.revealDue());
        ASSERT_EQ(m.trumpSetThisTurn(), s.trumpSetThisTurn());
    }
}

TEST(SimState, PlaysAsTheModelDoes) {
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 3000; ++seed) {
            Rng rng(seed * 7919 + static_cast<uint64_t>(mode));
            MatchState m = MatchState::deal(mode, static_cast<Seat>(rng.below(4)), rng);
            if (m.hideDue()) m.hide(m.hand(m.firstSeat()).nth(static_cast<int>(rng.below(13))));
            SimState s = SimState::from(m);
            // A third of the matches by the quick moves, the rest at random.
            const int how = static_cast<int>(seed % 3);
            for (int card = 0; !m.over(); ++card) {
                expectSame(m, s, card);
                const uint64_t legal = s.legal();
                int c = 0;
                if (how == 0) {
                    c = ai::playoutCard(s);
                } else if (how == 1) {
                    c = ai::guessedCard(s);
                } else {
                    c = CardSet(legal)
                            .nth(static_cast<int>(rng.below(static_cast<uint32_t>(ai::countOf(legal)))))
                            .id();
                }
                ASSERT_TRUE(legal & ai::bit(c)) << "the quick move picked a card the rules refuse";
                ASSERT_TRUE(m.play(m.turn(), Card::fromId(c)).accepted);
                s.play(c);
            }
            expectSame(m, s, 52);
            EXPECT_EQ(m.ourTeamWon(), s.wins(OURS));
        }
    }
}

// Every line of play, no shortcut: whether the team wins with best play.
bool everyLine(const SimState& s, Team team) {
    if (s.over) return s.wins(team);
    const bool mine = teamOf(s.turn) == team;
    for (uint64_t r = s.legal(); r; r &= r - 1) {
        SimState child = s;
        child.play(ai::lowestId(r));
        if (everyLine(child, team) == mine) return mine;
    }
    return !mine;
}

TEST(Solver, AgreesWithEveryLineOfPlay) {
    ai::Solver solver;
    int checked = 0, won = 0;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 400; ++seed) {
            Rng rng(seed);
            MatchState m = MatchState::deal(mode, static_cast<Seat>(seed % 4), rng);
            if (m.hideDue()) m.hide(m.hand(m.firstSeat()).nth(static_cast<int>(rng.below(13))));
            SimState s = SimState::from(m);
            // Down to 9 to 14 cards, some in the middle of a trick; random play keeps the hidden
            // card down now and then.
            const int left = 9 + static_cast<int>(seed % 6);
            while (!s.over && 52 - s.plays > left) {
                const uint64_t legal = s.legal();
                s.play(CardSet(legal)
                           .nth(static_cast<int>(rng.below(static_cast<uint32_t>(ai::countOf(legal)))))
                           .id());
            }
            if (s.over) continue;
            solver.clear();
            for (Team team : {OURS, THEIRS}) {
                const int v = solver.solve(s, team, 10000000);
                ASSERT_GE(v, 0);
                ASSERT_EQ(v == 1, everyLine(s, team))
                    << "seed " << seed << " mode " << static_cast<int>(mode);
                won += v;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(won * 2, checked) << "exactly one of the two teams wins every position";
}

TEST(Solver, StopsAtItsNodeLimit) {
    Rng rng(77);
    MatchState m = MatchState::deal(TrumpMode::Cut, YOU, rng);
    ai::Solver solver;
    EXPECT_EQ(solver.solve(SimState::from(m), OURS, 5000), -1)
        << "a whole match takes far more than 5000 positions";
    EXPECT_EQ(solver.nodes(), 5000);
}

}  // namespace
