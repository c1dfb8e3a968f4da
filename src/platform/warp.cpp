#include "platform/warp.h"

#include <algorithm>
#include <cmath>

namespace platform {

PixelRect PixelAffine::bounds(int width, int height) const {
    glm::dvec2 c[4] = {origin, origin + du * double(width), origin + dv * double(height),
                       origin + du * double(width) + dv * double(height)};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const glm::dvec2& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    if (!(x1 - x0 < 1e6 && y1 - y0 < 1e6 && std::abs(x0) < 1e6 && std::abs(y0) < 1e6)) return {};
    int ix = static_cast<int>(std::floor(x0)), iy = static_cast<int>(std::floor(y0));
    return {ix, iy, static_cast<int>(std::ceil(x1)) - ix, static_cast<int>(std::ceil(y1)) - iy};
}

namespace {

// The four channels of a pixel are worked on together, each in a 16-bit lane of a 64-bit word
// (blue, red, green, alpha from the bottom), so one multiply serves all four.
using Wide = uint64_t;
constexpr Wide LANES = 0x00FF00FF00FF00FFull;
constexpr Wide HALF = 0x0080008000800080ull;
constexpr Wide ALPHA_LANE = 0x00FF000000000000ull;

inline Wide widen(uint32_t p) {
    return (p & 0x00FF00FFu) | ((Wide(p) & 0xFF00FF00u) << 24);
}
inline uint32_t narrow32(Wide w) {
    return uint32_t(w & 0x00FF00FFu) | uint32_t((w >> 24) & 0xFF00FF00u);
}

// 0..255 as a fraction of 256, 255 being the whole.
inline uint32_t whole256(uint32_t a) {
    return a + (a >> 7);
}

// Every channel times k / 256 (k in 0..256).
inline Wide scale(Wide w, uint32_t k) {
    return ((w * k + HALF) >> 8) & LANES;
}

// Colour times alpha, alpha kept.
inline Wide premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    const Wide w = widen(p);
    if (a == 255) return w;
    return (scale(w, whole256(a)) & ~ALPHA_LANE) | (Wide(a) << 48);
}

// a + (b - a) * f / 256 on each channel, f in 0..256.
inline Wide lerp(Wide a, Wide b, uint32_t f) {
    return ((a * (256 - f) + b * f + HALF) >> 8) & LANES;
}

// A premultiplied pixel over the one beneath it.
inline uint32_t over(uint32_t p, uint32_t d) {
    const uint32_t a = p >> 24;
    if (a == 255) return p;
    return p + narrow32(scale(widen(d), 256 - whole256(a)));
}

// The columns [lo, hi] of a row where c + k * x may lie in [0, limit); a little wide, since every
// pixel is tested again on its own.
void narrow(double c, double k, double limit, double& lo, double& hi) {
    if (std::abs(k) < 1e-12) {
        if (c < -1e-9 || c > limit + 1e-9) lo = 1, hi = 0;
        return;
    }
    double a = (0.0 - c) / k, b = (limit - c) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a - 1.0);
    hi = std::min(hi, b + 1.0);
}

