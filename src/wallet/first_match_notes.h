#pragma once
// Whether the next match teaches: a profile's first match shows short notes on what matters, one
// at a time; the help can ask for them again. Kept in the progress store:
//   "first_match_notes"  int: 1 once a match's notes were seen to the end or skipped; 0 to show
//                        them again. Missing: the next match teaches if no match was played yet.
//   "hold_to_see_matches" int: in how many matches the word "hold to see" stood by the player's
//                        hidden card (it does in the first HOLD_HINT_MATCHES).
// A damaged entry counts as missing, with a logged warning.
#include <string>

namespace first_match {

inline const std::string NOTES_KEY = "first_match_notes";
inline const std::string HOLD_HINT_KEY = "hold_to_see_matches";
inline constexpr int HOLD_HINT_MATCHES = 3;

// The next match shows the notes.
bool pending(bool warn = false);
// Seen to the end or skipped: no more; saved at once.
void done();
// Shown again in the next match; saved at once.
void replay();

// The player has just hidden a card: whether "hold to see" stands by it in this match (the
// first few times); counts it and saves when it does.
bool holdHintWanted();

}  // namespace first_match
