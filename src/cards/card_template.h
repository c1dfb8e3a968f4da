#pragma once
#include <string>

#include "cards/deck.h"
#include "platform/scene.h"

// Size of a card on the table, in design units.
inline constexpr float CARD_WIDTH = 100.0f;
inline constexpr float CARD_HEIGHT = 140.0f;

// A number card's pips ("pip_0" ... "pip_9" under "cardFace"), in the face art's 200 x 280 units.
inline constexpr int MAX_PIPS = 10;
inline constexpr float PIP_SIZE = 30.0f;
// The corner index's rank is drawn at this part of its font size.
inline constexpr float INDEX_SCALE = 0.8f;
inline std::string pipName(int i) {
    return "pip_" + std::to_string(i);
}

// Builds the card template under parent (or as a root): "cardFace" with its index (rank
// "letter_top_left" over suit "letter_bottom_left", and the same upside down in the other corner,
// "letter_bottom_right" and "suit_bottom_right"), the pips of a number card, the ace's centre
// symbol, the court picture, joker parts and grey tint, and "cardBack".
// The template is left inactive so it never draws; Kx_Deck::getCard activates each copy.
// Sprites come from the Sprites registry; a missing sprite leaves that image empty.
platform::SceneObject* makeCardTemplate(platform::SceneObject* parent);

// Fills the deck's sprite fields from the Sprites registry (null for an unregistered name).
void loadDeckSprites(Kx_Deck& deck);
// The same for a deck found in a scene; a null deck is ignored.
void fillDeckSprites(Kx_Deck* deck);
