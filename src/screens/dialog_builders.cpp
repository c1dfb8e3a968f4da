/*
 * Builds the object trees of the dialogs and connects their buttons, but shows nothing itself. A
 * builder makes the hidden panel, attaches the dialog component to the host or the panel, and
 * stores in the component pointers to the objects it will later move or fill. Taps go through
 * wire(), which picks between the caller's action and the dialog's own operation. The win and loss
 * dialogs share one layout routine and differ in name prefix, ribbon and words. The component must
 * exist before its buttons are wired, because wire() takes the component's alive token.
 */
#include "screens/dialog_builders.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/numbers.h"
#include "platform/scene_kit.h"
#include "platform/ui.h"

using platform::Image;
using platform::SceneObject;
using platform::TapHandler;
using platform::Text;

namespace {

using platform::tr;
using platform::trMark;
using platform::trp;
using platform::kit::image;
using platform::kit::node;
namespace kit = platform::kit;

// Dialog texts all carry a shadow, to stand out on the panel.
Text* label(SceneObject* parent, const std::string& name, const std::string& value, float size, glm::vec2 pos,
            glm::vec4 colour = kit::CREAM, float boxWidth = 0.0f) {
    return platform::kit::text(parent, name, value, size, pos, colour, platform::TextAlign::Center, boxWidth,
                               true);
}

// A dialog's message: it grows with the player's text size.
SceneObject* message(SceneObject* parent, const std::string& name, float size, glm::vec2 pos,
                     float boxWidth) {
    // Starts empty, since the dialog's show() fills it in. The object is returned rather than the
    // Text because the dialogs keep objects and look up the Text when they set a label.
    Text* t = label(parent, name, "", size, pos, kit::CREAM, boxWidth);
    t->mGrows = true;
    return t->sceneObject();
}

// The action, or the fallback; neither runs once the dialog component is gone.
std::function<void()> wire(const platform::Component* dialog, DialogAction action, DialogAction fallback) {
    // The button may sit on a different object from the dialog component and outlive it. The weak
    // token does not keep the component alive, and it is tested before fn runs, so a fallback that
    // captured the raw dialog pointer is not entered after the component has gone.
    std::weak_ptr<void> alive = dialog->aliveToken();
    // The choice is made once, when the button is built. An action replaces the fallback and does
    // not run in addition to it. With both empty, the tap does nothing.
    DialogAction fn = action ? std::move(action) : std::move(fallback);
    return [alive, fn] {
        if (!alive.expired() && fn) fn();
    };
}

SceneObject* button(SceneObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& caption, glm::vec2 pos, glm::vec2 size, std::function<void()> onTap,
                    float fontSize = 26.0f) {
    // The kit's button gets an empty caption so that the words can be added below through label(),
    // which gives them the shadow. A button called "QuitYes" thus has a child "QuitYesLabel".
    SceneObject* o =
        platform::kit::button(parent, name, sprite, "", pos, size, fontSize, std::move(onTap))->sceneObject();
    if (!caption.empty()) label(o, name + "Label", caption, fontSize, {0, 2});
    return o;
}

// The sliding panel, waiting above the screen.
SceneObject* panel(SceneObject* parent, const std::string& name, glm::vec2 size) {
    auto* img = image(parent, name, "dialogPanel", {0, 0}, size);
    SceneObject* p = img->sceneObject();
    p->setLocalPosition(dialogs::HIDDEN_POSITION);
    return p;
}

// The close cross in a panel's top right corner.
SceneObject* closeButton(SceneObject* panelObj, const std::string& name, glm::vec2 panelSize,
                         std::function<void()> onTap) {
    // For a panel of 720 by 420 the centre lands at (326, 176). Half the cross is 28, so its edge
    // stays 6 units inside the panel's edge.
    return button(panelObj, name, "closeButton", "", {panelSize.x / 2 - 34, panelSize.y / 2 - 34}, {56, 56},
                  std::move(onTap));
}

// Without a host the component goes on the panel itself, so a dialog can also be built where no
// controller has to look it up.
template <typename D>
D* attach(SceneObject* host, SceneObject* fallbackHost) {
    return (host ? host : fallbackHost)->addComponent<D>();
}

// A result dialog: room for the score table, what moved in the wallet and a row of three buttons.
constexpr glm::vec2 RESULT_SIZE{760, 500};

// The score table and the reward and next-game buttons of a result dialog.
void buildResultPanel(Kx_ResultDialog* d, SceneObject* p, glm::vec2 size, const std::string& prefix,
                      const std::string& ribbon, const char* ribbonText, glm::vec4 ribbonColour,
                      DialogAction onClose, DialogAction onReward, DialogAction onMenu,
                      SceneObject** singleRow, SceneObject** doubleRow) {
    // On a panel 500 high the band's centre is at 240. Being 110 high, it reaches up to 295, which
    // is 45 above the panel's top edge.
    SceneObject* band = image(p, prefix + "Ribbon", ribbon, {0, size.y / 2 - 10}, {460, 110})->sceneObject();
    // On the band's lifted middle, in the colour of its words (gold on the win's red).
    auto* words = platform::kit::text(band, prefix + "RibbonText", tr(ribbonText), 33, {0, 8}, ribbonColour,
                                      platform::TextAlign::Center, 340, true);
    words->mBold = true;

    const std::string zero = platform::formatNumber(0);
    // Headers and scores share these x values. The rows below are nodes at x 0, so the numbers
    // inside them line up under US and THEM.
    constexpr float US_X = 60.0f, THEM_X = 200.0f, CAPTION_X = -150.0f;
    label(p, prefix + "UsHeader", tr("US"), 22, {US_X, 110}, kit::SOFT);
    label(p, prefix + "ThemHeader", tr("THEM"), 22, {THEM_X, 110}, kit::SOFT);

    // Caption and both scores hang under one node, so the row can be moved or switched as a whole.
    // The nodes go back through singleRow and doubleRow, which the callers point at fields of
    // their own dialog.
    SceneObject* mindiRow = node(p, prefix + "MindiRow", {0, 58});
    label(mindiRow, prefix + "MindiCaption", trp("result table", "Mindis"), 28, {CAPTION_X, 0});
    d->mOurMindiScore = label(mindiRow, prefix + "OurMindi", zero, 38, {US_X, 0}, kit::GOLD);
    d->mTheirMindiScore = label(mindiRow, prefix + "TheirMindi", zero, 38, {THEM_X, 0}, kit::GOLD);

    SceneObject* handRow = node(p, prefix + "HandRow", {0, 2});
    label(handRow, prefix + "HandCaption", trp("result table", "Hands"), 28, {CAPTION_X, 0});
    d->mOurHandScore = label(handRow, prefix + "OurHands", zero, 38, {US_X, 0}, kit::GOLD);
    d->mTheirHandScore = label(handRow, prefix + "TheirHands", zero, 38, {THEM_X, 0}, kit::GOLD);
    *singleRow = mindiRow;
    *doubleRow = handRow;

    // What the match did to the wallet.
    image(p, prefix + "ChipsCoin", "coin", {-172, -54}, {30, 30});
    d->mChipsMoved = platform::kit::text(p, prefix + "ChipsMoved", "", 24, {60, -54}, kit::CREAM,
                                         platform::TextAlign::Left, 420, true);

    // The buttons stand inside the stitching, clear of the corner ornaments.
    constexpr float BUTTONS_Y = -125.0f, SIDE_X = 200.0f;
    // Centres at -200, 0 and 200 with widths 200, 150 and 200 leave gaps of 25 between the three
    // buttons. This one has no fallback: without onReward a tap does nothing.
    d->mRewardBtn = button(p, prefix + "Reward", "buttonGold", "", {-SIDE_X, BUTTONS_Y}, {200, 66},
                           wire(d, std::move(onReward), {}));
    d->mCoinsImage = image(d->mRewardBtn, prefix + "RewardCoin", "coin", {-64, 2}, {40, 40})->sceneObject();
    // "RewardLabel" is the name button() would have given its own label. The caption passed above
    // is empty, so there is one object of that name, and the words can sit right of the coin.
    label(d->mRewardBtn, prefix + "RewardLabel", tr("FREE CHIPS"), 20, {22, 2});

    // Back to the title without the next match; only where the scene gives it a way there.
    const bool hasMenu = static_cast<bool>(onMenu);
    // hasMenu has to be read before this call, because onMenu is moved from here and its content
    // can't be relied on afterwards. The button is built in either case and then switched off when
    // there is no action.
    SceneObject* menu = button(p, prefix + "Menu", "buttonBlue", tr("MENU"), {0, BUTTONS_Y}, {150, 66},
                               wire(d, std::move(onMenu), {}), 22);
    menu->setActive(hasMenu);

    button(p, prefix + "Close", "button", tr("NEXT GAME"), {SIDE_X, BUTTONS_Y}, {200, 66},
           wire(d, std::move(onClose), [d] { d->close(); }), 22);
}

}  // namespace

