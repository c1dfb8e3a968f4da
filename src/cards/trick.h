#pragma once
#include <cstdint>
#include <vector>

#include "cards/card.h"

// Orders cards by rank, highest first: ace, king, queen, jack, 10 ... 2. Looks at mRank only.
class Kx_RankSorter {
  public:
    Kx_RankSorter() = default;
    // 1 when lhs ranks below rhs, -1 when above, 0 when equal.
    int32_t Compare(const Card& lhs, const Card& rhs) const;
    int32_t Compare(const Card* lhs, const Card* rhs) const { return Compare(*lhs, *rhs); }
    // Strict-weak "comes before" for std::sort / std::stable_sort.
    bool operator()(const Card* lhs, const Card* rhs) const { return Compare(*lhs, *rhs) < 0; }
    bool operator()(const Card& lhs, const Card& rhs) const { return Compare(lhs, rhs) < 0; }

    // Highest rank first; equal ranks keep their earlier order.
    static void sort(std::vector<Card*>& cards);
};

// The trick rule: the highest trump wins, else the highest card of the led suit.
class Kx_Mindi {
  public:
    CardSymbols mTrumpSymbol = CardSymbols::Diamond;

    Kx_Mindi() = default;
    void setTrumpSuite(CardSymbols trumpSuite) { mTrumpSymbol = trumpSuite; }

    // cards: the trick in play order, the lead first. Returns the winning card (nullptr for an
    // empty trick) and the number of tens in mindiCount. Of two equal cards (several packs) the
    // one played first wins. The input is not reordered; null entries are ignored.
    Card* decideWinningCard(const std::vector<Card*>& cards, int32_t& mindiCount) const;
};
