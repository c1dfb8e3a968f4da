#pragma once
#include "platform/scene.h"

class GameManager;

// The game scene's dialogs: their components go on the controller's object (host), their panels
// under the dialog layer.
void buildGameDialogs(platform::SceneObject* host, platform::SceneObject* layer, GameManager* gm);
