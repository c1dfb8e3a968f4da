#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cards/card.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/sprite.h"

// A card identity string read back: face text, suit letter and pack number.
struct CardIdentity {
    std::string face;
    std::string suit;
    int32_t pack = 0;
};

// The cards still to be dealt, kept as shuffled identity strings ("10,h, 0"); a string becomes a
// card object only when it is dealt.
class Kx_Deck : public platform::Component {
  public:
    std::vector<platform::SceneObject*> mCardTemplates;  // one per card theme
    platform::SceneObject* mDeckParent = nullptr;
    int CARD_THEME = 0;
    int NUM_OF_DECK = 3;
    std::vector<std::string> mCardFaceValues{"2", "3",  "4", "5", "6", "7", "8",
                                             "9", "10", "j", "q", "k", "a"};
    std::vector<std::string> mCardSymbols{"c", "s", "h", "d"};
    std::vector<std::string> mDeck;
    int mDeckTopPtr = 0;
    int mCardDepth = 4;

    platform::SpritePtr mHeart, mDiamond, mSpade, mClub;
    platform::SpritePtr mJoker, mJokerTop;
    platform::SpritePtr mKingB, mQueenB, mJackB;
    platform::SpritePtr mKingR, mQueenR, mJackR;
    platform::SpritePtr mHeartSmall, mDiamondSmall, mSpadeSmall, mClubSmall;
    // Clubs' and diamonds' ranks in the colours of their pips (green, blue) instead of black, red.
    bool mFourColours = false;

    // A full, freshly shuffled deck of NUM_OF_DECK packs; dealing starts again from the top.
    void createDeck();
    void destroyDeck();
    // The next card as a new face-up object with no parent, or nullptr when the deck is spent.
    platform::SceneObject* getCard();
    // A new face-up object with no parent for one card of the model (the table deals the
    // driver's cards so), or nullptr with no template.
    platform::SceneObject* makeCard(rules::Card card);
    void turnFaceUp(platform::SceneObject* card);
    void turnFaceDown(platform::SceneObject* card);
    // Shows "face_card" with the court picture of the suit's colour.
    void setCardCharacterSprite(platform::SceneObject* card, CardSymbols suit, FaceCards face);

    // "10" + "," + "h" + ", " + "0".
    static std::string identityString(const std::string& face, const std::string& suit, int32_t pack);
    // Splits at every ","; a pack piece that is not a number reads as 0.
    static CardIdentity parseIdentity(const std::string& identity);
    // The suit of a letter, None for an unknown letter.
    static CardSymbols suitOfLetter(const std::string& letter);

    // Draws without replacement from `random`; returns the elements in random order and leaves
    // the input empty.
    template <typename T>
    static std::vector<T> ShuffleList(std::vector<T>& input, platform::Random& random) {
        std::vector<T> output;
        output.reserve(input.size());
        while (!input.empty()) {
            int i = random.range(0, static_cast<int>(input.size()));
            output.push_back(std::move(input[static_cast<size_t>(i)]));
            input.erase(input.begin() + i);
        }
        return output;
    }

  private:
    platform::SceneObject* copyTemplate();
    // False (and a warning) for a string that names no card of the deck.
    bool isValidIdentity(const std::string& identity) const;
    void setCardValues(platform::SceneObject* card, const std::string& identity);
    void setCardNumberValue(platform::SceneObject* card, const std::string& identity, CardSymbols suit);
};
