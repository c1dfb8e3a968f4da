#pragma once
// The settings and statistics screens, both reached from the title.
//
// Tappable objects of "SettingsScene": "EffectsSwitch", "MusicSwitch", "Speed100", "Speed150",
// "Speed200", "Speed300", "FourColourSwitch", "SettingsClose". Of "StatsScene": "StatsReset",
// "StatsClose", and in the question "ResetYes", "ResetNo".
#include <string>

inline const std::string SETTINGS_SCENE = "SettingsScene";
inline const std::string STATS_SCENE = "StatsScene";

void buildSettingsScene();
void buildStatsScene();
// Registers "SettingsScene" and "StatsScene" with the engine.
void registerComfortScenes();
