// Sitting down at a match already in play: the table laid out at once as the seat's view says.
#include <fmt/format.h>

#include <utility>

#include "match/game_manager.h"
#include "platform/log.h"

using platform::Log;
using platform::SceneObject;

namespace {

// The same pose as in trump.cpp, where a card is hidden during play: three tenths of full size,
// turned 20 degrees about z. Change both together, or a table joined in play shows the hidden card
// differently.
constexpr float HIDDEN_SCALE = 0.3f;
constexpr glm::vec3 HIDDEN_TILT{0.0f, 0.0f, 20.0f};

}  // namespace

// An object is built only when the lookup misses, and is then registered with mCards so that the
// next lookup finds the same one. Null when createCard fails, so callers check the result.
SceneObject* GameManager::objectOf(rules::Card card) {
    if (SceneObject* obj = mCards.object(card)) return obj;
    SceneObject* obj = createCard(card);
    if (obj) mCards.made(card, obj);
    return obj;
}

SceneObject* GameManager::makeStandIn() {
    // Any card's object serves, face down; it is never mapped to the card it was made from.
    SceneObject* obj = mCardsDeck ? mCardsDeck->makeCard(rules::Card(CardSymbols::Club, 2)) : nullptr;
    if (!obj) return nullptr;
    obj->setName(STAND_IN_NAME);
    obj->setParent(mScene.deck, false);
    obj->setLocalPosition(glm::vec3(0.0f));
    obj->setLocalScale(glm::vec3(1.0f));
    obj->setAsLastSibling();
    obj->setActive(true);
    mCardsDeck->turnFaceDown(obj);
    return obj;
}

SceneObject* GameManager::takeStandIn(int position) {
    if (position < 0 || position >= NUM_OF_PLAYERS) return nullptr;
    auto& hand = mSeats[position].mCards;
    for (auto it = hand.rbegin(); it != hand.rend(); ++it)
        if (isStandIn(*it)) {
            SceneObject* obj = *it;
            // A reverse iterator's base() lies one past its element, so the step forward comes
            // first. With three cards and `it` at the last (index 2), next(it) is at index 1 and
            // its base() is index 2, the card to erase.
            hand.erase(std::next(it).base());
            return obj;
        }
    return nullptr;
}

SceneObject* GameManager::becomeCard(SceneObject* standIn, rules::Card card) {
    SceneObject* obj = objectOf(card);
    if (!obj || !standIn) return obj;
    // A tween still running on this object would overwrite the pose copied below.
    platform::tween::kill(obj);
    obj->setParent(standIn->parent(), false);
    obj->setLocalPosition(standIn->localPosition());
    obj->setLocalEulerAngles(standIn->localEulerAngles());
    obj->setLocalScale(standIn->localScale());
    obj->setActive(standIn->activeSelf());
    mCardsDeck->turnFaceDown(obj);
    standIn->destroy();
    return obj;
}

SceneObject* GameManager::cardPlayedBy(int position, rules::Card card) {
    if (SceneObject* known = mCards.object(card)) return known;
    if (SceneObject* standIn = takeStandIn(position)) return becomeCard(standIn, card);
    return objectOf(card);
}

// Goes by mShownTrump, the trump the table has shown so far, so that must be set before the
// indicator is drawn. Null while it is None.
platform::SpritePtr GameManager::trumpSprite() const {
    if (!mCardsDeck) return nullptr;
    switch (mShownTrump) {
        case CardSymbols::Heart:
            return mCardsDeck->mHeart;
        case CardSymbols::Diamond:
            return mCardsDeck->mDiamond;
        case CardSymbols::Club:
            return mCardsDeck->mClub;
        case CardSymbols::Spade:
            return mCardsDeck->mSpade;
        case CardSymbols::None:
            break;
    }
    return nullptr;
}