// Calls sink(x, y, premultiplied pixel) for every pixel of `area` that the picture covers.
template <typename Sink>
void warpPixels(const WarpSource& src, const PixelAffine& m, glm::u8vec4 tint, const PixelRect& area,
                Sink&& sink) {
    const double det = m.det();
    const int W = src.width, H = src.height;
    if (area.empty() || !src.pixels || W <= 0 || H <= 0 || std::abs(det) < 1e-9) return;
    // Output pixel p to texel coordinates: (u, v) = M^-1 (p - origin), M = [du dv].
    const double ux = m.dv.y / det, uy = -m.dv.x / det;
    const double vx = -m.du.y / det, vy = m.du.x / det;
    // Tint as a premultiplied factor per channel, of 256.
    const bool tinted = tint != glm::u8vec4(255);
    const uint32_t ta = whole256(tint.a);
    const uint32_t tr = (whole256(tint.r) * ta) >> 8, tg = (whole256(tint.g) * ta) >> 8,
                   tb = (whole256(tint.b) * ta) >> 8;
    const uint32_t tintOf[4] = {tb, tr, tg, ta};  // by lane
    auto texel = [&](int i, int j) {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src.pixels) +
                                                 size_t(j) * src.pitch)[i];
    };
    // Texel coordinates are kept in 1/65536ths, offset by half a texel to the texel centres; a
    // row's steps are whole numbers, so a pixel's value does not depend on where its row began.
    const int64_t fux = std::llround(ux * 65536.0), fvx = std::llround(vx * 65536.0);
    const int64_t maxS = int64_t(W - 1) << 16, maxT = int64_t(H - 1) << 16;
    const int64_t limU = (int64_t(W) << 16) - 32768, limV = (int64_t(H) << 16) - 32768;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const double py = y + 0.5 - m.origin.y, px0 = 0.5 - m.origin.x;
        const double cu = ux * px0 + uy * py, cv = vx * px0 + vy * py;
        double lo = area.x, hi = area.x + area.w - 1;
        narrow(cu, ux, W, lo, hi);
        narrow(cv, vx, H, lo, hi);
        if (lo > hi) continue;
        const int x0 = std::max(area.x, static_cast<int>(std::floor(lo)));
        const int x1 = std::min(area.x + area.w, static_cast<int>(std::ceil(hi)) + 1);
        int64_t fs = std::llround((cu - 0.5) * 65536.0) + fux * x0;
        int64_t ft = std::llround((cv - 0.5) * 65536.0) + fvx * x0;
        for (int x = x0; x < x1; ++x, fs += fux, ft += fvx) {
            // Covered when the pixel's centre is on the picture: u in [0, W), v in [0, H).
            if (fs < -32768 || fs >= limU || ft < -32768 || ft >= limV) continue;
            // Past the outer texel centres the edge texel holds.
            const int s = static_cast<int>(std::clamp<int64_t>(fs, 0, maxS) >> 8);
            const int t = static_cast<int>(std::clamp<int64_t>(ft, 0, maxT) >> 8);
            const int i = s >> 8, j = t >> 8;
            const int i1 = std::min(i + 1, W - 1), j1 = std::min(j + 1, H - 1);
            const uint32_t p00 = texel(i, j), p10 = texel(i1, j), p01 = texel(i, j1), p11 = texel(i1, j1);
            if (((p00 | p10 | p01 | p11) >> 24) == 0) continue;
            const uint32_t fx = uint32_t(s & 255), fy = uint32_t(t & 255);
            Wide w00, w10, w01, w11;
            if (((p00 & p10 & p01 & p11) >> 24) == 255) {
                w00 = widen(p00), w10 = widen(p10), w01 = widen(p01), w11 = widen(p11);
            } else {
                // Blended premultiplied, so a transparent texel lends no colour to an edge.
                w00 = premultiply(p00), w10 = premultiply(p10), w01 = premultiply(p01),
                w11 = premultiply(p11);
            }
            Wide w = lerp(lerp(w00, w10, fx), lerp(w01, w11, fx), fy);
            if (tinted) {
                Wide t = 0;
                for (int lane = 0; lane < 4; ++lane)
                    t |= ((((w >> (16 * lane)) & 255) * tintOf[lane] + 128) >> 8) << (16 * lane);
                w = t;
            }
            const uint32_t p = narrow32(w);
            if (p >> 24) sink(x, y, p);
        }
    }
}

uint32_t* rowOf(const Pixels32& t, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(t.pixels) + size_t(y) * t.pitch);
}

}  // namespace

void warpOnto(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint, const PixelRect& clip,
              const Pixels32& target) {
    if (!target.pixels) return;
    const PixelRect area = clip.intersected({0, 0, target.width, target.height});
    warpPixels(src, toPixels, tint, area, [&](int x, int y, uint32_t p) {
        uint32_t& d = rowOf(target, y)[x];
        d = over(p, d);
    });
}

WarpedPicture warpPicture(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint,
                          const PixelRect& region) {
    WarpedPicture out;
    out.region = region.empty() ? PixelRect{} : region;
    out.pixels.assign(
        size_t(out.region.w > 0 ? out.region.w : 0) * size_t(out.region.h > 0 ? out.region.h : 0), 0);
    warpPixels(src, toPixels, tint, out.region, [&](int x, int y, uint32_t p) {
        out.pixels[size_t(y - out.region.y) * size_t(out.region.w) + size_t(x - out.region.x)] = p;
    });
    return out;
}

void blendOnto(const WarpedPicture& picture, const PixelRect& clip, const Pixels32& target) {
    if (!target.pixels) return;
    const PixelRect area = clip.intersected(picture.region).intersected({0, 0, target.width, target.height});
    for (int y = area.y; y < area.y + area.h; ++y) {
        const uint32_t* from = &picture.pixels[size_t(y - picture.region.y) * size_t(picture.region.w) +
                                               size_t(area.x - picture.region.x)];
        uint32_t* to = rowOf(target, y) + area.x;
        for (int i = 0; i < area.w; ++i)
            if (from[i] >> 24) to[i] = over(from[i], to[i]);
    }
}

