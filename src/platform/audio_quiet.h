#pragma once
// Sound libraries that print their own complaints straight to standard error (ALSA does, for
// every device it probes on a machine without a sound card) are told to keep quiet; the audio
// device says in the game's log, in one line, how it opened.
namespace platform {

// Safe to call more than once and before SDL's audio is up. Returns how many library messages
// have been held back so far.
int quietAudioLibraries();

}  // namespace platform
