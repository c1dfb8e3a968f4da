// A computer seat's turn: the seat's rules choose from what it sees, the model plays the card,
// and the card goes to the seat's place on the table.
#include <fmt/format.h>

#include <algorithm>

#include "ai/classic.h"
#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;
using platform::waitSeconds;

namespace {

// The lines the table has always written for a choice.
void logChoice(const ai::Choice& choice, const Player& seat, const SceneObject* card) {
    const std::string name = card ? card->name() : std::string("null");
    switch (choice.reason) {
        case ai::Reason::Lead:
            Log::info("pickLeadinCard: " + seat.mName);
            Log::info("pickBestProbableCard: " + name);
            break;
        case ai::Reason::Follow:
            Log::info("pickFollowingCard: " + name);
            Log::info("pickBestProbableCard: " + name);
            break;
        case ai::Reason::Cut:
            Log::info("pickTrumpCard: " + name);
            break;
        case ai::Reason::NoFollow:
            break;
    }
}

}  // namespace

std::optional<rules::PlayResult> GameManager::playInModel(int position, const Card* card) {
    if (!mMatch || !card) {
        Log::warning("a card played with no match on the table");
        return std::nullopt;
    }
    const rules::PlayResult r = mMatch->play(position, card->value());
    if (!r.accepted) {
        Log::warning(fmt::format("the match refused {} from seat {}", card->toString(), position));
        return std::nullopt;
    }
    if (r.trickComplete) mTrickDone = r;
    return r;
}

TimedRoutine GameManager::playAITurn(float delay) {
    Log::info("playAITurn");
    co_await waitSeconds(tableSeconds(delay));
    // A turn that was queued for a match that has ended since plays nothing.
    if (!mTurn || mMatchOver || mTurn->mPlayerPosition == YOU) co_return;
    Player* seat = mTurn;
    const int position = seat->mPlayerPosition;
    if (!mMatch || mMatch->turn() != position) {
        Log::warning("playAITurn: it is not " + seat->mName + "'s turn in the match");
        co_return;
    }

    // The seat cannot follow with the trump still hidden (or holds nothing but its own hidden
    // card): the card is turned up first, and the seat plays 0.7 s later by the known trump.
    bool revealedHere = false;
    if (mMatch->revealDue()) {
        if (mMatch->trick().empty()) Log::info("pickLeadinCard: " + seat->mName);
        startRoutine(requestForHiddenCard());
        co_await waitSeconds(tableSeconds(0.7));
        if (mTurn != seat || mMatchOver || !mMatch) co_return;
        revealedHere = true;
    }
    const bool classic = levelOf(position) == ai::Level::Classic;
    const ai::Choice choice = classic ? ai::classicChoice(mMatch->observe(position)) : ai::Choice{};
    const rules::Card value = classic ? choice.card : levelChoice(position);
    SceneObject* card = nullptr;
    for (SceneObject* obj : seat->mCards) {
        const Card* c = Player::getCardComponent(obj);
        if (c && c->value() == value) {
            card = obj;
            break;
        }
    }
    if (!revealedHere && classic) logChoice(choice, *seat, card);
    if (!card) {
        Log::warning("playAITurn: " + seat->mName + " has no card to play");
        co_return;
    }
    const std::optional<rules::PlayResult> played = playInModel(position, Player::getCardComponent(card));
    if (!played) co_return;
    throwAICard(card);
    // A seat that has just set the trump shows the indicator before the trick goes on.
    if (played->trumpSet || revealedHere)
        startRoutine(showTrumpSetAnimation(0.05f, true));
    else
        startRoutine(decideTheWinner());
}

void GameManager::throwAICard(SceneObject* cardObj) {
    if (!cardObj || !mTurn) return;
    const int position = mTurn->mPlayerPosition;
    Log::info(fmt::format("throwAICard: {} mTurn.mPlayerPosition: {}", cardObj->name(), position));
    if (position < 0 || position >= NUM_OF_PLAYERS) return;

    const SeatHandles& place = mSeatHandles[static_cast<size_t>(position)];
    // The top seat's card starts its turn from lying across.
    if (position == TOP) cardObj->setWorldEulerAngles({0.0f, 0.0f, -90.0f});

    if (Card* card = Player::getCardComponent(cardObj)) {
        card->mPlayerID = position;
        card->setFaceVisible();
    }
    cardObj->setActive(true);
    cardObj->setParent(mDiscardsParent, true);
    cardObj->setLocalScale(glm::vec3(0.8f));
    if (place.discard) platform::tween::move(cardObj, place.discard->worldPosition(), tableSeconds(0.4));
    platform::tween::rotateLocal(cardObj, place.discardAngle, tableSeconds(0.4));

    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    // It has played: its glow goes now, as ours does when we play, not when the next seat's lights.
    if (place.turnGlow) place.turnGlow->setActive(false);
    auto& hand = mTurn->mCards;
    hand.erase(std::remove(hand.begin(), hand.end(), cardObj), hand.end());
}
