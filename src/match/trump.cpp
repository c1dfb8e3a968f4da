// Settling the trump (hukum): the hidden card of HIDE MODE, its reveal, and the indicator.
#include <fmt/format.h>

#include <algorithm>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/tween.h"

using platform::Log;
using platform::ObjectRef;
using platform::SceneObject;
using platform::TimedRoutine;
using platform::waitSeconds;

// Takes the card you chose out of your hand and lays it aside as the hidden one. A null card, or
// one that is not in your hand, changes nothing: the mode stays as it was and the choice is still
// open.
TimedRoutine GameManager::hideCard(SceneObject* card) {
    Log::info("hideCard");
    if (!card) co_return;
    Log::info("hideCard: " + card->name());
    Player* you = mPlayers[YOU].get();
    auto it = std::find(you->mCards.begin(), you->mCards.end(), card);
    if (it == you->mCards.end()) {
        Log::warning("hideCard: " + card->name() + " is not in your hand");
        co_return;
    }
    // A tap can come while the end-of-deal layout still moves this card: stop that move so it
    // does not fight the flight to the hidden place.
    platform::tween::kill(card);
    // peekHiddenCard puts the card back with this same scale and tilt, so the two places must
    // agree.
    card->setLocalScale(glm::vec3(0.3f));
    card->setLocalEulerAngles(glm::vec3(0.0f, 0.0f, 20.0f));
    if (mYourChosenCardPosition)
        platform::tween::move(card, mYourChosenCardPosition->worldPosition(), tableSeconds(0.4));

    // Nothing may change mCards between the find and this erase, or the iterator would no longer
    // be valid. The erase comes before the layout routine, so the cards left close the gap.
    you->mCards.erase(it);
    for (SceneObject* c : you->mCards) mCardsDeck->turnFaceUp(c);
    startRoutine(sortAndSwapCardPositions());

    mCurrentMode = PLAY_MODE;
    // Once out of mCards the card is reached through this pointer alone: the peek, the reveal and
    // the clean-up in quitGame all look here.
    you->mHiddenCard = card;
    // The hidden card stays tappable where it lies; it must not be playable from there.
    if (Card* c = card->getComponent<Card>()) {
        // requestForHiddenCard sets this back to true when the card returns to the hand.
        c->mIsPlayerCard = false;
        if (mMatch && !mMatch->hide(c->value()))
            Log::warning("hideCard: the match has no card to hide now; " + card->name() + " stays aside");
    }
    // Slightly longer than the 0.4 s flight, so a routine waiting for this one goes on after the
    // card has landed.
    co_await waitSeconds(tableSeconds(0.41));
}

// The seat with the first turn hides a card by itself: a Classic seat picks at random, any other
// level asks levelHide. As in hideCard, the card moves from mCards to mHiddenCard and the match is
// told its value.
TimedRoutine GameManager::hideTrumpCard() {
    Player* seat = mFirstTurn;
    if (!seat || seat->mCards.empty()) {
        Log::warning("hideTrumpCard: the first seat has no card to hide");
        co_return;
    }
    int index = 0;
    const bool classic = levelOf(seat->mPlayerPosition) == ai::Level::Classic;
    if (classic) {
        index = platform::Random::range(0, NUM_OF_CARDS);
        // The draw is made for a full hand, so it is cut down to a shorter one: a draw of 9 with 5
        // cards left becomes 4, the last card.
        index = std::min(index, static_cast<int>(seat->mCards.size()) - 1);
    } else {
        // A stronger seat hides the card that serves its team best.
        const rules::Card chosen = levelHide(seat->mPlayerPosition);
        // levelHide answers with a card value, so the object that carries it is looked up here. If
        // none matches, index stays 0 and the first card is hidden.
        for (size_t i = 0; i < seat->mCards.size(); ++i)
            if (const Card* c = Player::getCardComponent(seat->mCards[i]); c && c->value() == chosen)
                index = static_cast<int>(i);
    }
    // Fetched before the erase below, after which the same index would mean the next card.
    SceneObject* card = seat->mCards[static_cast<size_t>(index)];
    if (classic) Log::info("random card: " + card->name());

    card->setActive(true);
    seat->mHiddenCard = card;
    seat->mCards.erase(seat->mCards.begin() + index);
    if (const Card* c = card->getComponent<Card>(); c && mMatch && !mMatch->hide(c->value()))
        Log::warning("hideTrumpCard: the match has no card to hide now; " + card->name() + " stays aside");

    mCardsDeck->turnFaceDown(card);
    card->setLocalEulerAngles(glm::vec3(0.0f, 0.0f, 20.0f));
    card->setLocalScale(glm::vec3(0.3f));
    mCurrentMode = PLAY_MODE;
    if (seat->mHiddenCardPosition)
        platform::tween::move(card, seat->mHiddenCardPosition->worldPosition(), tableSeconds(0.2));
    co_await waitSeconds(tableSeconds(0.5));
}

