#pragma once
// The title screen, its splash and the help screen.
//
// Tappable objects of the title screen: "PlayButton", "PlayOnlineButton", "HelpButton",
// "SoundToggle" (children "sound", "mute"), "RewardsButton" (coin "RewardsCoin"),
// "ProfilePicture"; its dialogs: "ChooseModeDialog" ("CutModeButton", "HideModeButton",
// "ChooseModeClose"), "ProfileDialog" ("ProfilePic0".."ProfilePic5", "ProfileClose"),
// "MessageBox" ("MessageBoxOK"). The help screen: "HelpCloseButton".
#include <string>

inline const std::string TITLE_SCENE = "TitleScene";
// The title screen with the splash in front of it: the first scene of a run. Coming back from a
// match loads "TitleScene", without the splash.
inline const std::string SPLASH_SCENE = "SplashScene";
inline const std::string HELP_SCENE = "HelpScene";

void buildTitleScene(bool withSplash);
void buildHelpScene();

// Registers "TitleScene", "SplashScene", "HelpScene" and the game scene with the engine.
// Call after Engine::reset().
void registerAllScenes();

// The scene a run opens with.
const std::string& firstSceneName();
