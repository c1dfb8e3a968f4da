/*
 * Drives the human seat with one endless routine. It sleeps until nextAction, which only reads
 * game state, names something to do, then pauses and asks again. The action goes to act only if
 * the second answer is the same; otherwise the loop starts over with a new wait. act counts the
 * action and calls the game controller's own handlers.
 */
#include "match/auto_player.h"

#include <vector>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/random.h"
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
    if (!g || g->mPlayers.empty()) return Action::None;
    // Dialogs are tested before the mMatchOver guard below, which would otherwise answer None
    // while a result is showing. With mCloseDialogs false an open result dialog is passed over and
    // the later checks still run.
    if (mCloseDialogs && g->mWinDialog && g->mWinDialog->isShowing) return Action::CloseWin;
    if (mCloseDialogs && g->mLossDialog && g->mLossDialog->isShowing) return Action::CloseLoss;
    Kx_MessageBox* box = g->mMessageBox;
    // The gift message is the only one with an OK button in the game scene.
    if (box && box->isShowing && box->mOkButton && box->mOkButton->activeSelf()) return Action::TakeGift;
    if (g->mDealing || g->mMatchOver) return Action::None;

    Player* you = g->mPlayers[static_cast<size_t>(g->YOU)].get();
    if (g->mTurn != you || you->mCards.empty()) return Action::None;
    // Only a full hand asks for a hide. Once one card has left it the answer is None, so a second
    // card is not hidden.
    if (g->mCurrentMode == GameManager::CHOOSE_MODE)
        return you->mCards.size() == static_cast<size_t>(GameManager::NUM_OF_CARDS) ? Action::Hide
                                                                                    : Action::None;
    // mCardPlayed keeps the routine from tapping twice in one turn.
    if (you->mCardPlayed || g->mRevealingHiddenCard) return Action::None;
    if (!g->mYourTurnGlow || !g->mYourTurnGlow->activeSelf()) return Action::None;
    return Action::Play;
}

platform::TimedRoutine AutoPlayer::run() {
    for (;;) {
        // Woken on the first frame something needs doing, however the clock runs.
        co_await platform::waitUntil([this] { return nextAction() != Action::None; });
        const Action seen = nextAction();
        if (seen == Action::None) continue;
        const bool dialog = seen == Action::CloseWin || seen == Action::CloseLoss || seen == Action::TakeGift;
        // At the table's pace, so a faster table is watched (and simulated) in the same order.
        GameManager* g = game();
        const double wait = dialog ? mDialogSeconds : mThinkSeconds;
        co_await platform::waitSeconds(g ? g->tableSeconds(wait) : wait);
        // Only if nothing changed meanwhile.
        if (nextAction() == seen) act(seen);
    }
}

void AutoPlayer::act(Action action) {
    GameManager* g = game();
    if (!g) return;
    // nextAction has just refused an empty mPlayers, and nothing suspends between that call and
    // this one, so the seat exists.
    Player* you = g->mPlayers[static_cast<size_t>(g->YOU)].get();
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
        case Action::Hide: {
            // Hide is reported only for a non-empty hand, so there is at least one index to draw.
            const int i = platform::Random::range(0, static_cast<int>(you->mCards.size()));
            ++mHides;
            g->onCardClicked(you->mCards[static_cast<size_t>(i)]);
            return;
        }
        case Action::Play: {
            std::vector<SceneObject*> playable;
            for (SceneObject* obj : you->mCards) {
                const Card* c = Player::getCardComponent(obj);
                // Filtering first costs exactly one random draw per tap. Drawing from the whole
                // hand and retrying would use a varying number and shift every later draw of a
                // seeded run.
                if (c && !c->mSelected && c->mIsPlayerCard) playable.push_back(obj);
            }
            if (playable.empty()) {
                platform::Log::warning("AutoPlayer: no playable card in the hand");
                return;
            }
            const int i = platform::Random::range(0, static_cast<int>(playable.size()));
            ++mTaps;
            g->onCardClicked(playable[static_cast<size_t>(i)]);
            return;
        }
    }
}
