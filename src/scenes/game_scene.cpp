#include "scenes/game_scene.h"

#include <fmt/format.h>

#include <algorithm>

#include "cards/card_pointer.h"
#include "cards/card_template.h"
#include "cards/deck.h"
#include "match/game_manager.h"
#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/numbers.h"
#include "platform/scene_kit.h"
#include "scenes/game_dialogs.h"
#include "scenes/people_table.h"
#include "screens/dialog_builders.h"
#include "screens/dialogs.h"
#include "screens/first_match_notes.h"
#include "screens/help_panel.h"
#include "screens/last_trick_view.h"
#include "screens/mindi_animation.h"
#include "screens/profile_pictures.h"
#include "screens/sound_manager.h"
#include "wallet/settings.h"

using namespace platform::kit;
using platform::SceneObject;
using platform::Text;
using platform::tr;

namespace {

// Layout of the table, in design units (1280 x 720, origin at the centre, y up).
// The deck sits at the origin of the table frame, so a card made under it can fly to any
// target of the same frame by its local position.
// Cards land at (60 + 70k, 2y + 75) in the world: the hand's lower edge stays 10 units above the
// banner's strip (the bottom 44 units of the screen).
constexpr glm::vec2 HAND_AREA{-430.0f, -155.5f};
constexpr glm::vec2 YOUR_PICK{0.0f, -150.0f};
constexpr glm::vec2 YOUR_BASE{-525.0f, -292.0f};
constexpr glm::vec2 LEFT_SEAT{-525.0f, 70.0f};
constexpr glm::vec2 TOP_SEAT{0.0f, 282.0f};
constexpr glm::vec2 RIGHT_SEAT{525.0f, 70.0f};

SceneObject* profilePanel(SceneObject* parent, const std::string& name, glm::vec2 pos,
                          const std::string& seatName, const std::string& avatar, SceneObject** glowOut,
                          Text** nameOut = nullptr) {
    // The glow sits behind the panel.
    auto* glow = image(parent, name + "Glow", "turnGlow", pos, {230, 150});
    glow->sceneObject()->setActive(false);
    *glowOut = glow->sceneObject();
    auto* panel = image(parent, name, "profilePanel", pos, {190, 86});
    SceneObject* p = panel->sceneObject();
    // The profile service looks for "name" and "profileMask/profile".
    SceneObject* mask = node(p, "profileMask", {-58, 0});
    auto* pic = image(mask, "profile", avatar, {0, 0}, {66, 66});
    pic->mCircleMask = true;
    image(p, "AvatarRing", "avatarRing", {-58, 0}, {74, 74});
    // On the name plate, right of the avatar's ring.
    auto* label = text(p, "name", seatName, SeatProfiles::NAME_SIZE, {38, 2}, rgb(0xfff4d6));
    label->mShadow = true;
    if (nameOut) *nameOut = label;
    return p;
}

SceneObject* scorePanel(SceneObject* parent, const std::string& name, glm::vec2 pos,
                        const std::string& caption, Text** valueOut, glm::vec4 accent, float width,
                        const std::string& initial, bool bare) {
    // A bare count has the panel with a value box; the longer "Hands: n" label a plain badge.
    auto* panel = image(parent, name, bare ? "scorePanel" : "profilePanel", pos, {width, 54});
    SceneObject* p = panel->sceneObject();
    text(p, "Caption", caption, 15.0f, {-width * 0.5f + 34, 0}, rgb(0xe8dcc0));
    // A bare count sits in the panel's value box at the right; a longer label on the plate right of
    // the badge, clear of its rim (the badge takes 86 of the sprite's 200 units).
    const float plateLeft = -width * 0.5f + width * 86.0f / 200.0f;
    float valueX = bare ? width * 0.5f - 33.0f : (plateLeft + width * 0.5f) * 0.5f;
    auto* v = text(p, "Value", initial, bare ? 22.0f : 20.0f, {valueX, 0}, accent);
    v->mShadow = true;
    *valueOut = v;
    return p;
}

}  // namespace

