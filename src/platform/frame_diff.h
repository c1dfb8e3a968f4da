#pragma once
// What changed on screen between two frames. A back end describes each thing it draws by an
// identity (the component), a fingerprint of everything that decides its pixels (texture,
// colour, transform, draw-order stamps) and its bounds in output pixels; FrameDiff compares
// that with the last frame and answers with the rectangles to draw again. Nothing here knows
// SDL, so every back end (the window, the offscreen pictures, a browser canvas) shares it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(w) * h; }
    PixelRect united(const PixelRect& o) const;
    PixelRect intersected(const PixelRect& o) const;
    bool intersects(const PixelRect& o) const { return !intersected(o).empty(); }
    bool operator==(const PixelRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// 64-bit fingerprint of plain bytes (FNV-1a with a final mix), for FrameDiff states.
uint64_t fingerprint(const void* data, size_t bytes, uint64_t seed = 0);

class FrameDiff {
  public:
    enum class Change { None, Partial, Full };

    // Where a drawn thing's corners land (output pixels, x then y, up to MAX_CORNERS of them) and
    // a fingerprint of everything else that decides its pixels: what lets a move too small to see
    // wait for the next frame.
    static constexpr int MAX_CORNERS = 8;
    struct Shape {
        uint64_t look = 0;
        int count = 0;
        float xy[2 * MAX_CORNERS] = {};
    };

    // Starts the records of a new frame drawn into an output of w x h pixels.
    void begin(int outputWidth, int outputHeight);
    // One drawn thing. Keys are unique within a frame.
    void add(const void* key, uint64_t state, const PixelRect& bounds);
    void add(const void* key, uint64_t state, const PixelRect& bounds, const Shape& shape);

    // With a threshold above 0, a thing that only moved (same look), by less than that many pixels
    // at every corner from where the screen shows it, and is still moving, is left as shown: no
    // rectangle is drawn for it until its move adds up to the threshold, it comes to rest (it is
    // drawn where it stopped at the next frame), or something drawn next to it touches it. The
    // frame then lags the scene by less than the threshold; pending() says so, and the caller
    // keeps stepping. Off (0) by default: pictures and tests see every change.
    void setSubPixelThreshold(float pixels) { mSubPixel = pixels; }
    float subPixelThreshold() const { return mSubPixel; }
    // Something moved that the screen does not show yet.
    bool pending() const { return mPending; }
    // The clock of the frames (seconds), for telling how fast the small moves go.
    void setClock(double now) { mNow = now; }
    // When the slow movers (things whose moves were held until they added up) will next have moved
    // by the threshold, going on as they went (infinity: none is known). A mover counts as slow
    // from its first held move until it is drawn after a move that was not held, or is gone.
    double nextSlowMove() const { return mNextSlowMove; }
    // The last frame drew nothing but slow movers (or nothing at all): nothing else was changing.
    bool onlySlowChanges() const { return mOnlySlow; }
    // A slow mover drawn when it was expected to have moved by the threshold stays one when it has
    // moved by less than this many times the threshold.
    static constexpr float SLOW_MOVE_MOST = 2.0f;
    // Compares this frame with the last one. For Partial, `dirty` holds a few disjoint-ish
    // rectangles inside the output that cover every pixel that may differ; for Full (the first
    // frame, a new output size, invalidate(), or most of the output changed) draw everything.
    Change finish(std::vector<PixelRect>& dirty);
    // The next frame is drawn whole (the window was exposed or its surface replaced).
    void invalidate() { mInvalid = true; }

    // When the changed area passes this share of the output, one full redraw is cheaper.
    static constexpr double FULL_REDRAW_SHARE = 0.6;
    // At most this many rectangles; closer ones are merged first.
    static constexpr size_t MAX_RECTS = 12;

  private:
    struct Record {
        const void* key;
        uint64_t state;  // as shown on screen
        PixelRect bounds;
        uint64_t seen;  // as collected in the last frame
        Shape shape;
        double shownAt = 0.0;  // clock of the frame that drew it as shown
        double rate = 0.0;     // pixels a second of a slow mover; 0: not one
        bool held = false;     // moved since shownAt by less than the threshold
    };
    static float moved(const Shape& a, const Shape& b);
    std::vector<Record> mPrev;  // sorted by key
    std::vector<Record> mCur;
    int mWidth = -1;
    int mHeight = -1;
    int mPrevWidth = -1;
    int mPrevHeight = -1;
    bool mInvalid = true;
    float mSubPixel = 0.0f;
    bool mPending = false;
    double mNow = 0.0;
    double mNextSlowMove = 0.0;
    bool mOnlySlow = false;
};

// Merges overlapping or nearby rectangles until at most `maxRects` remain (a merge costs the
// area it adds), clipped to `bounds`.
void mergeRects(std::vector<PixelRect>& rects, size_t maxRects, const PixelRect& bounds);

}  // namespace platform
