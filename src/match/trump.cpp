// Settling the trump (hukum): the hidden card of HIDE MODE, its reveal, and the indicator.
#include <fmt/format.h>

#include <algorithm>

#include "match/game_manager.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "screens/toast.h"
#include "wallet/first_match_notes.h"

using platform::Log;
using platform::ObjectRef;
using platform::SceneObject;
using platform::TimedRoutine;

namespace {

// A hidden card lies small and tilted; a revealed one shows larger on its way to the middle.
constexpr float HIDDEN_SCALE = 0.3f;
constexpr glm::vec3 HIDDEN_TILT{0.0f, 0.0f, 20.0f};
constexpr float REVEALED_SCALE = 0.7f;

// The suit's name as the banner says it ("spades are trump").
std::string suitWord(rules::Suit suit) {
    switch (suit) {
        case rules::Suit::Spade:
            return platform::tr("spades");
        case rules::Suit::Heart:
            return platform::tr("hearts");
        case rules::Suit::Diamond:
            return platform::tr("diamonds");
        case rules::Suit::Club:
            return platform::tr("clubs");
        case rules::Suit::None:
            break;
    }
    return "";
}

// A card as its corners show it: "7♠", "10♥", "K♣".
std::string cardWord(rules::Card card) {
    static const char* const SYMBOLS[] = {"\u2666", "\u2663", "\u2665", "\u2660"};  // by CardSymbols
    const int r = card.rank();
    const std::string rank = r == rules::ACE ? "A"
                             : r == 13       ? "K"
                             : r == 12       ? "Q"
                             : r == 11       ? "J"
                                             : std::to_string(r);
    const int suit = static_cast<int>(card.suit());
    return rank + (suit >= 0 && suit < 4 ? SYMBOLS[suit] : "");
}

}  // namespace

void GameManager::sayTrumpCut(int seatPosition, rules::Card card) {
    showBanner(platform::tr("{name} cannot follow: {suit} are trump",
                            {{"name", seat(seatPosition).mName}, {"suit", suitWord(card.suit())}}));
}

void GameManager::refreshTrumpBadge() {
    // HIDE MODE, once a card is hidden and until it is turned up.
    bool hidden = false;
    if (mShownTrump == CardSymbols::None)
        for (const Player& s : mSeats) hidden = hidden || s.mHiddenCard != nullptr;
    if (SceneObject* badge = mScene.trumpHiddenBadge; badge && badge->activeSelf() != hidden)
        badge->setActive(hidden);
}

TimedRoutine GameManager::hideCard(const match::Hidden& hidden) {
    Log::info("hideCard");
    SceneObject* card = objectOf(hidden.card);
    if (!card) co_return;
    Log::info("hideCard: " + card->name());
    Player* you = this->you();
    // A tap can come while the end-of-deal layout still moves this card: stop that move so it
    // does not fight the flight to the hidden place.
    platform::tween::kill(card);
    card->setLocalScale(glm::vec3(HIDDEN_SCALE));
    card->setLocalEulerAngles(HIDDEN_TILT);
    platform::TweenPtr flight;
    if (SceneObject* place = mScene.seats[YOU].hiddenCardPosition)
        flight = mPace.clock().move(card, place->worldPosition(), pace::HIDE_FLIGHT);

    you->mCards.erase(std::remove(you->mCards.begin(), you->mCards.end(), card), you->mCards.end());
    for (SceneObject* c : you->mCards) mCardsDeck->turnFaceUp(c);
    sortAndSwapCardPositions();
    you->mHiddenCard = card;
    // The first few times, a word by it says it can be looked at.
    mHoldHintThisMatch = first_match::holdHintWanted();
    // The hidden card stays tappable where it lies; it must not be playable from there.
    if (Card* c = card->getComponent<Card>()) c->mIsPlayerCard = false;
    co_await platform::tweenEnd(flight);
}

