#include "platform/frame_diff.h"

#include <algorithm>
#include <cmath>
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
                    if (long long cost = mergeCost(rects[a], rects[b]); cost < best)
                        best = cost, bi = a, bj = b;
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
    mCur.push_back({key, state, bounds, state, Shape{}, mNow});
}

void FrameDiff::add(const void* key, uint64_t state, const PixelRect& bounds, const Shape& shape) {
    mCur.push_back({key, state, bounds, state, shape, mNow});
}

// How far the farthest corner moved; infinite when the two cannot be compared.
float FrameDiff::moved(const Shape& a, const Shape& b) {
    if (a.count == 0 || a.count != b.count || a.look != b.look) return std::numeric_limits<float>::infinity();
    float most = 0.0f;
    for (int i = 0; i < 2 * a.count; ++i) most = std::max(most, std::abs(a.xy[i] - b.xy[i]));
    return most;
}

FrameDiff::Change FrameDiff::finish(std::vector<PixelRect>& dirty) {
    dirty.clear();
    std::sort(mCur.begin(), mCur.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    bool full = mInvalid || mWidth != mPrevWidth || mHeight != mPrevHeight;
    mOnlySlow = !full;
    // Small moves left as shown: the record as collected, kept aside while the screen's stays.
    std::vector<std::pair<size_t, Record>> held;
    if (!full) {
        // Walk both sorted lists: anything new, gone or changed marks its old and new bounds.
        size_t i = 0, j = 0;
        while (i < mPrev.size() || j < mCur.size()) {
            if (j == mCur.size() || (i < mPrev.size() && mPrev[i].key < mCur[j].key)) {
                dirty.push_back(mPrev[i++].bounds);
                mOnlySlow = false;
            } else if (i == mPrev.size() || mCur[j].key < mPrev[i].key) {
                dirty.push_back(mCur[j++].bounds);
                mOnlySlow = false;
            } else {
                if (mPrev[i].state != mCur[j].state) {
                    const float by = mSubPixel > 0.0f ? moved(mCur[j].shape, mPrev[i].shape) : 0.0f;
                    if (mSubPixel > 0.0f && mCur[j].state != mPrev[i].seen && by < mSubPixel) {
                        held.emplace_back(j, mCur[j]);
                        const uint64_t seen = mCur[j].state;
                        mCur[j] = mPrev[i];
                        mCur[j].seen = seen;
                        mCur[j].held = true;
                        // Its pace so far, taken as it goes on.
                        const double since = mNow - mPrev[i].shownAt;
                        mCur[j].rate = by > 0.0f && since > 0.0 ? by / since : 0.0;
                    } else {
                        dirty.push_back(mPrev[i].bounds);
                        if (!(mCur[j].bounds == mPrev[i].bounds)) dirty.push_back(mCur[j].bounds);
                        // Drawn after held moves that added up, or a slow mover's move of about
                        // the threshold: a slow mover, at the pace it showed. Any other change: no
                        // longer known to be slow.
                        const double since = mNow - mPrev[i].shownAt;
                        const bool slow =
                            mPrev[i].held || (mPrev[i].rate > 0.0 && by < SLOW_MOVE_MOST * mSubPixel);
                        mCur[j].rate =
                            slow && std::isfinite(by) && by > 0.0f && since > 0.0 ? by / since : 0.0;
                        if (mCur[j].rate == 0.0) mOnlySlow = false;
                    }
                } else {
                    // Unchanged: as shown. A slow mover changes a little every frame; one that
                    // did not has stopped.
                    mCur[j].shownAt = mPrev[i].shownAt;
                    mCur[j].held = mPrev[i].held;
                }
                ++i, ++j;
            }
        }
    }
    // A held thing that a drawn rectangle touches is drawn too, where it is now (else the part
    // inside the rectangle would jump and the rest not); that may touch others in turn.
    for (bool grew = !held.empty(); grew;) {
        grew = false;
        for (auto it = held.begin(); it != held.end();) {
            const Record& shown = mCur[it->first];
            bool touched = false;
            for (const PixelRect& r : dirty)
                if (r.intersects(shown.bounds) || r.intersects(it->second.bounds)) touched = true;
            if (!touched) {
                ++it;
                continue;
            }
            dirty.push_back(shown.bounds);
            dirty.push_back(it->second.bounds);
            // Drawn where it is now, as a slow mover still.
            const double rate = mCur[it->first].rate;
            mCur[it->first] = it->second;
            mCur[it->first].rate = rate;
            it = held.erase(it);
            grew = true;
        }
    }
    PixelRect output{0, 0, mWidth, mHeight};
    Change change = Change::Partial;
    if (full) {
        change = Change::Full;
    } else {
        mergeRects(dirty, FrameDiff::MAX_RECTS, output);
        long long area = 0;
        for (const PixelRect& r : dirty) area += r.area();
        if (dirty.empty())
            change = Change::None;
        else if (static_cast<double>(area) > FULL_REDRAW_SHARE * static_cast<double>(output.area()))
            change = Change::Full;
    }
    if (change == Change::Full) {
        dirty.clear();
        // Everything is drawn as it is now.
        for (auto& [j, now] : held) {
            const double rate = mCur[j].rate;
            mCur[j] = now;
            mCur[j].rate = rate;
        }
        held.clear();
    }
    mPending = !held.empty();
    // When the slow movers will have added up to the threshold again.
    mNextSlowMove = std::numeric_limits<double>::infinity();
    if (mSubPixel > 0.0f)
        for (Record& r : mCur)
            if (r.rate > 0.0) mNextSlowMove = std::min(mNextSlowMove, r.shownAt + mSubPixel / r.rate);
    mPrev.swap(mCur);
    mPrevWidth = mWidth;
    mPrevHeight = mHeight;
    mInvalid = false;
    return change;
}

}  // namespace platform
