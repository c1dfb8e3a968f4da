// The human's side of a trick: which cards may be played, the tap, and the card's way to the table.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "match/game_manager.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "screens/dialogs.h"
#include "screens/first_match_notes.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;

namespace {

// How far a card that may be played rises under the mouse (the hint's card rises further).
constexpr float HOVER_RISE = 16.0f;
// A dragged card is played once it is let go this far above its place in the hand.
constexpr float DROP_RISE = 100.0f;
// A card of the hand, in its own units.
constexpr glm::vec2 CARD_SIZE{100.0f, 140.0f};

}  // namespace

void GameManager::liftUnderPointer(bool allowed) {
    auto& hand = you()->mCards;
    const int n = static_cast<int>(hand.size());
    SceneObject* under = nullptr;
    const std::optional<glm::vec2> at = platform::Input::hoverPosition();
    if (allowed && at && !mDraggedCard) {
        // The topmost card whose place in the hand is under the mouse, measured where it rests
        // (and where it rises to), so a card does not drop away from a mouse near its lower edge.
        for (int k = n - 1; k >= 0 && !under; --k) {
            SceneObject* card = hand[static_cast<size_t>(k)];
            if (!card || !card->parent()) continue;
            const glm::vec2 mid = platform::Input::toDesign(card->parent(), glm::vec2(handSlot(k, n)));
            const glm::vec2 half = CARD_SIZE * 0.5f * glm::vec2(card->localScale());
            if (std::abs(at->x - mid.x) <= half.x && at->y >= mid.y - half.y &&
                at->y <= mid.y + half.y + HOVER_RISE)
                under = card;
        }
        const std::vector<SceneObject*> playable = keyCards();
        if (std::find(playable.begin(), playable.end(), under) == playable.end()) under = nullptr;
    }
    SceneObject* was = mHoverCard.get();
    if (under == was) return;
    if (was && was != mHintCard) backInLine(was, pace::HOVER_LIFT);
    mHoverCard = under;
    if (!under || under == mHintCard) return;
    const auto k = std::find(hand.begin(), hand.end(), under) - hand.begin();
    platform::tween::kill(under);
    mPace.clock().moveLocal(under, handSlot(static_cast<int>(k), n) + glm::vec3(0.0f, HOVER_RISE, 0.0f),
                            pace::HOVER_LIFT);
}

void GameManager::backInLine(SceneObject* card, double seconds) {
    auto& hand = you()->mCards;
    const auto at = std::find(hand.begin(), hand.end(), card);
    if (at == hand.end()) return;
    const int k = static_cast<int>(at - hand.begin());
    platform::tween::kill(card);
    card->setSiblingIndex(k);
    mPace.clock().moveLocal(card, handSlot(k, static_cast<int>(hand.size())), seconds);
}

void GameManager::dragCard(SceneObject* card, int phase, glm::vec2 delta) {
    if (!card) return;
    if (phase == 0) {
        const std::vector<SceneObject*> playable = keyCards();
        if (std::find(playable.begin(), playable.end(), card) == playable.end()) return;
        mDraggedCard = card;
        if (card == mHintCard) mHintCard = nullptr;
        platform::tween::kill(card);
        card->setAsLastSibling();  // over its neighbours while it is carried
    }
    if (card != mDraggedCard.get()) return;
    card->setWorldPosition(card->worldPosition() + glm::vec3(delta, 0.0f));
    if (phase != 2) return;

    mDraggedCard = nullptr;
    auto& hand = you()->mCards;
    const auto at = std::find(hand.begin(), hand.end(), card);
    if (at == hand.end()) return;
    const glm::vec3 rest = handSlot(static_cast<int>(at - hand.begin()), static_cast<int>(hand.size()));
    if (card->localPosition().y - rest.y >= DROP_RISE) {
        Log::info("card dropped on the table: " + card->name());
        onCardClicked(card);
    }
    // Not played (let go too low, or refused): back in line.
    if (std::find(hand.begin(), hand.end(), card) != hand.end() && yourMove() != YourMove::None)
        backInLine(card, pace::BACK_IN_LINE);
}

void GameManager::onCardClicked(SceneObject* card) {
    if (!card) return;
    Log::info("onCardClicked: " + card->name());
    onCardCliked(card);
}