// Turns the hidden card up and gives it back to its owner. The match knows the trump at once,
// while the card first flies to the trump's place and is handed back when it lands. Nothing
// happens unless a reveal is due and the card has its Card component.
TimedRoutine GameManager::requestForHiddenCard() {
    if (!mMatch || !mMatch->revealDue()) {
        Log::warning("requestForHiddenCard: no card is hidden");
        co_return;
    }
    // The owner comes from the match, since the seat whose turn it is may be another one.
    Player* owner = mPlayers[static_cast<size_t>(mMatch->hiddenOwner())].get();
    SceneObject* card = owner->mHiddenCard;
    Card* record = card ? card->getComponent<Card>() : nullptr;
    if (!record) {
        Log::warning("requestForHiddenCard: the hidden card has no face");
        co_return;
    }
    // Until the hand is marked again for the known trump, a tap must not play a card.
    const bool yourTurn = mTurn && mTurn == mPlayers[YOU].get();
    if (yourTurn) mRevealingHiddenCard = true;

    mCardsDeck->turnFaceUp(card);
    // From here on the trump is known, and the card is back in its owner's hand.
    mMatch->reveal();

    // The card leaves its parent for the flight. The parent is remembered here because the landing
    // callback puts the card back under it.
    ObjectRef parent(card->parent());
    SceneObject* grandParent = card->parent() ? card->parent()->parent() : nullptr;
    card->setParent(grandParent, true);
    // The flight to the hidden place may still be running and would pull against the move below.
    platform::tween::kill(card);
    card->setLocalEulerAngles(glm::vec3(0.0f));
    card->setLocalScale(glm::vec3(0.7f));

    // Without a trump origin the card moves to where it already is, so the callback still runs and
    // the owner still gets the card.
    const glm::vec3 shownAt = mTrumpOrigin ? mTrumpOrigin->worldPosition() : card->worldPosition();
    platform::tween::move(card, shownAt, tableSeconds(0.45))
        ->onComplete([this, card, parent, owner, record] {
            card->setParent(parent.get(), true);
            if (owner->mPlayerPosition == YOU) {
                owner->addCard(card);
                record->mIsPlayerCard = true;  // playable again from the hand
                sort();
                startRoutine(sortAndSwapCardPositions());
            } else {
                startRoutine(dealToPlayer(owner->mPlayerPosition, card, 0.2f, false));
            }
            startRoutine(showTrumpSetAnimation(0.2f, false));
        })
        .setOwner(this);

    // The flight takes 0.45 s, so your card is back in your hand about 0.15 s before
    // selectEligibleCards looks at it.
    co_await waitSeconds(tableSeconds(0.6));
    // The turn is checked afresh, as it may have changed during the wait.
    if (mTurn && mTurn == mPlayers[YOU].get()) {
        Log::info("requestForHiddenCard calling selectEligibleCards");
        selectEligibleCards();
    }
    // Cleared after the cards are marked, and by the answer saved at the start, so the block is
    // lifted even if the turn has moved on.
    if (yourTurn) mRevealingHiddenCard = false;
}

// Grows the trump's symbol at its origin and sends it to its resting place. With decideTrick set,
// this routine also has to start decideTheWinner, so the early exit does that too; otherwise the
// trick would stay undecided.
TimedRoutine GameManager::showTrumpSetAnimation(float delay, bool decideTrick) {
    if (!mTrumpSuite || !mTrumpOrigin || !mTrumpDest) {
        Log::warning("showTrumpSetAnimation: the trump indicator is missing");
        if (decideTrick) startRoutine(decideTheWinner());
        co_return;
    }
    platform::SpritePtr symbol;
    // Without a deck or a trump the symbol stays null and is handed on like that.
    if (mCardsDeck) {
        switch (trump()) {
            case CardSymbols::Heart:
                symbol = mCardsDeck->mHeart;
                break;
            case CardSymbols::Diamond:
                symbol = mCardsDeck->mDiamond;
                break;
            case CardSymbols::Club:
                symbol = mCardsDeck->mClub;
                break;
            case CardSymbols::Spade:
                symbol = mCardsDeck->mSpade;
                break;
            case CardSymbols::None:
                break;
        }
    }
    if (mTrumpSuiteImg)
        if (auto* img = mTrumpSuiteImg->getComponent<Image>()) img->setSprite(symbol);
    sprite = symbol;
    // A second run (a computer seat's cut after the reveal) starts the indicator over.
    platform::tween::kill(mTrumpSuite);
    mTrumpSuite->setWorldPosition(mTrumpOrigin->worldPosition());
    // Shrunk to nothing before it is made active, so it grows from zero instead of flashing up at
    // its old size.
    mTrumpSuite->setLocalScale(glm::vec3(0.0f));
    co_await waitSeconds(tableSeconds(delay));

    mTrumpSuite->setActive(true);
    platform::tween::scale(mTrumpSuite, 1.0f, tableSeconds(0.3));
    co_await waitSeconds(tableSeconds(0.31));

    platform::tween::move(mTrumpSuite, mTrumpDest->worldPosition(), tableSeconds(0.5));
    playSound(TRUMP_SET_SOUND);
    // The winner is decided while the symbol still has about 0.4 s to fly. With a delay of 0.2
    // that is 0.2 + 0.31 + 0.1 = 0.61 s after the start, at normal table speed.
    co_await waitSeconds(tableSeconds(0.1));
    if (decideTrick) startRoutine(decideTheWinner());
}
