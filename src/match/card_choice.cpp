#include "match/card_choice.h"

#include <algorithm>

#include "cards/trick.h"

namespace card_choice {

std::vector<Card*> highToLow(const std::vector<Card*>& cards) {
    std::vector<Card*> sorted;
    sorted.reserve(cards.size());
    for (Card* c : cards)
        if (c) sorted.push_back(c);
    Kx_RankSorter::sort(sorted);
    return sorted;
}

Card* highest(const std::vector<Card*>& cards) {
    std::vector<Card*> sorted = highToLow(cards);
    return sorted.empty() ? nullptr : sorted.front();
}

Card* lowest(const std::vector<Card*>& cards) {
    std::vector<Card*> sorted = highToLow(cards);
    return sorted.empty() ? nullptr : sorted.back();
}

std::vector<Card*> ofSuit(const std::vector<Card*>& cards, CardSymbols suit) {
    std::vector<Card*> out;
    for (Card* c : cards)
        if (c && c->mSymbol == suit) out.push_back(c);
    return out;
}

Card* highestCard(const std::vector<Card*>& hand, CardSymbols trump) {
    if (trump == CardSymbols::None) return highest(hand);
    std::vector<Card*> plain;
    for (Card* c : hand)
        if (c && c->mSymbol != trump) plain.push_back(c);
    // Trumps only: keep the big trumps for later.
    if (plain.empty()) return lowest(hand);
    std::vector<Card*> sorted = highToLow(plain);
    // Never lead away a ten.
    if (sorted.front()->mRank == MINDI_RANK) return sorted.back();
    return sorted.front();
}

Card* lowestCard(const std::vector<Card*>& hand) {
    return lowest(hand);
}

Card* leadingCard(const std::vector<Card*>& hand, CardSymbols trump) {
    Card* candidate = highestCard(hand, trump);
    if (candidate && candidate->mRank > MINDI_RANK) return candidate;
    return lowestCard(hand);
}

Card* followingCard(const std::vector<Card*>& followers, const std::vector<Card*>& table) {
    std::vector<Card*> sorted = highToLow(followers);
    if (sorted.empty()) return nullptr;
    bool tenOnTable = false;
    int belowTen = 0;
    for (const Card* c : table) {
        if (!c) continue;
        if (c->mRank == MINDI_RANK) tenOnTable = true;
        if (c->mRank < MINDI_RANK) ++belowTen;
    }
    if (tenOnTable) {
        // Try to take the ten with a picture card or an ace; else throw the cheapest card.
        return sorted.front()->mRank > MINDI_RANK ? sorted.front() : sorted.back();
    }
    if (belowTen == 3) {
        // Last to play and nothing on the table can beat a ten: our ten is safe.
        for (Card* c : sorted)
            if (c->mRank == MINDI_RANK) return c;
    }
    return sorted.back();
}

Card* followCard(const std::vector<Card*>& hand, const std::vector<Card*>& table) {
    if (table.empty() || !table.front()) return nullptr;
    std::vector<Card*> followers = ofSuit(hand, table.front()->mSymbol);
    if (followers.empty()) return nullptr;
    return followingCard(followers, table);
}

Card* trumpCutCard(const std::vector<Card*>& hand) {
    // Suits in the order their first card appears in the hand.
    std::vector<CardSymbols> order;
    for (const Card* c : hand)
        if (c && std::find(order.begin(), order.end(), c->mSymbol) == order.end())
            order.push_back(c->mSymbol);
    if (order.empty()) return nullptr;
    return lowest(ofSuit(hand, order.back()));
}

}  // namespace card_choice
