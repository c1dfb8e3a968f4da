#pragma once
// Cards as people write them: "SA H10 D2" -> cards.
#include <sstream>
#include <string>
#include <vector>

#include "rules/cards.h"

namespace modelcards {

inline std::vector<rules::Card> cards(const std::string& names) {
    std::istringstream in(names);
    std::vector<rules::Card> out;
    for (std::string n; in >> n;) out.push_back(rules::Card::parse(n));
    return out;
}

inline rules::Card card(const std::string& name) {
    return rules::Card::parse(name);
}

// A set written out in id order (suits D, C, H, S; low ranks first).
inline std::string names(rules::CardSet set) {
    std::string out;
    for (rules::Card c : set) out += (out.empty() ? "" : " ") + c.name();
    return out;
}

inline std::string names(const rules::Hand& hand) {
    std::string out;
    for (rules::Card c : hand) out += (out.empty() ? "" : " ") + c.name();
    return out;
}

}  // namespace modelcards
