/*
 * Picks the card that wins a trick and counts the tens among the cards played: the highest trump
 * if there is one, otherwise the highest card of the led suit.
 */
#include "rules/trick.h"

#include <algorithm>

int32_t Kx_RankSorter::Compare(const Card& lhs, const Card& rhs) const {
    // A higher rank compares as the smaller one.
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
    played.reserve(cards.size());
    for (Card* c : cards)
        if (c) played.push_back(c);
    if (played.empty()) return nullptr;

    for (const Card* c : played)
        if (c->mRank == 10) ++mindiCount;

    // The first non-null card sets the suit to follow, so ledSuit holds at least that card when
    // front() is taken.
    const CardSymbols led = played.front()->mSymbol;
    std::vector<Card*> ledSuit;
    std::vector<Card*> trumps;
    for (Card* c : played) {
        if (c->mSymbol == led) ledSuit.push_back(c);
        if (c->mSymbol == mTrumpSymbol) trumps.push_back(c);
    }
    if (!trumps.empty()) {
        Kx_RankSorter::sort(trumps);
        return trumps.front();
    }
    Kx_RankSorter::sort(ledSuit);
    return ledSuit.front();
}
