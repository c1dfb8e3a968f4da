/*
 * Links the program to the engine's scenes; sceneNames finds something only after registerScenes
 * has run.
 */
#include "app/scenes.h"

#include "platform/engine.h"
#include "scenes/title_scene.h"

namespace app {

namespace {
// Kept by hand: a scene missing from this list never appears in sceneNames, even when the engine
// has it.
const std::vector<std::string>& registered() {
    static const std::vector<std::string> names = {"SplashScene", "TitleScene",    "HelpScene",
                                                   "GameScene",   "SettingsScene", "StatsScene"};
    return names;
}
}  // namespace

void registerScenes() {
    registerAllScenes();
}

const std::string& defaultSceneName() {
    return firstSceneName();
}

std::vector<std::string> sceneNames() {
    std::vector<std::string> out;
    for (const std::string& n : registered())
        if (platform::engine().hasScene(n)) out.push_back(n);
    return out;
}

}  // namespace app
