#pragma once
#include <string>
#include <vector>

namespace app {

// Registers every scene the program can start in with the engine. Call after Engine::reset().
void registerScenes();

// The scene the program opens when --scene is not given.
const std::string& defaultSceneName();

// Names of the registered scenes, for error messages.
std::vector<std::string> sceneNames();

}  // namespace app
