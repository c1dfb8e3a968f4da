/*
 * Checks the rule that picks the winner of a trick and counts its tens, then the ordering of cards
 * by rank. The cards are plain records with no scene object behind them, and the rule gets
 * pointers to them in play order. The first card sets the led suit; the highest trump wins if one
 * was played, otherwise the highest card of the led suit. The winner comes back as one of the
 * pointers passed in and the count through a reference.
 */
#include "cards/trick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

using S = CardSymbols;
using F = FaceCards;

// A card record as the deck fills it.
Card makeCard(S suit, F face, int pack = 0) {
    Card c;
    c.mSymbol = suit;
    c.mFaceCard = face;
    c.mDeck = pack;
    // The number behind the face serves as the rank, 14 for an ace, which gives that card face
    // value 1 and value 10. A nine gets 9 for all three.
    int f = static_cast<int>(face);
    c.mRank = f;
    c.mFaceValue = face == F::Ace ? 1 : f;
    c.mValue = f > 10 ? 10 : f;
    return c;
}

struct TrickCase {
    const char* what;
    S trump;
    std::vector<std::pair<S, F>> cards;  // in play order
    size_t winner;                       // index into cards
    // Tens count in any suit, whichever card wins.
    int mindis;
};

TEST(TrickRule, DecidesWinnerAndCountsTens) {
    // In the case of the jack above the ten, a club is led and two diamonds follow: jack beats
    // ten, so index 3 wins, and the tens of diamonds and hearts make 2.
    const std::vector<TrickCase> cases = {
        {"led suit, no trump",
         S::Diamond,
         {{S::Spade, F::Nine}, {S::Spade, F::King}, {S::Heart, F::Ten}, {S::Spade, F::Ace}},
         3,
         1},
        {"single low trump beats the led suit",
         S::Diamond,
         {{S::Spade, F::Nine}, {S::Spade, F::King}, {S::Diamond, F::Two}, {S::Spade, F::Ace}},
         2,
         0},
        {"trump led",
         S::Diamond,
         {{S::Diamond, F::Five}, {S::Spade, F::Ace}, {S::Diamond, F::Ten}, {S::Diamond, F::Three}},
         2,
         1},
        {"nobody follows, the lead wins",
         S::Diamond,
         {{S::Club, F::Ten}, {S::Spade, F::Ace}, {S::Heart, F::King}, {S::Spade, F::Queen}},
         0,
         1},
        {"jack above ten among trumps",
         S::Diamond,
         {{S::Club, F::Two}, {S::Diamond, F::Ten}, {S::Heart, F::Ten}, {S::Diamond, F::Jack}},
         3,
         2},
        {"four tens",
         S::Diamond,
         {{S::Heart, F::Ten}, {S::Spade, F::Ten}, {S::Diamond, F::Ten}, {S::Club, F::Ten}},
         2,
         4},
        {"ace ranks above king",
         S::Diamond,
         {{S::Spade, F::King}, {S::Spade, F::Ace}, {S::Heart, F::Two}, {S::Club, F::Three}},
         1,
         0},
        {"another trump suit",
         S::Heart,
         {{S::Spade, F::Nine}, {S::Spade, F::King}, {S::Heart, F::Ten}, {S::Spade, F::Ace}},
         2,
         1},
        {"highest of two trumps",
         S::Club,
         {{S::Heart, F::Ace}, {S::Club, F::Four}, {S::Club, F::Queen}, {S::Heart, F::King}},
         2,
         0},
    };
    for (const TrickCase& tc : cases) {
        SCOPED_TRACE(tc.what);
        // A deque does not move its elements when it grows at the end, so the pointers collected
        // below stay valid; a vector could move them.
        std::deque<Card> storage;
        std::vector<Card*> trick;
        for (auto [suit, face] : tc.cards) trick.push_back(&storage.emplace_back(makeCard(suit, face)));
        const std::vector<Card*> before = trick;

        Kx_Mindi mindi;
        mindi.setTrumpSuite(tc.trump);
        // Starting at -1 makes a count that was never written fail, even in cases that expect 0.
        int32_t count = -1;
        EXPECT_EQ(mindi.decideWinningCard(trick, count), trick[tc.winner]);
        EXPECT_EQ(count, tc.mindis);
        EXPECT_EQ(trick, before) << "the trick must not be reordered";
    }
}

TEST(TrickRule, EdgeInputs) {
    Kx_Mindi mindi;
    EXPECT_EQ(mindi.mTrumpSymbol, S::Diamond);
    // The count must be set to 0 for an empty trick too, not left at its old value.
    int32_t count = 7;
    EXPECT_EQ(mindi.decideWinningCard({}, count), nullptr);
    EXPECT_EQ(count, 0);

    // Two copies of one card (several packs): the one played first takes the trick.
    Card first = makeCard(S::Spade, F::Ace, 0), second = makeCard(S::Spade, F::Ace, 1);
    Card low = makeCard(S::Spade, F::Two), other = makeCard(S::Heart, F::Three);
    // Pack numbers play no part: pack 1 wins here and pack 0 in the next call, because a later
    // card of equal rank does not displace the earlier one.
    EXPECT_EQ(mindi.decideWinningCard({&low, &second, &first, &other}, count), &second);
    EXPECT_EQ(mindi.decideWinningCard({&low, &first, &second, &other}, count), &first);
}

TEST(RankSorter, ComparesRankOnlyAndSortsHighestFirst) {
    Kx_RankSorter sorter;
    Card king = makeCard(S::Heart, F::King), ace = makeCard(S::Club, F::Ace);
    Card seven = makeCard(S::Heart, F::Seven), otherSeven = makeCard(S::Spade, F::Seven, 2);
    // Compare gives 1 when its first card ranks lower, which is what puts the highest card first
    // in a sort.
    EXPECT_EQ(sorter.Compare(king, ace), 1);
    EXPECT_EQ(sorter.Compare(ace, king), -1);
    EXPECT_EQ(sorter.Compare(seven, otherSeven), 0);

    std::deque<Card> storage;
    std::vector<Card*> cards;
    for (F f : {F::Two, F::Ace, F::Ten, F::Jack, F::Nine, F::King, F::Queen})
        cards.push_back(&storage.emplace_back(makeCard(S::Diamond, f)));
    Kx_RankSorter::sort(cards);
    std::vector<int> ranks;
    for (Card* c : cards) ranks.push_back(c->mRank);
    EXPECT_EQ(ranks, (std::vector<int>{14, 13, 12, 11, 10, 9, 2}));
}

}  // namespace
