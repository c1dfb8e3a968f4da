#pragma once
// The table with the keyboard: Left and Right move a ring over the cards that may be played (or
// hidden), Enter or Space plays the one under it; Enter or Space press a dialog's default button,
// the arrows choose another; L shows the last trick, and any key puts it away. The mouse works as
// before. Also the press on the human's hidden card that shows its face.
#include <glm/glm.hpp>
#include <vector>

#include "platform/scene.h"
#include "screens/key_focus.h"

class Kx_WinDialog;
class Kx_LossDialog;
class Kx_QuitDialog;
class Kx_MessageBox;
class Kx_LastTrickView;
class Kx_Deck;

class TableKeys {
  public:
    struct Dialogs {
        Kx_WinDialog* win = nullptr;
        Kx_LossDialog* loss = nullptr;
        Kx_QuitDialog* quit = nullptr;
        Kx_MessageBox* message = nullptr;
        Kx_LastTrickView* lastTrick = nullptr;
        Kx_QuitDialog* newMatch = nullptr;  // "Start a new match?"
    };
    // What this frame's keys asked of the table.
    struct Asked {
        platform::SceneObject* card = nullptr;  // Enter on the ring's card: tap it
        bool lastTrick = false;                 // L
    };
    // `cards`: the human's cards a key may pick now, in hand order.
    Asked handle(const Dialogs& dialogs, const std::vector<platform::SceneObject*>& cards);
    platform::SceneObject* focusedCard() const { return mFocusedCard.get(); }
    // Puts the ring on a card of the hand (the hint's).
    void focus(platform::SceneObject* card) {
        mFocusedCard = card;
        mCardRingShown = true;
        placeCardRing();
    }
    // The keys have been used: a ring shows round a card or a button, or waits for the next turn
    // (it follows its card while the hand moves), so every frame is looked at.
    bool ringShown() const { return mCardRingShown || mDialogKeys.focused(); }

    // The hidden card shown while pressed (`card`: the human's hidden card, while it is hidden).
    void peek(bool down, platform::SceneObject* card, Kx_Deck* deck);
    bool peeking() const { return mPeeking; }

  private:
    void moveCardFocus(const std::vector<platform::SceneObject*>& cards, int step);
    void placeCardRing();
    platform::ObjectRef mFocusedCard;
    platform::ObjectRef mCardRing;
    bool mCardRingShown = false;
    KeyFocus mDialogKeys;
    bool mPeeking = false;
    glm::vec3 mPeekFrom{0.0f};
};
