#pragma once
// A look back at the trick before: its four cards where their seats sit, who played which (and in
// what order), who took it and how many tens went with it. It opens over the table from a tap on
// either team's trick pile or the L key, and closes at the next tap or key; the table goes on
// beneath it.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/match_state.h"

// The last complete trick of a match.
struct LastTrick {
    std::array<rules::Play, 4> plays{};  // in play order, from the leader
    rules::Seat winner = rules::NO_SEAT;
    int tens = 0;

    // The last complete trick among the match's plays so far (the trick in play, if any, is not
    // one); nothing before the first trick is complete. The winner is found with the trump as it
    // is now, which is how it was: a trick played before the trump was known held one suit only.
    static std::optional<LastTrick> of(const rules::PlayLog& plays, rules::Suit trump);
};

class Kx_LastTrickView : public platform::Component {
  public:
    // ---- set by the scene ----
    platform::SceneObject* mRoot = nullptr;  // shown while the view is open
    // By seat: the card's place (face, rank, suit pips), the name and the order label.
    std::array<platform::SceneObject*, 4> mCards{};
    std::array<platform::Text*, 4> mNames{};
    std::array<platform::Text*, 4> mOrder{};
    platform::SceneObject* mWinnerRing = nullptr;
    platform::Text* mCaption = nullptr;
    // What to show when the view is asked for: the table's last trick and its seats' names.
    std::function<std::optional<LastTrick>()> mSource;
    std::function<std::string(rules::Seat)> mSeatName;
    bool mFourColours = false;
    // The view reads L and the keys that close it by itself; the table turns this off and
    // reads them for it, so a key that closes the view does nothing else.
    bool mOwnKeys = true;

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

    // Opens with the table's last trick (or says there is none yet); closes when open.
    void toggle();
    void show(const std::optional<LastTrick>& trick);
    void hide();
    bool isShowing() const { return mShowing; }

  private:
    void setCard(platform::SceneObject* slot, rules::Card card);

    bool mShowing = false;
    uint64_t mShownFrame = 0;
};

// Builds the view's objects (hidden) as a root of the loaded scene and returns its component.
// Tappable objects: "LastTrickBackdrop" and "LastTrickPanel" (both close it).
Kx_LastTrickView* buildLastTrickView();
