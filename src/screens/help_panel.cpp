/*
 * Lays the rules out as measured text in two columns on one panel, and wraps that panel in an
 * overlay that can be put over another screen. The builder first translates and measures the
 * paragraphs, then settles on a body size and a place to split them, and only then creates the
 * labels, so nothing has to be moved afterwards. Closing and replaying the notes are left to the
 * two callbacks the caller passes in. The overlay builds its panel once and afterwards only
 * switches it on and off, handing the panel callbacks that hide the overlay itself.
 */
#include "screens/help_panel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "platform/catalogue.h"
#include "platform/scene_kit.h"
#include "platform/text_measure.h"
#include "platform/ui.h"

using namespace platform::kit;
using platform::SceneObject;
using platform::TapHandler;
using platform::tr;
using platform::trMark;

namespace {

// Clear of the banner's strip along the bottom of the screen.
constexpr glm::vec2 PANEL{1120, 630};
// Relative to the parent's middle. With a height of 630 the panel reaches from y = -293 to y =
// 337.
constexpr glm::vec2 PANEL_AT{0, 22};

// Adds a tap handler with its own hit size. An empty onTap is useful too: the overlay gives one to
// its backdrop and its panel, so that a tap there has a taker and does nothing.
TapHandler* tappable(SceneObject* o, glm::vec2 size, std::function<void()> onTap) {
    auto* tap = o->addComponent<TapHandler>();
    tap->mHitSize = size;
    tap->onTap = std::move(onTap);
    return tap;
}

}  // namespace

// Both callbacks are moved into the handlers of their buttons. The texts are translated here,
// while building, so the sizes measured below belong to the language of that moment.
SceneObject* buildHelpPanel(SceneObject* parent, std::function<void()> onClose,
                            std::function<void()> onReplayNotes) {
    SceneObject* panel = image(parent, "HelpPanel", "dialogPanel", PANEL_AT, PANEL)->sceneObject();
    text(panel, "HelpTitle", tr("How to play Mindi"), 38, {0, 226}, GOLD)->mShadow = true;

    struct Paragraph {
        const char* heading;
        const char* body;
    };
    // Only marked for the catalogue here; tr() translates them in the loop below. The order is the
    // reading order, down the left column and on into the right one.
    const Paragraph paragraphs[] = {
        {trMark("Teams"),
         trMark("Four players in two teams: you and the player across the table against the players on your "
                "left and right. Each gets 13 cards; play goes round clockwise.")},
        {trMark("Tricks"),
         trMark("The leader plays any card and the others must follow the suit led if they can. The highest "
                "card of that suit wins the trick (aces high), unless trumps were played: then the highest "
                "trump wins.")},
        {trMark("Tens"),
         trMark(
             "The tens are the mindis. Every ten in a trick goes to the team that wins it: guard yours and "
             "hunt theirs.")},
        {trMark("Trump (hukum)"),
         trMark("CUT MODE: the first player who cannot follow suit makes the suit of the card they play the "
                "trump. HIDE MODE: the first leader hides a card after the deal; the first time someone "
                "cannot follow suit, it is turned up and its suit becomes the trump.")},
        {trMark("Winning"),
         trMark("After 13 tricks, or as soon as one team holds all four tens, the team with more tens wins; "
                "with equal tens, the team with more tricks. A match stakes 500 chips and a win pays 1000.")},
    };
    // Two columns, the paragraphs in order, the left one ending above the bottom ornament and the
    // right one above the notes' button. Labels are centred on their position, so each is placed
    // by its measured size (a line of Devanagari is taller than one of Latin letters, and wraps
    // elsewhere); the text takes the largest size at which the columns fit.
    constexpr float COLUMN_WIDTH = 440.0f, HEAD_SIZE = 25.0f, TOP = 186.0f;
    // The replay button is 54 high around y = -190, so its top edge is at -163 and the right
    // column ends 5 units above it. That leaves 411 units of height on the left and 344 on the
    // right.
    constexpr float LEFT_BOTTOM = -225.0f, RIGHT_BOTTOM = -158.0f, REPLAY_Y = -190.0f;
    constexpr float HEAD_GAP = 7.0f, PARAGRAPH_GAP = 18.0f;
    // Tried from the largest down. If the columns do not fit even at the last size, that size is
    // used all the same, with its best split.
    constexpr float BODY_SIZES[] = {18.0f, 17.0f, 16.0f, 15.0f};
    // The middles of the columns, not their left edges: 440 wide, they cover x from -456 to -16
    // and from 26 to 466.
    const float columnX[] = {-236.0f, 246.0f};
    constexpr size_t COUNT = std::size(paragraphs);
    std::string headings[COUNT], bodies[COUNT];
    float headHeight[COUNT], bodyHeight[COUNT], height[COUNT];
    for (size_t i = 0; i < COUNT; ++i) {
        headings[i] = tr(paragraphs[i].heading);
        bodies[i] = tr(paragraphs[i].body);
        headHeight[i] = platform::measureLabelAtAnySize(headings[i], HEAD_SIZE, true, COLUMN_WIDTH).y;
    }
    // The index of the first paragraph in the right column. The search below replaces this
    // starting value.
    size_t split = 3;
    float bodySize = BODY_SIZES[0];
    for (float size : BODY_SIZES) {
        bodySize = size;
        for (size_t i = 0; i < COUNT; ++i) {
            bodyHeight[i] = platform::measureLabelAtAnySize(bodies[i], size, true, COLUMN_WIDTH).y;
            // Everything the paragraph takes from its column, with the gap to the next one
            // included.
            height[i] = headHeight[i] + HEAD_GAP + bodyHeight[i] + PARAGRAPH_GAP;
        }
        // How full the fuller column is, for each place to split; the least full wins.
        float best = 1e9f;
        // Runs from 1 to COUNT - 1, so neither column is left empty.
        for (size_t k = 1; k < COUNT; ++k) {
            // Each height ends with a gap, but the last paragraph of a column needs none, so one
            // gap is taken off in advance: heights of 100 and 120 make a column of 202.
            float left = -PARAGRAPH_GAP, right = -PARAGRAPH_GAP;
            for (size_t i = 0; i < COUNT; ++i) (i < k ? left : right) += height[i];
            // Measured as a share of each column's own height, since the two differ. A left column
            // of 370 is 0.90 full and a right one of 330 is 0.96 full, so this split counts as
            // 0.96.
            float fill = std::max(left / (TOP - LEFT_BOTTOM), right / (TOP - RIGHT_BOTTOM));
            if (fill < best) {
                best = fill;
                split = k;
            }
        }
        // Stopping here leaves bodyHeight, height and split as they were worked out for bodySize;
        // the labels below rely on all of them belonging to the same size.
        if (best <= 1.0f) break;
    }
    // The top edge of the next paragraph in each column.
    float y[] = {TOP, TOP};
    for (size_t i = 0; i < COUNT; ++i) {
        const int col = i < split ? 0 : 1;
        // With y at 186, a heading 30 high and a body 60 high, the heading is centred at 171, the
        // body at 119, and the next paragraph starts at 71.
        auto* head = text(panel, fmt::format("HelpHeading{}", i), headings[i], HEAD_SIZE,
                          {columnX[col], y[col] - headHeight[i] / 2}, GOLD, platform::TextAlign::Left);
        // The width used for measuring: with another one the text would wrap differently and no
        // longer match its measured height.
        head->mBoxWidth = COLUMN_WIDTH;
        head->mShadow = true;
        auto* body = text(panel, fmt::format("HelpText{}", i), bodies[i], bodySize,
                          {columnX[col], y[col] - headHeight[i] - HEAD_GAP - bodyHeight[i] / 2}, CREAM,
                          platform::TextAlign::Left);
        body->mBoxWidth = COLUMN_WIDTH;
        y[col] -= height[i];
    }

    // Under the shorter column: the first match's notes again.
    auto* replay = button(panel, "HelpReplayNotes", "buttonBlue", "", {columnX[1] - 10, REPLAY_Y}, {340, 54},
                          18, std::move(onReplayNotes));
    replay->mHitSize = {340, 54};
    text(replay->sceneObject(), "HelpReplayNotesLabel", tr("Replay the first-match notes"), 18, {0, 2}, CREAM,
         platform::TextAlign::Center, 0, true);

    auto* close =
        image(panel, "HelpCloseButton", "closeButton", {PANEL.x / 2 - 38, PANEL.y / 2 - 38}, {56, 56});
    tappable(close->sceneObject(), {56, 56}, std::move(onClose));
    return panel;
}

