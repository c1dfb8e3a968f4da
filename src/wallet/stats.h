#pragma once
// The player's statistics, kept in the same store as the progress:
//   "stats_cut_matches", "stats_cut_wins", "stats_hide_matches", "stats_hide_wins"  ints
//   "stats_best_streak", "stats_tens", "stats_sweeps"                                ints
//   "stats_most_chips"  text: decimal, like "chips"
// The current streak is the game's own "streak". A damaged entry (a text where a count belongs, a
// negative count) reads as 0, with a logged warning.
#include <cstdint>
#include <string>

namespace platform {
class PrefsStore;
}

namespace stats {

inline const std::string CUT_MATCHES = "stats_cut_matches";
inline const std::string CUT_WINS = "stats_cut_wins";
inline const std::string HIDE_MATCHES = "stats_hide_matches";
inline const std::string HIDE_WINS = "stats_hide_wins";
inline const std::string BEST_STREAK = "stats_best_streak";
inline const std::string TENS = "stats_tens";
inline const std::string SWEEPS = "stats_sweeps";
inline const std::string MOST_CHIPS = "stats_most_chips";

struct ModeStats {
    int matches = 0;
    int wins = 0;
    // Whole percent, rounded; 0 before the first match.
    int winRatePercent() const;
};

struct Stats {
    ModeStats cut, hide;
    int currentStreak = 0;
    int bestStreak = 0;
    int tens = 0;    // tens our team took
    int sweeps = 0;  // matches in which our team took all four tens
    int64_t mostChips = 0;

    ModeStats all() const { return {cut.matches + hide.matches, cut.wins + hide.wins}; }
};

// Reads the record. The best streak is never below the current one, nor the most chips below the
// wallet as stored, nor below the starting chips every profile begins with (until a reset, which
// makes the chips held then the record).
Stats load(bool warn = true);

// A match just ended in `mode` (101 cut, 102 hide): counts it and saves the store. `streak` and
// `chips` are the table's values after the result.
void recordMatch(int mode, bool won, int ourTens, int streak, int64_t chips);

// The wallet was just written with `chips`: raises the most chips held if this is more (a record
// not written yet stands at the starting chips, so a first stake never lowers it). Leaves the
// saving to the caller, so the record and the wallet reach the disk together.
void noteChipsHeld(platform::PrefsStore& store, int64_t chips);

// Everything back to zero: the counts, the records, the current streak and the win count. The
// chips stay, and are the most held from now on. Saves the store.
void reset();

}  // namespace stats
