// The table with the keyboard: a ring over the cards that may be played, the dialogs' buttons,
// and the last trick.
#include <algorithm>

#include "match/game_manager.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/scene_kit.h"
#include "screens/dialogs.h"
#include "screens/last_trick_view.h"
#include "screens/result_dialogs.h"

using platform::Key;
using platform::Keys;
using platform::SceneObject;

namespace {

// The ring round a card, in the card's own units (a card is 100 x 140).
constexpr glm::vec2 CARD_RING{124, 164};

bool showing(const Kx_ResultDialog* d) {
    return d && d->isShowing;
}

SceneObject* child(SceneObject* o, const char* name) {
    return o ? o->findDescendant(name) : nullptr;
}

}  // namespace

std::vector<SceneObject*> GameManager::keyCards() const {
    std::vector<SceneObject*> out;
    if (mPlayers.empty() || mDealing || mMatchOver || !mMatch) return out;
    const Player* you = mPlayers[static_cast<size_t>(YOU)].get();
    if (mTurn != you || you->mCards.empty()) return out;
    if (mCurrentMode == CHOOSE_MODE) {
        // The card to hide: any of the thirteen, before the first trick.
        if (mMatch->hideDue() && you->mCards.size() == static_cast<size_t>(NUM_OF_CARDS)) out = you->mCards;
        return out;
    }
    if (you->mCardPlayed || mRevealingHiddenCard || !mYourTurnGlow || !mYourTurnGlow->activeSelf())
        return out;
    const rules::CardSet legal = mMatch->legalCards(YOU);
    for (SceneObject* obj : you->mCards) {
        const Card* c = Player::getCardComponent(obj);
        if (c && !c->mSelected && c->mIsPlayerCard && legal.contains(c->value())) out.push_back(obj);
    }
    return out;
}

void GameManager::showLastTrick() {
    if (mLastTrickView) mLastTrickView->toggle();
}

void GameManager::refreshTrickPiles() {
    const rules::MatchState* m = match();
    if (mOurTrickPile) mOurTrickPile->setActive(m && m->tricks(rules::OURS) > 0);
    if (mTheirTrickPile) mTheirTrickPile->setActive(m && m->tricks(rules::THEIRS) > 0);
}

void GameManager::refreshHiddenPeek() {
    if (!mHiddenPeek) return;
    const Player* you = mPlayers.empty() ? nullptr : mPlayers[static_cast<size_t>(YOU)].get();
    SceneObject* card = you ? you->mHiddenCard : nullptr;
    const bool hidden = card && mMatch && mMatch->hiddenOwner() == rules::YOU && mMatch->cardHidden();
    if (!hidden && mPeeking) peekHiddenCard(false);
    mHiddenPeek->setActive(hidden);
    if (hidden && !mPeeking) mHiddenPeek->setWorldPosition(card->worldPosition());
}

void GameManager::peekHiddenCard(bool down) {
    Player* you = mPlayers.empty() ? nullptr : mPlayers[static_cast<size_t>(YOU)].get();
    SceneObject* card = you ? you->mHiddenCard : nullptr;
    const bool hidden = card && mMatch && mMatch->hiddenOwner() == rules::YOU && mMatch->cardHidden();
    if (down) {
        if (!hidden || mPeeking) return;
        mPeeking = true;
        mPeekFrom = card->localPosition();
        mCardsDeck->turnFaceUp(card);
        // Upright, about full size, a little above where it lies and over the hand.
        card->setLocalScale(glm::vec3(0.9f));
        card->setLocalEulerAngles(glm::vec3(0.0f));
        card->setLocalPosition(mPeekFrom + glm::vec3(0.0f, 50.0f, 0.0f));
        card->setAsLastSibling();
        return;
    }
    if (!mPeeking) return;
    mPeeking = false;
    // Turned up for the trump meanwhile, it stays as the reveal left it.
    if (!hidden) return;
    mCardsDeck->turnFaceDown(card);
    card->setLocalScale(glm::vec3(0.3f));
    card->setLocalEulerAngles(glm::vec3(0.0f, 0.0f, 20.0f));
    card->setLocalPosition(mPeekFrom);
}

