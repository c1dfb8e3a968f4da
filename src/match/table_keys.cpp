#include "match/table_keys.h"

#include <algorithm>
#include <string>

#include "cards/deck.h"
#include "platform/keys.h"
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
// The hidden card while pressed: upright, about full size, a little above where it lies.
constexpr float PEEK_SCALE = 0.9f;
constexpr glm::vec3 PEEK_RISE{0.0f, 50.0f, 0.0f};
// As it lies hidden.
constexpr float HIDDEN_SCALE = 0.3f;
constexpr glm::vec3 HIDDEN_TILT{0.0f, 0.0f, 20.0f};

bool showing(const Kx_ResultDialog* d) {
    return d && d->isShowing;
}

SceneObject* child(SceneObject* o, const char* name) {
    return o ? o->findDescendant(name) : nullptr;
}

}  // namespace

void TableKeys::placeCardRing() {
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

void TableKeys::moveCardFocus(const std::vector<SceneObject*>& cards, int step) {
    if (cards.empty()) return;
    auto at = std::find(cards.begin(), cards.end(), mFocusedCard.get());
    int i = at == cards.end() ? (step < 0 ? static_cast<int>(cards.size()) - 1 : 0)
                              : std::clamp(static_cast<int>(at - cards.begin()) + (mCardRingShown ? step : 0),
                                           0, static_cast<int>(cards.size()) - 1);
    mFocusedCard = cards[static_cast<size_t>(i)];
    mCardRingShown = true;
    placeCardRing();
}

TableKeys::Asked TableKeys::handle(const Dialogs& d, const std::vector<SceneObject*>& cards) {
    Asked asked;
    // The last trick is looked at until the next key (or tap).
    if (d.lastTrick && d.lastTrick->isShowing()) {
        for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down, Key::Enter, Key::Space, Key::L, Key::H})
            if (Keys::pressed(k)) {
                d.lastTrick->hide();
                break;
            }
        return asked;
    }

    // A dialog's buttons come first: the one in front takes the keys.
    std::vector<SceneObject*> buttons;
    int byDefault = 0;
    if (showing(d.win) || showing(d.loss)) {
        const char* prefix = showing(d.win) ? "Win" : "Loss";
        for (const char* name : {"Reward", "Menu", "Close"}) {
            SceneObject* b = child(showing(d.win) ? d.win->mDialog : d.loss->mDialog,
                                   (std::string(prefix) + name).c_str());
            if (b && b->activeInHierarchy()) buttons.push_back(b);
        }
        byDefault = static_cast<int>(buttons.size()) - 1;  // the next game
    } else if (d.quit && d.quit->isShowing) {
        buttons = {child(d.quit->mQuitDialog, "QuitYes"), child(d.quit->mQuitDialog, "QuitNo")};
        byDefault = 1;  // staying is the safe answer
    } else if (d.newMatch && d.newMatch->isShowing) {
        buttons = {child(d.newMatch->mQuitDialog, "NewMatchYes"),
                   child(d.newMatch->mQuitDialog, "NewMatchNo")};
        byDefault = 1;  // so is keeping the match
    } else if (d.message && d.message->isShowing && d.message->mOkButton &&
               d.message->mOkButton->activeSelf()) {
        buttons = {d.message->mOkButton};
    }
    buttons.erase(std::remove(buttons.begin(), buttons.end(), nullptr), buttons.end());
    if (!buttons.empty()) {
        if (mCardRing) mCardRing->setActive(false);
        mDialogKeys.handle(buttons, byDefault);
        return asked;
    }
    mDialogKeys.handle({}, 0);

    if (Keys::pressed(Key::L)) {
        asked.lastTrick = true;
        return asked;
    }
    if (std::find(cards.begin(), cards.end(), mFocusedCard.get()) == cards.end()) {
        // The card under the ring was played, or the turn is over: the ring waits for the next
        // turn, on the first card that may be played then.
        mFocusedCard = cards.empty() ? nullptr : cards.front();
    }
    if (Keys::pressed(Key::Left)) moveCardFocus(cards, -1);
    if (Keys::pressed(Key::Right)) moveCardFocus(cards, 1);
    if (Keys::confirmPressed() && !cards.empty()) {
        if (!mCardRingShown || !mFocusedCard) {
            // The first Enter shows where the ring is; the next plays.
            mCardRingShown = true;
        } else {
            asked.card = mFocusedCard.get();
            mFocusedCard = nullptr;
            if (mCardRing) mCardRing->setActive(false);
            return asked;
        }
    }
    if (cards.empty()) {
        if (mCardRing) mCardRing->setActive(false);
        return asked;
    }
    placeCardRing();
    return asked;
}

void TableKeys::peek(bool down, SceneObject* card, Kx_Deck* deck) {
    if (down) {
        if (!card || mPeeking) return;
        mPeeking = true;
        mPeekFrom = card->localPosition();
        if (deck) deck->turnFaceUp(card);
        card->setLocalScale(glm::vec3(PEEK_SCALE));
        card->setLocalEulerAngles(glm::vec3(0.0f));
        card->setLocalPosition(mPeekFrom + PEEK_RISE);
        card->setAsLastSibling();
        return;
    }
    if (!mPeeking) return;
    mPeeking = false;
    // Turned up for the trump meanwhile, it stays as the reveal left it.
    if (!card) return;
    if (deck) deck->turnFaceDown(card);
    card->setLocalScale(glm::vec3(HIDDEN_SCALE));
    card->setLocalEulerAngles(HIDDEN_TILT);
    card->setLocalPosition(mPeekFrom);
}
