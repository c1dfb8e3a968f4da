#pragma once
// The computer seats' levels the player chose, kept in the same store as the progress (one key
// each, saved crash-safe with it):
//   "level_opponents"  text: the level of the left and right seats
//   "level_partner"    text: the level of the top seat
// Each is the name of one of the computer player's levels (ai::LEVELS: "Classic", "Strong",
// "Expert"); a missing key is Classic (the game as it always played). Anything else counts as
// Classic with a logged warning, and the store keeps it until the player chooses again.
#include <string>
#include <vector>

namespace settings {

inline const std::string LEVEL_OPPONENTS = "level_opponents";
inline const std::string LEVEL_PARTNER = "level_partner";

// The levels on offer, as stored and shown: the computer player's, by its names, from the
// weakest; the first is the default.
const std::vector<std::string>& levelNames();
// What a level does, in one line ("" for a name not on offer).
std::string levelSummary(const std::string& name);

struct Levels {
    std::string opponents = levelNames().front();
    std::string partner = levelNames().front();
    bool operator==(const Levels&) const = default;

    // The level of a computer seat (LEFT, TOP or RIGHT).
    const std::string& ofSeat(int seat) const { return seat == 2 ? partner : opponents; }
};

// The level after `name` in the list (step +1) or before it (step -1), stopping at the ends.
std::string stepLevel(const std::string& name, int step);

// With `warn`, every damaged entry is named in a warning (once, at start).
Levels loadLevels(bool warn = false);
// Writes both keys and saves the store; false when it could not be written.
bool saveLevels(const Levels& levels);

// What the table shows, e.g. "Opponents: Expert · Partner: Classic".
std::string levelsLabel(const Levels& levels);

}  // namespace settings
