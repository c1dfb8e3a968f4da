// A computer seat's card: the lines the table has always written for its choice, and the card's
// way to the seat's place on the table.
#include <fmt/format.h>

#include <algorithm>

#include "match/game_manager.h"
#include "platform/log.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;

namespace {

// The top seat's card starts its turn from lying across.
constexpr glm::vec3 TOP_CARD_START{0.0f, 0.0f, -90.0f};

void logChoice(const match::Decision& d, const Player& seat, const SceneObject* card, bool revealedHere) {
    const std::string name = card ? card->name() : std::string("null");
    if (d.level != ai::Level::Classic) {
        Log::info(fmt::format("{} ({}) plays {} after {} deals", seat.mName, ai::levelName(d.level), name,
                              d.samples));
        return;
    }
    // After its reveal a seat's card is written by the reveal's lines alone.
    if (revealedHere) return;
    switch (d.reason) {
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

TimedRoutine GameManager::playAITurn(const match::Played& played) {
    const bool revealedHere = mRevealedForCard;
    mRevealedForCard = false;
    SceneObject* card = cardPlayedBy(played.seat, played.card);
    logChoice(played.decision, seat(played.seat), card, revealedHere);
    if (!card) {
        Log::warning("playAITurn: " + seat(played.seat).mName + " has no card to play");
        co_return;
    }
    if (played.trumpSet) {
        mShownTrump = played.card.suit();
        sayTrumpCut(played.seat, played.card);
    }
    throwAICard(played.seat, card);
    // A seat that has just set the trump shows the indicator before the trick goes on.
    if (played.trumpSet || revealedHere) co_await showTrumpSetAnimation(pace::INDICATOR_AFTER_CUT);
    co_await decideTheWinner(played.seat);
}

void GameManager::throwAICard(int position, SceneObject* cardObj) {
    Log::info(fmt::format("throwAICard: {} mTurn.mPlayerPosition: {}", cardObj->name(), position));
    if (position < 0 || position >= NUM_OF_PLAYERS) return;
    const SeatHandles& place = mScene.seats[static_cast<size_t>(position)];
    if (position == TOP) cardObj->setWorldEulerAngles(TOP_CARD_START);

    if (Card* card = Player::getCardComponent(cardObj)) {
        card->mPlayerID = position;
        card->setFaceVisible();
    }
    cardObj->setActive(true);
    cardObj->setParent(mScene.discardsParent, true);
    cardObj->setLocalScale(glm::vec3(PLAYED_CARD_SCALE));
    if (place.discard) mPace.clock().move(cardObj, place.discard->worldPosition(), pace::CARD_TO_TABLE);
    mPace.clock().rotateLocal(cardObj, DISCARD_ANGLES[static_cast<size_t>(position)], pace::CARD_TO_TABLE);

    Log::info("cardObj: " + cardObj->name());
    playSound(CARD_DROP_SOUND);
    // It has played: its glow goes now, as ours does when we play, not when the next seat's lights.
    if (place.turnGlow) place.turnGlow->setActive(false);
    auto& hand = mSeats[position].mCards;
    hand.erase(std::remove(hand.begin(), hand.end(), cardObj), hand.end());
}
