/*
 * Gets the X11 handles of a window from SDL and calls Xlib through pointers looked up at run time.
 * windowManagerRunning asks the server once per call, while X11Connection keeps the display, its
 * descriptor and one function for later calls to queued(). Without SDL's X11 driver the answers
 * are fixed: a manager is there, and no events wait.
 */
#include "platform/window_manager.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace platform {

bool windowManagerRunning(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller has, so it must be
    // filled in before the call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // Xlib came with SDL; its functions are looked up rather than linked, so nothing else of the
    // program depends on X.
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using RootWindow = ::Window (*)(Display*);
    using GetProperty = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto internAtom = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    auto rootWindow = reinterpret_cast<RootWindow>(dlsym(RTLD_DEFAULT, "XDefaultRootWindow"));
    auto getProperty = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    // When the question cannot be asked, the answer is true, as for a window that is not on X11.
    if (!internAtom || !rootWindow || !getProperty || !xfree) return true;
    Display* display = info.info.x11.display;
    Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (check != 0 && getProperty(display, rootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                  &format, &items, &after, &data) == Success)
        found = type != 0 && items > 0;
    // Xlib allocated the data, so XFree must release it, whatever the answer was.
    if (data) xfree(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

X11Connection::X11Connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL loads Xlib privately; asking for it again gives the same library.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return;
    using ConnectionNumber = int (*)(Display*);
    auto connection = reinterpret_cast<ConnectionNumber>(dlsym(x11, "XConnectionNumber"));
    mEventsQueued = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XEventsQueued"));
    if (!connection || !mEventsQueued) return;
    // Set only once both functions are found; an earlier return leaves fd() at -1 and queued() at
    // 0. The display stays SDL's and is not closed here.
    mDisplay = info.info.x11.display;
    mFd = connection(info.info.x11.display);
#else
    (void)window;
#endif
}

// Only counts the events; they stay in Xlib's queue for SDL to take.
int X11Connection::queued(bool read) const {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!mDisplay || !mEventsQueued) return 0;
    // QueuedAfterReading: what Xlib holds, and what the socket has for it now, without blocking.
    return mEventsQueued(mDisplay, read ? QueuedAfterReading : QueuedAlready);
#else
    (void)read;
    return 0;
#endif
}

}  // namespace platform
