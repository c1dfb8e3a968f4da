#pragma once

// Builds the game table: every node, label, image, sound and dialog the controller uses.
void buildGameScene();
// Registers "GameScene" with the engine.
void registerGameScenes();