void GameManager::placeCardRing() {
    SceneObject* card = mFocusedCard.get();
    SceneObject* ring = mCardRing.get();
    if (!card || !mCardRingShown || !card->parent()) {
        if (ring) ring->setActive(false);
        return;
    }
    // Beside the card in the hand, drawn after every card, so the whole ring shows over the
    // neighbour that overlaps it. It follows the card while the hand closes up.
    if (!ring) {
        ring = platform::kit::image(card->parent(), "CardFocusRing", "cardFocus", {0, 0}, CARD_RING)
                   ->sceneObject();
        mCardRing = ring;
    }
    if (ring->parent() != card->parent()) ring->setParent(card->parent(), false);
    ring->setLocalPosition(card->localPosition());
    ring->setLocalScale(card->localScale());
    ring->setLocalEulerAngles(card->localEulerAngles());
    ring->setAsLastSibling();
    ring->setActive(true);
}

void GameManager::moveCardFocus(int step) {
    const std::vector<SceneObject*> cards = keyCards();
    if (cards.empty()) return;
    auto at = std::find(cards.begin(), cards.end(), mFocusedCard.get());
    int i = at == cards.end() ? (step < 0 ? static_cast<int>(cards.size()) - 1 : 0)
                              : std::clamp(static_cast<int>(at - cards.begin()) + (mCardRingShown ? step : 0),
                                           0, static_cast<int>(cards.size()) - 1);
    mFocusedCard = cards[static_cast<size_t>(i)];
    mCardRingShown = true;
    placeCardRing();
}

void GameManager::handleKeys() {
    refreshTrickPiles();
    refreshHiddenPeek();
    // The last trick is looked at until the next key (or tap).
    if (mLastTrickView && mLastTrickView->isShowing()) {
        for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down, Key::Enter, Key::Space, Key::L, Key::H})
            if (Keys::pressed(k)) {
                mLastTrickView->hide();
                break;
            }
        return;
    }

    // A dialog's buttons come first: the one in front takes the keys.
    std::vector<SceneObject*> buttons;
    int byDefault = 0;
    if (showing(mWinDialog) || showing(mLossDialog)) {
        const char* prefix = showing(mWinDialog) ? "Win" : "Loss";
        for (const char* name : {"Reward", "Menu", "Close"}) {
            SceneObject* b = child(showing(mWinDialog) ? mWinDialog->mDialog : mLossDialog->mDialog,
                                   (std::string(prefix) + name).c_str());
            if (b && b->activeInHierarchy()) buttons.push_back(b);
        }
        byDefault = static_cast<int>(buttons.size()) - 1;  // the next game
    } else if (mQuitDialog && mQuitDialog->isShowing) {
        buttons = {child(mQuitDialog->mQuitDialog, "QuitYes"), child(mQuitDialog->mQuitDialog, "QuitNo")};
        byDefault = 1;  // staying is the safe answer
    } else if (mMessageBox && mMessageBox->isShowing && mMessageBox->mOkButton &&
               mMessageBox->mOkButton->activeSelf()) {
        buttons = {mMessageBox->mOkButton};
    }
    buttons.erase(std::remove(buttons.begin(), buttons.end(), nullptr), buttons.end());
    if (!buttons.empty()) {
        if (mCardRing) mCardRing->setActive(false);
        mDialogKeys.handle(buttons, byDefault);
        return;
    }
    mDialogKeys.handle({}, 0);

    if (Keys::pressed(Key::L)) {
        showLastTrick();
        return;
    }
    const std::vector<SceneObject*> cards = keyCards();
    if (std::find(cards.begin(), cards.end(), mFocusedCard.get()) == cards.end()) {
        // The card under the ring was played, or the turn is over: the ring waits for the next
        // turn, on the first card that may be played then.
        mFocusedCard = cards.empty() ? nullptr : cards.front();
    }
    if (Keys::pressed(Key::Left)) moveCardFocus(-1);
    if (Keys::pressed(Key::Right)) moveCardFocus(1);
    if (Keys::confirmPressed() && !cards.empty()) {
        if (!mCardRingShown || !mFocusedCard) {
            // The first Enter shows where the ring is; the next plays.
            mCardRingShown = true;
        } else {
            SceneObject* card = mFocusedCard.get();
            mFocusedCard = nullptr;
            if (mCardRing) mCardRing->setActive(false);
            onCardClicked(card);
            return;
        }
    }
    if (cards.empty()) {
        if (mCardRing) mCardRing->setActive(false);
        return;
    }
    placeCardRing();
}
