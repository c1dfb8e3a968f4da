#pragma once
// The picture a software-drawn window is drawn into on X, shared with the X server (MIT-SHM), and
// shown a few rectangles at a time. SDL's own window surface does the same but waits for a reply
// from the server after every present (a round trip in which Xlib reads the socket some thirty
// times); here a present only sends the rectangles, and the next drawing into the picture waits
// for the server's word that it has copied them, which has come by then.
//
// Off X, on a remote display without shared memory, or when anything of it cannot be had, there
// is no frame (ok() is false) and the window keeps SDL's surface.
#include <SDL.h>

#include <memory>

#include "platform/frame_diff.h"

namespace platform {

class X11Frame {
  public:
    // A frame of the window's size in pixels; not ok() when it cannot be made.
    X11Frame(SDL_Window* window, int width, int height);
    ~X11Frame();
    X11Frame(const X11Frame&) = delete;
    X11Frame& operator=(const X11Frame&) = delete;

    bool ok() const { return mSurface != nullptr; }
    // The picture to draw into: 32-bit pixels in the window's own order.
    SDL_Surface* surface() const { return mSurface; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // Shows the rectangles (the whole frame when there are none); returns at once.
    void present(const PixelRect* rects, int count);
    // Waits until the server has copied what the last present sent, so the picture may be drawn
    // into again. Does nothing when it has (the usual case by the next frame).
    void awaitCopied();
    // True while a present is still being copied.
    bool copying() const { return mCopying; }

    // Reads what the display has sent, without waiting, and drops the copy confirmations: the rest
    // (input) is left for SDL.
    void takeCompletions();

    struct Api;

  private:
    const Api* mApi = nullptr;
    void* mDisplay = nullptr;
    unsigned long mWindow = 0;
    void* mGc = nullptr;
    void* mImage = nullptr;
    struct Segment;
    std::unique_ptr<Segment> mSegment;
    SDL_Surface* mSurface = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mCompletionType = -1;
    // The number of the last copy sent, and whether the server may still be reading the picture.
    unsigned long mAwaited = 0;
    bool mCopying = false;
};

}  // namespace platform
