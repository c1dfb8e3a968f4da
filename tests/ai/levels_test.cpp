// The levels: they only ever play cards the rules allow, they decide from the seat's observation
// alone (a deal that differs only where the seat cannot see gets the same card), they stay within
// their budget, and they see the plain tactics a player expects of them.
#include "ai/levels.h"

#include <gtest/gtest.h>

#include "ai/knowledge.h"
#include "rules/match_state.h"
#include "rules/model_cards.h"

using namespace rules;
using ai::Level;
using modelcards::card;
using modelcards::cards;

namespace {

constexpr auto LEVELS = ai::LEVELS;

// A small budget keeps many matches quick; the default budgets get matches of their own below.
const ai::Budget QUICK{6, 6000, 0};

// Counts for one match, the hiding of a card included. A refused choice is counted and replaced by
// a legal one, so a single mistake does not end the match.
struct Played {
    int decisions = 0;
    int illegal = 0;
};

// One match, each seat at its level; every choice checked against the rules.
Played playChecked(TrumpMode mode, uint64_t seed, const std::array<Level, 4>& levels,
                   const ai::Budget* budget, bool revealFirst) {
    Played out;
    Rng rng(seed);
    MatchState m = MatchState::deal(mode, static_cast<Seat>(rng.below(4)), rng);
    if (m.hideDue()) {
        const Seat first = m.firstSeat();
        const Level l = levels[static_cast<size_t>(first)];
        // A null budget picks the overload without one, where the level uses its own.
        const Card c = budget ? ai::chooseHide(*budget, l, m.observe(first), seed)
                              : ai::chooseHide(l, m.observe(first), seed);
        ++out.decisions;
        if (!m.hand(first).contains(c)) ++out.illegal;
        EXPECT_TRUE(m.hide(m.hand(first).contains(c) ? c : m.hand(first).first()));
    }
    while (!m.over()) {
        // Without this the reveal is left to play(), so the seat has to choose while the hidden
        // card is still down.
        if (revealFirst && m.revealDue()) m.reveal();
        const Seat seat = m.turn();
        const Observation o = m.observe(seat);
        const Level l = levels[static_cast<size_t>(seat)];
        // Mixing in the number of cards played gives each decision its own seed, and a failing one
        // can be repeated from the match seed.
        const uint64_t s = ai::mixSeed(seed, static_cast<uint64_t>(m.plays().size()));
        const Card c = budget ? ai::chooseCard(*budget, l, o, s) : ai::chooseCard(l, o, s);
        ++out.decisions;
        if (!m.legalCards(seat).contains(c)) {
            ++out.illegal;
            ADD_FAILURE() << ai::levelName(l) << " chose " << c.name() << ", not a card it may play";
            m.play(seat, m.legalCards(seat).first());
        } else {
            m.play(seat, c);
        }
    }
    return out;
}

TEST(Levels, NeverPlayACardTheRulesRefuse) {
    int decisions = 0;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 150; ++seed) {
            Rng pick(seed * 13);
            std::array<Level, 4> levels{};
            for (Level& l : levels) l = LEVELS[pick.below(static_cast<uint32_t>(LEVELS.size()))];
            // Now and then the seat decides before the hidden card is up, guessing it.
            const Played p = playChecked(mode, seed, levels, &QUICK, seed % 5 != 0);
            EXPECT_EQ(p.illegal, 0);
            decisions += p.decisions;
        }
    }
    EXPECT_GT(decisions, 10000);
}

TEST(Levels, AtTheirOwnBudgetsToo) {
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide})
        for (uint64_t seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(playChecked(mode, seed * 101,
                                  {Level::Master, Level::Strong, Level::Expert, Level::Master}, nullptr, true)
                          .illegal,
                      0);
}

