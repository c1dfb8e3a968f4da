#include "screens/first_match_notes.h"

#include <algorithm>
#include <cmath>

#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/scene_kit.h"
#include "platform/text_measure.h"
#include "wallet/first_match_notes.h"

using namespace platform::kit;
using platform::SceneObject;

namespace {

constexpr float NOTE_WIDTH = 380.0f;
constexpr float TEXT_SIZE = 19.0f;
constexpr float TEXT_BOX = 340.0f;
constexpr float BUTTONS_HEIGHT = 54.0f;
constexpr float POINTER_GAP = 22.0f;  // between the note and what it points at
// The screen's usable part (the banner keeps the bottom strip).
constexpr float SCREEN_HALF_W = 640.0f, SCREEN_TOP = 360.0f, SCREEN_BOTTOM = -316.0f;

unsigned bit(FirstMatchNote n) {
    return 1u << static_cast<unsigned>(n);
}

// The note's height for its text at the label scale of the moment, as the text is laid out at
// any of the window's sizes.
float noteHeight(const std::string& text) {
    const float size = TEXT_SIZE * platform::engine().labelScale();
    return platform::measureLabelAtAnySize(text, size, true, TEXT_BOX).y + BUTTONS_HEIGHT + 34.0f;
}

}  // namespace

const char* firstMatchNoteText(FirstMatchNote note) {
    switch (note) {
        case FirstMatchNote::FollowSuit:
            return platform::trMark(
                "Follow suit: when you hold the suit that was led, you must play it. The cards you "
                "may play are the bright ones.");
        case FirstMatchNote::TensDecide:
            return platform::trMark(
                "The tens decide: every ten in a trick goes to the team that takes it, and the team "
                "with more tens wins the match.");
        case FirstMatchNote::TrumpCut:
            return platform::trMark(
                "Cut mode: there is no trump yet. The first player who cannot follow suit makes the "
                "suit they play the trump.");
        case FirstMatchNote::TrumpHide:
            return platform::trMark(
                "Hide mode: the leader hides one card. The first time someone cannot follow suit, "
                "it is turned up and its suit is the trump.");
        case FirstMatchNote::Hint:
            return platform::trMark(
                "Not sure what to play? Press H or tap HINT: the card a strong player would choose "
                "rises from your hand.");
    }
    return "";
}

void Kx_FirstMatchNotes::begin() {
    mTeaching = first_match::pending();
    mShownMask = 0;
    mWaiting.clear();
    if (mShowing) next();
}

void Kx_FirstMatchNotes::beginAgain() {
    first_match::replay();
    mTeaching = true;
    mShownMask = 0;
    mWaiting.clear();
}

void Kx_FirstMatchNotes::setKeepClear(glm::vec2 lo, glm::vec2 hi) {
    mClearLo = lo;
    mClearHi = hi;
}

void Kx_FirstMatchNotes::offer(FirstMatchNote note, glm::vec2 target) {
    if (!mTeaching || (mShownMask & bit(note))) return;
    for (const Offer& w : mWaiting)
        if (w.note == note) return;
    if (mShowing) {
        mWaiting.push_back({note, target});
        return;
    }
    present({note, target});
}

void Kx_FirstMatchNotes::present(const Offer& o) {
    mCurrent = o;
    mShowing = true;
    mShownMask |= bit(o.note);
    // Read in the player's language; the English names the note in the catalogue.
    const std::string text = platform::tr(firstMatchNoteText(o.note));
    platform::Log::info("first match: note " + std::to_string(static_cast<int>(o.note)));
    if (!mNote) return;
    const float h = noteHeight(text);
    const glm::vec2 half{NOTE_WIDTH / 2, h / 2};
    // Above what it points at when there is room, else below it; never over the cards kept clear.
    glm::vec2 at{std::clamp(o.target.x, -SCREEN_HALF_W + half.x + 10, SCREEN_HALF_W - half.x - 10), 0};
    const float above = o.target.y + POINTER_GAP + half.y;
    const bool up = above + half.y <= SCREEN_TOP - 10;
    at.y = up ? above : o.target.y - POINTER_GAP - half.y;
    const bool clearSet = mClearHi.x > mClearLo.x;
    if (clearSet && at.x + half.x > mClearLo.x && at.x - half.x < mClearHi.x)
        at.y = std::max(at.y, mClearHi.y + half.y + 8);
    at.y = std::clamp(at.y, SCREEN_BOTTOM + half.y, SCREEN_TOP - half.y - 4);
    mNote->setLocalPosition({at.x, at.y, 0});
    if (mPanel) mPanel->mSize = {NOTE_WIDTH, h};
    if (mText) {
        mText->setText(text);
        mText->sceneObject()->setLocalPosition({0, BUTTONS_HEIGHT / 2 + 4, 0});
    }
    // Above the plate's rim, which stretches with the plate (its picture's frame is 10 of 180).
    if (mButtons) mButtons->setLocalPosition({0, -half.y + h * 10.0f / 180.0f + BUTTONS_HEIGHT / 2 + 4, 0});
    if (mPointer) {
        // On the side towards the target, as near above or below it as the note allows.
        const bool pointDown = o.target.y < at.y;
        const float px = std::clamp(o.target.x - at.x, -half.x + 24, half.x - 24);
        mPointer->setLocalPosition({px, pointDown ? -half.y - 8 : half.y + 8, 0});
        mPointer->setLocalEulerAngles({0, 0, pointDown ? 0.0f : 180.0f});
    }
    mNote->setActive(true);
}

