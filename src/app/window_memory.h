#pragma once
// The window's size, place and full-screen state, remembered from one run to the next in the
// player's store: "window_x", "window_y", "window_width", "window_height" and
// "window_fullscreen" (ints). A stored value that makes no sense (a size of 3 pixels, a text) is
// ignored with a logged warning, and the window opens as if nothing were stored.
#include "platform/render_sdl.h"

namespace app {

// Applies what is remembered to settings the command line left open: the size unless --size was
// given, full screen when remembered (or asked for), the place.
void recallWindow(platform::WindowSettings& settings, bool sizeGiven);

// Remembers the window as it is now and saves the store.
void rememberWindow(const platform::WindowRenderer::Geometry& geometry);

}  // namespace app