// Runs through in one go, with no waits or flights. The view decides what is shown; the model,
// where there is one, only supplies cards for the other hands and the hidden card.
void GameManager::showTable(const rules::Observation& view) {
    Log::info(fmt::format("the table sits down at a match in play: {} tricks played", view.tricksPlayed));
    const rules::MatchState* model = match();
    mShownFirst = view.firstSeat;
    mShownTrump = view.trump;

    // The human's hand, face up and laid out.
    for (rules::Card c : view.hand) {
        SceneObject* obj = objectOf(c);
        if (!obj) continue;
        obj->setParent(mScene.playerTarget, false);
        obj->setLocalScale(glm::vec3(1.0f));
        if (Card* card = obj->getComponent<Card>()) {
            card->mIsDraggable = false;
            card->mIsPlayerCard = true;
            card->setFaceVisible();
        }
        you()->addCard(obj);
    }
    sort();
    // A resumed match: as the player last saw it.
    if (!mResumedHandOrder.empty()) arrangeHand(std::exchange(mResumedHandOrder, {}));
    const int n = static_cast<int>(you()->mCards.size());
    for (int k = 0; k < n; ++k) {
        SceneObject* card = you()->mCards[static_cast<size_t>(k)];
        card->setSiblingIndex(k);
        card->setLocalPosition(handSlot(k, n));
    }
    // The other hands lie unseen at their panels; a table that does not know them makes each card
    // when it is played.
    for (int p = LEFT; p <= RIGHT; ++p) {
        SceneObject* panel = mScene.seats[static_cast<size_t>(p)].panel;
        std::vector<SceneObject*> cards;
        if (model) {
            for (rules::Card c : model->handInOrder(p)) cards.push_back(objectOf(c));
        } else {
            for (int k = 0; k < view.handSizes[static_cast<size_t>(p)]; ++k) cards.push_back(makeStandIn());
        }
        for (SceneObject* obj : cards) {
            if (!obj) continue;
            obj->setParent(panel, false);
            obj->setLocalPosition(glm::vec3(0.0f));
            // Cards in the other hands are inactive, so whatever brings one into sight must
            // activate it, as hideTrumpCard does.
            obj->setActive(false);
            mSeats[p].addCard(obj);
        }
    }
    // The hidden card, face down where its owner put it.
    const rules::Card hidden = view.hiddenCard.valid() ? view.hiddenCard
                               : model                 ? model->hiddenCard()
                                                       : rules::Card();
    if (view.hiddenOwner != rules::NO_SEAT && !view.revealed)
        if (SceneObject* obj = hidden.valid() ? objectOf(hidden) : makeStandIn()) {
            Player* owner = &mSeats[view.hiddenOwner];
            owner->mHiddenCard = obj;
            obj->setActive(true);
            mCardsDeck->turnFaceDown(obj);
            obj->setLocalScale(glm::vec3(HIDDEN_SCALE));
            obj->setLocalEulerAngles(HIDDEN_TILT);
            if (owner->mHiddenCardPosition)
                obj->setWorldPosition(owner->mHiddenCardPosition->worldPosition());
            if (Card* card = obj->getComponent<Card>()) card->mIsPlayerCard = false;
        }
    // The trick, each card at its seat's place.
    for (int i = 0; i < view.trick.size; ++i) {
        // Angle, place and mPlayerID go by the seat, not by i, which counts the trick's cards.
        const int seat = view.trick.seatOf(i);
        SceneObject* obj = objectOf(view.trick.cards[static_cast<size_t>(i)]);
        if (!obj) continue;
        obj->setActive(true);
        obj->setParent(mScene.discardsParent, false);
        obj->setLocalScale(glm::vec3(PLAYED_CARD_SCALE));
        obj->setLocalEulerAngles(DISCARD_ANGLES[static_cast<size_t>(seat)]);
        if (SceneObject* place = mScene.seats[static_cast<size_t>(seat)].discard)
            obj->setWorldPosition(place->worldPosition());
        if (Card* card = obj->getComponent<Card>()) {
            card->mPlayerID = seat;
            card->setFaceVisible();
        }
    }
    // The trump at rest, and the counts.
    if (mShownTrump != CardSymbols::None && mScene.trumpSuite && mScene.trumpDest) {
        if (mScene.trumpSuiteImg)
            if (auto* img = mScene.trumpSuiteImg->getComponent<platform::Image>())
                img->setSprite(trumpSprite());
        // The state in which showTrumpSetAnimation ends: full size at trumpDest.
        mScene.trumpSuite->setActive(true);
        mScene.trumpSuite->setLocalScale(glm::vec3(1.0f));
        mScene.trumpSuite->setWorldPosition(mScene.trumpDest->worldPosition());
    }
    updateScores(view.tricks, view.tens);
    if (mScene.ourTrickPile) mScene.ourTrickPile->setActive(view.tricks[rules::OURS] > 0);
    if (mScene.theirTrickPile) mScene.theirTrickPile->setActive(view.tricks[rules::THEIRS] > 0);

    // Whose turn it is.
    if (view.turn == YOU) {
        setTurn(YOU, true);
        // Beyond the glow, this calls selectEligibleCards for the player's hand.
        setYourTurn(true);
    } else if (view.turn != rules::NO_SEAT) {
        setTurn(view.turn, true);
        // The plain one-second think, whether the seat leads or follows. With no seat to play,
        // neither glow nor wait starts.
        thinkFor(pace::THINK);
    }
}
