#pragma once

namespace app {

inline constexpr const char* DEMO_TABLE_SCENE = "DemoTable";

// A dealt table to look at: the felt, the player's fanned hand, the other seats' backs, their
// profile panels, a trick in play, the trump, chips and scores. Hand cards lift when tapped.
void buildDemoTable();

}  // namespace app
