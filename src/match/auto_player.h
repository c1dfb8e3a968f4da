#pragma once
// Plays the human's seat by itself: about a second after the human's turn is marked it taps a
// random card that may be played; in HIDE MODE it hides a random card; it closes the result
// dialogs and takes the broke-player gift. Every draw comes from the shared random source, so
// a seeded run repeats exactly. Used by the simulator and the soak tests.
#include "platform/routine.h"
#include "platform/scene.h"

class GameManager;

class AutoPlayer : public platform::Component {
  public:
    enum class Action { None, Play, Hide, CloseWin, CloseLoss, TakeGift, GoOn };

    // The controller to play for; unset, the loaded scene's.
    GameManager* mGame = nullptr;
    double mThinkSeconds = 1.0;   // from the turn being marked to the tap
    double mDialogSeconds = 1.0;  // from a dialog showing to its close
    double mPollSeconds = 0.1;
    // Whether to close the result dialogs (the simulator may stop after a number of matches).
    bool mCloseDialogs = true;

    int mTaps = 0;
    int mHides = 0;
    int mWins = 0;
    int mLosses = 0;
    int mGifts = 0;

    void start() override;
    // What the human would do now, if anything.
    Action nextAction() const;

  private:
    platform::TimedRoutine run();
    GameManager* game() const;
    void act(Action action);
};