void Kx_FirstMatchNotes::next() {
    mShowing = false;
    if (mNote) mNote->setActive(false);
    if (!mWaiting.empty()) {
        Offer o = mWaiting.front();
        mWaiting.pop_front();
        present(o);
    }
}

void Kx_FirstMatchNotes::putAway() {
    if (!mShowing) return;
    mShowing = false;
    if (mNote) mNote->setActive(false);
}

void Kx_FirstMatchNotes::showWaiting() {
    if (mShowing || mWaiting.empty() || !mTeaching) return;
    Offer o = mWaiting.front();
    mWaiting.pop_front();
    present(o);
}

void Kx_FirstMatchNotes::skip() {
    mTeaching = false;
    mWaiting.clear();
    mShowing = false;
    if (mNote) mNote->setActive(false);
    first_match::done();
    platform::Log::info("first match: notes skipped");
}

void Kx_FirstMatchNotes::matchOver() {
    if (!mTeaching) return;
    mTeaching = false;
    mWaiting.clear();
    if (mShowing) next();
    first_match::done();
}

Kx_FirstMatchNotes* buildFirstMatchNotes() {
    SceneObject* root = node(nullptr, "FirstMatchNotes");
    // Over the table and its effects, under the last trick, the help and the dialogs.
    root->setSortingOrder(8);
    auto* notes = root->addComponent<Kx_FirstMatchNotes>();
    SceneObject* note = node(root, "FirstMatchNote");
    notes->mNote = note;
    notes->mPanel = image(note, "FirstMatchNotePanel", "noteBoard", {0, 0}, {NOTE_WIDTH, 160});
    // Taps on the note stay on it.
    notes->mPanel->sceneObject()->addComponent<platform::TapHandler>()->onTap = [] {};
    notes->mPointer = image(note, "FirstMatchNotePointer", "notePointer", {0, -88}, {28, 16})->sceneObject();
    platform::Text* t = text(notes->mPanel->sceneObject(), "FirstMatchNoteText", "", TEXT_SIZE, {0, 0}, CREAM,
                             platform::TextAlign::Center, TEXT_BOX, true);
    t->mGrows = true;
    notes->mText = t;
    // On the panel, so its taps stay on the note everywhere but on the buttons.
    SceneObject* buttons = node(notes->mPanel->sceneObject(), "FirstMatchNoteButtons");
    notes->mButtons = buttons;
    std::weak_ptr<void> alive = notes->aliveToken();
    auto* gotIt =
        button(buttons, "FirstMatchNoteNext", "buttonGold", "", {86, 0}, {140, 44}, 18, [notes, alive] {
            if (!alive.expired()) notes->next();
        });
    text(gotIt->sceneObject(), "FirstMatchNoteNextLabel", platform::tr("Got it"), 18, {0, 2}, CREAM,
         platform::TextAlign::Center, 0, true);
    auto* skip =
        button(buttons, "FirstMatchNoteSkip", "buttonDim", "", {-86, 0}, {140, 44}, 18, [notes, alive] {
            if (!alive.expired()) notes->skip();
        });
    text(skip->sceneObject(), "FirstMatchNoteSkipLabel", platform::tr("Skip notes"), 18, {0, 2}, CREAM,
         platform::TextAlign::Center, 0, true);
    note->setActive(false);
    return notes;
}
