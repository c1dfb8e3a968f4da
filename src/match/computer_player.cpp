// The computer seats: which card a seat plays and how it goes onto the table.
#include <fmt/format.h>

#include <algorithm>

#include "match/card_choice.h"
#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"

using platform::Log;
using platform::SceneObject;

namespace {

// A null seat reads as an empty hand. Entries may be null, which the card_choice functions skip.
std::vector<Card*> handOf(const Player* seat) {
    return seat ? Player::getCardComponents(seat->mCards) : std::vector<Card*>{};
}

std::string nameOf(const SceneObject* obj) {
    return obj ? obj->name() : std::string("null");
}

}  // namespace

// An empty table means this seat leads. When following, null is also the normal answer for a seat
// without the led suit, so callers must handle it.
SceneObject* GameManager::pickBestProbableCard() {
    SceneObject* card = mThrownCards.empty() ? pickLeadingCard() : pickFollowingCard();
    if (card) Log::info("pickBestProbableCard: " + card->name());
    return card;
}

SceneObject* GameManager::pickLeadingCard() {
    if (!mTurn) return nullptr;
    Log::info("pickLeadinCard: " + mTurn->mName);
    SceneObject* candidate = getHighestCard(mTurn);
    const Card* c = Player::getCardComponent(candidate);
    // Holding a plain 9 and 4 and the 2 of a known trump suit, the candidate is the 9; it fails
    // this test, so the trump 2 is led.
    if (c && c->mRank > card_choice::MINDI_RANK) return candidate;
    return getLowestCard(mTurn);
}

SceneObject* GameManager::pickFollowingCard() {
    if (!mTurn || mThrownCards.empty() || !mThrownCards.front()) return nullptr;
    // The first thrown card sets the suit to follow, so mThrownCards must stay in play order.
    std::vector<Card*> followers = card_choice::ofSuit(handOf(mTurn), mThrownCards.front()->mSymbol);
    if (followers.empty()) return nullptr;
    SceneObject* obj = mTurn->getCardObject(getLeadingCardsFollower(followers));
    Log::info("pickFollowingCard: " + nameOf(obj));
    return obj;
}

// Holding K, 10 and 3 of the led suit, a ten on the table brings out the K. With no ten there,
// three cards below ten bring out the 10, and otherwise the 3 goes.
Card* GameManager::getLeadingCardsFollower(const std::vector<Card*>& followers) {
    return card_choice::followingCard(followers, mThrownCards);
}

SceneObject* GameManager::pickTrumpCard() {
    // A cut card is picked only while no trump suit is set; afterwards the result is null.
    if (mHukumSuite != CardSymbols::None || !mTurn) return nullptr;
    SceneObject* obj = mTurn->getCardObject(getTrumpCard(handOf(mTurn)));
    Log::info("pickTrumpCard: " + nameOf(obj));
    return obj;
}

// A hand ordered h5, c9, h2, s7, c3 meets its suits as h, c, s, so the pick is the s7 although the
// h2 is lower.
Card* GameManager::getTrumpCard(const std::vector<Card*>& hand) {
    return card_choice::trumpCutCard(hand);
}

SceneObject* GameManager::getHighestCard(Player* player) {
    if (!player) return nullptr;
    // The hand is read through the seat's position, not the pointer passed in, so mPlayerPosition
    // must equal its index in mPlayers; at() throws when it is out of range.
    const Player& seat = *mPlayers.at(static_cast<size_t>(player->mPlayerPosition));
    return seat.getCardObject(card_choice::highestCard(handOf(&seat), mHukumSuite));
}

SceneObject* GameManager::getLowestCard(Player* player) {
    if (!player) return nullptr;
    const Player& seat = *mPlayers.at(static_cast<size_t>(player->mPlayerPosition));
    return seat.getCardObject(card_choice::lowestCard(handOf(&seat)));
}

void GameManager::throwAICard(SceneObject* cardObj) {
    if (!cardObj || !mTurn) return;
    const int position = mTurn->mPlayerPosition;
    Log::info(fmt::format("throwAICard: {} mTurn.mPlayerPosition: {}", cardObj->name(), position));

    // For a position other than these three, target stays null and the angle zero: the card is
    // turned but does not travel.
    SceneObject* target = nullptr;
    glm::vec3 angle{0.0f};
    if (position == LEFT) {
        target = mLeftDiscard;
        angle = mLeftAngle;
    } else if (position == TOP) {
        target = mTopDiscard;
        angle = mTopAngle;
        cardObj->setWorldEulerAngles({0.0f, 0.0f, -90.0f});
    } else if (position == RIGHT) {
        target = mRightDiscard;
        angle = mRightAngle;
    }

    if (Card* card = Player::getCardComponent(cardObj)) {
        card->mPlayerID = position;
        card->setFaceVisible();
    }
    cardObj->setActive(true);
    // The parent is set before the scale and the turn because both are relative to it.
    cardObj->setParent(mDiscardsParent, true);
    cardObj->setLocalScale(glm::vec3(0.8f));
    if (target) platform::tween::move(cardObj, target->worldPosition(), 0.4);
    platform::tween::rotateLocal(cardObj, angle, 0.4);

    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    auto& hand = mTurn->mCards;
    // Matches by pointer and keeps the order of the remaining cards; a card that is not in the
    // hand changes nothing. The hand still holds the card while addToDiscardPile runs.
    hand.erase(std::remove(hand.begin(), hand.end(), cardObj), hand.end());
}
