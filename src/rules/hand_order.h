#pragma once
// The order the human's hand is shown in: grouped by suit, the largest group first (groups of
// equal size keep the order in which their suit first appears), each group from the lowest rank
// up. Cards of equal rank keep their order.
#include <vector>

#include "rules/cards.h"

namespace rules {

std::vector<Card> displayOrder(const std::vector<Card>& hand);

}  // namespace rules
