// Ordering and laying out the human's hand.
#include <fmt/format.h>

#include <algorithm>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "match/hand_order.h"

using platform::Log;
using platform::SceneObject;

void GameManager::sort() {
    if (mPlayers.size() <= static_cast<size_t>(YOU)) return;
    Player* you = mPlayers[YOU].get();
    std::vector<Card*> ordered = orderHandCards(Player::getCardComponents(you->mCards));

    std::string names;
    for (const Card* c : ordered) names += c->toString();
    Log::info("sortedCards: " + names);

    std::vector<SceneObject*> objects = you->getCardObjects(ordered);
    // Never lose a card of the hand: anything the look-up could not place (no Card on it) keeps
    // its turn at the end.
    for (SceneObject* obj : you->mCards)
        if (std::find(objects.begin(), objects.end(), obj) == objects.end()) objects.push_back(obj);
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());

    // Refill the same list: mPlayerCards points at it.
    you->mCards.clear();
    you->mCards.insert(you->mCards.end(), objects.begin(), objects.end());
    mPlayerCards = &you->mCards;
}

platform::TimedRoutine GameManager::sortAndSwapCardPositions() {
    if (mPlayers.size() <= static_cast<size_t>(YOU) || !mPlayerTarget) co_return;
    std::vector<SceneObject*>& hand = mPlayers[YOU]->mCards;
    const int n = static_cast<int>(hand.size());
    Log::info(fmt::format("sortAndSwapCardPositions: {}", n));
    Log::info(fmt::format("sortAndSwapCardPositions: {}, card Count: {}", n, n));
    mPlayerCards = &hand;

    for (int k = 0; k < n; ++k) {
        SceneObject* card = hand[static_cast<size_t>(k)];
        if (!card) continue;
        const glm::vec3 t = mPlayerTarget->localPosition();
        card->setLocalScale(glm::vec3(1.0f));
        card->setLocalEulerAngles(glm::vec3(0.0f));
        // Further right draws over its left neighbour.
        card->setSiblingIndex(k);
        const float x =
            static_cast<float>(60 + 30 * (NUM_OF_CARDS - n) + CARD_DISTANCE + CARD_DISTANCE * (k - 1));
        platform::tween::moveLocal(card, glm::vec3(x, t.y + static_cast<float>(CARD_DISTANCE + 5), t.z),
                                   0.55);
    }
    co_await platform::nextFrame();
}
