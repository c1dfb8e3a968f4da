#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>

#include "platform/events.h"
#include "platform/scene.h"
#include "rules/cards.h"  // CardSymbols: the suits

// Faces. No dealt card is ever None.
enum class FaceCards : int32_t {
    Two = 2,
    Three = 3,
    Four = 4,
    Five = 5,
    Six = 6,
    Seven = 7,
    Eight = 8,
    Nine = 9,
    Ten = 10,
    Jack = 11,
    Queen = 12,
    King = 13,
    Ace = 14,
    None = 15
};

// Suit enumeration name ("Diamond", ... "None").
const char* cardSymbolName(CardSymbols s);

// One playing card, attached to the card's scene object. The deck fills the identity fields;
// the match flow reads and sets the flags. A Card may also stand alone (no object) as a plain
// record for the pure rules.
class Card : public platform::CloneableComponent<Card> {
  public:
    CardSymbols mSymbol = CardSymbols::Diamond;
    FaceCards mFaceCard = FaceCards::Two;
    int32_t mDeck = 0;       // pack copy the card comes from, from 0
    int32_t mValue = 0;      // count value: 10 for court cards and the ace
    int32_t mFaceValue = 0;  // identity number: ace is 1
    int32_t mRank = 0;       // order within a suit: ace is 14; 10 is a mindi
    int32_t mDepth = 0;
    float mX = 0.0f;
    float mY = 0.0f;
    bool mIsFaceVisible = true;
    int32_t mIndex = 0;
    bool mIsFaceUpdated = false;
    bool mIsDeckCard = false;
    bool mIsPlayerCard = false;
    bool mOpenCard = false;
    glm::vec3 mPlayLocation{0.0f};
    platform::SceneObject* mTransform = nullptr;  // the card's own object
    glm::vec3 mAngle{0.0f};
    bool mIsDraggable = true;
    bool mIsDiscardCard = false;
    bool mSelected = false;  // tinted: may not be played
    int32_t mPlayerID = 0;   // seat position that played the card
    bool state = false;      // raised/lowered by select()

    // Class-wide card events and switches.
    static inline platform::Event<platform::SceneObject*> onCardDealAnimComplete;
    static inline platform::Event<platform::SceneObject*, platform::SceneObject*> onOpponentCardComplete;
    static inline platform::Event<platform::SceneObject*> onRotationComplete;
    static inline bool mSelectable = false;

    void awake() override;
    void start() override;

    void changeFace();
    void setFaceVisible();
    void onRotateComplete();
    // Call while the card turns about y: shows the face once, past 85 degrees.
    void onRotate();
    void onRotateAnimComplete();
    void onRotationCompleted();
    void onMoveComplete();
    // Shows or hides the grey "colorTint" overlay; isDiscard has no effect.
    void setSelected(bool selectedState, bool isDiscard);
    // Raises or lowers one of the human's cards by 20 when mSelectable; returns the new state.
    bool select();
    // Same face value, suit and count value; the pack copy is not compared.
    bool compare(const Card* other) const;
    // Short name: suit initial and face value, e.g. "S1", "H10".
    std::string toString() const;
    // The card as the match model knows it (suit and rank); no card for a record with no suit.
    rules::Card value() const {
        return mSymbol == CardSymbols::None || mRank < 2 || mRank > rules::ACE ? rules::Card()
                                                                               : rules::Card(mSymbol, mRank);
    }
    bool isJoker() const { return false; }
    void showJokerIcon();

    // The vertical-axis angle at which onRotate shows the face.
    static constexpr float FACE_TURN_ANGLE = 85.0f;

  private:
    platform::SceneObject* faceChild(const char* name) const;
};
