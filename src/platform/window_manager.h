#pragma once
// What the desktop around the window can do. Full screen the usual way is a request to the window
// manager; a bare X server (Xvfb, a kiosk) has none, and the request is lost while SDL believes it
// was granted, so the picture is drawn for a screen the window does not cover.
#include <SDL.h>

namespace platform {

// False only when the window is on X11 and no window manager says it runs there
// (_NET_SUPPORTING_WM_CHECK on the root window).
bool windowManagerRunning(SDL_Window* window);

}  // namespace platform
