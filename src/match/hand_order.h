#pragma once
#include <vector>

#include "cards/card.h"

// The order of the human's hand: grouped by suit, the largest group first (equal groups keep the
// order in which their suit first appears), each group from the lowest rank up. Cards of equal
// rank keep their hand order. Null entries are dropped.
std::vector<Card*> orderHandCards(const std::vector<Card*>& cards);
