/*
 * Takes the earliest of the engine's next event, the caller's own due time and the web-reply poll,
 * and turns it into a rest.
 */
#include "platform/frame_loop.h"

#include <algorithm>

#include "platform/engine.h"

namespace platform {

double restAfterFrame(bool shown, double alsoDueAt) {
    Engine& e = engine();
    if (shown || e.animating()) return FRAME_PERIOD;
    double next = std::min(e.nextEventTime(), alsoDueAt);
    if (e.externalPending()) next = std::min(next, e.time() + EXTERNAL_POLL);
    return std::max(next - e.time(), FRAME_PERIOD);
}

}  // namespace platform