TimedRoutine GameManager::hideTrumpCard(match::Hidden hidden) {
    Player* seat = &mSeats[hidden.seat];
    // At a table of people another seat's hidden card is not told: one of its stand-ins is hidden.
    SceneObject* card = hidden.card.valid() ? objectOf(hidden.card) : takeStandIn(hidden.seat);
    if (!card) {
        Log::warning("hideTrumpCard: the first seat has no card to hide");
        co_return;
    }
    if (hidden.decision.random)
        Log::info("random card: " + card->name());
    else
        Log::info(fmt::format("{} ({}) hides a card", seat->mName, ai::levelName(hidden.decision.level)));

    card->setActive(true);
    seat->mHiddenCard = card;
    seat->mCards.erase(std::remove(seat->mCards.begin(), seat->mCards.end(), card), seat->mCards.end());
    mCardsDeck->turnFaceDown(card);
    card->setLocalEulerAngles(HIDDEN_TILT);
    card->setLocalScale(glm::vec3(HIDDEN_SCALE));
    if (seat->mHiddenCardPosition)
        mPace.clock().move(card, seat->mHiddenCardPosition->worldPosition(), pace::COMPUTER_HIDE_FLIGHT);
    co_await mPace.clock().wait(pace::COMPUTER_HIDE);
}

TimedRoutine GameManager::requestForHiddenCard(match::Revealed reveal) {
    Player* owner = &mSeats[reveal.owner];
    SceneObject* card = owner->mHiddenCard ? owner->mHiddenCard : objectOf(reveal.card);
    if (isStandIn(card)) card = owner->mHiddenCard = becomeCard(card, reveal.card);
    if (!card) {
        Log::warning("requestForHiddenCard: no card is hidden");
        co_return;
    }
    // From here on the trump is known.
    mShownTrump = reveal.card.suit();
    mCardsDeck->turnFaceUp(card);
    showBanner(platform::tr("The hidden {card} is turned: {suit} are trump",
                            {{"card", cardWord(reveal.card)}, {"suit", suitWord(reveal.card.suit())}}));

    ObjectRef parent(card->parent());
    SceneObject* grandParent = card->parent() ? card->parent()->parent() : nullptr;
    card->setParent(grandParent, true);
    platform::tween::kill(card);
    card->setLocalEulerAngles(glm::vec3(0.0f));
    card->setLocalScale(glm::vec3(REVEALED_SCALE));
    const glm::vec3 shownAt =
        mScene.trumpOrigin ? mScene.trumpOrigin->worldPosition() : card->worldPosition();
    co_await platform::tweenEnd(mPace.clock().move(card, shownAt, pace::REVEAL_FLIGHT));

    // Arrived: back to its owner's hand.
    card->setParent(parent.get(), true);
    if (reveal.owner == YOU) {
        owner->addCard(card);
        if (Card* c = card->getComponent<Card>()) c->mIsPlayerCard = true;  // playable again from the hand
        sort();
        sortAndSwapCardPositions();
    } else {
        dealToPlayer(reveal.owner, card, pace::REVEAL_BACK, false);
    }
    startRoutine(showTrumpSetAnimation(pace::INDICATOR_AFTER_REVEAL));

    co_await mPace.clock().wait(pace::REVEAL_MARKED - pace::REVEAL_FLIGHT);
    if (const std::optional<rules::Observation> v = mLink->view(); v && v->turn == YOU) {
        Log::info("requestForHiddenCard calling selectEligibleCards");
        selectEligibleCards();
    }
}

TimedRoutine GameManager::showTrumpSetAnimation(double delay) {
    if (!mScene.trumpSuite || !mScene.trumpOrigin || !mScene.trumpDest) {
        Log::warning("showTrumpSetAnimation: the trump indicator is missing");
        co_return;
    }
    const platform::SpritePtr symbol = trumpSprite();
    if (mScene.trumpSuiteImg)
        if (auto* img = mScene.trumpSuiteImg->getComponent<platform::Image>()) img->setSprite(symbol);
    SceneObject* indicator = mScene.trumpSuite;
    // A second run (a computer seat's card after the reveal) starts the indicator over.
    platform::tween::kill(indicator);
    indicator->setWorldPosition(mScene.trumpOrigin->worldPosition());
    indicator->setLocalScale(glm::vec3(0.0f));
    co_await mPace.clock().wait(delay);

    indicator->setActive(true);
    co_await platform::tweenEnd(mPace.clock().scale(indicator, 1.0f, pace::INDICATOR_GROW));
    mPace.clock().move(indicator, mScene.trumpDest->worldPosition(), pace::INDICATOR_FLIGHT);
    playSound(TRUMP_SET_SOUND);
    co_await mPace.clock().wait(pace::INDICATOR_THEN_TRICK);
}
