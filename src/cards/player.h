#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cards/card.h"
#include "platform/scene.h"
#include "platform/sprite.h"

// Seat positions, in order of play: the seat after p is (p + 1) % 4. The model's seats, under
// the names the table uses.
namespace seats {
inline constexpr int32_t YOU = rules::YOU;
inline constexpr int32_t LEFT = rules::LEFT;
inline constexpr int32_t TOP = rules::TOP;
inline constexpr int32_t RIGHT = rules::RIGHT;
inline constexpr int32_t COUNT = rules::NUM_SEATS;

inline int32_t next(int32_t position) {
    return rules::nextSeat(position);
}
// YOU and TOP are "our" team; every score is told from our side.
inline bool isOurTeam(int32_t position) {
    return rules::teamOf(position) == rules::OURS;
}
}  // namespace seats

// One seat at the table. Made by plain construction and never attached to an object: the
// controller owns the four seats; the seat only refers to its card objects.
class Player {
  public:
    std::vector<platform::SceneObject*> mCards;  // the hand, in display order
    bool mIsTurn = true;
    std::string mID;  // profile id from the profile service
    bool mIsAI = false;
    bool mCardPlayed = false;  // the human already played in this turn
    std::vector<platform::SceneObject*> mGroupedCards;
    int64_t mChips = 0;
    std::string mName;
    std::string mAvatarUrl;
    platform::SpritePtr mProfileTexture;
    int32_t mGuestProfID = 1;
    int32_t mPlayerPosition = 0;
    platform::SceneObject* mHiddenCardPosition = nullptr;
    platform::SceneObject* mHiddenCard = nullptr;
    platform::SceneObject* mProfile = nullptr;  // the seat's profile panel

    Player() = default;
    explicit Player(bool isAI);

    // Empties the lists; the card objects stay where they are in the scene.
    void reset();
    void addCard(platform::SceneObject* card);
    // Inserts at dropDestination (0 = front, size = back); an index outside that range is
    // clamped to the back.
    void addCard(int32_t dropDestination, platform::SceneObject* srcCard);

    // The Card of each object, in order (any list, not only this hand); objects without a
    // Card give nullptr.
    static std::vector<Card*> getCardComponents(const std::vector<platform::SceneObject*>& cards);
    static Card* getCardComponent(const platform::SceneObject* card);
    // Card records back to this hand's objects by suit, face value and pack copy.
    std::vector<platform::SceneObject*> getCardObjects(const std::vector<Card*>& cards) const;
    platform::SceneObject* getCardObject(const Card* card) const;
    // Some card of the hand has the same face value and suit (any pack copy).
    bool ifExists(const Card* discardCard) const;
};
