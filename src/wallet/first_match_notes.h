#pragma once
// Whether the next match teaches: a profile's first match shows short notes on what matters, one
// at a time; the help can ask for them again. Kept in the progress store:
//   "first_match_notes"  int: 1 once a match's notes were seen to the end or skipped; 0 to show
//                        them again. Missing: the next match teaches if no match was played yet.
// A damaged entry counts as missing, with a logged warning.
#include <string>

namespace first_match {

inline const std::string NOTES_KEY = "first_match_notes";

// The next match shows the notes.
bool pending(bool warn = false);
// Seen to the end or skipped: no more; saved at once.
void done();
// Shown again in the next match; saved at once.
void replay();

}  // namespace first_match