namespace {

// The part of `clip` (and the target) that a picture placed at `at` covers, and where in the
// picture it starts.
bool uprightArea(const WarpSource& src, glm::ivec2 at, const PixelRect& clip, const Pixels32& target,
                 PixelRect& area, glm::ivec2& from) {
    if (!target.pixels || !src.pixels || src.width <= 0 || src.height <= 0) return false;
    area = PixelRect{at.x, at.y, src.width, src.height}.intersected(clip).intersected(
        {0, 0, target.width, target.height});
    if (area.empty()) return false;
    from = {area.x - at.x, area.y - at.y};
    return true;
}

const uint32_t* sourceRow(const WarpSource& s, int y) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s.pixels) +
                                             size_t(y) * s.pitch);
}

}  // namespace

void copyOnto(const WarpSource& src, glm::ivec2 at, const PixelRect& clip, const Pixels32& target) {
    PixelRect area;
    glm::ivec2 from;
    if (!uprightArea(src, at, clip, target, area, from)) return;
    for (int y = 0; y < area.h; ++y)
        std::copy_n(sourceRow(src, from.y + y) + from.x, area.w, rowOf(target, area.y + y) + area.x);
}

// One texel of a straight picture over the pixel beneath: the texel times alpha plus the beneath
// times what it leaves, each term in 256ths rounded down (as SDL's blitter has it), alpha alike.
inline uint32_t blendStraight(uint32_t p, uint32_t q) {
    const uint32_t a = p >> 24;
    if (a == 0) return q;
    if (a == 255) return p;
    const uint32_t k = 255 - a;
    auto channel = [&](int shift) {
        return ((((p >> shift) & 255) * a) >> 8) + ((((q >> shift) & 255) * k) >> 8);
    };
    const uint32_t da = ((a * 255) >> 8) + (((q >> 24) * k) >> 8);
    return (da << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

void blendStraightOnto(const WarpSource& src, glm::ivec2 at, const PixelRect& clip, const Pixels32& target) {
    PixelRect area;
    glm::ivec2 from;
    if (!uprightArea(src, at, clip, target, area, from)) return;
    constexpr int RUN = 8;
    for (int y = 0; y < area.h; ++y) {
        const uint32_t* s = sourceRow(src, from.y + y) + from.x;
        uint32_t* d = rowOf(target, area.y + y) + area.x;
        int i = 0;
        // Most of a picture is wholly opaque or wholly clear: such runs are copied or skipped
        // whole, and only their edges blended texel by texel.
        for (; i + RUN <= area.w; i += RUN) {
            uint32_t all = ~0u, any = 0;
            for (int k = 0; k < RUN; ++k) all &= s[i + k], any |= s[i + k];
            if ((all >> 24) == 255)
                std::copy_n(s + i, RUN, d + i);
            else if ((any >> 24) != 0)
                for (int k = 0; k < RUN; ++k) d[i + k] = blendStraight(s[i + k], d[i + k]);
        }
        for (; i < area.w; ++i) d[i] = blendStraight(s[i], d[i]);
    }
}

void blendTintedOnto(const WarpSource& src, glm::ivec2 at, glm::u8vec4 tint, const PixelRect& clip,
                     const Pixels32& target) {
    PixelRect area;
    glm::ivec2 from;
    if (!uprightArea(src, at, clip, target, area, from)) return;
    const uint32_t tr = tint.r, tg = tint.g, tb = tint.b, ta = tint.a;
    for (int y = 0; y < area.h; ++y) {
        const uint32_t* s = sourceRow(src, from.y + y) + from.x;
        uint32_t* d = rowOf(target, area.y + y) + area.x;
        for (int i = 0; i < area.w; ++i) {
            const uint32_t p = s[i];
            const uint32_t a = (p >> 24) * ta / 255;
            if (a == 0) continue;
            const uint32_t q = d[i];
            const uint32_t k = 255 - a;
            auto channel = [&](int shift, uint32_t t) {
                uint32_t c = ((p >> shift) & 255) * t / 255;
                if (a < 255) c = c * a / 255;
                return c + ((q >> shift) & 255) * k / 255;
            };
            const uint32_t da = a + (q >> 24) * k / 255;
            d[i] = (da << 24) | (channel(16, tr) << 16) | (channel(8, tg) << 8) | channel(0, tb);
        }
    }
}

}  // namespace platform
