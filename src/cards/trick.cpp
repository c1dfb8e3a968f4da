/*
 * Orders cards by rank and settles tricks. For a trick, the Card pointers are reduced to plain
 * model values, the model picks the winning index, and that index is mapped back to the pointer.
 */
#include "cards/trick.h"

#include <algorithm>

#include "rules/match_state.h"

int32_t Kx_RankSorter::Compare(const Card& lhs, const Card& rhs) const {
    if (lhs.mRank < rhs.mRank) return 1;
    if (lhs.mRank > rhs.mRank) return -1;
    return 0;
}

void Kx_RankSorter::sort(std::vector<Card*>& cards) {
    std::stable_sort(cards.begin(), cards.end(), Kx_RankSorter{});
}

Card* Kx_Mindi::decideWinningCard(const std::vector<Card*>& cards, int32_t& mindiCount) const {
    mindiCount = 0;
    std::vector<Card*> played;
    std::vector<rules::Card> values;
    played.reserve(cards.size());
    values.reserve(cards.size());
    for (Card* c : cards) {
        if (!c) continue;
        // Both lists grow together, so an index into values also fits played after nulls were
        // skipped.
        played.push_back(c);
        values.push_back(c->value());
        if (c->mRank == rules::TEN) ++mindiCount;
    }
    if (played.empty()) return nullptr;
    // The one trick rule of the game is the model's.
    const int w = rules::winningIndex(values.data(), static_cast<int>(values.size()), mTrumpSymbol);
    return played[static_cast<size_t>(w)];
}
