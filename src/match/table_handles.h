#pragma once
// Every node, label, picture and sound of the game scene that the table uses, as the scene builder
// makes them (scenes/game_scene.cpp). The builder fills one of these and hands it to the table; a
// missing handle (a test's smaller table) leaves that part of the table unshown.
#include <array>
#include <memory>
#include <vector>

#include "platform/sprite.h"

namespace platform {
class SceneObject;
class Text;
class Image;
class AudioSource;
struct AudioClip;
}  // namespace platform
class Kx_LastTrickView;
class Kx_HelpOverlay;
class Kx_QuitDialog;
class Kx_FirstMatchNotes;

struct SeatHandles {
    platform::SceneObject* panel = nullptr;               // its profile panel; its dealt cards fly to it
    platform::SceneObject* discard = nullptr;             // where its played card lands
    platform::SceneObject* turnGlow = nullptr;            // lit while it is its turn
    platform::SceneObject* hiddenCardPosition = nullptr;  // where its hidden card lies
};

struct TableHandles {
    // By seat position. The human's panel is also where our team's tricks go, the right seat's
    // where theirs go.
    std::array<SeatHandles, 4> seats{};

    platform::SceneObject* deck = nullptr;          // the pile new cards appear on
    platform::SceneObject* deckImage = nullptr;     // the picture of the deck shown while dealing
    platform::SceneObject* playerTarget = nullptr;  // the human's hand
    platform::SceneObject* yourPick = nullptr;      // the human's first-turn draw card
    platform::SceneObject* discardsParent = nullptr;

    // The trump indicator, its suit picture, where it first shows and where it rests.
    platform::SceneObject* trumpSuite = nullptr;
    platform::SceneObject* trumpSuiteImg = nullptr;
    platform::SceneObject* trumpOrigin = nullptr;
    platform::SceneObject* trumpDest = nullptr;

    platform::SceneObject* ourHandsPanel = nullptr;
    platform::SceneObject* theirHandsPanel = nullptr;
    platform::SceneObject* ourMindiPanel = nullptr;
    platform::SceneObject* theirMindiPanel = nullptr;
    platform::Text* ourHandScoreLbl = nullptr;
    platform::Text* theirHandScoreLbl = nullptr;
    platform::Text* ourMindiScoreLbl = nullptr;
    platform::Text* theirMindiScoreLbl = nullptr;
    // The ten animations: our team's and theirs, their text, and all four tens.
    platform::SceneObject* ourMindiAnimation = nullptr;
    platform::SceneObject* theirMindiAnimation = nullptr;
    platform::SceneObject* theirMindiTextAnimation = nullptr;
    platform::SceneObject* ourMindiCotAnimation = nullptr;
    platform::SceneObject* theirMindiCotAnimation = nullptr;
    // Each team's trick pile, shown once it has a trick; a tap shows the last trick.
    platform::SceneObject* ourTrickPile = nullptr;
    platform::SceneObject* theirTrickPile = nullptr;

    // The stake's four coins and the pot they fly to; the wallet's label.
    std::array<platform::SceneObject*, 4> coinObjects{};
    platform::SceneObject* betPosition = nullptr;
    platform::Text* coinText = nullptr;

    platform::Text* modeText = nullptr;
    platform::Text* levelText = nullptr;          // the computer seats' levels
    platform::SceneObject* hintButton = nullptr;  // shown while a hint may be asked for
    platform::SceneObject* dialogBG = nullptr;
    Kx_LastTrickView* lastTrickView = nullptr;
    // Over the human's hidden card while it is hidden: pressing it shows the card; "hold to see"
    // beside it the first few times ("HoldToSee", its child).
    platform::SceneObject* hiddenPeek = nullptr;
    platform::SceneObject* holdToSee = nullptr;
    // Where the trump rests, while a hidden card waits to be turned up: "Trump: hidden".
    platform::SceneObject* trumpHiddenBadge = nullptr;
    // Under the finished trick: who takes it ("TrickWinner", with the line "TrickWinnerGoOn" shown
    // while it waits for a tap); a tap anywhere then goes on.
    platform::SceneObject* trickWinner = nullptr;
    platform::Text* trickWinnerLabel = nullptr;
    // The rules over the table (F1, ? or the "?" button "TableHelpButton"); the match stands
    // still while they show.
    Kx_HelpOverlay* helpOverlay = nullptr;
    // Ctrl+N while a match is in play: "Start a new match?" ("NewMatchDialog").
    Kx_QuitDialog* newMatchDialog = nullptr;
    // A profile's first match: short notes on what matters, at the player's turns.
    Kx_FirstMatchNotes* firstMatchNotes = nullptr;

    // The human's avatar and the pictures to choose from.
    platform::Image* profilePic = nullptr;
    std::vector<platform::SpritePtr> profilePics;

    // The sound effects (by sound id), the source that plays them, and the music's.
    platform::AudioSource* audioSource = nullptr;
    platform::AudioSource* bgAudio = nullptr;
    std::vector<std::shared_ptr<platform::AudioClip>> audioClips;
};
