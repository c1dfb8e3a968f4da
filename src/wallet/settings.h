#pragma once
// The player's choices of how the game looks and sounds, kept in the same store as the progress
// (one key each, saved crash-safe with it):
//   "sound"             int 1/0: the old single setting; on its own it stands for both below, and
//                       it is kept equal to the effects (the table's sound control writes it)
//   "sound_effects"     int 1/0: sound effects (missing: as "sound")
//   "music"             int 1/0: the music (missing: as "sound")
//   "anim_speed"        int, percent of normal: 100, 150, 200 or 300 (missing: 100)
//   "four_colour_deck"  int 1/0: clubs green and diamonds blue (missing: 0)
//   "text_size"         int, percent: the labels' size, 100, 125 or 150 (missing: 100)
//   "trick_pause"       int: how long a finished trick stays on the table, 0 as the table
//                       always paced it, 1 a second more, 2 until a tap or a key (missing: 0)
// A stored value of the wrong kind or out of range counts as missing, with a logged warning; the
// store itself is left as it is until the player changes that setting.
#include <array>
#include <string>

namespace settings {

inline const std::string SOUND = "sound";
inline const std::string SOUND_EFFECTS = "sound_effects";
inline const std::string MUSIC = "music";
inline const std::string ANIM_SPEED = "anim_speed";
inline const std::string FOUR_COLOUR_DECK = "four_colour_deck";
inline const std::string TEXT_SIZE = "text_size";
inline const std::string TRICK_PAUSE = "trick_pause";

// The speeds on offer, in percent of normal.
inline constexpr std::array<int, 4> SPEEDS{100, 150, 200, 300};
// The labels' sizes on offer, in percent.
inline constexpr std::array<int, 3> TEXT_SIZES{100, 125, 150};
// How long a finished trick stays on the table before it is cleared.
enum class TrickPause { AsNow = 0, OneSecond = 1, UntilTap = 2 };
inline constexpr std::array<int, 3> TRICK_PAUSES{0, 1, 2};
// The extra seconds of a one-second pause.
inline constexpr double TRICK_PAUSE_SECONDS = 1.0;

struct Settings {
    bool effects = true;
    bool music = true;
    int speedPercent = 100;
    bool fourColourDeck = false;
    int textPercent = 100;
    TrickPause trickPause = TrickPause::AsNow;

    // How many times faster than normal the table runs.
    double speed() const { return speedPercent / 100.0; }
    // How much larger the labels are drawn.
    float textScale() const { return textPercent / 100.0f; }
    // What the title's single toggle shows: on while anything is heard.
    bool anySound() const { return effects || music; }
    bool operator==(const Settings&) const = default;
};

// Reads the settings. With `warn`, every damaged entry is named in a warning (the game does this
// once at start; the screens read quietly).
Settings load(bool warn = false);

// Writes every key (and "sound", as the effects) and saves the store. False when the
// store could not be written (the store has logged why).
bool save(const Settings& s);

// "1×", "1.5×", "2×", "3×".
std::string speedLabel(int percent);
// The next speed on offer after `percent` (step +1) or before it (step -1), stopping at the ends.
int stepSpeed(int percent, int step);
// "100 %", "125 %", "150 %".
std::string textSizeLabel(int percent);
// "As now", "1 second", "Until a tap".
std::string trickPauseLabel(TrickPause pause);
// As stepSpeed, over the text sizes.
int stepTextSize(int percent, int step);

}  // namespace settings
