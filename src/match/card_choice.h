#pragma once
#include <vector>

#include "cards/card.h"

// The computer seats' card choices as plain functions over Card records, so they can be
// checked without a scene. "High-to-low" is Kx_RankSorter's order; equal ranks keep their
// hand order, so the "lowest" of two equal ranks is the one later in the hand.
namespace card_choice {

inline constexpr int MINDI_RANK = 10;

// A sorted copy, highest rank first.
std::vector<Card*> highToLow(const std::vector<Card*>& cards);
// First / last in high-to-low order; nullptr for an empty list.
Card* highest(const std::vector<Card*>& cards);
Card* lowest(const std::vector<Card*>& cards);
// The cards of one suit, in list order.
std::vector<Card*> ofSuit(const std::vector<Card*>& cards, CardSymbols suit);

// getHighestCard: the lead candidate. trump None = not yet set.
Card* highestCard(const std::vector<Card*>& hand, CardSymbols trump);
// getLowestCard: the lowest of the whole hand, trumps included.
Card* lowestCard(const std::vector<Card*>& hand);
// pickLeadingCard: the candidate when it is a picture card or an ace, else the lowest card.
Card* leadingCard(const std::vector<Card*>& hand, CardSymbols trump);
// getLeadingCardsFollower: followers are the seat's cards of the led suit (not empty), table
// the trick so far in play order.
Card* followingCard(const std::vector<Card*>& followers, const std::vector<Card*>& table);
// pickFollowingCard: the follower for this trick, or nullptr when the seat cannot follow.
Card* followCard(const std::vector<Card*>& hand, const std::vector<Card*>& table);
// getTrumpCard: the lowest card of the suit whose first card comes last in the hand.
Card* trumpCutCard(const std::vector<Card*>& hand);

}  // namespace card_choice
