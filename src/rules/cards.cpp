/*
 * Turns cards into text and back, and gives hands their set form and comparison. name() and
 * parse() share one notation, while shortName() writes the face value as a number.
 */
#include "rules/cards.h"

namespace rules {
namespace {

// Indexed by the suit's number, so the order must match CardSymbols.
constexpr char SUIT_LETTERS[] = {'D', 'C', 'H', 'S'};

int suitOfLetter(char c) {
    for (int s = 0; s < NUM_SUITS; ++s)
        if (SUIT_LETTERS[s] == c) return s;
    return -1;
}

}  // namespace

std::string Card::shortName() const {
    if (!valid()) return "N0";
    return SUIT_LETTERS[static_cast<int>(suit())] + std::to_string(faceValue());
}

std::string Card::name() const {
    if (!valid()) return "none";
    static const char* const FACES[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
    // Ranks start at 2, so a jack, 11, is entry 9.
    return SUIT_LETTERS[static_cast<int>(suit())] + std::string(FACES[rank() - 2]);
}

Card Card::parse(const std::string& text) {
    // Only "10" needs a third character; "S1" passes this test but is refused below.
    if (text.size() < 2 || text.size() > 3) return Card();
    const int suit = suitOfLetter(text[0]);
    if (suit < 0) return Card();
    const std::string face = text.substr(1);
    int rank = 0;
    if (face == "A")
        rank = ACE;
    else if (face == "K")
        rank = 13;
    else if (face == "Q")
        rank = 12;
    else if (face == "J")
        rank = 11;
    else if (face == "10")
        rank = 10;
    else if (face.size() == 1 && face[0] >= '2' && face[0] <= '9')
        rank = face[0] - '0';
    else
        return Card();
    return Card(static_cast<Suit>(suit), rank);
}

CardSet Hand::set() const {
    CardSet s;
    for (Card c : *this) s.add(c);
    return s;
}

bool Hand::operator==(const Hand& o) const {
    // Order counts: the same cards in another order are unequal here, though their set() is equal.
    if (mSize != o.mSize) return false;
    for (int i = 0; i < mSize; ++i)
        if (mCards[static_cast<size_t>(i)] != o.mCards[static_cast<size_t>(i)]) return false;
    return true;
}

}  // namespace rules
