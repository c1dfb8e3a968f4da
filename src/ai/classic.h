#pragma once
// The computer seats' present rules ("Classic"): a fixed rule set over what one seat sees. It looks
// only at the seat's own hand (in the order the cards came to it), the cards of the trick so far
// and the trump; not at who played which card, earlier tricks, the score or the other hands. No
// draw, no difficulty.
//
//   Leading:   the candidate is the highest card of the hand (trump unknown), or the highest card
//              that is not a trump (but the lowest of those when the highest is a ten), or, with
//              trumps only, the lowest trump. A jack or better is led; otherwise the lowest card
//              of the hand.
//   Following: with a ten on the table (any suit), the highest card of the led suit when it is a
//              jack or better, else the lowest; fourth to play over three cards below ten, the ten
//              of the led suit if held; otherwise the lowest card of the led suit.
//   Not following, trump unknown (CUT MODE): the cut, with the lowest card of the suit whose first
//              card comes latest in the hand; that suit becomes the trump.
//   Not following, trump known: the lowest trump, or with no trump the lowest card.
// "Highest" and "lowest" go by rank; of two equal ranks the one earlier in the hand counts as the
// higher.
#include "rules/match_state.h"

namespace ai {

// Why the card was chosen; the table writes its log lines by it.
enum class Reason { Lead, Follow, Cut, NoFollow };

struct Choice {
    rules::Card card;
    Reason reason = Reason::Lead;
};

// The card for the seat to play. In HIDE MODE the hidden card must have been turned up already
// when it is due (MatchState::reveal), so the trump is known; an observation off turn, or with
// an empty hand, gives no card.
Choice classicChoice(const rules::Observation& o);

// The pieces of the rules, over a hand (or list) in its order.
namespace classic {
rules::Card highest(const rules::Hand& cards);
rules::Card lowest(const rules::Hand& cards);
rules::Hand ofSuit(const rules::Hand& cards, rules::Suit suit);
// The lead candidate (trump None = not yet known).
rules::Card highestCard(const rules::Hand& hand, rules::Suit trump);
rules::Card leadingCard(const rules::Hand& hand, rules::Suit trump);
// followers: the seat's cards of the led suit (not empty); table: the trick so far.
rules::Card followingCard(const rules::Hand& followers, const rules::Trick& table);
// The follower for this trick, or no card when the seat holds none of the led suit.
rules::Card followCard(const rules::Hand& hand, const rules::Trick& table);
// The cut: the lowest card of the suit whose first card comes last in the hand.
rules::Card trumpCutCard(const rules::Hand& hand);
// Not following with the trump known: the lowest trump, else the lowest card.
rules::Card hukumCard(const rules::Hand& hand, rules::Suit trump);
}  // namespace classic

}  // namespace ai
