#include "match/auto_player.h"

#include <vector>

#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/log.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"

using platform::SceneObject;

void AutoPlayer::start() {
    startRoutine(run());
}

// Looked up on every call and not kept, so a change of GameManager::current is followed while
// mGame is unset.
GameManager* AutoPlayer::game() const {
    return mGame ? mGame : GameManager::current;
}

AutoPlayer::Action AutoPlayer::nextAction() const {
    GameManager* g = game();
    if (!g) return Action::None;
    if (mCloseDialogs && g->winDialog() && g->winDialog()->isShowing) return Action::CloseWin;
    if (mCloseDialogs && g->lossDialog() && g->lossDialog()->isShowing) return Action::CloseLoss;
    Kx_MessageBox* box = g->messageBox();
    // The gift message is the only one with an OK button in the game scene.
    if (box && box->isShowing && box->mOkButton && box->mOkButton->activeSelf()) return Action::TakeGift;
    // A finished trick that waits for the player's tap (the player's trick pause).
    if (g->waitingToGoOn()) return Action::GoOn;
    switch (g->yourMove()) {
        case GameManager::YourMove::Hide:
            return Action::Hide;
        case GameManager::YourMove::Play:
            return Action::Play;
        case GameManager::YourMove::None:
            break;
    }
    return Action::None;
}

platform::TimedRoutine AutoPlayer::run() {
    for (;;) {
        // Woken on the first frame something needs doing, however the clock runs.
        co_await platform::waitUntil([this] { return nextAction() != Action::None; });
        const Action seen = nextAction();
        if (seen == Action::None) continue;
        const bool dialog = seen == Action::CloseWin || seen == Action::CloseLoss ||
                            seen == Action::TakeGift || seen == Action::GoOn;
        // At the table's pace, so a faster table is watched (and simulated) in the same order.
        GameManager* g = game();
        const double wait = dialog ? mDialogSeconds : mThinkSeconds;
        if (g)
            co_await g->pace().clock().wait(wait);
        else
            co_await platform::waitSeconds(wait);
        // Only if nothing changed meanwhile.
        if (nextAction() == seen) act(seen);
    }
}

void AutoPlayer::act(Action action) {
    GameManager* g = game();
    if (!g) return;
    switch (action) {
        case Action::None:
            return;
        case Action::CloseWin:
            ++mWins;
            g->closeWinDialog();
            return;
        case Action::CloseLoss:
            ++mLosses;
            g->closeLoseDialog();
            return;
        case Action::TakeGift:
            ++mGifts;
            g->onCloseMessageBox();
            return;
        case Action::GoOn:
            g->goOn();
            return;
        case Action::Hide:
        case Action::Play: {
            // A card the human may pick now, in hand order (any of the thirteen to hide).
            const std::vector<SceneObject*> cards = g->keyCards();
            if (cards.empty()) {
                platform::Log::warning("AutoPlayer: no playable card in the hand");
                return;
            }
            // Its own draws: the seat playing itself never moves the table's deals.
            const int i = Kx_RunSession::get().stream("autoplayer").range(0, static_cast<int>(cards.size()));
            ++(action == Action::Hide ? mHides : mTaps);
            g->onCardClicked(cards[static_cast<size_t>(i)]);
            return;
        }
    }
}