// The panel holds two message labels. mMessage sits higher to leave room for the OK button, and
// mInfoMsg sits in the middle for messages without one. The show() overloads choose between them.
Kx_MessageBox* buildMessageBox(SceneObject* host, SceneObject* parent, DialogAction onOk) {
    constexpr glm::vec2 SIZE{640, 380};
    SceneObject* p = panel(parent, "MessageBox", SIZE);
    auto* d = attach<Kx_MessageBox>(host, p);
    d->mDialog = p;
    d->mTitle = label(p, "MessageBoxTitle", tr("Mindi"), 36, {0, 122}, kit::GOLD)->sceneObject();
    d->mMessage = message(p, "MessageBoxMessage", 26, {0, 30}, 540);
    d->mInfoMsg = message(p, "MessageBoxInfo", 26, {0, 0}, 540);
    d->mOkButton = button(p, "MessageBoxOK", "button", tr("OK"), {0, -115}, {200, 66},
                          wire(d, std::move(onOk), [d] { d->onOk(); }), 28);
    return d;
}

// There is no button on this panel, so nothing here wires a way to close it; that is left to
// hide().
Kx_InfoDialog* buildInfoDialog(SceneObject* host, SceneObject* parent) {
    constexpr glm::vec2 SIZE{620, 220};
    SceneObject* p = panel(parent, "InfoDialog", SIZE);
    auto* d = attach<Kx_InfoDialog>(host, p);
    d->mDialog = p;
    d->mTitle = label(p, "InfoDialogTitle", tr("Mindi"), 30, {0, 55}, kit::GOLD)->sceneObject();
    d->mMessage = message(p, "InfoDialogMessage", 28, {0, -15}, 520);
    return d;
}

