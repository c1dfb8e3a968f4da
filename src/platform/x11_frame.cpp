#include "platform/x11_frame.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace platform {

#if defined(SDL_VIDEO_DRIVER_X11)

// Xlib and its shared-memory extension come with SDL; their functions are looked up rather than
// linked, so nothing else of the program depends on X.
struct X11Frame::Api {
    decltype(&::XShmQueryExtension) shmQueryExtension = nullptr;
    decltype(&::XShmGetEventBase) shmGetEventBase = nullptr;
    decltype(&::XShmCreateImage) shmCreateImage = nullptr;
    decltype(&::XShmAttach) shmAttach = nullptr;
    decltype(&::XShmDetach) shmDetach = nullptr;
    decltype(&::XShmPutImage) shmPutImage = nullptr;
    decltype(&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&::XCreateGC) createGC = nullptr;
    decltype(&::XFreeGC) freeGC = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XFlush) flush = nullptr;
    decltype(&::XCheckTypedEvent) checkTypedEvent = nullptr;
    decltype(&::XConnectionNumber) connectionNumber = nullptr;
    decltype(&::XDisplayString) displayString = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&::XNextRequest) nextRequest = nullptr;
    decltype(&::XLastKnownRequestProcessed) lastKnownRequestProcessed = nullptr;
    bool ok = false;

    static const Api& get() {
        static const Api api = load();
        return api;
    }

  private:
    template <typename F>
    static bool find(void* lib, const char* name, F& out) {
        out = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
        return out != nullptr;
    }
    static Api load() {
        Api a;
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!x11) x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xext = dlopen("libXext.so.6", RTLD_NOW);
        a.ok = find(xext, "XShmQueryExtension", a.shmQueryExtension) &&
               find(xext, "XShmGetEventBase", a.shmGetEventBase) &&
               find(xext, "XShmCreateImage", a.shmCreateImage) && find(xext, "XShmAttach", a.shmAttach) &&
               find(xext, "XShmDetach", a.shmDetach) && find(xext, "XShmPutImage", a.shmPutImage) &&
               find(x11, "XGetWindowAttributes", a.getWindowAttributes) &&
               find(x11, "XCreateGC", a.createGC) && find(x11, "XFreeGC", a.freeGC) &&
               find(x11, "XSync", a.sync) && find(x11, "XFlush", a.flush) &&
               find(x11, "XCheckTypedEvent", a.checkTypedEvent) &&
               find(x11, "XConnectionNumber", a.connectionNumber) &&
               find(x11, "XDisplayString", a.displayString) &&
               find(x11, "XSetErrorHandler", a.setErrorHandler) && find(x11, "XNextRequest", a.nextRequest) &&
               find(x11, "XLastKnownRequestProcessed", a.lastKnownRequestProcessed);
        // The libraries stay loaded for the life of the program, as SDL keeps them.
        return a;
    }
};

struct X11Frame::Segment {
    XShmSegmentInfo info{};
    bool attached = false;
};

namespace {

// Attaching shared memory fails on a display that is not on this machine; the failure comes as a
// protocol error, which must not end the program.
bool gAttachFailed = false;
int noteAttachError(Display*, XErrorEvent*) {
    gAttachFailed = true;
    return 0;
}

// A display on this machine: ":0", "unix:0" (not "host:0", where shared memory cannot reach).
bool localDisplay(const char* name) {
    if (!name) return false;
    return name[0] == ':' || std::strncmp(name, "unix:", 5) == 0;
}

}  // namespace

