#include "platform/frame_diff.h"

#include <algorithm>
#include <limits>

namespace platform {

PixelRect PixelRect::united(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    int x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::intersected(const PixelRect& o) const {
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

uint64_t fingerprint(const void* data, size_t bytes, uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = 1469598103934665603ull ^ seed;
    for (size_t i = 0; i < bytes; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    // FNV alone mixes the last bytes weakly; finish like splitmix64.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

namespace {
long long mergeCost(const PixelRect& a, const PixelRect& b) {
    return a.united(b).area() - a.area() - b.area();
}
}  // namespace

void mergeRects(std::vector<PixelRect>& rects, size_t maxRects, const PixelRect& bounds) {
    // Each rectangle joins any kept one whose union costs no more than drawing them apart (and
    // the grown one is tried again); past maxRects the cheapest pair is merged. Rectangles left
    // overlapping are each drawn whole, which is only slower, never wrong.
    size_t kept = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        PixelRect c = rects[i].intersected(bounds);
        if (c.empty()) continue;
        for (size_t j = 0; j < kept;) {
            if (mergeCost(rects[j], c) <= 0) {
                c = c.united(rects[j]);
                rects[j] = rects[--kept];
                j = 0;
            } else {
                ++j;
            }
        }
        rects[kept++] = c;
        while (kept > maxRects) {
            long long best = std::numeric_limits<long long>::max();
            size_t bi = 0, bj = 1;
            for (size_t a = 0; a < kept; ++a)
                for (size_t b = a + 1; b < kept; ++b)
                    if (long long cost = mergeCost(rects[a], rects[b]); cost < best) best = cost, bi = a, bj = b;
            rects[bi] = rects[bi].united(rects[bj]);
            rects[bj] = rects[--kept];
        }
    }
    rects.resize(kept);
}

void FrameDiff::begin(int outputWidth, int outputHeight) {
    mCur.clear();
    mWidth = outputWidth;
    mHeight = outputHeight;
}

void FrameDiff::add(const void* key, uint64_t state, const PixelRect& bounds) {
    mCur.push_back({key, state, bounds});
}

FrameDiff::Change FrameDiff::finish(std::vector<PixelRect>& dirty) {
    dirty.clear();
    std::sort(mCur.begin(), mCur.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    bool full = mInvalid || mWidth != mPrevWidth || mHeight != mPrevHeight;
    if (!full) {
        // Walk both sorted lists: anything new, gone or changed marks its old and new bounds.
        size_t i = 0, j = 0;
        while (i < mPrev.size() || j < mCur.size()) {
            if (j == mCur.size() || (i < mPrev.size() && mPrev[i].key < mCur[j].key)) {
                dirty.push_back(mPrev[i++].bounds);
            } else if (i == mPrev.size() || mCur[j].key < mPrev[i].key) {
                dirty.push_back(mCur[j++].bounds);
            } else {
                if (mPrev[i].state != mCur[j].state) {
                    dirty.push_back(mPrev[i].bounds);
                    if (!(mCur[j].bounds == mPrev[i].bounds)) dirty.push_back(mCur[j].bounds);
                }
                ++i, ++j;
            }
        }
    }
    mPrev.swap(mCur);
    mPrevWidth = mWidth;
    mPrevHeight = mHeight;
    mInvalid = false;
    if (full) return Change::Full;
    PixelRect output{0, 0, mWidth, mHeight};
    mergeRects(dirty, FrameDiff::MAX_RECTS, output);
    if (dirty.empty()) return Change::None;
    long long area = 0;
    for (const PixelRect& r : dirty) area += r.area();
    if (static_cast<double>(area) > FULL_REDRAW_SHARE * static_cast<double>(output.area())) {
        dirty.clear();
        return Change::Full;
    }
    return Change::Partial;
}

}  // namespace platform
