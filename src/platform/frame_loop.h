#pragma once
// The pacing of a frame loop that draws only what changed, shared by every window back end (the SDL
// window here, a browser's animation frames): after each frame it says how long the loop may rest.
//
// A loop over any back end:
//   engine().step(dt);                        // dt: the real time since the last step
//   bool shown = renderer.renderIfChanged();  // nothing drawn or presented when nothing changed
//   double rest = restAfterFrame(shown);      // then sleep until input or `rest` seconds pass
// While something moves it asks for the next frame FRAME_PERIOD later; otherwise it rests until the
// next moment something is due on its own (a routine's wait, a tween's start or end), or for ever
// (until input) when nothing is; a web reply on its way is looked for every EXTERNAL_POLL.
#include <limits>

namespace platform {

inline constexpr double FRAME_PERIOD = 1.0 / 60.0;
inline constexpr double EXTERNAL_POLL = 0.01;
inline constexpr double REST_FOR_EVER = std::numeric_limits<double>::infinity();
// While only slow moves go on, the loop rests until they add up to a pixel, but never longer than
// this, so one that speeds up is seen soon.
inline constexpr double LONGEST_SLOW_REST = 0.1;

// Seconds of engine time from now until the loop must step again; `alsoDueAt` is an extra engine
// time at which the caller has work (a script step). Never less than FRAME_PERIOD, so a routine
// that waits frame after frame cannot spin the loop.
double restAfterFrame(bool shown, double alsoDueAt = REST_FOR_EVER);

}  // namespace platform
