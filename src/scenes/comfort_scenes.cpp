/*
 * Builds the settings and statistics screens in code and hands their two builders to the engine.
 * Each builder creates the screen's script first, then the panel and its controls, so that the tap
 * handlers can hold the script's pointer and call back into it. On the way it stores in the script
 * the texts, images and objects that change later. Positions are measured from the parent's
 * centre, with y pointing up. The builders give the controls a neutral starting look; showing the
 * player's real settings and figures is left to the scripts.
 */
#include "scenes/comfort_scenes.h"

#include <fmt/format.h>

#include <iterator>

#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/numbers.h"
#include "platform/scene_kit.h"
#include "screens/dialog_builders.h"
#include "screens/dialogs.h"
#include "screens/settings_screen.h"
#include "screens/stats_screen.h"
#include "wallet/settings.h"

using namespace platform::kit;
using platform::SceneObject;
using platform::TapHandler;
using platform::Text;
using platform::tr;
using platform::trMark;

namespace {

constexpr glm::vec2 PANEL{1000, 620};
// The settings hold more rows.
constexpr glm::vec2 SETTINGS_PANEL{1120, 690};

// Both screens: the title's background, a large panel, its heading and a close cross.
SceneObject* screenPanel(SceneObject* root, glm::vec2 size, const std::string& heading,
                         const std::string& closeName, std::function<void()> onClose) {
    image(root, "Background", "titleBackground", {0, 0}, {1280, 720});
    SceneObject* panel = image(root, "Panel", "dialogPanel", {0, 0}, size)->sceneObject();
    // Under the stitching at the top, between the corner ornaments.
    const float scale = size.y / 400.0f;  // the panel's art is 400 high
    // The 38 is in the art's own units and stretches with the panel, the 30 does not: at 620 high
    // the scale is 1.55 and the heading lands at 310 - 58.9 - 30 = 221.1.
    text(panel, "Heading", heading, 40, {0, size.y / 2 - 38 * scale - 30}, GOLD, platform::TextAlign::Center,
         0, true);
    // The cross is centred 40 in from the top and right edges. Its hit area of 64 is wider than
    // the 56 drawn, yet reaches only 32 from the centre and so stays 8 inside the panel.
    button(panel, closeName, "closeButton", "", {size.x / 2 - 40, size.y / 2 - 40}, {56, 56}, 28,
           std::move(onClose))
        ->mHitSize = {64, 64};
    return panel;
}

// The position is the centre of the box even when the text is aligned left or right: a caption at
// x -236 in a box of 420 starts at -446. Callers that want a fixed left or right edge must add
// half the box themselves.
Text* label(SceneObject* parent, const std::string& name, const std::string& value, float size, glm::vec2 pos,
            glm::vec4 colour, platform::TextAlign align = platform::TextAlign::Center, float box = 0.0f) {
    return text(parent, name, value, size, pos, colour, align, box, true);
}

// The keys' hint along the bottom of a panel; it grows with the player's text size.
void hint(SceneObject* panel, glm::vec2 size, const std::string& value) {
    // Scaled like the heading, from the lower edge: at 620 high this is -310 + 65.1 + 28 = -216.9.
    Text* keys = label(panel, "KeysHint", value, 16, {0, -size.y / 2 + 42 * size.y / 400.0f + 28}, SOFT);
    keys->mGrows = true;
    keys->sceneObject()->setActive(platform::Keys::keyboard());  // no keys to press on a bare touch screen
}

// The screens' own button sound, and the music when the run starts here.
platform::AudioSource* screenSound(SceneObject* root) {
    buildSoundManager();
    return node(root, "ScreenSound")->addComponent<platform::AudioSource>();
}

}  // namespace

