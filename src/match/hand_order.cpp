/*
 * Buckets the cards by suit in one pass, sorts the buckets by size and then each one by rank, and
 * joins them into a new vector. The same pointers come back; no card is copied or changed.
 */
#include "match/hand_order.h"

#include <algorithm>

std::vector<Card*> orderHandCards(const std::vector<Card*>& cards) {
    // Groups in order of first appearance.
    std::vector<std::vector<Card*>> groups;
    for (Card* card : cards) {
        if (!card) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Card*>& g) {
            // A group is created with its first card, so front() exists in every group.
            return g.front()->mSymbol == card->mSymbol;
        });
        if (it == groups.end())
            groups.push_back({card});
        else
            it->push_back(card);
    }
    std::stable_sort(
        groups.begin(), groups.end(),
        [](const std::vector<Card*>& a, const std::vector<Card*>& b) { return a.size() > b.size(); });

    std::vector<Card*> out;
    out.reserve(cards.size());
    for (auto& g : groups) {
        std::stable_sort(g.begin(), g.end(),
                         [](const Card* a, const Card* b) { return a->mRank < b->mRank; });
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}
