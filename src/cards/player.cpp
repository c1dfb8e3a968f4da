/*
 * Keeps a seat's hand as an ordered list of scene objects and translates between those objects and
 * their Card records. The lookups go through getCardComponent, so null objects and objects without
 * a Card are passed over. Searches run in hand order and stop at the first match.
 */
#include "cards/player.h"

using platform::SceneObject;

Player::Player(bool isAI) : Player() {
    mIsAI = isAI;
    mCards = {};
}

void Player::reset() {
    mCards.clear();
    mGroupedCards.clear();
}

void Player::addCard(SceneObject* card) {
    mCards.push_back(card);
}

void Player::addCard(int32_t dropDestination, SceneObject* srcCard) {
    // In a hand of five, 5 is still a valid insert position (the end), while 6 and -1 take this
    // append path.
    if (dropDestination < 0 || static_cast<size_t>(dropDestination) > mCards.size()) {
        mCards.push_back(srcCard);
        return;
    }
    mCards.insert(mCards.begin() + dropDestination, srcCard);
}

std::vector<Card*> Player::getCardComponents(const std::vector<SceneObject*>& cards) {
    std::vector<Card*> out;
    out.reserve(cards.size());
    // Nulls are kept so that entry i still belongs to input i; users of the list must test each
    // entry.
    for (SceneObject* c : cards) out.push_back(getCardComponent(c));
    return out;
}

Card* Player::getCardComponent(const SceneObject* card) {
    return card ? card->getComponent<Card>() : nullptr;
}

std::vector<SceneObject*> Player::getCardObjects(const std::vector<Card*>& cards) const {
    std::vector<SceneObject*> out;
    out.reserve(cards.size());
    for (const Card* c : cards) out.push_back(getCardObject(c));
    return out;
}

SceneObject* Player::getCardObject(const Card* card) const {
    if (!card) return nullptr;
    for (SceneObject* obj : mCards) {
        const Card* c = getCardComponent(obj);
        // With several packs two cards can share suit and face value, so the pack number decides;
        // without it the first twin in the hand would be returned.
        if (c && c->mSymbol == card->mSymbol && c->mFaceValue == card->mFaceValue && c->mDeck == card->mDeck)
            return obj;
    }
    return nullptr;
}

bool Player::ifExists(const Card* discardCard) const {
    if (!discardCard) return false;
    for (SceneObject* obj : mCards) {
        const Card* c = getCardComponent(obj);
        if (c && c->mFaceValue == discardCard->mFaceValue && c->mSymbol == discardCard->mSymbol) return true;
    }
    return false;
}