// The order of the steps matters. The rows come first, because the controls are attached to the
// objects in mRows; then all the controls; and last the pass that fits the words, which measures
// the controls it finds in each row.
void buildSettingsScene() {
    SceneObject* root = node(nullptr, SETTINGS_SCENE);
    // Exists before anything tappable, because the handlers copy this pointer. They run after the
    // builder has returned, so they must capture by value; a captured reference to a local would
    // dangle by then.
    auto* script = node(root, "SettingsScreen")->addComponent<Kx_SettingsSceneScript>();
    SceneObject* panel =
        screenPanel(root, SETTINGS_PANEL, tr("Settings"), "SettingsClose", [script] { script->close(); });
    script->mAudioSource = screenSound(root);
    script->mTapClip = platform::AudioClips::get("button_tap");

    // Rows from the top, a caption and a line under it on the left, the controls on the right up
    // to RIGHT, the panel's stitching. The focus ring sits behind the row it marks.
    constexpr float TOP = 200.0f, STEP = 52.0f, CAPTION_X = -236.0f, CAPTION_BOX = 420.0f, RIGHT = 452.0f;
    auto* ring = image(panel, "SettingsFocus", "rowFocus", {0, 0}, {960, 48});
    // Starts hidden; the script holds the object and decides when and where it shows. Its height
    // of 48 fits inside the row step of 52.
    ring->sceneObject()->setActive(false);
    script->mFocusRing = ring->sceneObject();

    // One row's words. The name is given to the row's object and is also the prefix of its two
    // texts, "EffectsRowCaption" and "EffectsRowDetail"; the fitting pass further down finds them
    // again by that pattern.
    struct RowText {
        const char* name;
        const char* caption;
        const char* detail;
    };
    // The index in this table is the row number the script's constants refer to, so the order must
    // match them. The assertion below catches a wrong number of rows, but not two rows swapped.
    const RowText rows[] = {
        {"EffectsRow", trMark("Sound effects"), trMark("Cards, chips and buttons")},
        {"MusicRow", trMark("Music"), trMark("The title's sound button switches both")},
        {"SpeedRow", trMark("Animation speed"), trMark("How fast the table deals, plays and waits")},
        {"TrickPauseRow", trMark("After each trick"), trMark("How long the finished trick stays")},
        {"FourColourRow", trMark("Four-colour deck"), trMark("Clubs green, diamonds blue")},
        {"OpponentsRow", trMark("Opponents, left and right"), ""},
        {"PartnerRow", trMark("Partner, across the table"), ""},
        {"TextSizeRow", trMark("Text size"), trMark("Messages, hints and notes")},
        {"LanguageRow", trMark("Language"), trMark("Every text and number of the game")},
    };
    static_assert(std::size(rows) == Kx_SettingsSceneScript::ROW_COUNT);
    for (int i = 0; i < Kx_SettingsSceneScript::ROW_COUNT; ++i) {
        // Nine rows, from y 200 down to 200 - 52 * 8 = -216. A tenth would land at -268, on the
        // keys' hint at the foot.
        SceneObject* row = node(panel, rows[i].name, {0, TOP - STEP * i});
        script->mRows[static_cast<size_t>(i)] = row;
        label(row, std::string(rows[i].name) + "Caption", tr(rows[i].caption), 21, {CAPTION_X, 12}, CREAM,
              platform::TextAlign::Left, CAPTION_BOX);
        Text* detail = label(row, std::string(rows[i].name) + "Detail", tr(rows[i].detail), 15,
                             {CAPTION_X, -13}, SOFT, platform::TextAlign::Left, CAPTION_BOX);
        // These two detail lines are handed to the script, since what they say depends on the
        // chosen levels.
        if (i == Kx_SettingsSceneScript::OPPONENTS) script->mOpponentsSummary = detail;
        if (i == Kx_SettingsSceneScript::PARTNER) script->mPartnerSummary = detail;
    }
    constexpr glm::vec2 SWITCH_SIZE{88, 44};
    // The centre is at 452 - 44 = 408, so the switch covers x 364 to 452 and its right edge meets
    // that of the choice buttons in other rows.
    constexpr glm::vec2 SWITCH_POS{RIGHT - SWITCH_SIZE.x / 2, 0};
    // Adds a switch to a row that already exists and returns its image, which the caller stores so
    // that the script can change the picture. Every switch begins as "switchOff", whatever the
    // setting is.
    auto addSwitch = [&](int row, const std::string& name, std::function<void()> onTap) {
        auto* tap = button(script->mRows[static_cast<size_t>(row)], name, "switchOff", "", SWITCH_POS,
                           SWITCH_SIZE, 28, std::move(onTap));
        // Wider than the picture to make it easier to hit, but 46 high against a row step of 52,
        // so the areas of neighbouring rows stay 6 apart.
        tap->mHitSize = {100, 46};
        // Its word ("ON", "OFF"), set by the screen with the switch.
        text(tap->sceneObject(), name + "Word", "", 15, {0, 0}, rgb(0xFFFFFF), platform::TextAlign::Center, 0,
             false);
        return tap->sceneObject()->getComponent<platform::Image>();
    };
    script->mEffectsSwitch = addSwitch(Kx_SettingsSceneScript::EFFECTS, "EffectsSwitch",
                                       [script] { script->toggleRow(Kx_SettingsSceneScript::EFFECTS); });
    script->mMusicSwitch = addSwitch(Kx_SettingsSceneScript::MUSIC, "MusicSwitch",
                                     [script] { script->toggleRow(Kx_SettingsSceneScript::MUSIC); });
    script->mFourColourSwitch = addSwitch(Kx_SettingsSceneScript::FOUR_COLOUR, "FourColourSwitch", [script] {
        script->toggleRow(Kx_SettingsSceneScript::FOUR_COLOUR);
    });

    // A row of choices, ending at RIGHT: one button each, the chosen one gold.
    auto choices = [&](int row, size_t count, float width, float gap, auto&& make) {
        // Distance between the centres of two neighbouring buttons.
        const float step = width + gap;
        for (size_t i = 0; i < count; ++i) {
            // Counted back from the right edge, so the last button touches RIGHT and a longer list
            // grows to the left, towards the words. Four buttons of 80 with a gap of 8 have their
            // centres at 148, 236, 324 and 412.
            glm::vec2 pos{RIGHT - width / 2 - step * static_cast<float>(count - 1 - i), 0};
            // Called at once, while the builder's locals are alive, so the functions passed in may
            // capture by reference; the tap handlers they create may not.
            make(script->mRows[static_cast<size_t>(row)], i, pos, glm::vec2(width, 44));
        }
    };
    choices(Kx_SettingsSceneScript::SPEED, settings::SPEEDS.size(), 80, 8,
            [&](SceneObject* row, size_t i, glm::vec2 pos, glm::vec2 size) {
                const int percent = settings::SPEEDS[i];
                auto* tap = button(row, fmt::format("Speed{}", percent), "buttonDim", "", pos, size, 22,
                                   [script, percent] { script->setSpeed(percent); });
                // Two more on each side than the button drawn: with a gap of 8 between buttons, 4
                // remain between their hit areas, so a tap can't belong to two choices.
                tap->mHitSize = size + glm::vec2(4, 2);
                // Dividing by 100.0 and not 100 keeps the fraction: 150 gives 1.5, where whole
                // numbers would give 1.
                label(tap->sceneObject(), fmt::format("Speed{}Label", percent),
                      tr("{speed}×", {{"speed", platform::formatDecimal(percent / 100.0, 1)}}), 20, {0, 2},
                      CREAM);
                // Kept under the same index as the value in SPEEDS, so that the script can tell
                // which image belongs to which speed. The other rows of choices follow the same
                // rule with their own lists.
                script->mSpeedButtons[i] = tap->sceneObject()->getComponent<platform::Image>();
            });

    choices(
        Kx_SettingsSceneScript::TRICK_PAUSE, settings::TRICK_PAUSES.size(), 128, 8,
        [&](SceneObject* row, size_t i, glm::vec2 pos, glm::vec2 size) {
            const auto pause = static_cast<settings::TrickPause>(settings::TRICK_PAUSES[i]);
            // Named by its place in the list, unlike the speed and text size buttons, which carry
            // their value. Reordering TRICK_PAUSES therefore changes which button a name stands
            // for.
            const std::string name = fmt::format("TrickPause{}", i);
            auto* tap = button(row, name, "buttonDim", "", pos, size, 22,
                               [script, pause] { script->setTrickPause(pause); });
            tap->mHitSize = size + glm::vec2(4, 2);
            label(tap->sceneObject(), name + "Label", settings::trickPauseLabel(pause), 18, {0, 2}, CREAM);
            script->mTrickPauseButtons[i] = tap->sceneObject()->getComponent<platform::Image>();
        });

    // The computer seats' levels, as many as the computer player offers.
    const std::vector<std::string>& levels = settings::levelNames();
    for (int r : {Kx_SettingsSceneScript::OPPONENTS, Kx_SettingsSceneScript::PARTNER}) {
        const bool opponents = r == Kx_SettingsSceneScript::OPPONENTS;
        // A reference, so that sizing and filling it below changes the script's own list and not a
        // copy.
        std::vector<platform::Image*>& buttons =
            opponents ? script->mOpponentButtons : script->mPartnerButtons;
        // Has to come before the buttons are made: they are stored by index, which needs the
        // entries to be there. The language buttons are prepared the same way.
        buttons.assign(levels.size(), nullptr);
        choices(r, levels.size(), 112, 8, [&](SceneObject* row, size_t i, glm::vec2 pos, glm::vec2 size) {
            // The tap handler takes its own copy of this name, so it doesn't depend on the list or
            // on the loop's variables later.
            const std::string level = levels[i];
            // Uses the level's untranslated name, so the object is called the same in every
            // language; only the label goes through tr.
            const std::string name = (opponents ? "Opponents" : "Partner") + level;
            auto* tap = button(row, name, "buttonDim", "", pos, size, 22, [script, opponents, level] {
                opponents ? script->setOpponentsLevel(level) : script->setPartnerLevel(level);
            });
            tap->mHitSize = size + glm::vec2(4, 2);
            label(tap->sceneObject(), name + "Label", tr(level), 19, {0, 2}, CREAM);
            buttons[i] = tap->sceneObject()->getComponent<platform::Image>();
        });
    }

    choices(Kx_SettingsSceneScript::TEXT_SIZE, settings::TEXT_SIZES.size(), 96, 8,
            [&](SceneObject* row, size_t i, glm::vec2 pos, glm::vec2 size) {
                const int percent = settings::TEXT_SIZES[i];
                auto* tap = button(row, fmt::format("TextSize{}", percent), "buttonDim", "", pos, size, 22,
                                   [script, percent] { script->setTextSize(percent); });
                tap->mHitSize = size + glm::vec2(4, 2);
                label(tap->sceneObject(), fmt::format("TextSize{}Label", percent),
                      tr("{percent} %", {{"percent", platform::formatNumber(percent)}}), 19, {0, 2}, CREAM);
                script->mTextSizeButtons[i] = tap->sceneObject()->getComponent<platform::Image>();
            });

    // The languages, each named in its own.
    const auto& languages = platform::supportedLanguages();
    script->mLanguageButtons.assign(languages.size(), nullptr);
    choices(Kx_SettingsSceneScript::LANGUAGE, languages.size(), 112, 8,
            [&](SceneObject* row, size_t i, glm::vec2 pos, glm::vec2 size) {
                const std::string code = languages[i].code;
                auto* tap = button(row, "Language_" + code, "buttonDim", "", pos, size, 22,
                                   [script, code] { script->setLanguage(code); });
                tap->mHitSize = size + glm::vec2(4, 2);
                // The native name is shown as it is, without tr, so that players can find their
                // own language whatever the current one is.
                label(tap->sceneObject(), "Language_" + code + "Label", languages[i].nativeName, 19, {0, 2},
                      CREAM);
                script->mLanguageButtons[i] = tap->sceneObject()->getComponent<platform::Image>();
            });

    // The four suits as the cards will show them, left of the switch.
    SceneObject* colourRow = script->mRows[Kx_SettingsSceneScript::FOUR_COLOUR];
    const char* suits[] = {"SpadeSmall", "HeartSmall", "ClubSmall", "DiamondSmall"};
    for (int i = 0; i < 4; ++i) {
        // Centres at 176, 220, 264 and 308. The last suit ends at 326, which leaves 38 before the
        // switch at 364.
        auto* suit = image(colourRow, fmt::format("PreviewSuit{}", i), suits[i],
                           {SWITCH_POS.x - 100 - 44.0f * (3 - i), 0}, {36, 36});
        // The club and the diamond are the two suits that the four-colour deck recolours, so only
        // these are handed to the script; the spade and the heart stay as built.
        if (i == 2) script->mPreviewClub = suit;
        if (i == 3) script->mPreviewDiamond = suit;
    }

    // Each row's words may run up to its controls: a row with a switch has room for a long line,
    // one with four buttons less (a language's words are often longer than the English).
    const float wordsLeft = CAPTION_X - CAPTION_BOX / 2;
    for (SceneObject* row : script->mRows) {
        // Finds the left edge of the leftmost control. Starting from RIGHT gives a row without any
        // images the full width. Only direct children with an image count, so a control nested
        // deeper would not be seen.
        float controlsLeft = RIGHT;
        for (SceneObject* c : row->children()) {
            const auto* img = c->getComponent<platform::Image>();
            if (img) controlsLeft = std::min(controlsLeft, c->localPosition().x - img->size().x / 2);
        }
        // Leaves 16 between words and controls. A plain switch row gets 364 - 16 + 446 = 794; the
        // four-colour row, whose first suit begins at 158, gets 588.
        const float box = controlsLeft - 16.0f - wordsLeft;
        for (const char* part : {"Caption", "Detail"})
            if (SceneObject* words = row->findChild(row->name() + part)) {
                words->getComponent<Text>()->mBoxWidth = box;
                // A text is placed by its centre, so a new width needs a new x to hold the left
                // edge: a box of 794 moves to -446 + 397 = -49. Without this the words would shift
                // left, out of line with the other rows.
                words->setLocalPosition({wordsLeft + box / 2, words->localPosition().y, 0});
            }
    }

    // At the very foot: the rows take the room a larger hint would need.
    label(panel, "KeysHint", tr("↑ ↓ choose    ← → change    Enter switch    Esc back"), 15,
          {0, -SETTINGS_PANEL.y / 2 + 42 * SETTINGS_PANEL.y / 400.0f + 14}, SOFT)
        ->sceneObject()
        ->setActive(platform::Keys::keyboard());
}

