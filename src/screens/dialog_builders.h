#pragma once
// Builders of the dialogs' object trees. Each makes the panel under `parent`, placed at its hidden
// position, attaches the dialog component to `host` (the scene controller's object, where the
// controller looks it up) and returns it. A button calls the given action, or the dialog's own
// operation when none is given. Object names are unique so that scripts and tests can tap them:
//   MessageBox:      "MessageBox", "MessageBoxOK"
//   InfoDialog:      "InfoDialog"
//   ProgressDialog:  "ProgressDialog", "ProgressSpinner"
//   QuitDialog:      "QuitDialog", "QuitYes", "QuitNo"
//   NewMatchDialog:  "NewMatchDialog", "NewMatchYes", "NewMatchNo"
//   ChooseModeDialog:"ChooseModeDialog", "CutModeButton", "HideModeButton", "ChooseModeClose"
//   WinDialog:       "WinDialog", "WinClose", "WinReward", "WinRewardCoin", "WinMenu", "WinChipsMoved"
//   LossDialog:      "LossDialog", "LossClose", "LossReward", "LossRewardCoin", "LossMenu", "LossChipsMoved"
//   ProfileDialog:   "ProfileDialog", "ProfilePic0", "ProfilePic1", ..., "ProfileClose"
#include <functional>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/sprite.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "screens/sound_manager.h"

using DialogAction = std::function<void()>;

Kx_MessageBox* buildMessageBox(platform::SceneObject* host, platform::SceneObject* parent,
                               DialogAction onOk = {});
Kx_InfoDialog* buildInfoDialog(platform::SceneObject* host, platform::SceneObject* parent);
Kx_ProgressDialog* buildProgressDialog(platform::SceneObject* host, platform::SceneObject* parent);
// The game scene binds quitGame and dontQuit, which hide the dialog themselves.
Kx_QuitDialog* buildQuitDialog(platform::SceneObject* host, platform::SceneObject* parent,
                               DialogAction onYes = {}, DialogAction onNo = {});
// Whether to give up the match in play for a new one (`message`: what is lost, in the player's
// language). Its component sits on its own panel, so it is not taken for the scene's quit dialog.
Kx_QuitDialog* buildNewMatchDialog(platform::SceneObject* parent, const std::string& message,
                                   DialogAction onYes, DialogAction onNo = {});
Kx_ChooseModeDialog* buildChooseModeDialog(platform::SceneObject* host, platform::SceneObject* parent,
                                           DialogAction onCutMode, DialogAction onHideMode,
                                           DialogAction onClose = {});
// onClose starts the next game (closeWinDialog / closeLoseDialog); onReward asks for a rewarded video;
// onMenu goes back to the title without the next game (no Menu button without it).
Kx_WinDialog* buildWinDialog(platform::SceneObject* host, platform::SceneObject* parent,
                             DialogAction onClose = {}, DialogAction onReward = {}, DialogAction onMenu = {});
Kx_LossDialog* buildLossDialog(platform::SceneObject* host, platform::SceneObject* parent,
                               DialogAction onClose = {}, DialogAction onReward = {},
                               DialogAction onMenu = {});
// One tappable picture per entry; a tap calls onPick with its index.
Kx_ProfileDialog* buildProfileDialog(platform::SceneObject* host, platform::SceneObject* parent,
                                     const std::vector<platform::SpritePtr>& pictures,
                                     std::function<void(int)> onPick, DialogAction onClose = {});

// A root object "SoundManager" with the looping music, kept across scene loads. When a manager
// already exists the new object removes itself; either way the run's manager is returned.
Kx_SoundManager* buildSoundManager();