Kx_ProgressDialog* buildProgressDialog(SceneObject* host, SceneObject* parent) {
    // Room for a message of two lines at the largest text size.
    constexpr glm::vec2 SIZE{560, 300};
    SceneObject* p = panel(parent, "ProgressDialog", SIZE);
    auto* d = attach<Kx_ProgressDialog>(host, p);
    d->mDialog = p;
    d->mTitle = label(p, "ProgressDialogTitle", tr("Please wait"), 28, {0, 96}, kit::GOLD)->sceneObject();
    // Kept as an object because the dialog's show() turns it with an endless tween.
    d->mProgressBar = image(p, "ProgressSpinner", "spinner", {0, 26}, {72, 72})->sceneObject();
    d->mMessage = message(p, "ProgressDialogMessage", 26, {0, -64}, 470);
    return d;
}

Kx_QuitDialog* buildQuitDialog(SceneObject* host, SceneObject* parent, DialogAction onYes,
                               DialogAction onNo) {
    constexpr glm::vec2 SIZE{620, 340};
    SceneObject* p = panel(parent, "QuitDialog", SIZE);
    auto* d = attach<Kx_QuitDialog>(host, p);
    d->mQuitDialog = p;
    label(p, "QuitDialogTitle", tr("Leave the game?"), 36, {0, 100}, kit::GOLD);
    // The wording is fixed, so it is set here and no pointer to it is kept. message() would start
    // it empty, hence the growing flag is set by hand.
    label(p, "QuitDialogMessage", tr("The chips on the table will be lost."), 24, {0, 30}, kit::CREAM, 520)
        ->mGrows = true;
    button(p, "QuitYes", "buttonRed", tr("YES"), {-130, -95}, {200, 66},
           wire(d, std::move(onYes), [d] { d->onYes(); }), 28);
    button(p, "QuitNo", "button", tr("NO"), {130, -95}, {200, 66},
           wire(d, std::move(onNo), [d] { d->onNo(); }), 28);
    return d;
}