// Makes two trees: the screen itself and, as a root of its own, the layer with the question asked
// before a reset. The script on the first one drives both.
void buildStatsScene() {
    SceneObject* root = node(nullptr, STATS_SCENE);
    auto* script = node(root, "StatsScreen")->addComponent<Kx_StatsSceneScript>();
    SceneObject* panel =
        screenPanel(root, PANEL, tr("Statistics"), "StatsClose", [script] { script->close(); });
    script->mAudioSource = screenSound(root);
    script->mTapClip = platform::AudioClips::get("button_tap");

    // The table of matches, wins and win rate by mode.
    constexpr float TABLE_TOP = 140.0f, ROW_STEP = 50.0f, CAPTION_X = -250.0f;
    const float colX[3] = {10.0f, 170.0f, 330.0f};
    const char* heads[3] = {trMark("CUT MODE"), trMark("HIDE MODE"), trMark("ALL")};
    for (int c = 0; c < 3; ++c)
        label(panel, fmt::format("StatsHead{}", c), tr(heads[c]), 20, {colX[c], TABLE_TOP + 46}, SOFT);
    const char* captions[3] = {trMark("Matches"), trMark("Wins"), trMark("Win rate")};
    const char* names[3] = {"Matches", "Wins", "WinRate"};
    // Rows at y 140, 90 and 40. The cells are stored as mTable[row][column], in the order of
    // captions and heads, so both arrays must keep the order the script fills them in. Each cell
    // shows a formatted zero until then.
    for (int r = 0; r < 3; ++r) {
        float y = TABLE_TOP - ROW_STEP * r;
        // A box of 260 centred on -250 starts at -380, the same left edge as the records below the
        // rule.
        label(panel, fmt::format("Stats{}Caption", names[r]), tr(captions[r]), 26, {CAPTION_X, y}, CREAM,
              platform::TextAlign::Left, 260);
        for (int c = 0; c < 3; ++c)
            script->mTable[static_cast<size_t>(r)][static_cast<size_t>(c)] =
                label(panel, fmt::format("Stats{}{}", names[r], c), platform::formatNumber(0), 28,
                      {colX[c], y}, GOLD);
    }
    // At 140 - 100 - 38 = 2, between the last table row at 40 and the first records at -48.
    image(panel, "StatsRule", "", {0, TABLE_TOP - ROW_STEP * 2 - 38}, {760, 2})->mColor = rgb(0xE8C060, 0.5f);

    // Records, two to a line.
    struct Record {
        const char* name;
        const char* caption;
        // Address of the script's field that receives the value's text. The loop below writes
        // through it, so a new record needs a field in the script and one line in the table.
        Text** field;
        glm::vec2 pos;
    };
    const Record records[] = {
        {"StatsCurrentStreak", trMark("Current streak"), &script->mCurrentStreak, {-380, -48}},
        {"StatsBestStreak", trMark("Best streak"), &script->mBestStreak, {40, -48}},
        {"StatsTens", trMark("Tens taken"), &script->mTens, {-380, -98}},
        {"StatsSweeps", trMark("Four-tens sweeps"), &script->mSweeps, {40, -98}},
        {"StatsMostChips", trMark("Most chips held"), &script->mMostChips, {-380, -148}},
    };
    for (const Record& r : records) {
        // pos is the caption's left end; the value ends 340 units further right.
        label(panel, std::string(r.name) + "Caption", tr(r.caption), 22, {r.pos.x + 130, r.pos.y}, CREAM,
              platform::TextAlign::Left, 260);
        *r.field = label(panel, r.name, platform::formatNumber(0), 26, {r.pos.x + 280, r.pos.y}, GOLD,
                         platform::TextAlign::Right, 120);
    }
    // The value beside it ends at -380 + 340 = -40 and the coin begins at -35, so digits added to
    // a growing number spread left, away from the coin.
    image(panel, "StatsMostChipsCoin", "coin", {-20, -148}, {30, 30});

    // Only asks. The reset itself hangs on the YES button of the question, through confirmReset.
    auto* reset = button(panel, "StatsReset", "buttonRed", "", {230, -148}, {260, 62}, 22,
                         [script] { script->askReset(); });
    reset->mHitSize = {260, 62};
    label(reset->sceneObject(), "StatsResetLabel", tr("RESET STATISTICS"), 20, {0, 2}, CREAM);
    script->mResetButton = reset->sceneObject();

    hint(panel, PANEL, tr("Enter reset    Esc back"));

    // The question, over a dimmed screen.
    SceneObject* layer = node(nullptr, "StatsDialogs");
    // Draws the layer above the screen's own tree, which keeps its default order.
    layer->setSortingOrder(10);
    auto* bg = image(layer, "DialogBackdrop", "dialogBackdrop", {0, 0}, {1280, 720});
    bg->sceneObject()->addComponent<TapHandler>()->onTap = [] {};  // swallows taps
    bg->sceneObject()->setActive(false);
    script->mDialogBG = bg->sceneObject();
    constexpr glm::vec2 SIZE{620, 340};
    SceneObject* dialog = image(layer, "ResetDialog", "dialogPanel", {0, 0}, SIZE)->sceneObject();
    // The panel waits at the hidden position instead of being switched off, unlike the backdrop.
    dialog->setLocalPosition(dialogs::HIDDEN_POSITION);
    // Takes taps that land on the panel beside its buttons, so they don't fall through to what
    // lies underneath.
    dialog->addComponent<TapHandler>()->onTap = [] {};
    // The component sits on the script's object, not on the panel it moves; mDialog tells it which
    // panel that is, and mConfirm lets the script reach it.
    auto* confirm = script->sceneObject()->addComponent<Kx_ConfirmDialog>();
    confirm->mDialog = dialog;
    script->mConfirm = confirm;
    label(dialog, "ResetTitle", tr("Reset statistics?"), 36, {0, 100}, GOLD);
    label(dialog, "ResetMessage", tr("Matches, wins, streaks and records go back to zero. Your chips stay."),
          22, {0, 25}, CREAM, platform::TextAlign::Center, 520);
    auto* yes = button(dialog, "ResetYes", "buttonRed", "", {-130, -95}, {200, 66}, 28,
                       [script] { script->confirmReset(); });
    label(yes->sceneObject(), "ResetYesLabel", tr("YES"), 28, {0, 2}, CREAM);
    auto* no = button(dialog, "ResetNo", "button", "", {130, -95}, {200, 66}, 28,
                      [script] { script->cancelReset(); });
    label(no->sceneObject(), "ResetNoLabel", tr("NO"), 28, {0, 2}, CREAM);
}

// Passes the builders as functions without running them. Call this before either scene is asked
// for by name.
void registerComfortScenes() {
    platform::engine().registerScene(SETTINGS_SCENE, buildSettingsScene);
    platform::engine().registerScene(STATS_SCENE, buildStatsScene);
}
