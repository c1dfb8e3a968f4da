/*
 * Builds the lobby for playing with friends: a single frame holding five panels, for connecting,
 * the menu, the choice of mode, joining by code and the waiting room. The screen component is
 * created first; each build function then fills one panel, binds its buttons to the component's
 * methods and stores in it the parts that change. Nothing here decides which panel is visible, as
 * that is the component's work through mPanels. The question on leaving lives in a separate tree
 * drawn above the rest.
 */
#include "scenes/friends_scene.h"

#include <fmt/format.h>

#include "online/friends_screen.h"
#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/scene_kit.h"
#include "screens/decorations.h"
#include "screens/dialog_builders.h"
#include "screens/dialogs.h"

using namespace platform::kit;
using online::Kx_FriendsScreen;
using platform::SceneObject;
using platform::TapHandler;
using platform::Text;
using platform::tr;

namespace {

constexpr glm::vec2 PANEL{1040, 620};
// A character's place here decides where its key goes, eight to a row. A 33rd would open a fifth
// row at y -200, on top of the buttons at -208.
constexpr std::string_view CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

Text* label(SceneObject* parent, const std::string& name, const std::string& value, float size, glm::vec2 pos,
            glm::vec4 colour, float box = 0.0f) {
    return text(parent, name, value, size, pos, colour, platform::TextAlign::Center, box, true);
}

// A button whose hit area is exactly its drawn size. It returns the handler so that a caller can
// widen the area, as the close cross does, or keep the object.
TapHandler* pressable(SceneObject* parent, const std::string& name, const std::string& sprite,
                      const std::string& caption, glm::vec2 pos, glm::vec2 size, float font,
                      std::function<void()> onTap) {
    auto* b = button(parent, name, sprite, caption, pos, size, font, std::move(onTap));
    b->mHitSize = size;
    return b;
}

// The quick play buttons start at once with their mode, while a private table takes a second step:
// chooseMode leads to the panel whose buttons call createTable.
void buildMenu(SceneObject* panel, Kx_FriendsScreen* screen) {
    screen->mPlayingAs = label(panel, "PlayingAs", "", 22, {0, 160}, SOFT, 880);
    pressable(panel, "QuickCutButton", "button", tr("QUICK PLAY: CUT MODE"), {-225, 70}, {420, 80}, 26,
              [screen] { screen->quickPlay(rules::TrumpMode::Cut); });
    pressable(panel, "QuickHideButton", "button", tr("QUICK PLAY: HIDE MODE"), {225, 70}, {420, 80}, 26,
              [screen] { screen->quickPlay(rules::TrumpMode::Hide); });
    label(panel, "QuickNote", tr("Quick play seats you with other players; computers fill the seats left."),
          18, {0, 6}, SOFT, 880);
    pressable(panel, "CreateTableButton", "buttonBlue", tr("CREATE A PRIVATE TABLE"), {0, -70}, {560, 80}, 28,
              [screen] { screen->chooseMode(); });
    pressable(panel, "JoinTableButton", "buttonGold", tr("JOIN WITH A CODE"), {0, -170}, {560, 80}, 28,
              [screen] { screen->openJoin(); });
}

void buildModeChoice(SceneObject* panel, Kx_FriendsScreen* screen) {
    label(panel, "ModeQuestion", tr("Your own table: which mode?"), 30, {0, 130}, CREAM, 880);
    pressable(panel, "CreateCutButton", "buttonGold", tr("CUT MODE"), {-180, 20}, {320, 88}, 32,
              [screen] { screen->createTable(rules::TrumpMode::Cut); });
    pressable(panel, "CreateHideButton", "buttonGold", tr("HIDE MODE"), {180, 20}, {320, 88}, 32,
              [screen] { screen->createTable(rules::TrumpMode::Hide); });
    label(panel, "ModeNote", tr("You get a code to give your friends, and choose who sits where."), 20,
          {0, -80}, SOFT, 880);
    pressable(panel, "ModeBack", "buttonDim", tr("BACK"), {0, -190}, {240, 70}, 26,
              [screen] { screen->back(); });
}

// The keys, the delete button and the six boxes meet only in the screen component: a key reports
// its character, and the component writes the texts kept in mCodeChars.
void buildJoin(SceneObject* panel, Kx_FriendsScreen* screen) {
    label(panel, "JoinQuestion", tr("The table's code"), 28, {0, 178}, CREAM, 880);
    for (int i = 0; i < 6; ++i) {
        // Centres from x -200 to 200 in steps of 80, so six boxes stand symmetrically with 12
        // between them. The character is a child of its box and needs no position of its own.
        auto* box =
            image(panel, fmt::format("CodeBox{}", i), "scorePanel", {-200.0f + 80.0f * i, 114}, {68, 72});
        screen->mCodeChars[static_cast<size_t>(i)] =
            label(box->sceneObject(), fmt::format("CodeChar{}", i), "", 40, {0, 0}, GOLD);
    }
    // The code's 32 characters in four rows; no I, L, O or U, which a code never holds.
    for (size_t k = 0; k < CODE_ALPHABET.size(); ++k) {
        // A string of its own, captured by value, because the key is pressed after the loop has
        // ended.
        const std::string c(1, CODE_ALPHABET[k]);
        // Column from the remainder, row from the quotient: 'A' is number 10, so column 2 and row
        // 1, at x -332 + 190 = -142 and y 40 - 60 = -20.
        const float x = -332.0f + 95.0f * static_cast<float>(k % 8);
        const float y = 40.0f - 60.0f * static_cast<float>(k / 8);
        pressable(panel, "CodeKey" + c, "buttonDim", c, {x, y}, {84, 52}, 26,
                  [screen, c] { screen->typeCode(c); });
    }
    pressable(panel, "JoinBack", "buttonDim", tr("BACK"), {-270, -208}, {220, 60}, 26,
              [screen] { screen->back(); });
    pressable(panel, "CodeDelete", "buttonRed", tr("DELETE"), {0, -208}, {220, 60}, 26,
              [screen] { screen->deleteCode(); });
    // The object is kept, not the handler, so that the component can act on the whole button. The
    // start and copy buttons are kept the same way.
    screen->mJoinButton =
        pressable(panel, "JoinButton", "button", tr("JOIN"), {270, -208}, {220, 60}, 30, [screen] {
            screen->join();
        })->sceneObject();
}

// Most texts begin empty, since the code, the link and the players are known only once there is a
// table.
void buildWaiting(SceneObject* panel, Kx_FriendsScreen* screen) {
    // The table's code (or its mode, at quick play) on the left, with what to do with it.
    constexpr float LEFT = -212.0f;
    screen->mTableCaption = label(panel, "TableCaption", "", 22, {LEFT, 178}, SOFT);
    screen->mTableCode = label(panel, "TableCode", "", 60, {LEFT, 122}, GOLD);
    screen->mCopyCode = pressable(panel, "CopyCodeButton", "buttonBlue", tr("COPY CODE"), {LEFT, 52},
                                  {240, 60}, 24, [screen] { screen->copyCode(); })
                            ->sceneObject();
    screen->mShareLink = label(panel, "ShareLink", "", 16, {LEFT, 2}, CREAM, 370);
    screen->mCopyLink = pressable(panel, "CopyLinkButton", "buttonBlue", tr("COPY LINK"), {LEFT, -44},
                                  {240, 56}, 22, [screen] { screen->copyLink(); })
                            ->sceneObject();
    // The notes' heights depend on their words: the screen stacks them (Kx_FriendsScreen::placeNotes).
    screen->mTableNote = label(panel, "TableNote", "", 18, {LEFT, -96}, SOFT, 370);
    screen->mWaitingNote = label(panel, "WaitingNote", "", 18, {LEFT, -140}, CREAM, 370);
    // Asks first; the seat is given up through leave, bound to the question's YES. LEAVE and START
    // stand 95 either side of LEFT, which leaves 20 between them.
    pressable(panel, "LeaveButton", "buttonRed", tr("LEAVE"), {LEFT - 95, -205}, {170, 60}, 26,
              [screen] { screen->askToLeave(); });
    screen->mStartButton =
        pressable(panel, "StartButton", "button", tr("START"), {LEFT + 95, -205}, {170, 60}, 30, [screen] {
            screen->startTable();
        })->sceneObject();

    // The four seats around a small table, the player's at the bottom and the partner across.
    constexpr glm::vec2 CENTRE{210, 15};
    image(panel, "WaitingTable", "table", CENTRE, {200, 110});
    // Index 0 is the player at the bottom, then left, across and right. The same index goes to
    // mSeats and tapSeat, so changing the order here would move players to other places. Partners
    // are two apart: 0 with 2, 1 with 3.
    const glm::vec2 places[4] = {{CENTRE.x, CENTRE.y - 125},
                                 {CENTRE.x - 165, CENTRE.y},
                                 {CENTRE.x, CENTRE.y + 125},
                                 {CENTRE.x + 165, CENTRE.y}};
    for (int p = 0; p < 4; ++p) {
        auto& v = screen->mSeats[static_cast<size_t>(p)];
        SceneObject* seat = node(panel, fmt::format("WaitingSeat{}", p), places[p]);
        // The seat is a bare node without a picture of its own, so its hit area is given here. At
        // 140 by 120 it covers picture, name and tag without reaching the next seat.
        auto* tapSeat = seat->addComponent<TapHandler>();
        tapSeat->mHitSize = {140, 120};
        tapSeat->onTap = [screen, p] { screen->tapSeat(p); };
        v.root = seat;
        // At 110 wide the glow shows around the ring of 82, which in turn frames the picture of
        // 70. It is hidden until the seat is chosen.
        v.chosen = image(seat, fmt::format("WaitingSeatChosen{}", p), "turnGlow", {0, 14}, {110, 110})
                       ->sceneObject();
        v.chosen->setActive(false);
        image(seat, fmt::format("WaitingSeatRing{}", p), "avatarRing", {0, 14}, {82, 82});
        v.picture = image(seat, fmt::format("WaitingSeatPicture{}", p), "Pick01", {0, 14}, {70, 70});
        v.picture->mCircleMask = true;
        v.name = label(seat, fmt::format("WaitingSeatName{}", p), "", 20, {0, -42}, CREAM, 190);
        v.tag = label(seat, fmt::format("WaitingSeatTag{}", p), "", 15, {0, -64}, SOFT, 190);
    }
    // Moved 28 left of the table's centre: the box of 420 then covers x -28 to 392 and stays clear
    // of START, which ends at -32.
    screen->mSeatHint = label(panel, "SeatHint", tr("Tap two seats to swap them: partners sit across."), 15,
                              {CENTRE.x - 28, -210}, SOFT, 420);
}

}  // namespace

