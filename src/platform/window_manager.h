#pragma once
// What the desktop around the window can do. Full screen the usual way is a request to the window
// manager; a bare X server (Xvfb, a kiosk) has none, and the request is lost while SDL believes it
// was granted, so the picture is drawn for a screen the window does not cover.
#include <SDL.h>

namespace platform {

// False only when the window is on X11 and no window manager says it runs there
// (_NET_SUPPORTING_WM_CHECK on the root window).
bool windowManagerRunning(SDL_Window* window);

// The X connection under an SDL window, so the frame loop can sleep on it without SDL reading the
// display several times over at every wake-up. No connection (fd -1) off X.
class X11Connection {
  public:
    X11Connection() = default;
    explicit X11Connection(SDL_Window* window);
    // What to poll for input from the display, or -1.
    int fd() const { return mFd; }
    // Events that have come from the display and wait to be taken: those read already, and (with
    // `read`) any that arrived meanwhile, read without waiting.
    int queued(bool read = true) const;

  private:
    void* mDisplay = nullptr;
    int mFd = -1;
    int (*mEventsQueued)(void*, int) = nullptr;
};

}  // namespace platform
