// The pure choices of this subsystem over hand-built card records: the order of the human's
// hand, and the card a seat that cannot follow plays once the trump is known.
#include "rules/hand_order.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ai/classic.h"
#include "cards/card.h"
#include "rules/match_state.h"

namespace {

using S = CardSymbols;
using F = FaceCards;

// Fills the number fields from one face. A queen gets rank 12, face value 12 and value 10. The ace
// keeps its high rank but has face value 1, so code that orders by face value would put it lowest.
Card makeCard(S suit, F face, int pack = 0) {
    Card c;
    c.mSymbol = suit;
    c.mFaceCard = face;
    c.mDeck = pack;
    const int f = static_cast<int>(face);
    c.mRank = f;
    c.mFaceValue = face == F::Ace ? 1 : f;
    c.mValue = f > 10 ? 10 : f;
    return c;
}

// Records that outlive the pointers handed to the code under test.
struct Hand {
    // A deque keeps its elements in place on push_back, so the pointers in `cards` stay good. A
    // vector could move them as it grows. A copied Hand would still point into the original's
    // store.
    std::deque<Card> store;
    std::vector<Card*> cards;
    explicit Hand(const std::vector<std::pair<S, F>>& faces) {
        for (auto [s, f] : faces) {
            store.push_back(makeCard(s, f));
            cards.push_back(&store.back());
        }
    }
};

// Short names are the suit letter and a number, with the ace written as 1: the heart ace is "H1".
// Comparing names makes a failed check readable.
std::vector<std::string> names(const std::vector<rules::Card>& cards) {
    std::vector<std::string> out;
    for (rules::Card c : cards) out.push_back(c.shortName());
    return out;
}

// The records as the match model knows them, in hand order.
std::vector<rules::Card> values(const std::vector<Card*>& cards) {
    // The order must be kept, because displayOrder settles equal suit sizes by which suit shows
    // first.
    std::vector<rules::Card> out;
    for (const Card* c : cards) out.push_back(c->value());
    return out;
}

// hukumCard takes the model's own Hand type rather than a vector, hence this second conversion.
rules::Hand handOf(const std::vector<Card*>& cards) {
    rules::Hand h;
    for (const Card* c : cards) h.push_back(c->value());
    return h;
}

struct OrderCase {
    const char* what;
    std::vector<std::pair<S, F>> hand;
    std::vector<std::string> expected;
};

TEST(HandOrder, GroupsBySuitLargestFirstAndRanksUpward) {
    // In the first case hearts have three cards, spades two and clubs one, so the groups come in
    // that order. Within hearts the result is 5, 9, ace. In the second case both suits have two
    // cards, and diamonds lead because a diamond comes first in the hand.
    const std::vector<OrderCase> cases = {
        {"largest suit first, ace above king",
         {{S::Heart, F::Five},
          {S::Spade, F::King},
          {S::Spade, F::Two},
          {S::Heart, F::Ace},
          {S::Heart, F::Nine},
          {S::Club, F::Three}},
         {"H5", "H9", "H1", "S2", "S13", "C3"}},
        {"equal groups keep the order their suit first shows",
         {{S::Diamond, F::Seven}, {S::Club, F::Four}, {S::Diamond, F::Two}, {S::Club, F::Nine}},
         {"D2", "D7", "C4", "C9"}},
        {"ace sorts after the king of its suit",
         {{S::Spade, F::Ace}, {S::Spade, F::King}, {S::Spade, F::Queen}},
         {"S12", "S13", "S1"}},
        {"a smaller group that shows first still follows a larger one",
         {{S::Club, F::Ten}, {S::Heart, F::Two}, {S::Heart, F::Jack}, {S::Heart, F::Three}},
         {"H2", "H3", "H11", "C10"}},
        {"one card", {{S::Diamond, F::Ten}}, {"D10"}},
        {"empty hand", {}, {}},
    };
    for (const auto& c : cases) {
        // The records live until the end of this pass, which covers the call that reads them
        // through pointers.
        Hand hand(c.hand);
        EXPECT_EQ(names(rules::displayOrder(values(hand.cards))), c.expected) << c.what;
    }
}

TEST(HandOrder, TheRecordsOfTheTableReadAsTheModelsCards) {
    // What the deck fills in is what the model orders by: suit and rank, the ace high.
    Card a = makeCard(S::Heart, F::Ace, 1);
    Card two = makeCard(S::Heart, F::Two);
    // The record is from pack 1 and the model's card names no pack, yet the two are equal.
    EXPECT_EQ(a.value(), rules::Card(S::Heart, rules::ACE)) << "the pack copy is not part of the card";
    // The record and the model must spell a card alike.
    EXPECT_EQ(a.value().shortName(), a.toString());
    EXPECT_EQ(names(rules::displayOrder({a.value(), two.value()})), (std::vector<std::string>{"H2", "H1"}));
    Card none;
    none.mSymbol = S::None;
    // A record without a suit turns into an invalid card, which callers can test with valid().
    EXPECT_FALSE(none.value().valid());
}

struct HukumCase {
    const char* what;
    S trump;
    std::vector<std::pair<S, F>> hand;
    std::string expected;
};

TEST(HukumCard, LowestTrumpElseLowestCard) {
    // In the first case the heart two is lower than both trumps, but the spade four is played: a
    // trump is preferred whatever its rank. The second case shows that even an ace is spent when
    // it is the only trump.
    const std::vector<HukumCase> cases = {
        {"lowest of the trumps",
         S::Spade,
         {{S::Spade, F::Queen}, {S::Heart, F::Two}, {S::Spade, F::Four}},
         "S4"},
        {"a single trump, even an ace", S::Club, {{S::Club, F::Ace}, {S::Diamond, F::Three}}, "C1"},
        {"no trump: lowest of any suit",
         S::Heart,
         {{S::Spade, F::King}, {S::Diamond, F::Three}, {S::Club, F::Nine}},
         "D3"},
    };
    for (const auto& c : cases) {
        Hand hand(c.hand);
        const rules::Card got = ai::classic::hukumCard(handOf(hand.cards), c.trump);
        ASSERT_TRUE(got.valid()) << c.what;
        EXPECT_EQ(got.shortName(), c.expected) << c.what;
    }
    // An empty hand gives an invalid card, so a caller must check valid() before playing it.
    EXPECT_FALSE(ai::classic::hukumCard(rules::Hand{}, S::Heart).valid());
}

TEST(HukumCard, ACutSetsTheTrumpTheTrickRuleApplies) {
    // Spades led; the left seat cannot follow and cuts with the heart two, which takes the trick.
    rules::MatchState::Setup s;
    // You get no hand here, since your only card is the spade nine already in the trick. Each
    // other seat holds just the card it will play.
    s.hands[rules::LEFT] = {rules::Card(S::Heart, 2)};
    s.hands[rules::TOP] = {rules::Card(S::Spade, 13)};
    s.hands[rules::RIGHT] = {rules::Card(S::Spade, 14)};
    s.trick = {rules::Card(S::Spade, 9)};
    auto m = rules::MatchState::fromSetup(s);
    ASSERT_TRUE(m.has_value());
    // No trump is given in the setup, so it is this off-suit play that makes hearts the trump.
    EXPECT_TRUE(m->play(rules::LEFT, rules::Card(S::Heart, 2)).trumpSet);
    EXPECT_EQ(m->trump(), S::Heart);
    m->play(rules::TOP, rules::Card(S::Spade, 13));
    // The winner is read from the fourth play, which completes the trick. The king and ace both
    // beat the nine, yet the heart two wins as the only trump.
    EXPECT_EQ(m->play(rules::RIGHT, rules::Card(S::Spade, 14)).winner, rules::LEFT);
}

}  // namespace
