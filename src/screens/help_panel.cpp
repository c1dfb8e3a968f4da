#include "screens/help_panel.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "platform/scene_kit.h"
#include "platform/ui.h"

using namespace platform::kit;
using platform::SceneObject;
using platform::TapHandler;

namespace {

// Clear of the banner's strip along the bottom of the screen.
constexpr glm::vec2 PANEL{1120, 630};
constexpr glm::vec2 PANEL_AT{0, 22};

TapHandler* tappable(SceneObject* o, glm::vec2 size, std::function<void()> onTap) {
    auto* tap = o->addComponent<TapHandler>();
    tap->mHitSize = size;
    tap->onTap = std::move(onTap);
    return tap;
}

}  // namespace

SceneObject* buildHelpPanel(SceneObject* parent, std::function<void()> onClose,
                            std::function<void()> onReplayNotes) {
    SceneObject* panel = image(parent, "HelpPanel", "dialogPanel", PANEL_AT, PANEL)->sceneObject();
    text(panel, "HelpTitle", "How to play Mindi", 38, {0, 240}, GOLD)->mShadow = true;

    struct Paragraph {
        const char* heading;
        const char* body;
    };
    const Paragraph paragraphs[] = {
        {"Teams",
         "Four players in two teams: you and the player across the table against the players on your left "
         "and right. Each gets 13 cards; play goes round clockwise."},
        {"Tricks",
         "The leader plays any card and the others must follow the suit led if they can. The highest card "
         "of that suit wins the trick (aces high), unless trumps were played: then the highest trump wins."},
        {"Tens",
         "The tens are the mindis. Every ten in a trick goes to the team that wins it: guard yours and hunt "
         "theirs."},
        {"Trump (hukum)",
         "CUT MODE: the first player who cannot follow suit makes the suit of the card they play the trump. "
         "HIDE MODE: the first leader hides a card after the deal; the first time someone cannot follow "
         "suit, it is turned up and its suit becomes the trump."},
        {"Winning",
         "After 13 tricks, or as soon as one team holds all four tens, the team with more tens wins; with "
         "equal tens, the team with more tricks. A match stakes 500 chips and a win pays 1000."},
    };
    // Two columns; labels are centred on their position, so each body is placed by an estimate of
    // its wrapped height. They keep clear of the panel's corner ornaments.
    constexpr float COLUMN_WIDTH = 440.0f, BODY_SIZE = 18.0f, LINE_HEIGHT = 23.0f, TOP = 178.0f;
    constexpr float HEAD_GAP = 22.0f, PARAGRAPH_GAP = 18.0f;
    const float columnX[] = {-236.0f, 246.0f};
    float y[] = {TOP, TOP};
    int i = 0;
    for (const Paragraph& p : paragraphs) {
        int col = i < 3 ? 0 : 1;
        auto* head = text(panel, fmt::format("HelpHeading{}", i), p.heading, 25, {columnX[col], y[col]}, GOLD,
                          platform::TextAlign::Left);
        head->mBoxWidth = COLUMN_WIDTH;
        head->mShadow = true;
        float charsPerLine = COLUMN_WIDTH / (BODY_SIZE * 0.6f);
        float lines = std::ceil(static_cast<float>(std::string(p.body).size()) / charsPerLine);
        float height = lines * LINE_HEIGHT;
        auto* body = text(panel, fmt::format("HelpText{}", i), p.body, BODY_SIZE,
                          {columnX[col], y[col] - HEAD_GAP - height / 2}, CREAM, platform::TextAlign::Left);
        body->mBoxWidth = COLUMN_WIDTH;
        y[col] -= HEAD_GAP + height + PARAGRAPH_GAP;
        ++i;
    }

    // Under the shorter column: the first match's notes again.
    auto* replay = button(panel, "HelpReplayNotes", "buttonBlue", "", {columnX[1] - 10, -190}, {340, 54}, 18,
                          std::move(onReplayNotes));
    replay->mHitSize = {340, 54};
    text(replay->sceneObject(), "HelpReplayNotesLabel", "Replay the first-match notes", 18, {0, 2}, CREAM,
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
    std::weak_ptr<void> alive = overlay->aliveToken();
    SceneObject* panel = buildHelpPanel(
        shown,
        [overlay, alive] {
            if (!alive.expired()) overlay->hide();
        },
        [overlay, alive, onReplayNotes] {
            if (alive.expired()) return;
            overlay->hide();
            if (onReplayNotes) onReplayNotes();
        });
    tappable(panel, {1120, 630}, [] {});
    shown->setActive(false);
    return overlay;
}
