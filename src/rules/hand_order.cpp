/*
 * Buckets the cards by suit, then sorts the buckets by size and the cards inside each by rank,
 * with stable sorts so that ties keep the order of the input.
 */
#include "rules/hand_order.h"

#include <algorithm>

namespace rules {

std::vector<Card> displayOrder(const std::vector<Card>& hand) {
    // Suits in order of first appearance, with their cards in hand order.
    std::vector<std::vector<Card>> groups;
    for (Card c : hand) {
        // A group is created with a card in it, so front() is valid here and stands for the whole
        // group's suit.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const std::vector<Card>& g) { return g.front().suit() == c.suit(); });
        if (it == groups.end())
            groups.push_back({c});
        else
            it->push_back(c);
    }
    std::stable_sort(
        groups.begin(), groups.end(),
        [](const std::vector<Card>& a, const std::vector<Card>& b) { return a.size() > b.size(); });
    std::vector<Card> out;
    out.reserve(hand.size());
    for (auto& g : groups) {
        std::stable_sort(g.begin(), g.end(), [](Card a, Card b) { return a.rank() < b.rank(); });
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

}  // namespace rules
