#pragma once
// The table's pace: every duration of the table named in one place, in seconds at normal speed,
// and the table's clock, which runs them at the player's animation speed and stands still while a
// full-screen ad shows. The order of what happens is the same at every speed.
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace platform {
class Component;
class SceneObject;
}  // namespace platform

namespace pace {

// The first-turn draw: the wait before it, each card's flight and the pauses after each seat's
// card, the pause before the leader is named, and how long the name shows.
inline constexpr double DRAW_START = 0.8;
inline constexpr double DRAW_FLIGHT = 0.15;
inline constexpr double DRAW_PAUSES[4] = {0.2, 0.25, 0.25, 0.25};
inline constexpr double DRAW_DECIDE = 0.25;
inline constexpr double LEADER_SHOWN = 2.5;

// The deal: its wait when a match follows another, a pass of four cards, a card's flight, the
// pause after the last pass, and the pause after the hand is laid out.
inline constexpr double NEXT_DEAL_DELAY = 2.2;
inline constexpr double DEAL_PASS = 0.25;
inline constexpr double DEAL_FLIGHT = 0.3;
inline constexpr double DEAL_SETTLE = 0.3;
inline constexpr double DEAL_END = 0.2;
// The human's hand closing up; a card turning over, in two halves.
inline constexpr double HAND_CLOSE_UP = 0.55;
inline constexpr double FLIP_HALF = 0.2;
inline constexpr double FLIP_BACK = 0.4;

// A card's way to its seat's place on the table.
inline constexpr double CARD_TO_TABLE = 0.4;
// After a card that does not end its trick, until the next seat's turn shows.
inline constexpr double AFTER_CARD = 0.6;
inline constexpr double TURN_PASS = 0.1;
// How long a computer seat is seen to think: its match's first card, a card within a trick, a
// card that leads after it took the trick.
inline constexpr double THINK_FIRST = 2.0;
inline constexpr double THINK = 1.0;
inline constexpr double THINK_AFTER_TRICK = 1.5;

// After the fourth card until the trick is decided; the trick's way to the winners' side and its
// shrinking away; the clearing as a whole; the tens' animation after the decision; the result.
inline constexpr double TRICK_DECIDE = 0.5;
inline constexpr double TRICK_FLIGHT = 0.4;
inline constexpr double TRICK_SHRINK = 0.2;
inline constexpr double TRICK_CLEARED = 0.85;
inline constexpr double TENS_SHOWN_AFTER = 0.45;
inline constexpr double TENS_PUNCH = 0.6;
inline constexpr double RESULT_AFTER = 1.5;

// HIDE MODE: the human's and a computer seat's hidden card going aside, and how long the
// computer's hide takes.
inline constexpr double HIDE_FLIGHT = 0.4;
inline constexpr double COMPUTER_HIDE_FLIGHT = 0.2;
inline constexpr double COMPUTER_HIDE = 0.5;
// The reveal: the card's way to the table's middle; until the human's cards are marked again; a
// computer seat's card after its reveal; the card's way back to a computer seat.
inline constexpr double REVEAL_FLIGHT = 0.45;
inline constexpr double REVEAL_MARKED = 0.6;
inline constexpr double REVEAL_THEN_PLAY = 0.7;
inline constexpr double REVEAL_BACK = 0.2;
// The trump indicator: its wait after a reveal, after the human's cut and after a computer seat's
// cut; its growing, its flight to its place, and the pause before the trick goes on.
inline constexpr double INDICATOR_AFTER_REVEAL = 0.2;
inline constexpr double INDICATOR_AFTER_YOUR_CUT = 0.1;
inline constexpr double INDICATOR_AFTER_CUT = 0.05;
inline constexpr double INDICATOR_GROW = 0.3;
inline constexpr double INDICATOR_FLIGHT = 0.5;
inline constexpr double INDICATOR_THEN_TRICK = 0.1;

// The stake: the wait before the coins fly, to the middle and on to the pot, and until the
// stake shows in the wallet.
inline constexpr double STAKE_START = 0.3;
inline constexpr double COIN_TO_MIDDLE = 0.4;
inline constexpr double COIN_TO_POT = 0.3;
inline constexpr double STAKE_SHOWN = 1.0;
// The hint's card rising; the reward's two pauses; leaving for the title from the quit dialog and
// from a result's Menu (the dialog slides away first).
inline constexpr double HINT_LIFT = 0.15;
// A card rising under the mouse and settling again; a dragged card going back in line.
inline constexpr double HOVER_LIFT = 0.08;
inline constexpr double BACK_IN_LINE = 0.15;
inline constexpr double REWARD_PAUSES[2] = {0.3, 0.1};
inline constexpr double QUIT_TO_TITLE = 0.5;
inline constexpr double MENU_TO_TITLE = 0.3;
// A new match asked for in play: the question slides away before the table is set anew.
inline constexpr double NEW_MATCH_AFTER_QUESTION = 0.3;
// No time at all: the table's next frame, once no full-screen ad holds it.
inline constexpr double NEXT_FRAME = 0.0;

}  // namespace pace

// The table's clock: the pace's seconds at the player's speed, held behind a full-screen ad (and
// while the player reads the help over the table).
class TablePace {
  public:
    // `speed`: the animation speed (1 normal). `owners` names the components whose routines the
    // ad holds (the table, and the seat that plays itself).
    // `alsoHeld`, when given, holds the table as an ad does while it says so.
    void start(double speed, bool (*isTableOwner)(const platform::Component*),
               std::function<bool()> alsoHeld = nullptr);
    void stop();

    const platform::ScaledClock& clock() const { return mClock; }
    double speed() const { return mClock.scale(); }
    // While a full-screen ad shows, the table stands still: no seat plays, no turn passes, its
    // waits are put off by as long as the ad shows, and its clock stops.
    static bool heldBehindAd();
    // The game seconds the table has run since the scene started, not counting those it stood
    // still behind an ad.
    double tableTime() const;
    // Held now: behind an ad, or for the reason given at start.
    bool held() const { return heldBehindAd() || (mAlsoHeld && *mAlsoHeld && (*mAlsoHeld)()); }

  private:
    platform::ScaledClock mClock;
    double mStart = 0.0;
    double mHeld = 0.0;
    int mHook = 0;
    std::shared_ptr<std::function<bool()>> mAlsoHeld;
};
