// The one dealing path: the table's own way of laying out, shuffling and dealing a pack, and the
// first-turn draw with its redraws, shown with draws chosen by hand.
#include "match/deal.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rules;

namespace {

// Draws that pick the given cards, in order, from what is left of the laid-out pack; then the
// top card each time.
class PickingSource : public match::RandomSource {
  public:
    explicit PickingSource(const std::vector<std::string>& cards) {
        std::vector<Card> left;
        for (Suit s : {Suit::Club, Suit::Spade, Suit::Heart, Suit::Diamond})
            for (int r = 2; r <= ACE; ++r) left.emplace_back(s, r);
        for (const std::string& name : cards) {
            const Card c = Card::parse(name);
            for (size_t i = 0; i < left.size(); ++i)
                if (left[i] == c) {
                    mPicks.push_back(i);
                    left.erase(left.begin() + static_cast<long>(i));
                    break;
                }
        }
    }
    uint64_t next() override { return mAt < mPicks.size() ? mPicks[mAt++] : 0; }

  private:
    std::vector<uint64_t> mPicks;
    size_t mAt = 0;
};

}  // namespace

TEST(Deal, APackIsLaidOutClubsSpadesHeartsDiamondsAndDealtInPasses) {
    PickingSource top({});  // always the first card left: the pack as laid out
    const match::Pack pack = match::shuffledPack(top);
    EXPECT_EQ(pack[0], Card(Suit::Club, 2));
    EXPECT_EQ(pack[12], Card(Suit::Club, ACE));
    EXPECT_EQ(pack[13], Card(Suit::Spade, 2));
    EXPECT_EQ(pack[26], Card(Suit::Heart, 2));
    EXPECT_EQ(pack[51], Card(Suit::Diamond, ACE));
    const auto hands = match::dealHands(pack);
    EXPECT_EQ(hands[YOU][0], pack[0]);
    EXPECT_EQ(hands[LEFT][0], pack[1]);
    EXPECT_EQ(hands[RIGHT][0], pack[3]);
    EXPECT_EQ(hands[YOU][1], pack[4]);
    EXPECT_EQ(hands[RIGHT][12], pack[51]);
}

TEST(Deal, EverySeedShufflesAWholePackAndRepeats) {
    for (uint64_t seed : {0ull, 1ull, 5ull, 123456789ull}) {
        match::SeededRandom a(seed), b(seed);
        const match::Pack p = match::shuffledPack(a);
        CardSet all;
        for (Card c : p) all.add(c);
        EXPECT_EQ(all, CardSet::all());
        EXPECT_EQ(p, match::shuffledPack(b));
        EXPECT_EQ(a.used(), b.used());
        // A restored source goes on with the same draws.
        match::SeededRandom c(seed);
        c.restore(a.used());
        EXPECT_EQ(c.next(), a.next());
    }
}

TEST(Deal, TheFirstTurnDrawPassesOverAFaceDrawnBefore) {
    struct DrawCase {
        const char* name;
        std::vector<std::string> top;  // the top of the shuffled pack
        std::array<const char*, 4> cards;
        std::array<int, 4> passedOver;
        Seat first;
    };
    const std::vector<DrawCase> cases = {
        {"four faces, the ace leads", {"C7", "SA", "H3", "DK"}, {"C7", "SA", "H3", "DK"}, {0, 0, 0, 0}, LEFT},
        {"sevens put aside until a nine",
         {"C7", "S7", "H7", "C9", "D2", "DJ"},
         {"C7", "C9", "D2", "DJ"},
         {0, 2, 0, 0},
         RIGHT},
        // Only the face of the one card matched is avoided: the redraw may match another.
        {"a redraw may match another card",
         {"C9", "C7", "S9", "S7", "H4"},
         {"C9", "C7", "S7", "H4"},
         {0, 0, 1, 0},
         YOU},
        {"of two equal highest the earlier seat leads",
         {"C9", "CA", "S9", "SA", "C2"},
         {"C9", "CA", "SA", "C2"},
         {0, 0, 1, 0},
         LEFT},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        PickingSource source(c.top);
        const match::FirstTurnDraw d = match::drawFirstTurn(source);
        for (Seat s = 0; s < NUM_SEATS; ++s) {
            EXPECT_EQ(d.cards[static_cast<size_t>(s)], Card::parse(c.cards[static_cast<size_t>(s)]))
                << "seat " << s;
            EXPECT_EQ(d.passedOver[static_cast<size_t>(s)].size(), c.passedOver[static_cast<size_t>(s)]);
        }
        EXPECT_EQ(d.first, c.first);
    }
}
