#pragma once
// The notes of a profile's first match: short words on what matters (follow suit, the tens decide,
// how the trump is set in the chosen mode, the hint), one at a time, each pointing at what it is
// about and never over the cards the player chooses from. "Got it" puts a note away and shows the
// next one waiting; "Skip notes" ends them all. Once the match ends, or they are skipped, they do
// not come again unless the help asks for them (wallet/first_match_notes.h).
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

enum class FirstMatchNote { FollowSuit, TensDecide, TrumpCut, TrumpHide, Hint };

// What each note says.
const char* firstMatchNoteText(FirstMatchNote note);

class Kx_FirstMatchNotes : public platform::Component {
  public:
    // ---- set by the builder ----
    platform::SceneObject* mNote = nullptr;  // panel, text, buttons: shown while a note is
    platform::Image* mPanel = nullptr;
    platform::Text* mText = nullptr;
    platform::SceneObject* mPointer = nullptr;
    platform::SceneObject* mButtons = nullptr;

    // A match begins: it teaches when the store says the next match does.
    void begin();
    // Teaches this match whatever the store says (the help's button, at the table).
    void beginAgain();
    bool teaching() const { return mTeaching; }
    // The cards the player chooses from, in design units: no note covers them.
    void setKeepClear(glm::vec2 lo, glm::vec2 hi);
    // Offers a note about what lies at `target` (design units): shown at once when none shows,
    // else after the one showing. Each note is shown once a match; nothing when not teaching.
    void offer(FirstMatchNote note, glm::vec2 target);
    // "Got it".
    void next();
    // The player has acted (a card played or hidden, by mouse or keys): the note showing has been
    // seen; the ones waiting wait for the player's next turn (showWaiting).
    void putAway();
    void showWaiting();
    // "Skip notes": none more, now or in later matches.
    void skip();
    // The match is over: its notes are done.
    void matchOver();

    bool showing() const { return mShowing; }
    FirstMatchNote shown() const { return mCurrent.note; }

  private:
    struct Offer {
        FirstMatchNote note;
        glm::vec2 target;
    };
    void present(const Offer& o);

    bool mTeaching = false;
    bool mShowing = false;
    Offer mCurrent{FirstMatchNote::FollowSuit, {0, 0}};
    std::deque<Offer> mWaiting;
    unsigned mShownMask = 0;
    glm::vec2 mClearLo{0.0f}, mClearHi{0.0f};
};

// A root "FirstMatchNotes" over the table, under its dialogs (the note "FirstMatchNote", its text
// "FirstMatchNoteText", its buttons "FirstMatchNoteNext" and "FirstMatchNoteSkip").
Kx_FirstMatchNotes* buildFirstMatchNotes();