// The position of `m` with the unseen cards shared out again: two cards swapped between two other
// hands where the seat could not tell (neither seat has shown a void in the other's suit), or the
// hidden card swapped with a card of a hand. Nothing when no such swap is found.
std::optional<MatchState> reshuffled(const MatchState& m, Seat seat, Rng& rng) {
    // What the seat has worked out decides which cards may move; a swap against this knowledge
    // would give a position the seat could tell apart.
    const Observation o = m.observe(seat);
    const ai::Knowledge k = ai::infer(o);
    // Copies the whole position first. Only the hands and the hidden card change later, so the
    // trick, the score and the history stay as the seat saw them.
    MatchState::Setup s;
    s.mode = m.mode();
    s.firstSeat = m.firstSeat();
    s.leader = m.trick().leader;
    for (Seat p = 0; p < NUM_SEATS; ++p)
        for (Card c : m.handInOrder(p)) s.hands[static_cast<size_t>(p)].push_back(c);
    for (int i = 0; i < m.trick().size; ++i) s.trick.push_back(m.trick().cards[static_cast<size_t>(i)]);
    s.trump = m.trump();
    s.hiddenOwner = m.hiddenOwner();
    s.hiddenCard = m.hiddenCard();
    s.revealed = m.revealed();
    s.revealedAt = o.revealedAt;
    s.tricksPlayed = m.tricksPlayed();
    s.tricks = {m.tricks(OURS), m.tricks(THEIRS)};
    s.tens = {m.tens(OURS), m.tens(THEIRS)};
    s.plays = o.plays;
    // A card the seat can already place in this hand has to stay there.
    auto free = [&](Seat p, Card c) { return !(k.known[static_cast<size_t>(p)] & ai::bit(c.id())); };
    // A hand may take a card only if the seat has not read it as void in that suit.
    auto fits = [&](Seat p, Card c) {
        return !(k.voids[static_cast<size_t>(p)] >> static_cast<int>(c.suit()) & 1);
    };
    // Tries random pairs until one is allowed. Each rejection comes before the swap, so a failed
    // attempt leaves the setup as it was.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const Seat a = static_cast<Seat>(rng.below(4)), b = static_cast<Seat>(rng.below(4));
        auto& ha = s.hands[static_cast<size_t>(a)];
        auto& hb = s.hands[static_cast<size_t>(b)];
        if (a == seat || ha.empty()) continue;
        const size_t i = rng.below(static_cast<uint32_t>(ha.size()));
        if (!free(a, ha[i])) continue;
        // A draw of b that cannot serve as a second hand is used for the hidden card instead. As a
        // is never the observing seat, that is two of the four values of b.
        if (b == seat || b == a) {
            // The hidden card, when the seat cannot see it.
            if (!k.hiddenUnknown || !fits(a, s.hiddenCard)) continue;
            std::swap(ha[i], s.hiddenCard);
        } else {
            if (hb.empty()) continue;
            const size_t j = rng.below(static_cast<uint32_t>(hb.size()));
            // Both cards must be free to move and each must suit the hand it goes to. Swaps within
            // a suit are passed over, so the two hands always change in suit lengths: a heart for
            // a spade leaves one hand a heart shorter and a spade longer.
            if (!free(b, hb[j]) || !fits(a, hb[j]) || !fits(b, ha[i]) || ha[i].suit() == hb[j].suit())
                continue;
            std::swap(ha[i], hb[j]);
        }
        std::string why;
        // The rebuilt position has to be valid by the rules as well; if not, the reason is shown.
        std::optional<MatchState> other = MatchState::fromSetup(s, &why);
        EXPECT_TRUE(other.has_value()) << why;
        return other;
    }
    return std::nullopt;
}

// The ground for the peeking test: only if both observations agree does a different card show that
// a level used something the seat cannot see.
void expectSameObservation(const Observation& a, const Observation& b) {
    EXPECT_EQ(a.hand, b.hand);
    EXPECT_EQ(a.trick.set(), b.trick.set());
    EXPECT_EQ(a.plays.size(), b.plays.size());
    EXPECT_EQ(a.trump, b.trump);
    EXPECT_EQ(a.hiddenOwner, b.hiddenOwner);
    EXPECT_EQ(a.hiddenCard, b.hiddenCard);
    EXPECT_EQ(a.legal, b.legal);
    EXPECT_EQ(a.handSizes, b.handSizes);
    EXPECT_EQ(a.revealDue, b.revealDue);
    EXPECT_EQ(a.trumpSetThisTurn, b.trumpSetThisTurn);
}

// The table's seed, as it keeps one for all its decisions.
constexpr uint64_t TABLE_SEED = 0x6d696e6469ull;