void GameManager::onCardCliked(SceneObject* card) {
    if (!card) return;
    Log::info("onCardClicked: " + card->name());
    Log::info(fmt::format("mCurrentMode : {}", currentMode()));
    const YourMove move = yourMove();
    if (move == YourMove::None) return;
    if (move == YourMove::Hide) {
        const Card* c = Player::getCardComponent(card);
        auto& hand = you()->mCards;
        if (!c || std::find(hand.begin(), hand.end(), card) == hand.end()) return;
        if (mLink->hide(c->value()) == match::Refusal::None && mMessageBox) mMessageBox->close();
        return;
    }
    discardCard(card);
}

void GameManager::selectEligibleCards() {
    const std::optional<rules::Observation> v = mLink ? mLink->view() : std::nullopt;
    if (!v || v->turn != YOU) return;
    // Leading, every card may be played (and the hidden card, when it is due for the last trick,
    // comes up as when we cannot follow).
    if (v->trick.empty()) return;
    const CardSymbols led = v->trick.ledSuit();
    std::vector<Card*> hand = Player::getCardComponents(you()->mCards);
    const auto others =
        std::count_if(hand.begin(), hand.end(), [&](const Card* c) { return c && c->mSymbol != led; });
    Log::info(fmt::format("select eligible cards: {}", others));
    // HIDE MODE, we cannot follow and the trump is still hidden: it is turned up first, and the
    // cards are marked again once it is known.
    if (v->revealDue) return;
    for (Card* c : hand)
        if (c) c->setSelected(!v->legal.contains(c->value()), false);
}

void GameManager::discardCard(SceneObject* cardObj) {
    if (!cardObj) return;
    Log::info("discardCard");
    Log::info("discardCard: card: " + cardObj->name());
    const std::optional<rules::Observation> v = mLink ? mLink->view() : std::nullopt;
    const int turn = v ? v->turn : rules::NO_SEAT;
    Log::info("discardCard: , mTurn. mName: " + (turn >= 0 ? seat(turn).mName : std::string()));

    // Refused quietly: not our turn, not our card, a card we may not play, a match already
    // decided, or the table still showing what came before.
    const Card* card = Player::getCardComponent(cardObj);
    auto& hand = you()->mCards;
    if (!card || !card->mIsPlayerCard || std::find(hand.begin(), hand.end(), cardObj) == hand.end()) return;
    if (yourMove() != YourMove::Play || !v || !v->legal.contains(card->value())) return;
    Log::info("mTurn. mName (2 in if): " + seat(YOU).mName);
    mLink->play(card->value());
}

TimedRoutine GameManager::yourCard(const match::Played& played) {
    // Played, whether by a tap or the keys: a note showing has been seen.
    if (mScene.firstMatchNotes) mScene.firstMatchNotes->putAway();
    SceneObject* cardObj = objectOf(played.card);
    if (!cardObj) co_return;
    if (Card* card = cardObj->getComponent<Card>()) card->mPlayerID = YOU;
    if (played.trumpSet) {
        mShownTrump = played.card.suit();
        sayTrumpCut(YOU, played.card);
    }

    cardObj->setParent(mScene.discardsParent, true);
    cardObj->setLocalScale(glm::vec3(PLAYED_CARD_SCALE));
    if (SceneObject* place = mScene.seats[YOU].discard)
        mPace.clock().move(cardObj, place->worldPosition(), pace::CARD_TO_TABLE);
    mPace.clock().rotateLocal(cardObj, DISCARD_ANGLES[YOU], pace::CARD_TO_TABLE);

    auto& hand = you()->mCards;
    hand.erase(std::remove(hand.begin(), hand.end(), cardObj), hand.end());
    Log::info("cardObj: " + cardObj->name());
    playSound(CARD_DROP_SOUND);
    if (!hand.empty()) sortAndSwapCardPositions();
    deselectAllCards();
    // A card off suit with no trump known has just made its suit the trump (CUT MODE): the
    // indicator comes before the trick goes on.
    if (played.trumpSet) co_await showTrumpSetAnimation(pace::INDICATOR_AFTER_YOUR_CUT);
    co_await decideTheWinner(YOU);
}

void GameManager::deselectAllCards() {
    for (Card* c : Player::getCardComponents(you()->mCards))
        if (c) c->setSelected(false, false);
    if (SceneObject* glow = mScene.seats[YOU].turnGlow) glow->setActive(false);
}
