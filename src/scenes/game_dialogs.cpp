/*
 * Creates the match's five dialogs and ties their buttons to the game manager.
 */
#include "scenes/game_dialogs.h"

#include "match/game_manager.h"
#include "screens/dialog_builders.h"

void buildGameDialogs(platform::SceneObject* host, platform::SceneObject* layer, GameManager* gm) {
    // Buttons reach the controller through its pointer; the controller lives as long as the scene.
    buildInfoDialog(host, layer);
    buildProgressDialog(host, layer);
    buildMessageBox(host, layer, [gm] { gm->onCloseMessageBox(); });
    buildQuitDialog(
        host, layer, [gm] { gm->quitGame(); }, [gm] { gm->dontQuit(); });
    buildWinDialog(
        host, layer,
        [gm] {
            // The backdrop is hidden here, before the dialog closes, and may be absent, hence the
            // check. The other two buttons leave it alone.
            if (auto* bg = gm->handles().dialogBG) bg->setActive(false);
            gm->closeWinDialog();
        },
        [gm] { gm->showRewardAd(); }, [gm] { gm->backToMenu(); });
    buildLossDialog(
        host, layer,
        [gm] {
            // Same order as after a win.
            if (auto* bg = gm->handles().dialogBG) bg->setActive(false);
            gm->closeLoseDialog();
        },
        [gm] { gm->showRewardAd(); }, [gm] { gm->backToMenu(); });
}
