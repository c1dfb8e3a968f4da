#pragma once
#include "cards/deck.h"
#include "platform/scene.h"

// Size of a card on the table, in design units.
inline constexpr float CARD_WIDTH = 100.0f;
inline constexpr float CARD_HEIGHT = 140.0f;

// Builds the card template under parent (or as a root): "cardFace" with its corner rank, corner
// and small suit symbols, centre symbol, court picture, joker parts and grey tint, and "cardBack".
// The template is left inactive so it never draws; Kx_Deck::getCard activates each copy.
// Sprites come from the Sprites registry; a missing sprite leaves that image empty.
platform::SceneObject* makeCardTemplate(platform::SceneObject* parent);

// Fills the deck's sprite fields from the Sprites registry (null for an unregistered name).
void loadDeckSprites(Kx_Deck& deck);
// The same for a deck found in a scene; a null deck is ignored.
void fillDeckSprites(Kx_Deck* deck);