TEST(Levels, CannotPeek) {
    const ai::Budget SEARCHING{24, 300000, 0};
    int compared = 0, unseenDiffered = 0, searched = 0;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            Rng rng(seed * 977);
            MatchState m = MatchState::deal(mode, static_cast<Seat>(seed % 4), rng);
            if (m.hideDue()) m.hide(ai::chooseHide(Level::Classic, m.observe(m.firstSeat()), seed));
            while (!m.over()) {
                if (m.revealDue()) m.reveal();
                const Seat seat = m.turn();
                const Observation o = m.observe(seat);
                if (m.plays().size() % 5 == static_cast<int>(seed % 5)) {
                    if (std::optional<MatchState> other = reshuffled(m, seat, rng)) {
                        const Observation o2 = other->observe(seat);
                        expectSameObservation(o, o2);
                        bool differs = false;
                        for (Seat p = 0; p < NUM_SEATS; ++p)
                            differs = differs || !(m.hand(p) == other->hand(p));
                        unseenDiffered += differs;
                        // Seeded as the table and the tournament seed a decision.
                        const uint64_t s = ai::decisionSeed(TABLE_SEED + seed, o);
                        EXPECT_EQ(s, ai::decisionSeed(TABLE_SEED + seed, o2));
                        for (Level l : LEVELS)
                            EXPECT_EQ(ai::chooseCard(QUICK, l, o, s), ai::chooseCard(QUICK, l, o2, s))
                                << ai::levelName(l);
                        // With room to search the end of the match on its deals, too.
                        ai::DecisionStats st;
                        EXPECT_EQ(ai::chooseCard(SEARCHING, Level::Expert, o, s, &st),
                                  ai::chooseCard(SEARCHING, Level::Expert, o2, s));
                        searched += st.solved > 0;
                        ++compared;
                    }
                }
                m.play(seat, ai::chooseCard(QUICK, Level::Strong, o, seed));
            }
        }
    }
    EXPECT_GT(compared, 60);
    EXPECT_GT(unseenDiffered, compared / 2);
    EXPECT_GT(searched, 30);
}

TEST(Levels, CannotPeekWhenHiding) {
    // The hide is decided on the first seat's 13 cards alone: the other 39 dealt again any way
    // give the same seed and the same card at every level.
    int compared = 0;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        Rng rng(seed * 4241);
        const Seat first = static_cast<Seat>(seed % 4);
        const MatchState m = MatchState::deal(TrumpMode::Hide, first, rng);
        std::array<std::vector<Card>, NUM_SEATS> hands;
        std::vector<Card> others;
        for (Seat p = 0; p < NUM_SEATS; ++p)
            for (Card c : m.handInOrder(p))
                (p == first ? hands[static_cast<size_t>(p)] : others).push_back(c);
        for (size_t i = others.size() - 1; i > 0; --i)
            std::swap(others[i], others[rng.below(static_cast<uint32_t>(i + 1))]);
        size_t k = 0;
        for (Seat p = 0; p < NUM_SEATS; ++p)
            while (p != first && hands[static_cast<size_t>(p)].size() < 13)
                hands[static_cast<size_t>(p)].push_back(others[k++]);
        const MatchState other(TrumpMode::Hide, first, hands);
        ASSERT_FALSE(m.hand((first + 1) % 4) == other.hand((first + 1) % 4));
        const Observation o = m.observe(first), o2 = other.observe(first);
        expectSameObservation(o, o2);
        const uint64_t s = ai::decisionSeed(TABLE_SEED, o);
        ASSERT_EQ(s, ai::decisionSeed(TABLE_SEED, o2));
        for (Level l : LEVELS) {
            EXPECT_EQ(ai::chooseHide(QUICK, l, o, s), ai::chooseHide(QUICK, l, o2, s)) << ai::levelName(l);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 6 * static_cast<int>(LEVELS.size()));
}

TEST(Levels, TheSeedIsTheObservations) {
    // Another hand, another card played or another seat: another seed; the same: the same.
    Rng rng(17);
    MatchState m = MatchState::deal(TrumpMode::Cut, LEFT, rng);
    for (int i = 0; i < 6; ++i) m.play(m.turn(), m.legalCards(m.turn()).first());
    const Observation o = m.observe(m.turn());
    EXPECT_EQ(ai::decisionSeed(TABLE_SEED, o), ai::decisionSeed(TABLE_SEED, m.observe(m.turn())));
    EXPECT_NE(ai::decisionSeed(TABLE_SEED, o), ai::decisionSeed(TABLE_SEED + 1, o));
    EXPECT_NE(ai::decisionSeed(TABLE_SEED, o), ai::decisionSeed(TABLE_SEED, m.observe(nextSeat(m.turn()))));
    MatchState later = m;
    later.play(later.turn(), later.legalCards(later.turn()).first());
    EXPECT_NE(ai::decisionSeed(TABLE_SEED, o), ai::decisionSeed(TABLE_SEED, later.observe(later.turn())));
}

