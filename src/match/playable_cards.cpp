// The human's side of a trick: which cards may be played, the tap, and the card's way to the table.
#include <fmt/format.h>

#include <algorithm>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "screens/dialogs.h"

using platform::Log;
using platform::SceneObject;

void GameManager::onCardClicked(SceneObject* card) {
    if (!card) return;
    Log::info("onCardClicked: " + card->name());
    onCardCliked(card);
}

void GameManager::onCardCliked(SceneObject* card) {
    if (!card) return;
    Log::info("onCardClicked: " + card->name());
    Log::info(fmt::format("mCurrentMode : {}", mCurrentMode));
    if (mDealing) return;
    if (mCurrentMode == CHOOSE_MODE) {
        startRoutine(hideCard(card));
        if (mMessageBox) mMessageBox->close();
    } else {
        discardCard(card);
    }
}

void GameManager::selectEligibleCards() {
    if (mPlayers.empty()) return;
    Player* you = mPlayers[static_cast<size_t>(YOU)].get();
    if (mThrownCards.empty() || !mThrownCards.front()) {
        // Every seat followed suit for twelve tricks and we hid a card: we lead the last trick
        // with nothing else in hand. The hidden card is turned up for it as when we cannot
        // follow, and comes back to be played.
        if (mGameMode != CUT_MODE && mHukumSuite == CardSymbols::None && you->mCards.empty() &&
            you->mHiddenCard)
            startRoutine(requestForHiddenCard());
        return;
    }
    std::vector<Card*> hand = Player::getCardComponents(you->mCards);
    const CardSymbols led = mThrownCards.front()->mSymbol;

    std::vector<Card*> others;
    bool holdsLedSuit = false;
    for (Card* c : hand) {
        if (!c) continue;
        if (c->mSymbol == led)
            holdsLedSuit = true;
        else
            others.push_back(c);
    }
    Log::info(fmt::format("select eligible cards: {}", others.size()));

    if (mGameMode == CUT_MODE) {
        if (holdsLedSuit && !others.empty())
            for (Card* c : others) c->setSelected(true, false);
        mTrumpSet = false;
        return;
    }

    if (holdsLedSuit) {
        for (Card* c : others) c->setSelected(true, false);
        return;
    }
    if (mHukumSuite == CardSymbols::None) {
        startRoutine(requestForHiddenCard());
        return;
    }
    if (!mTrumpSet) {
        for (Card* c : hand)
            if (c) c->setSelected(false, false);
        return;
    }
    // The trump was turned up in this very turn: it must be played when the hand holds one.
    bool holdsTrump = false;
    for (Card* c : hand)
        if (c && c->mSymbol == mHukumSuite) holdsTrump = true;
    if (holdsTrump)
        for (Card* c : hand)
            if (c) c->setSelected(c->mSymbol != mHukumSuite, false);
    mTrumpSet = false;
}

void GameManager::discardCard(SceneObject* cardObj) {
    if (!cardObj || mPlayers.empty()) return;
    Log::info("discardCard");
    Log::info("discardCard: card: " + cardObj->name());
    Log::info("discardCard: , mTurn. mName: " + (mTurn ? mTurn->mName : std::string()));

    Card* card = cardObj->getComponent<Card>();
    Player* you = mPlayers[static_cast<size_t>(YOU)].get();
    auto inHand = std::find(you->mCards.begin(), you->mCards.end(), cardObj);
    // Refused quietly: a greyed card, not our turn or already played, not our card, a match
    // already decided, or the hidden card still on its way to the trump.
    if (!card || card->mSelected) return;
    if (!mTurn || mTurn->mPlayerPosition != YOU || mTurn->mCardPlayed) return;
    if (!card->mIsPlayerCard || inHand == you->mCards.end()) return;
    if (mMatchOver || mRevealingHiddenCard) return;

    mTurn->mCardPlayed = true;
    Log::info("mTurn. mName (2 in if): " + mTurn->mName);
    card->mPlayerID = YOU;

    cardObj->setParent(mDiscardsParent, true);
    cardObj->setLocalScale(glm::vec3(0.8f));
    if (mYourDiscard) platform::tween::move(cardObj, mYourDiscard->worldPosition(), 0.4);
    platform::tween::rotateLocal(cardObj, glm::vec3(0.0f, 0.0f, -180.0f), 0.4);

    you->mCards.erase(inHand);
    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    if (!you->mCards.empty()) startRoutine(sortAndSwapCardPositions());

    const bool followed = !mThrownCards.empty() && mThrownCards.front()->mSymbol == card->mSymbol;
    if (mHukumSuite == CardSymbols::None && !followed) {
        setTrumpSuite(card);
        startRoutine(showTrumpSetAnimation(0.1f, true));
    } else {
        startRoutine(decideTheWinner());
    }
    deselectAllCards();
}

void GameManager::addToDiscardPile(SceneObject* cardObj) {
    if (!cardObj) return;
    Log::info("cardObj: " + cardObj->name());
    mDiscardPile.push_back(cardObj);
    mThrownCards.push_back(cardObj->getComponent<Card>());
}

void GameManager::deselectAllCards() {
    if (!mPlayers.empty())
        for (Card* c : Player::getCardComponents(mPlayers[static_cast<size_t>(YOU)]->mCards))
            if (c) c->setSelected(false, false);
    if (mYourTurnGlow) mYourTurnGlow->setActive(false);
}

void GameManager::disableAllCards() {
    if (mTurn) mTurn->mCardPlayed = true;
}