// Creates the component before the panels, and the panels before the functions that fill them,
// since each step uses pointers stored by the one before.
void buildFriendsScene() {
    SceneObject* root = node(nullptr, online::FRIENDS_SCENE);
    auto* host = node(root, "FriendsScreen");
    auto* screen = host->addComponent<Kx_FriendsScreen>();
    buildSoundManager();
    screen->mAudioSource = node(root, "FriendsSound")->addComponent<platform::AudioSource>();
    screen->mTapClip = platform::AudioClips::get("button_tap");

    image(root, "Background", "titleBackground", {0, 0}, {1280, 720});
    SceneObject* panel = image(root, "Panel", "dialogPanel", {0, 0}, PANEL)->sceneObject();
    const float scale = PANEL.y / 400.0f;  // the panel's art is 400 high
    label(panel, "Heading", tr("PLAY WITH FRIENDS"), 40, {0, PANEL.y / 2 - 38 * scale - 30}, GOLD);
    pressable(panel, "FriendsClose", "closeButton", "", {PANEL.x / 2 - 40, PANEL.y / 2 - 40}, {56, 56}, 28,
              [screen] { screen->back(); })
        ->mHitSize = {64, 64};

    // The order is the component's numbering of its panels and must match the indexes used below.
    // The loop runs over mPanels, so there must be at least as many names as panels.
    const char* names[] = {"ConnectingPanel", "MenuPanel", "ModePanel", "JoinPanel", "WaitingPanel"};
    for (size_t i = 0; i < screen->mPanels.size(); ++i) screen->mPanels[i] = node(panel, names[i]);
    SceneObject* connecting = screen->mPanels[0];
    auto* spinner = image(connecting, "FriendsSpinner", "spinner", {0, 40}, {72, 72});
    auto* turn = spinner->sceneObject()->addComponent<Rotate>();
    turn->isZAxis = true;
    turn->speed = 2.0f;
    label(connecting, "ConnectingText", tr("Connecting to the table service..."), 26, {0, -50}, CREAM, 800);
    buildMenu(screen->mPanels[1], screen);
    buildModeChoice(screen->mPanels[2], screen);
    buildJoin(screen->mPanels[3], screen);
    buildWaiting(screen->mPanels[4], screen);

    // The question on leaving the waiting room, over a dimmed screen.
    SceneObject* dialogs = node(nullptr, "FriendsDialogs");
    dialogs->setSortingOrder(10);
    auto* bg = image(dialogs, "DialogBackdrop", "dialogBackdrop", {0, 0}, {1280, 720});
    auto* swallow = bg->sceneObject()->addComponent<TapHandler>();
    // Covers the whole screen, so with the empty handler no tap gets past the backdrop to the
    // lobby.
    swallow->mHitSize = {1280, 720};
    swallow->onTap = [] {};
    screen->mDialogBG = bg->sceneObject();
    screen->mLeaveDialog = buildQuitDialog(
        host, dialogs, [screen] { screen->leave(); }, [screen] { screen->stay(); });
    // The shared quit dialog comes with its own wording, replaced here for the lobby. This has to
    // follow buildQuitDialog, which creates the objects looked up, and relies on their names.
    dialogs::setLabel(dialogs->findChild("QuitDialog")->findChild("QuitDialogTitle"), tr("Leave the table?"));
    dialogs::setLabel(dialogs->findChild("QuitDialog")->findChild("QuitDialogMessage"),
                      tr("Your seat goes to whoever joins next."));
}

// Has to run before the engine is asked for the lobby by name; the scene is not built here.
void registerFriendsScene() {
    platform::engine().registerScene(online::FRIENDS_SCENE, buildFriendsScene);
}
