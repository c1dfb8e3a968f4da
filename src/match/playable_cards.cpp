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
    if (mPlayers.empty() || !mMatch || mMatch->turn() != YOU) return;
    Player* you = mPlayers[static_cast<size_t>(YOU)].get();
    if (mThrownCards.empty()) {
        // Leading, every card may be played. But when every seat followed suit for twelve tricks
        // and we hid a card, we lead the last trick with nothing else in hand: the hidden card is
        // turned up for it as when we cannot follow, and comes back to be played.
        if (mMatch->revealDue()) startRoutine(requestForHiddenCard());
        return;
    }
    const CardSymbols led = mThrownCards.front() ? mThrownCards.front()->mSymbol : CardSymbols::None;
    std::vector<Card*> hand = Player::getCardComponents(you->mCards);
    const auto others =
        std::count_if(hand.begin(), hand.end(), [&](const Card* c) { return c && c->mSymbol != led; });
    Log::info(fmt::format("select eligible cards: {}", others));

    // HIDE MODE, we cannot follow and the trump is still hidden: it is turned up first, and the
    // cards are marked again once it is known.
    if (mMatch->revealDue()) {
        startRoutine(requestForHiddenCard());
        return;
    }
    const rules::CardSet legal = mMatch->legalCards(YOU);
    for (Card* c : hand)
        if (c) c->setSelected(!legal.contains(c->value()), false);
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
    if (!mMatch || !mMatch->legalCards(YOU).contains(card->value())) return;

    mTurn->mCardPlayed = true;
    Log::info("mTurn. mName (2 in if): " + mTurn->mName);
    card->mPlayerID = YOU;
    const std::optional<rules::PlayResult> played = playInModel(YOU, card);
    if (!played) return;

    cardObj->setParent(mDiscardsParent, true);
    cardObj->setLocalScale(glm::vec3(0.8f));
    if (mYourDiscard) platform::tween::move(cardObj, mYourDiscard->worldPosition(), tableSeconds(0.4));
    platform::tween::rotateLocal(cardObj, glm::vec3(0.0f, 0.0f, -180.0f), tableSeconds(0.4));

    you->mCards.erase(inHand);
    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    if (!you->mCards.empty()) startRoutine(sortAndSwapCardPositions());

    // A card off suit with no trump known has just made its suit the trump (CUT MODE): the
    // indicator comes before the trick goes on.
    if (played->trumpSet)
        startRoutine(showTrumpSetAnimation(0.1f, true));
    else
        startRoutine(decideTheWinner());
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