TEST(Levels, TheSameSeedTheSameCard) {
    Rng rng(3);
    MatchState m = MatchState::deal(TrumpMode::Cut, LEFT, rng);
    for (int i = 0; i < 9; ++i) m.play(m.turn(), m.legalCards(m.turn()).first());
    const Observation o = m.observe(m.turn());
    for (Level l : {Level::Strong, Level::Expert, Level::Master})
        for (uint64_t seed : {1u, 2u, 99u}) EXPECT_EQ(ai::chooseCard(l, o, seed), ai::chooseCard(l, o, seed));
}

TEST(Levels, ADecisionStaysWithinItsBudget) {
    Rng rng(8);
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        MatchState m = MatchState::deal(mode, TOP, rng);
        if (m.hideDue()) {
            for (Level l : {Level::Strong, Level::Expert, Level::Master}) {
                ai::DecisionStats st;
                ai::chooseHide(l, m.observe(TOP), 4, &st);
                const ai::Budget b = ai::budgetOf(l);
                EXPECT_LE(st.work, b.work);
                EXPECT_LE(st.samples, b.samples);
                EXPECT_GT(st.samples, 0);
                EXPECT_FALSE(st.stoppedByClock);
            }
            m.hide(m.hand(TOP).first());
        }
        while (!m.over()) {
            if (m.revealDue()) m.reveal();
            const Seat seat = m.turn();
            const Observation o = m.observe(seat);
            for (Level l : {Level::Strong, Level::Expert, Level::Master}) {
                const ai::Budget b = ai::budgetOf(l);
                ai::DecisionStats st;
                ai::chooseCard(l, o, 5, &st);
                EXPECT_LE(st.work, b.work) << ai::levelName(l);
                EXPECT_LE(st.samples, b.samples);
                EXPECT_FALSE(st.stoppedByClock) << "the clock is a backstop, the budget should stop first";
                // A small budget is kept as strictly, and the card is still one it may play.
                const ai::Budget small{b.samples, 1500, 0};
                ai::DecisionStats ss;
                const Card c = ai::chooseCard(small, l, o, 5, &ss);
                EXPECT_LE(ss.work, small.work);
                EXPECT_TRUE(o.legal.contains(c));
            }
            m.play(seat, ai::chooseCard(Level::Classic, o, 0));
        }
    }
    // The clock stops a decision whose budget would run on for ever.
    MatchState m = MatchState::deal(TrumpMode::Cut, YOU, rng);
    const ai::Budget endless{1000000, int64_t(1) << 40, 0.02};
    ai::DecisionStats st;
    // (The Strong draws every deal it may; the others stop once their best card stands clear.)
    const Card c = ai::chooseCard(endless, Level::Strong, m.observe(YOU), 1, &st);
    EXPECT_TRUE(st.stoppedByClock);
    EXPECT_TRUE(m.legalCards(YOU).contains(c));
}

TEST(Levels, EveryChoiceIsJudgedOnManyDeals) {
    // A deal that is too big to search must not eat the budget: the cards are then judged on the
    // playouts of the deals, never on a handful of them (or on none, the first card by default).
    int searched = 0, fullySearched = 0, choices = 0, stoppedClear = 0, drewAll = 0;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            Rng rng(seed * 31);
            MatchState m = MatchState::deal(mode, static_cast<Seat>(seed % 4), rng);
            if (m.hideDue()) m.hide(ai::chooseHide(Level::Expert, m.observe(m.firstSeat()), seed));
            while (!m.over()) {
                if (m.revealDue()) m.reveal();
                const Seat seat = m.turn();
                const Observation o = m.observe(seat);
                const Level l = teamOf(seat) == OURS ? Level::Master : Level::Expert;
                ai::DecisionStats st;
                const Card c =
                    ai::chooseCard(l, o, seed * 100 + static_cast<uint64_t>(m.plays().size()), &st);
                if (st.work > 0) {
                    ++choices;
                    const ai::Budget b = ai::budgetOf(l);
                    EXPECT_GE(st.samples, std::min(b.samples, 32))
                        << ai::levelName(l) << " at card " << m.plays().size() << ", " << st.solved
                        << " searched";
                    searched += st.solved > 0;
                    fullySearched += st.solved == st.samples;
                    // More deals only while the best cards are close: clear choices stop early,
                    // close ones draw on to the budget.
                    if (st.solved == 0) {
                        stoppedClear += st.separated && st.samples < b.samples;
                        drewAll += st.samples == b.samples;
                    }
                }
                m.play(seat, c);
            }
        }
    }
    EXPECT_GT(choices, 150);
    EXPECT_GT(searched, 20) << "the Expert and the Master search the end of the match";
    EXPECT_GT(fullySearched, 10);
    EXPECT_GT(stoppedClear, 20);
    EXPECT_GT(drewAll, 5);
}