void Kx_HelpOverlay::show() {
    mShowing = true;
    if (mRoot) mRoot->setActive(true);
}

void Kx_HelpOverlay::hide() {
    mShowing = false;
    if (mRoot) mRoot->setActive(false);
}

Kx_HelpOverlay* buildHelpOverlay(std::function<void()> onReplayNotes) {
    SceneObject* root = node(nullptr, "HelpOverlay");
    // Over the table and its effects, under the dialogs and the ads.
    root->setSortingOrder(9);
    auto* overlay = root->addComponent<Kx_HelpOverlay>();
    SceneObject* shown = node(root, "HelpOverlayShown");
    overlay->mRoot = shown;
    auto* backdrop = image(shown, "HelpOverlayBackdrop", "dialogBackdrop", {0, 0}, {1280, 720});
    tappable(backdrop->sceneObject(), {1280, 720}, [] {});  // the table beneath takes no taps
    // The callbacks below hold a plain pointer to the overlay; the token tells them whether it
    // still exists before they use it.
    std::weak_ptr<void> alive = overlay->aliveToken();
    SceneObject* panel = buildHelpPanel(
        shown,
        [overlay, alive] {
            if (!alive.expired()) overlay->hide();
        },
        [overlay, alive, onReplayNotes] {
            if (alive.expired()) return;
            // Hidden first, so the help is out of the way when the notes are asked for again. The
            // callback may be empty.
            overlay->hide();
            if (onReplayNotes) onReplayNotes();
        });
    // The same size as PANEL; the two have to change together.
    tappable(panel, {1120, 630}, [] {});
    // Matches mShowing, which starts as false.
    shown->setActive(false);
    return overlay;
}
