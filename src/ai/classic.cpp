/*
 * Chooses a computer seat's card by fixed rules with no random part. classicChoice tries the cases
 * in order (lead, follow, cut, trump or discard), and an invalid Card from followCard is the
 * signal that the seat has none of the led suit and control goes on. Ties are settled by position
 * in the hand, so the filtered lists must keep the hand's order.
 */
#include "ai/classic.h"

namespace ai {
namespace classic {

using rules::Card;
using rules::Hand;
using rules::Suit;

Card highest(const Hand& cards) {
    Card best;
    // Starts invalid, which is also the answer for an empty list. The strict comparison keeps the
    // earlier of two equal ranks.
    for (Card c : cards)
        if (!best.valid() || c.rank() > best.rank()) best = c;
    return best;
}

// Here <= lets a later card of equal rank win, the reverse of highest: from 7, 9, 7 it returns the
// last 7.
Card lowest(const Hand& cards) {
    Card low;
    for (Card c : cards)
        if (!low.valid() || c.rank() <= low.rank()) low = c;
    return low;
}

Hand ofSuit(const Hand& cards, Suit suit) {
    Hand out;
    for (Card c : cards)
        if (c.suit() == suit) out.push_back(c);
    return out;
}

Card highestCard(const Hand& hand, Suit trump) {
    if (trump == Suit::None) return highest(hand);
    Hand plain;
    for (Card c : hand)
        if (c.suit() != trump) plain.push_back(c);
    // Trumps only: keep the big trumps for later.
    if (plain.empty()) return lowest(hand);
    const Card top = highest(plain);
    // Never lead away a ten.
    return top.rank() == rules::TEN ? lowest(plain) : top;
}

// The fallback takes the lowest of the whole hand, trumps included. With spades as trump and 10
// and 8 of hearts plus 3 of spades, highestCard passes over the ten and offers the 8; that is not
// above a ten, so the 3 of spades is led.
Card leadingCard(const Hand& hand, Suit trump) {
    const Card candidate = highestCard(hand, trump);
    if (candidate.valid() && candidate.rank() > rules::TEN) return candidate;
    return lowest(hand);
}

Card followingCard(const Hand& followers, const rules::Trick& table) {
    if (followers.empty()) return Card();
    bool tenOnTable = false;
    int belowTen = 0;
    for (int i = 0; i < table.size; ++i) {
        const int r = table.cards[static_cast<size_t>(i)].rank();
        if (r == rules::TEN) tenOnTable = true;
        if (r < rules::TEN) ++belowTen;
    }
    if (tenOnTable) {
        // Try to take the ten with a picture card or an ace; else throw the cheapest card.
        const Card top = highest(followers);
        return top.rank() > rules::TEN ? top : lowest(followers);
    }
    if (belowTen == 3) {
        // Last to play and nothing on the table can beat a ten: our ten is safe.
        for (Card c : followers)
            if (c.rank() == rules::TEN) return c;
    }
    return lowest(followers);
}

Card followCard(const Hand& hand, const rules::Trick& table) {
    // Without a card on the table there is no led suit to follow.
    if (table.empty()) return Card();
    return followingCard(ofSuit(hand, table.ledSuit()), table);
}

Card trumpCutCard(const Hand& hand) {
    // The suit whose first card comes latest in the hand.
    Suit seen[rules::NUM_SUITS];
    // Suits are noted in order of first appearance. A hand running hearts, clubs, hearts, spades,
    // clubs notes hearts, clubs, spades, so the cut comes from spades although a club is the last
    // card.
    int n = 0;
    for (Card c : hand) {
        bool known = false;
        for (int i = 0; i < n; ++i) known = known || seen[i] == c.suit();
        if (!known) seen[n++] = c.suit();
    }
    if (n == 0) return Card();
    return lowest(ofSuit(hand, seen[n - 1]));
}

Card hukumCard(const Hand& hand, Suit trump) {
    const Hand trumps = ofSuit(hand, trump);
    return trumps.empty() ? lowest(hand) : lowest(trumps);
}

}  // namespace classic

Choice classicChoice(const rules::Observation& o) {
    Choice choice;
    if (o.turn != o.seat || o.hand.empty()) return choice;
    if (o.trick.empty()) {
        choice.card = classic::leadingCard(o.hand, o.trump);
        choice.reason = Reason::Lead;
        return choice;
    }
    choice.card = classic::followCard(o.hand, o.trick);
    if (choice.card.valid()) {
        choice.reason = Reason::Follow;
        return choice;
    }
    if (o.trump == rules::Suit::None && o.mode == rules::TrumpMode::Cut) {
        choice.card = classic::trumpCutCard(o.hand);
        choice.reason = Reason::Cut;
        return choice;
    }
    choice.card = classic::hukumCard(o.hand, o.trump);
    choice.reason = Reason::NoFollow;
    return choice;
}

}  // namespace ai