Kx_QuitDialog* buildNewMatchDialog(SceneObject* parent, const std::string& message, DialogAction onYes,
                                   DialogAction onNo) {
    constexpr glm::vec2 SIZE{620, 340};
    SceneObject* p = panel(parent, "NewMatchDialog", SIZE);
    // On its own panel: a scene's controller finds its quit dialog by type on its own object.
    auto* d = p->addComponent<Kx_QuitDialog>();
    d->mQuitDialog = p;
    label(p, "NewMatchDialogTitle", tr("Start a new match?"), 36, {0, 100}, kit::GOLD);
    // The parameter named message hides the helper of the same name in this function, so the label
    // is made directly. The text is not passed through tr() and must arrive translated.
    label(p, "NewMatchDialogMessage", message, 24, {0, 30}, kit::CREAM, 520)->mGrows = true;
    button(p, "NewMatchYes", "buttonRed", tr("YES"), {-130, -95}, {200, 66},
           wire(d, std::move(onYes), [d] { d->onYes(); }), 28);
    button(p, "NewMatchNo", "button", tr("NO"), {130, -95}, {200, 66},
           wire(d, std::move(onNo), [d] { d->onNo(); }), 28);
    return d;
}

Kx_ChooseModeDialog* buildChooseModeDialog(SceneObject* host, SceneObject* parent, DialogAction onCutMode,
                                           DialogAction onHideMode, DialogAction onClose) {
    constexpr glm::vec2 SIZE{720, 420};
    SceneObject* p = panel(parent, "ChooseModeDialog", SIZE);
    auto* d = attach<Kx_ChooseModeDialog>(host, p);
    d->mDialog = p;
    d->mTitle = label(p, "ChooseModeTitle", tr("Choose a mode"), 36, {0, 138}, kit::GOLD)->sceneObject();
    d->mMessage =
        label(p, "ChooseModeMessage", tr("How is the hukum (trump) decided?"), 22, {0, 90}, kit::SOFT, 600)
            ->sceneObject();
    // Used when a mode button has no action of its own. An action that is given takes its place,
    // so that action has to hide the dialog itself if the panel should go.
    auto hideDialog = [d] { d->hide(); };
    button(p, "CutModeButton", "buttonGold", tr("CUT MODE"), {-165, 15}, {260, 76},
           wire(d, std::move(onCutMode), hideDialog), 28);
    label(p, "CutModeHint", tr("The first seat that cannot follow suit makes its card's suit the trump."), 18,
          {-165, -85}, kit::SOFT, 270);
    button(p, "HideModeButton", "button", tr("HIDE MODE"), {165, 15}, {260, 76},
           wire(d, std::move(onHideMode), hideDialog), 28);
    label(p, "HideModeHint",
          tr("The leader hides a card; it is turned up the first time a seat cannot follow."), 18, {165, -85},
          kit::SOFT, 270);
    closeButton(p, "ChooseModeClose", SIZE, wire(d, std::move(onClose), [d] { d->close(); }));
    return d;
}

Kx_WinDialog* buildWinDialog(SceneObject* host, SceneObject* parent, DialogAction onClose,
                             DialogAction onReward, DialogAction onMenu) {
    constexpr glm::vec2 SIZE = RESULT_SIZE;
    SceneObject* p = panel(parent, "WinDialog", SIZE);
    auto* d = attach<Kx_WinDialog>(host, p);
    d->mDialog = p;
    // trMark() leaves the words in English here; tr() in buildResultPanel translates them. The two
    // row pointers are filled in during the call.
    buildResultPanel(d, p, SIZE, "Win", "winRibbon", trMark("YOU WIN!"), kit::rgb(0xFFE070),
                     std::move(onClose), std::move(onReward), std::move(onMenu), &d->mSingleRow,
                     &d->mDoubleRow);
    return d;
}

