#include "app/scenes.h"

#include "app/demo_scene.h"
#include "platform/engine.h"

namespace app {

namespace {
const std::vector<std::string>& registered() {
    static const std::vector<std::string> names = {DEMO_TABLE_SCENE};
    return names;
}
}  // namespace

void registerScenes() {
    platform::engine().registerScene(DEMO_TABLE_SCENE, buildDemoTable);
}

const std::string& defaultSceneName() {
    static const std::string name = DEMO_TABLE_SCENE;
    return name;
}

std::vector<std::string> sceneNames() {
    return registered();
}

}  // namespace app
