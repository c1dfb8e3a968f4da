// The pure choices of this subsystem over hand-built card records: the order of the human's
// hand, and the card a seat that cannot follow plays once the trump is known.
#include "match/hand_order.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "match/game_manager.h"

namespace {

using S = CardSymbols;
using F = FaceCards;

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
    std::deque<Card> store;
    std::vector<Card*> cards;
    explicit Hand(const std::vector<std::pair<S, F>>& faces) {
        for (auto [s, f] : faces) {
            store.push_back(makeCard(s, f));
            cards.push_back(&store.back());
        }
    }
};

std::vector<std::string> names(const std::vector<Card*>& cards) {
    std::vector<std::string> out;
    for (const Card* c : cards) out.push_back(c->toString());
    return out;
}

struct OrderCase {
    const char* what;
    std::vector<std::pair<S, F>> hand;
    std::vector<std::string> expected;
};

TEST(HandOrder, GroupsBySuitLargestFirstAndRanksUpward) {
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
        Hand hand(c.hand);
        EXPECT_EQ(names(orderHandCards(hand.cards)), c.expected) << c.what;
    }
}

TEST(HandOrder, EqualRanksKeepHandOrderAndNullsAreDropped) {
    Card a = makeCard(S::Heart, F::Five, 1);
    Card b = makeCard(S::Heart, F::Five, 0);
    Card low = makeCard(S::Heart, F::Two);
    const std::vector<Card*> ordered = orderHandCards({&a, nullptr, &b, &low});
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0], &low);
    EXPECT_EQ(ordered[1], &a);  // the copy that came first stays first
    EXPECT_EQ(ordered[2], &b);
}

struct HukumCase {
    const char* what;
    S trump;
    std::vector<std::pair<S, F>> hand;
    std::string expected;
};

TEST(HukumCard, LowestTrumpElseLowestCard) {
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
        GameManager gm;
        gm.mHukumSuite = c.trump;
        Hand hand(c.hand);
        const Card* got = gm.getHukumCard(hand.cards);
        ASSERT_NE(got, nullptr) << c.what;
        EXPECT_EQ(got->toString(), c.expected) << c.what;
    }
    GameManager gm;
    EXPECT_EQ(gm.getHukumCard({}), nullptr);
}

TEST(HukumCard, SetTrumpSuiteSetsBothTrumps) {
    GameManager gm;
    Card heart = makeCard(S::Heart, F::Two);
    gm.setTrumpSuite(&heart);
    EXPECT_EQ(gm.mHukumSuite, S::Heart);
    EXPECT_EQ(gm.mindi->mTrumpSymbol, S::Heart);
}

}  // namespace