Kx_LossDialog* buildLossDialog(SceneObject* host, SceneObject* parent, DialogAction onClose,
                               DialogAction onReward, DialogAction onMenu) {
    constexpr glm::vec2 SIZE = RESULT_SIZE;
    SceneObject* p = panel(parent, "LossDialog", SIZE);
    auto* d = attach<Kx_LossDialog>(host, p);
    d->mDialog = p;
    // The prefix "Loss" names the objects, so the close button becomes "LossClose". Changing it
    // would break lookups by the names listed in the header.
    buildResultPanel(d, p, SIZE, "Loss", "loseRibbon", trMark("YOU LOSE"), kit::rgb(0xF4F6FA),
                     std::move(onClose), std::move(onReward), std::move(onMenu), &d->mSingleRow,
                     &d->mDoubleRow);
    return d;
}

Kx_ProfileDialog* buildProfileDialog(SceneObject* host, SceneObject* parent,
                                     const std::vector<platform::SpritePtr>& pictures,
                                     std::function<void(int)> onPick, DialogAction onClose) {
    constexpr glm::vec2 SIZE{680, 420};
    constexpr float STEP = 130.0f, PIC = 104.0f;
    SceneObject* p = panel(parent, "ProfileDialog", SIZE);
    auto* d = attach<Kx_ProfileDialog>(host, p);
    d->mDialog = p;
    label(p, "ProfileDialogTitle", tr("Pick your picture"), 34, {0, 140}, kit::GOLD);
    int count = static_cast<int>(pictures.size());
    // Two even rows, at most five to a row.
    const int PER_ROW = std::clamp((count + 1) / 2, 1, 5);
    // Rounds up, so a part-filled row counts. Six pictures give three to a row and 2 rows; five
    // give rows of three and two. With no pictures the lower clamp of 1 keeps this from dividing
    // by zero, and the loop does not run.
    int rows = (count + PER_ROW - 1) / PER_ROW;
    for (int i = 0; i < count; ++i) {
        int row = i / PER_ROW, col = i % PER_ROW;
        int inRow = std::min(PER_ROW, count - row * PER_ROW);
        // Centres each row on its own number of pictures. With five, the first row has x at -130,
        // 0 and 130 and the second at -65 and 65, while y is 60 and then -70.
        glm::vec2 pos{(col - (inRow - 1) / 2.0f) * STEP, -5.0f - (row - (rows - 1) / 2.0f) * STEP};
        auto* pic = image(p, fmt::format("ProfilePic{}", i), "", pos, {PIC, PIC});
        // The image was made with no sprite name, as the picture comes from the caller's list. The
        // ring below is 10 units larger and so frames it by 5 on each side.
        pic->setSprite(pictures[i]);
        pic->mCircleMask = true;
        image(pic->sceneObject(), fmt::format("ProfilePicRing{}", i), "avatarRing", {0, 0},
              {PIC + 10, PIC + 10});
        auto* tap = pic->sceneObject()->addComponent<TapHandler>();
        tap->mHitSize = {PIC, PIC};
        // The index is captured by value, so a tap reports its own picture and not the last one.
        // Testing onPick first matters: a lambda around an empty function would look like a valid
        // action to wire() and throw when called.
        tap->onTap = wire(d, onPick ? DialogAction([onPick, i] { onPick(i); }) : DialogAction{}, {});
    }
    closeButton(p, "ProfileClose", SIZE, wire(d, std::move(onClose), [d] { d->close(); }));
    return d;
}

Kx_SoundManager* buildSoundManager() {
    SceneObject* o = SceneObject::create("SoundManager");
    auto* music = o->addComponent<platform::AudioSource>();
    music->setClip(platform::AudioClips::get("music"));
    music->setLoop(true);
    auto* manager = o->addComponent<Kx_SoundManager>();
    manager->mBGAudio = music;
    // Returns the shared instance and not the local pointer. If a manager already existed, the one
    // just added belongs to an object that removes itself.
    return Kx_SoundManager::myInstance;
}
