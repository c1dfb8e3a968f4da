// Ordering and laying out the human's hand.
#include <fmt/format.h>

#include <algorithm>

#include "match/game_manager.h"
#include "platform/log.h"
#include "rules/hand_order.h"

using platform::Log;
using platform::SceneObject;

// Reorders only the list in mCards; no object moves on the scene until sortAndSwapCardPositions
// lays the hand out. The order is worked out on plain card values by rules::displayOrder, then
// matched back to the objects, so that shownHandAfter can reach the same order without a scene.
void GameManager::sort() {
    Player* you = this->you();
    // The objects with a card on them, in hand order, and their cards.
    std::vector<SceneObject*> pending;
    std::vector<rules::Card> values;
    for (SceneObject* obj : you->mCards)
        if (const Card* c = Player::getCardComponent(obj)) {
            pending.push_back(obj);
            values.push_back(c->value());
        }
    const std::vector<rules::Card> ordered = rules::displayOrder(values);

    std::string names;
    for (rules::Card c : ordered) names += c.shortName();
    Log::info("sortedCards: " + names);

    // Back to the objects: each card takes the first object of the hand that shows it.
    std::vector<SceneObject*> objects;
    objects.reserve(you->mCards.size());
    for (rules::Card c : ordered)
        for (SceneObject*& obj : pending)
            if (obj && Player::getCardComponent(obj)->value() == c) {
                objects.push_back(obj);
                // A taken object is blanked in pending, so a second card of equal value would get
                // the next object and not this one twice.
                obj = nullptr;
                break;
            }
    // Never lose an object of the hand: anything with no card on it keeps its turn at the end.
    for (SceneObject* obj : you->mCards)
        if (obj && std::find(objects.begin(), objects.end(), obj) == objects.end()) objects.push_back(obj);
    you->mCards = std::move(objects);
}

std::vector<rules::Card> GameManager::shownHandAfter(const std::vector<match::Event>& events) {
    std::vector<rules::Card> shown;
    auto remove = [&shown](rules::Card c) { std::erase(shown, c); };
    for (const match::Event& e : events) {
        // A deal replaces the whole list, so whatever came before it no longer counts.
        if (const auto* d = std::get_if<match::Dealt>(&e)) {
            const rules::Hand& h = d->hands[static_cast<size_t>(YOU)];
            shown = rules::displayOrder(std::vector<rules::Card>(h.begin(), h.end()));
        } else if (const auto* hidden = std::get_if<match::Hidden>(&e); hidden && hidden->seat == YOU) {
            remove(hidden->card);
        } else if (const auto* r = std::get_if<match::Revealed>(&e); r && r->owner == YOU) {
            // The card goes to the end first, and sorting the whole list again then puts it in its
            // place.
            shown.push_back(r->card);
            shown = rules::displayOrder(shown);
        } else if (const auto* p = std::get_if<match::Played>(&e); p && p->seat == YOU) {
            remove(p->card);
        }
    }
    return shown;
}

// Cards in the order that no object shows are skipped, and an empty order leaves the hand's
// sequence as it was.
void GameManager::arrangeHand(const std::vector<rules::Card>& order) {
    std::vector<SceneObject*>& hand = you()->mCards;
    std::vector<SceneObject*> arranged;
    arranged.reserve(hand.size());
    for (rules::Card c : order)
        for (SceneObject*& obj : hand)
            if (obj && Player::getCardComponent(obj) && Player::getCardComponent(obj)->value() == c) {
                arranged.push_back(obj);
                // Blanking the hand's own entry marks it as placed; the last loop then appends
                // just the objects still left.
                obj = nullptr;
                break;
            }
    for (SceneObject* obj : hand)
        if (obj) arranged.push_back(obj);
    hand = std::move(arranged);
}

// Changes no order, despite its name: the k-th entry of mCards goes to slot k. Null entries are
// counted in n too, so one would leave a gap.
void GameManager::sortAndSwapCardPositions() {
    if (!mScene.playerTarget) return;
    std::vector<SceneObject*>& hand = you()->mCards;
    const int n = static_cast<int>(hand.size());
    Log::info(fmt::format("sortAndSwapCardPositions: {}", n));
    Log::info(fmt::format("sortAndSwapCardPositions: {}, card Count: {}", n, n));
    mHintCard = nullptr;  // every card goes back in line
    mHoverCard = nullptr;
    for (int k = 0; k < n; ++k) {
        SceneObject* card = hand[static_cast<size_t>(k)];
        if (!card) continue;
        // Size and tilt are set at once; the position alone goes through the table's clock.
        card->setLocalScale(glm::vec3(1.0f));
        card->setLocalEulerAngles(glm::vec3(0.0f));
        // Further right draws over its left neighbour.
        card->setSiblingIndex(k);
        mPace.clock().moveLocal(card, handSlot(k, n), pace::HAND_CLOSE_UP);
    }
}

// Only the height and depth come from playerTarget; x is worked out from the counts alone.
glm::vec3 GameManager::handSlot(int k, int n) const {
    const glm::vec3 t = mScene.playerTarget ? mScene.playerTarget->localPosition() : glm::vec3(0.0f);
    // Each missing card moves the start 30 to the right, keeping a shrinking hand roughly centred:
    // 13 cards run from x = 60 to 900, 12 from 90 to 860, and a single card lies at 420.
    const float x =
        static_cast<float>(60 + 30 * (NUM_OF_CARDS - n) + CARD_DISTANCE + CARD_DISTANCE * (k - 1));
    return glm::vec3(x, t.y + static_cast<float>(CARD_DISTANCE + 5), t.z);
}