void buildGameScene() {
    SceneObject* root = node(nullptr, "GameScene");
    image(root, "Felt", "table", {0, 0}, {1280, 720});

    // The controller's object carries the deck and the dialog components.
    SceneObject* host = node(root, "GameManager");
    auto* gm = host->addComponent<GameManager>();
    TableHandles h;
    auto* deck = host->addComponent<Kx_Deck>();
    deck->NUM_OF_DECK = 1;  // one 52-card pack at this table
    SceneObject* templates = node(host, "CardTemplates");
    templates->setActive(false);
    SceneObject* tpl = makeCardTemplate(templates);
    // Every card made from the template relays its taps to the controller, but only while the
    // card is in the human's hand: cards on the table or in other hands are not the player's to play.
    auto* tap = tpl->getComponent<platform::TapHandler>();
    if (!tap) tap = tpl->addComponent<platform::TapHandler>();
    tap->mHitSize = {100, 140};
    tap->onTapObject = [](SceneObject* card) {
        GameManager* gm = GameManager::current;
        if (!gm) return;
        const auto& hand = gm->seat(GameManager::YOU).mCards;
        if (std::find(hand.begin(), hand.end(), card) == hand.end()) return;
        gm->onCardClicked(card);
    };
    // ... and a card that may be played can be carried onto the table.
    tpl->addComponent<Kx_Draggable>()->onDragObject = [](SceneObject* card, int phase, glm::vec2 delta) {
        GameManager* gm = GameManager::current;
        if (!gm) return;
        const auto& hand = gm->seat(GameManager::YOU).mCards;
        if (std::find(hand.begin(), hand.end(), card) != hand.end() || phase != 0)
            gm->dragCard(card, phase, delta);
    };
    tpl->addComponent<Kx_DoubleClickHandler>();
    deck->mCardTemplates.push_back(tpl);
    fillDeckSprites(deck);
    if (settings::load().fourColourDeck) {
        // Clubs and diamonds in colours of their own, so no suit is mistaken for its partner.
        deck->mClub = platform::Sprites::get("ClubGreen");
        deck->mClubSmall = platform::Sprites::get("ClubGreenSmall");
        deck->mDiamond = platform::Sprites::get("DiamondBlue");
        deck->mDiamondSmall = platform::Sprites::get("DiamondBlueSmall");
        deck->mFourColours = true;
    }

    SceneObject* table = node(root, "Table");

    // Static decoration and labels first, so cards draw over them.
    SceneObject* hud = node(table, "Hud");
    auto* mode = text(hud, "ModeLabel", "", 22, {-300, 334}, rgb(0xffd86b));
    mode->mShadow = true;
    h.modeText = mode;
    // The computer seats' levels, under the mode.
    auto* levels = text(hud, "LevelLabel", "", 15, {-300, 304}, rgb(0xe8dcc0));
    levels->mShadow = true;
    h.levelText = levels;
    image(hud, "WalletCoin", "coin", {-604, 332}, {32, 32});
    // Left-aligned in a box that starts right of the coin.
    auto* wallet = text(hud, "WalletLabel", platform::formatNumber(10000), 26, {-582 + 90, 332},
                        rgb(0xfff4d6), platform::TextAlign::Left);
    wallet->mBoxWidth = 180;
    wallet->mShadow = true;
    h.coinText = wallet;

    // Score panels, top right.
    const std::string noHands = tr("Hands: {count}", {{"count", platform::formatNumber(0)}});
    const std::string noTens = platform::formatNumber(0);
    h.ourHandsPanel = scorePanel(hud, "OurHandsPanel", {330, 330}, tr("US"), &h.ourHandScoreLbl,
                                 rgb(0x9fe870), 200, noHands, false);
    h.theirHandsPanel = scorePanel(hud, "TheirHandsPanel", {330, 274}, tr("THEM"), &h.theirHandScoreLbl,
                                   rgb(0xff9c8a), 200, noHands, false);
    h.ourMindiPanel = scorePanel(hud, "OurMindiPanel", {505, 330}, tr("TENS"), &h.ourMindiScoreLbl,
                                 rgb(0xffd86b), 140, noTens, true);
    h.theirMindiPanel = scorePanel(hud, "TheirMindiPanel", {505, 274}, tr("TENS"), &h.theirMindiScoreLbl,
                                   rgb(0xffd86b), 140, noTens, true);
    // Both in sight from the start, 0 included: the tens decide the match.

    // Seats: profile panels with their turn glows.
    h.seats[0].panel = profilePanel(table, "YourBase", YOUR_BASE, tr("You"), "Pick01", &h.seats[0].turnGlow);
    h.profilePic = h.seats[0].panel->findChild("profileMask/profile")->getComponent<platform::Image>();
    // Said in words beside the glow, which comes and goes with it.
    auto* yourTurn = text(h.seats[0].turnGlow, "YourTurnLabel", tr("Your turn"), 24, {0, 68}, rgb(0xffd86b));
    yourTurn->mShadow = true;
    h.seats[1].panel =
        profilePanel(table, "LeftPlayer", LEFT_SEAT, tr("Lily"), "Pick02", &h.seats[1].turnGlow);
    h.seats[2].panel =
        profilePanel(table, "TopPlayer", TOP_SEAT, tr("Thomas"), "Pick03", &h.seats[2].turnGlow);
    h.seats[3].panel =
        profilePanel(table, "RightPlayer", RIGHT_SEAT, tr("Robert"), "Pick04", &h.seats[3].turnGlow);
    h.profilePics = profile_pictures::all();

    // Trump indicator: shown at the origin, then rests top left.
    h.trumpOrigin = node(table, "TrumpOrigin", {0, 10});
    h.trumpDest = node(table, "TrumpDest", {-560, 262});
    auto* trump = image(table, "TrumpIndicator", "trumpIndicator", {-560, 262}, {96, 96});
    h.trumpSuite = trump->sceneObject();
    h.trumpSuiteImg = image(h.trumpSuite, "TrumpSuitImg", "", {0, 0}, {52, 52})->sceneObject();
    text(h.trumpSuite, "TrumpCaption", tr("TRUMP"), 15, {0, -60}, rgb(0xe8dcc0))->mShadow = true;
    h.trumpSuite->setActive(false);

    // The pot and the four coins that fly to it.
    auto* pot = image(table, "Pot", "pot", {250, 175}, {110, 74});
    h.betPosition = pot->sceneObject();
    h.betPosition->setActive(false);
    for (int i = 0; i < 4; ++i) {
        auto* coin = image(table, fmt::format("StakeCoin{}", i + 1), "Chips500",
                           {-470.0f + 14.0f * i, -292.0f + 6.0f * i}, {44, 44});
        coin->sceneObject()->setActive(false);
        h.coinObjects[static_cast<size_t>(i)] = coin->sceneObject();
    }

    // Deck pile and its picture at the origin of the table frame.
    h.deckImage = image(table, "DeckImage", "deck", {0, 0}, {106, 146})->sceneObject();
    h.deckImage->setActive(false);
    h.deck = node(table, "Deck", {0, 0});

    // The hint: on the human's turn it lifts the card the Expert would play (H does the same).
    auto* hintButton = button(table, "HintButton", "buttonBlue", "", {560, -110}, {120, 50}, 22, [] {
        if (GameManager* g = GameManager::current) g->showHint();
    });
    hintButton->mHitSize = {128, 60};
    text(hintButton->sceneObject(), "HintLabel", tr("HINT"), 20, {0, 2}, rgb(0xfff4d6))->mShadow = true;
    h.hintButton = hintButton->sceneObject();
    h.hintButton->setActive(false);
    // The rules without leaving the match (F1 or ? do the same), between Robert and the hint.
    auto* helpButton = image(table, "TableHelpButton", "helpButton", {594, -30}, {52, 52});
    auto* helpTap = helpButton->sceneObject()->addComponent<platform::TapHandler>();
    helpTap->mHitSize = {60, 60};
    helpTap->onTap = [] {
        if (GameManager* g = GameManager::current) g->toggleHelp();
    };

    // Where cards land.
    h.yourPick = node(table, "YourPick", YOUR_PICK);
    h.playerTarget = node(table, "PlayerHand", HAND_AREA);
    h.seats[0].hiddenCardPosition = node(table, "YourHiddenCardPos", {250, -130});
    h.seats[1].hiddenCardPosition = node(table, "LeftHiddenCardPos", {-420, 150});
    h.seats[2].hiddenCardPosition = node(table, "TopHiddenCardPos", {150, 250});
    h.seats[3].hiddenCardPosition = node(table, "RightHiddenCardPos", {420, 150});
    h.discardsParent = node(table, "Discards");
    h.seats[0].discard = node(table, "YourDiscard", {0, -60});
    h.seats[1].discard = node(table, "LeftDiscard", {-125, 25});
    h.seats[2].discard = node(table, "TopDiscard", {0, 115});
    h.seats[3].discard = node(table, "RightDiscard", {125, 25});

    // Ten animations play over the table.
    SceneObject* fx = node(root, "Effects");
    h.ourMindiAnimation = buildMindiAnimation(fx, "OurMindiAnimation", false, true);
    h.theirMindiAnimation = buildMindiAnimation(fx, "TheirMindiAnimation", false, false);
    h.theirMindiTextAnimation = buildMindiTextAnimation(fx, "TheirMindiTextAnimation");
    h.ourMindiCotAnimation = buildMindiAnimation(fx, "OurMindiCotAnimation", true, true);
    h.theirMindiCotAnimation = buildMindiAnimation(fx, "TheirMindiCotAnimation", true, false);

    // Sound.
    SceneObject* sound = node(root, "Sound");
    h.audioSource = sound->addComponent<platform::AudioSource>();
    h.bgAudio = node(sound, "Music")->addComponent<platform::AudioSource>();
    for (const char* clip :
         {"card_deal", "card_draw", "card_drop", "trump_set", "mindi", "win", "loss", "coin_jiggle"})
        h.audioClips.push_back(platform::AudioClips::get(clip));

    // Dialogs over everything, with their dimmed backdrop.
    SceneObject* dialogs = node(nullptr, "GameDialogs");
    dialogs->setSortingOrder(10);
    auto* bg = image(dialogs, "DialogBackdrop", "dialogBackdrop", {0, 0}, {1280, 720});
    bg->sceneObject()->addComponent<platform::TapHandler>()->onTap = [] {};  // swallows taps
    bg->sceneObject()->setActive(false);
    h.dialogBG = bg->sceneObject();
    // Under the others, which rest where it rests while hidden.
    h.newMatchDialog = buildNewMatchDialog(
        dialogs, tr("The chips on the table will be lost."), [gm] { gm->startNewMatch(); },
        [gm] { gm->keepThisMatch(); });
    buildGameDialogs(host, dialogs, gm);
    // Under the dialogs; its button brings the first match's notes back.
    h.helpOverlay = buildHelpOverlay([gm] { gm->replayNotes(); });
    h.firstMatchNotes = buildFirstMatchNotes();

    // The last trick, from either team's trick pile (or the hands counts beside them) or L.
    Kx_LastTrickView* lastTrick = buildLastTrickView();
    h.lastTrickView = lastTrick;
    lastTrick->mOwnKeys = false;
    lastTrick->mSource = [gm]() -> std::optional<LastTrick> {
        const std::optional<rules::Observation> o = gm->link() ? gm->link()->view() : std::nullopt;
        if (!o) return std::nullopt;
        return LastTrick::of(o->plays, o->trump);
    };
    lastTrick->mSeatName = [gm](rules::Seat s) {
        return s >= 0 && s < GameManager::NUM_OF_PLAYERS ? platform::tr(gm->seat(s).mName) : std::string();
    };
    auto showLast = [gm] { gm->showLastTrick(); };
    for (SceneObject* panel : {h.ourHandsPanel, h.theirHandsPanel}) {
        auto* tap = panel->addComponent<platform::TapHandler>();
        tap->mHitSize = {200, 54};
        tap->onTap = showLast;
    }
    h.ourTrickPile =
        button(hud, "OurTrickPile", "trickPile", "", {206, 330}, {44, 53}, 24, showLast)->sceneObject();
    h.theirTrickPile =
        button(hud, "TheirTrickPile", "trickPile", "", {206, 274}, {44, 53}, 24, showLast)->sceneObject();
    h.ourTrickPile->setActive(false);
    h.theirTrickPile->setActive(false);

    // HIDE MODE: a press on your own hidden card shows it while the press lasts. Over the table,
    // so it is pressed before the small card under it.
    SceneObject* peek = node(nullptr, "HiddenCardPeek");
    peek->setSortingOrder(1);
    auto* press = peek->addComponent<platform::TapHandler>();
    press->mHitSize = {70, 90};
    press->onPress = [gm](bool down) { gm->peekHiddenCard(down); };
    // The first few times a card is hidden: how to look at it.
    platform::Text* holdToSee = text(peek, "HoldToSee", platform::tr("hold to see"), 16, {0, 40},
                                     rgb(0xfff4d6), platform::TextAlign::Center, 0, true);
    holdToSee->mGrows = true;
    peek->setActive(false);
    h.hiddenPeek = peek;
    h.holdToSee = holdToSee->sceneObject();

    // HIDE MODE: where the trump will rest, while the hidden card waits.
    SceneObject* badge = node(table, "TrumpHiddenBadge", {-530, 262});
    auto* badgePlate = image(badge, "TrumpHiddenPlate", "notePanel", {0, 0}, {180, 44});
    text(badgePlate->sceneObject(), "TrumpHiddenText", platform::tr("Trump: hidden"), 18, {0, 1},
         rgb(0xe8dcc0), platform::TextAlign::Center, 0, true);
    badge->setActive(false);
    h.trumpHiddenBadge = badge;

    // Under the finished trick, over the table: who takes it. While the trick waits for the
    // player (the pause "until a tap"), a tap anywhere goes on.
    SceneObject* winner = node(nullptr, "TrickWinner", {0, -138});
    winner->setSortingOrder(3);
    // Over the whole screen, wherever the plate sits.
    auto* catcher = node(winner, "TrickWinnerCatcher", {0, 138})->addComponent<platform::TapHandler>();
    catcher->mHitSize = {1280, 720};
    catcher->onTap = [gm] {
        if (gm->waitingToGoOn()) gm->goOn();
    };
    auto* plate = image(winner, "TrickWinnerPlate", "notePanel", {0, 0}, {330, 40});
    h.trickWinnerLabel = text(plate->sceneObject(), "TrickWinnerText", "", 20, {0, 1}, rgb(0xffd86b),
                              platform::TextAlign::Center, 0, true);
    h.trickWinnerLabel->mGrows = true;
    text(winner, "TrickWinnerGoOn", platform::tr("Tap or press a key to go on"), 15, {0, -32}, rgb(0xe8dcc0),
         platform::TextAlign::Center, 0, true)
        ->mGrows = true;
    winner->setActive(false);
    h.trickWinner = winner;
    // A table of people plays the table service's events.
    addPeopleToTable(gm, h);
    gm->setHandles(std::move(h));
}

void registerGameScenes() {
    platform::engine().registerScene("GameScene", buildGameScene);
}
