// The first-turn draw and the deal of each match.
#include <fmt/format.h>

#include <algorithm>

#include "cards/trick.h"
#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "screens/dialogs.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;
using platform::waitSeconds;

namespace {

void setActiveIfPresent(SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

}  // namespace

void GameManager::initiateGamePlay() {
    startFirstMatch();
}

TimedRoutine GameManager::dealACardToAllPlayers() {
    co_await waitSeconds(tableSeconds(0.8));
    std::vector<Card*> drawn;
    if (mDealing) co_return;
    mDealing = true;

    const int order[] = {YOU, LEFT, TOP, RIGHT};
    const double pauses[] = {0.2, 0.25, 0.25, 0.25};
    for (size_t i = 0; i < 4; ++i) {
        SceneObject* card = getUniqueCard(drawn);
        if (card) {
            drawn.push_back(card->getComponent<Card>());
            startRoutine(dealToPlayer(order[i], card, 0.15f, true));
        } else {
            Log::warning(fmt::format("dealACardToAllPlayers: no card left for seat {}", order[i]));
        }
        co_await waitSeconds(tableSeconds(pauses[i]));
    }
    setActiveIfPresent(mDeckImage, false);
    setActiveIfPresent(mDeck, false);
    co_await waitSeconds(tableSeconds(0.25));
    decideWhoGetsTheFirstTurn(drawn);
}

SceneObject* GameManager::getUniqueCard(const std::vector<Card*>& drawn) {
    SceneObject* card = createCard();
    if (!card) return nullptr;
    const Card* fresh = card->getComponent<Card>();
    auto same = std::find_if(drawn.begin(), drawn.end(),
                             [&](const Card* c) { return c && fresh && c->mFaceValue == fresh->mFaceValue; });
    if (same == drawn.end()) return card;
    // Redraw until the face differs from that one card; rejected cards stay on the pile.
    const int32_t taken = (*same)->mFaceValue;
    while (card) {
        const Card* c = card->getComponent<Card>();
        if (c && c->mFaceValue != taken) break;
        card = createCard();
    }
    return card;
}

void GameManager::decideWhoGetsTheFirstTurn(const std::vector<Card*>& drawn) {
    std::vector<Card*> sorted;
    for (Card* c : drawn)
        if (c) sorted.push_back(c);
    if (sorted.empty() || mPlayers.empty()) {
        Log::warning("decideWhoGetsTheFirstTurn: no cards were drawn");
        return;
    }
    Kx_RankSorter::sort(sorted);
    const Card* top = sorted.front();

    Player* winner = nullptr;
    for (auto& seat : mPlayers) {
        if (seat->mCards.empty()) continue;
        const Card* first = Player::getCardComponent(seat->mCards.front());
        if (first && first->mFaceValue == top->mFaceValue) {
            winner = seat.get();
            break;
        }
    }
    if (!winner) {
        Log::warning("decideWhoGetsTheFirstTurn: the top card belongs to no seat");
        winner = mPlayers[YOU].get();
    }

    const std::string message = winner->mName + " will take the first turn";
    mFirstTurn = winner;
    Log::info(message);
    showInfoDialog(message);
    setTurn(winner, false);
    if (winner == mPlayers[YOU].get()) setYourTurn(false);
}

TimedRoutine GameManager::dealCards(float delay) {
    co_await waitSeconds(tableSeconds(delay));
    setActiveIfPresent(mDeckImage, true);
    setActiveIfPresent(mDeck, true);
    if (mDealing) co_return;
    mDealing = true;

    for (int pass = 0; pass < NUM_OF_CARDS; ++pass) {
        startRoutine(dealCard(YOU, nullptr));
        startRoutine(dealCard(LEFT, nullptr));
        startRoutine(dealCard(TOP, nullptr));
        startRoutine(dealCard(RIGHT, nullptr));
        co_await waitSeconds(tableSeconds(0.25));
    }
    co_await waitSeconds(tableSeconds(0.3));

    sort();
    startRoutine(sortAndSwapCardPositions());
    setActiveIfPresent(mDeckImage, false);
    setActiveIfPresent(mDeck, false);
    co_await waitSeconds(tableSeconds(0.2));

    mCreatingNewGame = false;
    mPlacedAlready = false;
    Player* you = mPlayers[YOU].get();
    if (!mFirstTurn) {
        Log::warning("dealCards: no first seat was chosen; you lead");
        mFirstTurn = you;
    }
    beginDealtMatch();
    setTurn(mFirstTurn, true);
    mDealing = false;
    Log::info(fmt::format("dealCards: mPlayers.Count: {}, mFirstTurn: {}", mPlayers.size(),
                          mFirstTurn->mPlayerPosition));
    if (mFirstTurn == you) setYourTurn(true);

    if (mGameMode == CUT_MODE) {
        updateScores();
        if (mTurn == you) co_return;  // waits for the human's card
        Log::info("it is ai's turn");
        startRoutine(playAITurn(2));
    } else {
        mCurrentMode = CHOOSE_MODE;
        if (mFirstTurn == you) {
            // No OK button: only a tap on a card (hiding it) closes the box.
            if (mMessageBox)
                mMessageBox->show("",
                                  "Hide one card which will decide the hukum/trump suit. \n Tap on a card to "
                                  "hide card.");
            co_return;
        }
        startRoutine(hideTrumpCard());
        startRoutine(playAITurn(2));
    }
}

TimedRoutine GameManager::dealCard(int position, SceneObject* card) {
    if (!card) card = createCard();
    if (!card) {
        Log::warning(fmt::format("dealCard: the deck is spent, seat {} gets no card", position));
        co_return;
    }
    if (position == YOU) {
        card->setParent(mPlayerTarget, true);
        Player* you = mPlayers[YOU].get();
        const int k = static_cast<int>(you->mCards.size());
        if (Card* c = card->getComponent<Card>()) {
            c->mIsDraggable = false;
            c->mIsPlayerCard = true;
        }
        you->addCard(card);
        const glm::vec3 t = mPlayerTarget ? mPlayerTarget->localPosition() : glm::vec3(0.0f);
        const glm::vec3 dest(static_cast<float>(CARD_DISTANCE + 60 + CARD_DISTANCE * (k - 1)),
                             t.y + static_cast<float>(CARD_DISTANCE + 5), t.z);
        platform::tween::moveLocal(card, dest, tableSeconds(0.3))
            ->onComplete([this, card] { onCardDealComplete(card); })
            .setOwner(this);
        playSound(CARD_DEAL);
    } else {
        startRoutine(dealToPlayer(position, card, 0.3f, false));
    }
    co_await waitSeconds(tableSeconds(0.21));
}

TimedRoutine GameManager::dealToPlayer(int position, SceneObject* card, float duration, bool showCard) {
    if (!card || position < 0 || static_cast<size_t>(position) >= mPlayers.size()) {
        Log::warning(fmt::format("dealToPlayer: no card or no seat {}", position));
        co_return;
    }
    Card* c = card->getComponent<Card>();
    if (c) {
        c->mIsDraggable = false;
        c->mIsPlayerCard = false;
    }
    SceneObject* target = nullptr;
    if (position == YOU) {
        target = mYourPick;
        card->setLocalScale(glm::vec3(1.0f));
        if (c) c->mIsPlayerCard = true;
    } else if (position == LEFT) {
        target = mLeftPlayerTarget;
    } else if (position == TOP) {
        target = mTopPlayerTarget;
    } else {
        target = mRightPlayerTarget;
    }
    glm::vec3 dest = target ? target->localPosition() : glm::vec3(0.0f);
    mPlayers[static_cast<size_t>(position)]->addCard(card);
    if (showCard) {
        // Drawn cards lie a little inside the table from the panels, below them, where they hide
        // no seat's name (the right seat's as far down as the left's).
        if (position == LEFT || position == TOP || position == RIGHT) dest.y -= 100.0f;
    }
    platform::tween::moveLocal(card, dest, tableSeconds(duration))
        ->onComplete([this, card, target, showCard] {
            if (showCard)
                onOpponentCardThrow(card, target);
            else
                onOpponentCardDealComplete(card, target);
        })
        .setOwner(this);
    playSound(CARD_DEAL);
    co_await waitSeconds(tableSeconds(0));
}

SceneObject* GameManager::createCard() {
    SceneObject* card = mCardsDeck ? mCardsDeck->getCard() : nullptr;
    if (!card) {
        Log::warning("createCard: no card left in the deck");
        return nullptr;
    }
    card->setParent(mDeck, false);
    card->setLocalPosition(glm::vec3(0.0f));
    card->setLocalScale(glm::vec3(1.0f));
    card->setAsLastSibling();  // drawn on top of the pile
    card->setActive(true);
    mCardsDeck->turnFaceDown(card);
    return card;
}

void GameManager::onCardDealComplete(SceneObject* card) {
    if (!card) return;
    card->setParent(mPlayerTarget, true);
    // In HIDE MODE the leading human chooses the card to hide blind.
    const bool hideBlind = mGameMode == HIDE_MODE && !mPlayers.empty() && mFirstTurn == mPlayers[YOU].get();
    const Card* c = card->getComponent<Card>();
    if (hideBlind || (c && c->mIsDiscardCard)) return;
    rotateCard(card);
}

void GameManager::onOpponentCardThrow(SceneObject* card, SceneObject* parent) {
    if (!card) return;
    card->setParent(parent, true);
    rotateCard(card);
}

void GameManager::onOpponentCardDealComplete(SceneObject* card, SceneObject* parent) {
    if (!card) return;
    card->setParent(parent, true);
    card->setActive(false);  // a computer seat's hand is not shown
}

void GameManager::rotateCard(SceneObject* card) {
    if (!card) return;
    platform::tween::rotate(card, glm::vec3(0.0f, 90.0f, 0.0f), tableSeconds(0.2))
        ->onComplete([this, card] {
            // Edge-on now: swap to the face for the second half.
            if (Card* c = card->getComponent<Card>()) c->setFaceVisible();
            onRotationComplete(card);
        })
        .setOwner(this);
}

void GameManager::onRotationComplete(SceneObject* card) {
    if (!card) return;
    platform::tween::rotate(card, glm::vec3(0.0f), tableSeconds(0.4));
}