X11Frame::X11Frame(SDL_Window* window, int width, int height) : mWidth(width), mHeight(height) {
    const Api& api = Api::get();
    if (!api.ok || width <= 0 || height <= 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* dpy = info.info.x11.display;
    if (!localDisplay(api.displayString(dpy)) || !api.shmQueryExtension(dpy)) return;
    XWindowAttributes attrs;
    if (!api.getWindowAttributes(dpy, info.info.x11.window, &attrs) || !attrs.visual) return;
    // 32-bit pixels with red, green and blue in the bytes the renderer writes (XRGB8888), as SDL's
    // own surface has them on such a display; anything else stays with SDL.
    const Visual* v = attrs.visual;
    if (attrs.depth != 24 || v->red_mask != 0xff0000 || v->green_mask != 0x00ff00 || v->blue_mask != 0x0000ff)
        return;
    auto segment = std::make_unique<Segment>();
    XImage* image =
        api.shmCreateImage(dpy, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap, nullptr,
                           &segment->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return;
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
        image->f.destroy_image(image);
        return;
    }
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment->info.shmid < 0) {
        image->f.destroy_image(image);
        return;
    }
    segment->info.shmaddr = static_cast<char*>(shmat(segment->info.shmid, nullptr, 0));
    if (segment->info.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment->info.shmid, IPC_RMID, nullptr);
        image->f.destroy_image(image);
        return;
    }
    segment->info.readOnly = False;
    image->data = segment->info.shmaddr;
    gAttachFailed = false;
    auto previous = api.setErrorHandler(noteAttachError);
    const bool attached = api.shmAttach(dpy, &segment->info) != 0;
    api.sync(dpy, False);
    api.setErrorHandler(previous);
    // Gone from the system as soon as both sides let go of it, whatever happens to the program.
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    if (!attached || gAttachFailed) {
        shmdt(segment->info.shmaddr);
        image->data = nullptr;
        image->f.destroy_image(image);
        return;
    }
    segment->attached = true;
    mSurface = SDL_CreateRGBSurfaceWithFormatFrom(segment->info.shmaddr, width, height, 32,
                                                  image->bytes_per_line, SDL_PIXELFORMAT_RGB888);
    if (!mSurface) {
        api.shmDetach(dpy, &segment->info);
        api.sync(dpy, False);
        shmdt(segment->info.shmaddr);
        image->data = nullptr;
        image->f.destroy_image(image);
        return;
    }
    mApi = &api;
    mDisplay = dpy;
    mWindow = info.info.x11.window;
    mGc = api.createGC(dpy, mWindow, 0, nullptr);
    mImage = image;
    mSegment = std::move(segment);
    mCompletionType = api.shmGetEventBase(dpy) + ShmCompletion;
}

X11Frame::~X11Frame() {
    if (!mApi) return;
    Display* dpy = static_cast<Display*>(mDisplay);
    awaitCopied();
    if (mSurface) SDL_FreeSurface(mSurface);
    mApi->shmDetach(dpy, &mSegment->info);
    mApi->sync(dpy, False);
    shmdt(mSegment->info.shmaddr);
    XImage* image = static_cast<XImage*>(mImage);
    image->data = nullptr;
    image->f.destroy_image(image);
    if (mGc) mApi->freeGC(dpy, static_cast<GC>(mGc));
    takeCompletions();
}

void X11Frame::present(const PixelRect* rects, int count) {
    if (!mApi) return;
    Display* dpy = static_cast<Display*>(mDisplay);
    XImage* image = static_cast<XImage*>(mImage);
    const PixelRect whole{0, 0, mWidth, mHeight};
    if (count <= 0) {
        rects = &whole;
        count = 1;
    }
    for (int i = 0; i < count; ++i) {
        const PixelRect r = rects[i].intersected(whole);
        if (r.empty()) continue;
        // Each copy is confirmed by an event when the server is done with the picture; the event
        // carries the request's number, which tells Xlib (whoever reads it) how far the server got.
        mAwaited = mApi->nextRequest(dpy);
        mApi->shmPutImage(dpy, mWindow, static_cast<GC>(mGc), image, r.x, r.y, r.x, r.y,
                          static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), True);
        mCopying = true;
    }
    mApi->flush(dpy);
}

void X11Frame::takeCompletions() {
    if (!mApi) return;
    Display* dpy = static_cast<Display*>(mDisplay);
    XEvent e;
    // Reading them also reads whatever else has come, which SDL takes later.
    while (mApi->checkTypedEvent(dpy, mCompletionType, &e)) {
    }
    if (mCopying && mApi->lastKnownRequestProcessed(dpy) >= mAwaited) mCopying = false;
}

void X11Frame::awaitCopied() {
    if (!mApi || !mCopying) return;
    takeCompletions();
    Display* dpy = static_cast<Display*>(mDisplay);
    // The server copies as soon as it reads the request; a busy one may take a few milliseconds.
    constexpr Uint64 PATIENCE_MS = 100;
    const Uint64 until = SDL_GetTicks64() + PATIENCE_MS;
    while (mCopying) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= until) break;
        pollfd p{mApi->connectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, static_cast<int>(until - now));
        takeCompletions();
    }
    if (mCopying) {
        // A server this slow: a round trip settles it, since it answers only after the copies.
        mApi->sync(dpy, False);
        takeCompletions();
        mCopying = false;
    }
}

#else

struct X11Frame::Api {};
struct X11Frame::Segment {};
X11Frame::X11Frame(SDL_Window*, int width, int height) : mWidth(width), mHeight(height) {}
X11Frame::~X11Frame() = default;
void X11Frame::present(const PixelRect*, int) {}
void X11Frame::takeCompletions() {}
void X11Frame::awaitCopied() {}

#endif

}  // namespace platform
