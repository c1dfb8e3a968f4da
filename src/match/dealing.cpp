// The first-turn draw and the deal of each match, as the events tell them.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "screens/dialogs.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;

namespace {

// The scene handles passed here may be unset, and a missing one is skipped.
void setActiveIfPresent(SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

// Drawn cards lie a little inside the table from the panels, below them, where they hide no
// seat's name.
constexpr float DRAWN_BELOW_PANEL = 100.0f;

}  // namespace

// The profile lookup ends here, so an online player's first match goes through the same start as
// an offline one.
void GameManager::initiateGamePlay() {
    startFirstMatch();
}

TimedRoutine GameManager::dealACardToAllPlayers(const match::FirstTurnDrawn& draw) {
    co_await mPace.clock().wait(pace::DRAW_START);
    // The cards put aside lie face down on the pile until the draw is over.
    std::vector<platform::ObjectRef> passedOver;
    const int order[] = {YOU, LEFT, TOP, RIGHT};
    for (size_t i = 0; i < 4; ++i) {
        const size_t s = static_cast<size_t>(order[i]);
        for (rules::Card c : draw.passedOver[s]) passedOver.emplace_back(createCard(c));
        if (SceneObject* card = createCard(draw.cards[s]))
            dealToPlayer(order[i], card, pace::DRAW_FLIGHT, true);
        co_await mPace.clock().wait(pace::DRAW_PAUSES[i]);
    }
    setActiveIfPresent(mScene.deckImage, false);
    setActiveIfPresent(mScene.deck, false);
    co_await mPace.clock().wait(pace::DRAW_DECIDE);
    decideWhoGetsTheFirstTurn(draw);
    co_await hideDialog(static_cast<float>(pace::LEADER_SHOWN));
    for (platform::ObjectRef& o : passedOver)
        if (o) o->destroy();
    mDrawShown = true;
}

void GameManager::decideWhoGetsTheFirstTurn(const match::FirstTurnDrawn& draw) {
    const std::string message = seat(draw.first).mName + " will take the first turn";
    mShownFirst = draw.first;
    Log::info(message);
    // The log keeps the English; the player reads it in the language shown.
    showInfoDialog(
        platform::tr("{name} will take the first turn", {{"name", platform::tr(seat(draw.first).mName)}}));
    setTurn(draw.first, false);
    if (draw.first == YOU) setYourTurn(false);
}

TimedRoutine GameManager::dealCards(const match::Dealt& dealt, double delay) {
    mShownFirst = dealt.first;
    co_await mPace.clock().wait(delay);
    setActiveIfPresent(mScene.deckImage, true);
    setActiveIfPresent(mScene.deck, true);
    for (int pass = 0; pass < NUM_OF_CARDS; ++pass) {
        for (int position : {YOU, LEFT, TOP, RIGHT})
            dealCard(position, dealt.hands[static_cast<size_t>(position)][pass]);
        co_await mPace.clock().wait(pace::DEAL_PASS);
    }
    co_await mPace.clock().wait(pace::DEAL_SETTLE);

    sort();
    sortAndSwapCardPositions();
    setActiveIfPresent(mScene.deckImage, false);
    setActiveIfPresent(mScene.deck, false);
    co_await mPace.clock().wait(pace::DEAL_END);

    setTurn(dealt.first, true);
    Log::info(fmt::format("dealCards: mPlayers.Count: {}, mFirstTurn: {}", mSeats.COUNT, dealt.first));
    if (dealt.first == YOU) setYourTurn(true);
    readLevels();

    if (dealt.mode == rules::TrumpMode::Cut) {
        updateScores();
        if (dealt.first == YOU) co_return;  // waits for the human's card
        Log::info("it is ai's turn");
        thinkFor(pace::THINK_FIRST);
        co_return;
    }
    if (dealt.first == YOU) {
        // No OK button: only a tap on a card (hiding it) closes the box.
        if (mMessageBox)
            mMessageBox->show(
                "", platform::trMark("Hide one card which will decide the hukum/trump suit. \n Tap on a "
                                     "card to hide card."));
        co_return;
    }
    // The first seat hides its card while it makes ready to lead.
    if (std::optional<match::Event> next = takeEvent()) {
        if (const auto* hidden = std::get_if<match::Hidden>(&*next))
            startRoutine(hideTrumpCard(*hidden));
        else
            co_await play(*next);
    }
    thinkFor(pace::THINK_FIRST);
}

void GameManager::dealCard(int position, rules::Card card) {
    // Each card of the pack keeps its object from match to match: the card the last match
    // cleared away comes back to the pile for this one.
    SceneObject* obj = mCards.object(card);
    if (obj) {
        reuseCard(obj);
    } else if (!card.valid()) {
        obj = makeStandIn();  // another seat's card at a table of people: not told
        if (!obj) return;
    } else {
        obj = createCard(card);
        if (!obj) return;
        mCards.made(card, obj);
    }
    if (position != YOU) {
        dealToPlayer(position, obj, pace::DEAL_FLIGHT, false);
        return;
    }
    obj->setParent(mScene.playerTarget, true);
    const int k = static_cast<int>(you()->mCards.size());
    if (Card* c = obj->getComponent<Card>()) {
        c->mIsDraggable = false;
        c->mIsPlayerCard = true;
    }
    you()->addCard(obj);
    const glm::vec3 t = mScene.playerTarget ? mScene.playerTarget->localPosition() : glm::vec3(0.0f);
    const glm::vec3 dest(static_cast<float>(CARD_DISTANCE + 60 + CARD_DISTANCE * (k - 1)),
                         t.y + static_cast<float>(CARD_DISTANCE + 5), t.z);
    mPace.clock()
        .moveLocal(obj, dest, pace::DEAL_FLIGHT)
        ->onComplete([this, obj] { onCardDealComplete(obj); })
        .setOwner(this);
    playSound(CARD_DEAL);
}

void GameManager::dealToPlayer(int position, SceneObject* card, double duration, bool showCard) {
    if (!card || position < 0 || position >= NUM_OF_PLAYERS) return;
    Card* c = card->getComponent<Card>();
    if (c) {
        c->mIsDraggable = false;
        c->mIsPlayerCard = false;
    }
    SceneObject* target =
        position == YOU ? mScene.yourPick : mScene.seats[static_cast<size_t>(position)].panel;
    if (position == YOU) {
        card->setLocalScale(glm::vec3(1.0f));
        if (c) c->mIsPlayerCard = true;
    }
    glm::vec3 dest = target ? target->localPosition() : glm::vec3(0.0f);
    mSeats[position].addCard(card);
    if (showCard && position != YOU) dest.y -= DRAWN_BELOW_PANEL;
    mPace.clock()
        .moveLocal(card, dest, duration)
        ->onComplete([this, card, target, showCard] {
            if (showCard)
                onOpponentCardThrow(card, target);
            else
                onOpponentCardDealComplete(card, target);
        })
        .setOwner(this);
    playSound(CARD_DEAL);
}

SceneObject* GameManager::createCard(rules::Card card) {
    SceneObject* obj = mCardsDeck ? mCardsDeck->makeCard(card) : nullptr;
    if (!obj) {
        Log::warning("createCard: no card template for " + card.shortName());
        return nullptr;
    }
    obj->setParent(mScene.deck, false);
    obj->setLocalPosition(glm::vec3(0.0f));
    obj->setLocalScale(glm::vec3(1.0f));
    obj->setAsLastSibling();  // drawn on top of the pile
    obj->setActive(true);
    mCardsDeck->turnFaceDown(obj);
    return obj;
}

void GameManager::reuseCard(SceneObject* card) {
    platform::tween::kill(card);
    card->setParent(mScene.deck, false);
    card->setLocalPosition(glm::vec3(0.0f));
    card->setLocalScale(glm::vec3(1.0f));
    card->setLocalEulerAngles(glm::vec3(0.0f));
    card->setAsLastSibling();
    card->setActive(true);
    if (Card* c = card->getComponent<Card>()) c->setSelected(false, false);
    mCardsDeck->turnFaceDown(card);
}

void GameManager::onCardDealComplete(SceneObject* card) {
    if (!card) return;
    card->setParent(mScene.playerTarget, true);
    // In HIDE MODE the leading human chooses the card to hide blind.
    const bool hideBlind = trumpModeOf(mGameMode) == rules::TrumpMode::Hide && mShownFirst == YOU;
    const Card* c = card->getComponent<Card>();
    if (hideBlind || (c && c->mIsDiscardCard)) return;
    rotateCard(card);
}

void GameManager::onOpponentCardThrow(SceneObject* card, SceneObject* parent) {
    if (!card) return;
    card->setParent(parent, true);
    rotateCard(card);
}

// The card stays inactive in its seat's hand until throwAICard activates it and turns up its face.
void GameManager::onOpponentCardDealComplete(SceneObject* card, SceneObject* parent) {
    if (!card) return;
    card->setParent(parent, true);
    card->setActive(false);  // a computer seat's hand is not shown
}

void GameManager::rotateCard(SceneObject* card) {
    if (!card) return;
    mPace.clock()
        .rotate(card, glm::vec3(0.0f, 90.0f, 0.0f), pace::FLIP_HALF)
        ->onComplete([this, card] {
            // Edge-on now: swap to the face for the second half.
            if (Card* c = card->getComponent<Card>()) c->setFaceVisible();
            onRotationComplete(card);
        })
        .setOwner(this);
}

void GameManager::onRotationComplete(SceneObject* card) {
    if (!card) return;
    mPace.clock().rotate(card, glm::vec3(0.0f), pace::FLIP_BACK);
}