// First-trick positions a player reads at a glance.
struct Tactic {
    const char* what;
    // The seat to play is not given but follows from this and the number of cards in the trick.
    Seat leader;
    const char* trick;
    const char* hand;  // the 13 cards of the seat to play
    const char* expected;
};

TEST(Levels, SeeThePlainTactics) {
    const Tactic cases[] = {
        {"last to play: take the opponents' ten with the ace", YOU, "H10 H2 HJ",
         "HA H3 C4 D5 C6 D7 C8 D9 S2 S3 S4 S5 S6", "HA"},
        {"last to play behind the partner's ace: give it the ten", YOU, "D7 DA D2",
         "D10 D3 C4 C5 H6 C7 H8 C9 S2 S3 S4 S5 S6", "D10"},
        {"second to play under the opponents' ace: keep the ten", YOU, "HA",
         "H10 H3 C4 C5 D6 C7 D8 C9 S2 S3 S4 S5 S6", "H3"},
    };
    for (const Tactic& t : cases) {
        MatchState::Setup s;
        s.mode = TrumpMode::Cut;
        s.firstSeat = t.leader;
        s.leader = t.leader;
        s.trick = cards(t.trick);
        const int played = static_cast<int>(s.trick.size());
        const Seat me = (t.leader + played) % 4;
        s.hands[static_cast<size_t>(me)] = cards(t.hand);
        CardSet rest = CardSet::all();
        for (Card c : s.trick) rest.remove(c);
        for (Card c : s.hands[static_cast<size_t>(me)]) rest.remove(c);
        // The other hands: what is left, dealt round; a seat that has played holds 12.
        auto room = [&](Seat p) {
            const bool hasPlayed = (p - t.leader + 4) % 4 < played;
            return static_cast<int>(s.hands[static_cast<size_t>(p)].size()) < (hasPlayed ? 12 : 13);
        };
        Seat p = me;
        for (Card c : rest) {
            do p = nextSeat(p);
            while (p == me || !room(p));
            s.hands[static_cast<size_t>(p)].push_back(c);
        }
        std::string why;
        std::optional<MatchState> m = MatchState::fromSetup(s, &why);
        ASSERT_TRUE(m.has_value()) << t.what << ": " << why;
        ASSERT_EQ(m->turn(), me) << t.what;
        const Observation o = m->observe(me);
        for (Level l : {Level::Strong, Level::Expert, Level::Master})
            EXPECT_EQ(ai::chooseCard(l, o, 1).name(), std::string(t.expected))
                << ai::levelName(l) << ": " << t.what;
    }
}

TEST(Levels, NamesReadBack) {
    for (Level l : LEVELS) EXPECT_EQ(ai::parseLevel(ai::levelName(l)), l);
    EXPECT_EQ(ai::parseLevel("expert"), Level::Expert);
    EXPECT_EQ(ai::parseLevel("master"), Level::Master);
    EXPECT_EQ(ai::levelList(), "Classic, Strong, Expert or Master");
    // Each level is told in a line of its own, and the hint plays at the best.
    for (Level l : LEVELS) EXPECT_GT(std::string(ai::levelSummary(l)).size(), 20u) << ai::levelName(l);
    EXPECT_EQ(ai::BEST_LEVEL, LEVELS.back());
    EXPECT_FALSE(ai::parseLevel("EXPERT"));
    EXPECT_FALSE(ai::parseLevel(""));
    EXPECT_FALSE(ai::parseLevel("Strongest"));
}

}  // namespace
