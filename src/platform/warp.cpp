#include "platform/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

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

bool gWarpFast = true;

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

// What every pixel of one warp shares.
struct WarpCtx {
    const WarpSource* src;
    int W, H;
    int64_t maxS, maxT, limU, limV;
    bool tinted;
    uint32_t tintOf[4];  // by lane: blue, red, green, alpha

    const uint32_t* texelRow(int j) const {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src->pixels) +
                                                 size_t(j) * src->pitch);
    }
};

// The premultiplied pixel whose centre lies at texel coordinates (fs, ft) (in 1/65536ths, offset by
// half a texel), or 0 where the picture leaves the pixel as it is.
inline uint32_t warpTexel(const WarpCtx& c, int64_t fs, int64_t ft) {
    // Covered when the pixel's centre is on the picture: u in [0, W), v in [0, H).
    if (fs < -32768 || fs >= c.limU || ft < -32768 || ft >= c.limV) return 0;
    // Past the outer texel centres the edge texel holds.
    const int s = static_cast<int>(std::clamp<int64_t>(fs, 0, c.maxS) >> 8);
    const int t = static_cast<int>(std::clamp<int64_t>(ft, 0, c.maxT) >> 8);
    const int i = s >> 8, j = t >> 8;
    const int i1 = std::min(i + 1, c.W - 1), j1 = std::min(j + 1, c.H - 1);
    const uint32_t* row0 = c.texelRow(j);
    const uint32_t* row1 = c.texelRow(j1);
    const uint32_t p00 = row0[i], p10 = row0[i1], p01 = row1[i], p11 = row1[i1];
    if (((p00 | p10 | p01 | p11) >> 24) == 0) return 0;
    const uint32_t fx = uint32_t(s & 255), fy = uint32_t(t & 255);
    Wide w00, w10, w01, w11;
    if (((p00 & p10 & p01 & p11) >> 24) == 255) {
        w00 = widen(p00), w10 = widen(p10), w01 = widen(p01), w11 = widen(p11);
    } else {
        // Blended premultiplied, so a transparent texel lends no colour to an edge.
        w00 = premultiply(p00), w10 = premultiply(p10), w01 = premultiply(p01), w11 = premultiply(p11);
    }
    Wide w = lerp(lerp(w00, w10, fx), lerp(w01, w11, fx), fy);
    if (c.tinted) {
        Wide t = 0;
        for (int lane = 0; lane < 4; ++lane)
            t |= ((((w >> (16 * lane)) & 255) * c.tintOf[lane] + 128) >> 8) << (16 * lane);
        w = t;
    }
    const uint32_t p = narrow32(w);
    return (p >> 24) ? p : 0;
}

// A run of a row: `count` pixels from texel coordinates (fs, ft) on, a step of (dfs, dft) apart.
// Each pixel gets warpTexel's value, drawn over the target (`over`) or stored; a 0 leaves it be.
struct RowRun {
    int64_t fs, ft, dfs, dft;
    int count;
};

void warpRowPlain(const WarpCtx& c, RowRun r, uint32_t* out, bool onto) {
    for (int k = 0; k < r.count; ++k, r.fs += r.dfs, r.ft += r.dft) {
        const uint32_t p = warpTexel(c, r.fs, r.ft);
        if (p) out[k] = onto ? over(p, out[k]) : p;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define MINDI_WARP_AVX2 1
#define MINDI_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// Four pixels, each channel in a 16-bit lane (blue, green, red, alpha, as they lie in memory).
MINDI_AVX2 __m256i lanesOf(__m128i px) {
    return _mm256_cvtepu8_epi16(px);
}
MINDI_AVX2 __m128i pixelsOf(__m256i w) {
    return _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
}
// Each pixel's value (the low byte of its 32 bits) in all four of its lanes.
MINDI_AVX2 __m256i perPixel(__m128i v32) {
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(v32, spread));
}
MINDI_AVX2 __m256i alphaOf(__m256i w) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(w, 0xff), 0xff);
}
// Colour times alpha (in 256ths, 255 being the whole), alpha kept: premultiply().
MINDI_AVX2 __m256i premultiplied(__m128i px) {
    const __m256i w = lanesOf(px);
    const __m256i a = alphaOf(w);
    const __m256i k = _mm256_add_epi16(a, _mm256_srli_epi16(a, 7));
    const __m256i scaled =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(w, k), _mm256_set1_epi16(128)), 8);
    return _mm256_blend_epi16(scaled, w, 0x88);
}
// a + (b - a) * f / 256 on each lane: lerp().
MINDI_AVX2 __m256i lerped(__m256i a, __m256i b, __m256i f) {
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), f)),
                                         _mm256_mullo_epi16(b, f));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// Four pixels at a time with AVX2: the same sums as warpTexel, lane by lane, each channel in a
// 16-bit lane (no sum passes 65408), so every pixel comes out exactly as it does one at a time.
[[gnu::target("avx2")]] void warpRowAvx2(const WarpCtx& c, RowRun r, uint32_t* out, bool onto) {
    // The texel coordinates of the run must fit 32 bits; they do but for pictures drawn hugely.
    const int64_t fsEnd = r.fs + r.dfs * (r.count - 1), ftEnd = r.ft + r.dft * (r.count - 1);
    constexpr int64_t LIM = int64_t(1) << 30;
    constexpr int64_t STEP_LIM = int64_t(1) << 26;
    if (r.count < 8 || std::abs(r.fs) > LIM || std::abs(fsEnd) > LIM || std::abs(r.ft) > LIM ||
        std::abs(ftEnd) > LIM || std::abs(r.dfs) > STEP_LIM || std::abs(r.dft) > STEP_LIM ||
        c.src->pitch % 4 != 0) {
        warpRowPlain(c, r, out, onto);
        return;
    }
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    __m128i fs = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(r.fs)),
                               _mm_mullo_epi32(step, _mm_set1_epi32(static_cast<int32_t>(r.dfs))));
    __m128i ft = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(r.ft)),
                               _mm_mullo_epi32(step, _mm_set1_epi32(static_cast<int32_t>(r.dft))));
    const __m128i fs4 = _mm_set1_epi32(static_cast<int32_t>(r.dfs * 4));
    const __m128i ft4 = _mm_set1_epi32(static_cast<int32_t>(r.dft * 4));
    const __m128i lowS = _mm_set1_epi32(-32768 - 1), lowT = lowS;
    const __m128i limU = _mm_set1_epi32(static_cast<int32_t>(c.limU)),
                  limV = _mm_set1_epi32(static_cast<int32_t>(c.limV));
    const __m128i maxS = _mm_set1_epi32(static_cast<int32_t>(c.maxS)),
                  maxT = _mm_set1_epi32(static_cast<int32_t>(c.maxT));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lastI = _mm_set1_epi32(c.W - 1), lastJ = _mm_set1_epi32(c.H - 1);
    const __m128i pitch = _mm_set1_epi32(c.src->pitch / 4);
    const __m128i one = _mm_set1_epi32(1), byte = _mm_set1_epi32(255);
    const int* base = reinterpret_cast<const int*>(c.src->pixels);
    const __m256i half = _mm256_set1_epi16(128), full = _mm256_set1_epi16(256);
    const __m256i tint =
        _mm256_setr_epi16(static_cast<int16_t>(c.tintOf[0]), static_cast<int16_t>(c.tintOf[2]),
                          static_cast<int16_t>(c.tintOf[1]), static_cast<int16_t>(c.tintOf[3]),
                          static_cast<int16_t>(c.tintOf[0]), static_cast<int16_t>(c.tintOf[2]),
                          static_cast<int16_t>(c.tintOf[1]), static_cast<int16_t>(c.tintOf[3]),
                          static_cast<int16_t>(c.tintOf[0]), static_cast<int16_t>(c.tintOf[2]),
                          static_cast<int16_t>(c.tintOf[1]), static_cast<int16_t>(c.tintOf[3]),
                          static_cast<int16_t>(c.tintOf[0]), static_cast<int16_t>(c.tintOf[2]),
                          static_cast<int16_t>(c.tintOf[1]), static_cast<int16_t>(c.tintOf[3]));
    int k = 0;
    for (; k + 4 <= r.count; k += 4) {
        const __m128i covered =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(fs, lowS), _mm_cmpgt_epi32(limU, fs)),
                          _mm_and_si128(_mm_cmpgt_epi32(ft, lowT), _mm_cmpgt_epi32(limV, ft)));
        const __m128i s = _mm_srai_epi32(_mm_min_epi32(_mm_max_epi32(fs, zero), maxS), 8);
        const __m128i t = _mm_srai_epi32(_mm_min_epi32(_mm_max_epi32(ft, zero), maxT), 8);
        const __m128i i = _mm_srai_epi32(s, 8), j = _mm_srai_epi32(t, 8);
        const __m128i i1 = _mm_min_epi32(_mm_add_epi32(i, one), lastI);
        const __m128i j1 = _mm_min_epi32(_mm_add_epi32(j, one), lastJ);
        const __m128i row0 = _mm_mullo_epi32(j, pitch), row1 = _mm_mullo_epi32(j1, pitch);
        const __m128i p00 = _mm_i32gather_epi32(base, _mm_add_epi32(row0, i), 4);
        const __m128i p10 = _mm_i32gather_epi32(base, _mm_add_epi32(row0, i1), 4);
        const __m128i p01 = _mm_i32gather_epi32(base, _mm_add_epi32(row1, i), 4);
        const __m128i p11 = _mm_i32gather_epi32(base, _mm_add_epi32(row1, i1), 4);
        fs = _mm_add_epi32(fs, fs4);
        ft = _mm_add_epi32(ft, ft4);
        const __m128i anyAlpha =
            _mm_srli_epi32(_mm_or_si128(_mm_or_si128(p00, p10), _mm_or_si128(p01, p11)), 24);
        const __m128i live = _mm_andnot_si128(_mm_cmpeq_epi32(anyAlpha, zero), covered);
        if (_mm_testz_si128(live, live)) continue;
        const __m256i fx = perPixel(_mm_and_si128(s, byte)), fy = perPixel(_mm_and_si128(t, byte));
        __m256i w = lerped(lerped(premultiplied(p00), premultiplied(p10), fx),
                           lerped(premultiplied(p01), premultiplied(p11), fx), fy);
        if (c.tinted) w = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(w, tint), half), 8);
        __m128i p = pixelsOf(w);
        // Left as it is where nothing covers it, or what covers it is clear.
        const __m128i shown = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(p, 24), zero), live);
        if (_mm_testz_si128(shown, shown)) continue;
        p = _mm_and_si128(p, shown);
        __m128i* at = reinterpret_cast<__m128i*>(out + k);
        const __m128i d = _mm_loadu_si128(at);
        if (onto) {
            // Over what lies beneath: the pixel plus the beneath times what it leaves, as over().
            const __m256i a = alphaOf(lanesOf(p));
            const __m256i keep = _mm256_sub_epi16(full, _mm256_add_epi16(a, _mm256_srli_epi16(a, 7)));
            const __m256i dw =
                _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lanesOf(d), keep), half), 8);
            p = _mm_add_epi32(p, pixelsOf(dw));
        }
        _mm_storeu_si128(at, _mm_blendv_epi8(d, p, shown));
    }
    if (k < r.count)
        warpRowPlain(c, RowRun{r.fs + r.dfs * k, r.ft + r.dft * k, r.dfs, r.dft, r.count - k}, out + k, onto);
}

bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

void warpRow(const WarpCtx& c, const RowRun& r, uint32_t* out, bool onto) {
#ifdef MINDI_WARP_AVX2
    if (gWarpFast && haveAvx2()) {
        warpRowAvx2(c, r, out, onto);
        return;
    }
#endif
    warpRowPlain(c, r, out, onto);
}

// What warpRows works out once for a picture and a transform.
bool warpSetup(const WarpSource& src, const PixelAffine& m, glm::u8vec4 tint, WarpCtx& c, double& ux,
               double& uy, double& vx, double& vy, int64_t& fux, int64_t& fvx) {
    const double det = m.det();
    const int W = src.width, H = src.height;
    if (!src.pixels || W <= 0 || H <= 0 || std::abs(det) < 1e-9) return false;
    // Output pixel p to texel coordinates: (u, v) = M^-1 (p - origin), M = [du dv].
    ux = m.dv.y / det, uy = -m.dv.x / det;
    vx = -m.du.y / det, vy = m.du.x / det;
    c.src = &src;
    c.W = W;
    c.H = H;
    // Tint as a premultiplied factor per channel, of 256.
    c.tinted = tint != glm::u8vec4(255);
    const uint32_t ta = whole256(tint.a);
    c.tintOf[0] = (whole256(tint.b) * ta) >> 8;
    c.tintOf[1] = (whole256(tint.r) * ta) >> 8;
    c.tintOf[2] = (whole256(tint.g) * ta) >> 8;
    c.tintOf[3] = ta;
    // Texel coordinates are kept in 1/65536ths, offset by half a texel to the texel centres; a
    // row's steps are whole numbers, so a pixel's value does not depend on where its row began.
    fux = std::llround(ux * 65536.0), fvx = std::llround(vx * 65536.0);
    c.maxS = int64_t(W - 1) << 16;
    c.maxT = int64_t(H - 1) << 16;
    c.limU = (int64_t(W) << 16) - 32768;
    c.limV = (int64_t(H) << 16) - 32768;
    return true;
}

// Runs `row(y, x0, run)` for every row of `area` with the columns the picture may cover there.
template <typename Row>
void warpRows(const WarpSource& src, const PixelAffine& m, glm::u8vec4 tint, const PixelRect& area,
              Row&& row) {
    WarpCtx c;
    double ux, uy, vx, vy;
    int64_t fux, fvx;
    if (area.empty() || !warpSetup(src, m, tint, c, ux, uy, vx, vy, fux, fvx)) return;
    const int W = src.width, H = src.height;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const double py = y + 0.5 - m.origin.y, px0 = 0.5 - m.origin.x;
        const double cu = ux * px0 + uy * py, cv = vx * px0 + vy * py;
        double lo = area.x, hi = area.x + area.w - 1;
        narrow(cu, ux, W, lo, hi);
        narrow(cv, vx, H, lo, hi);
        if (lo > hi) continue;
        const int x0 = std::max(area.x, static_cast<int>(std::floor(lo)));
        const int x1 = std::min(area.x + area.w, static_cast<int>(std::ceil(hi)) + 1);
        if (x1 <= x0) continue;
        const int64_t fs = std::llround((cu - 0.5) * 65536.0) + fux * x0;
        const int64_t ft = std::llround((cv - 0.5) * 65536.0) + fvx * x0;
        row(c, y, x0, RowRun{fs, ft, fux, fvx, x1 - x0});
    }
}

uint32_t* rowOf(const Pixels32& t, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(t.pixels) + size_t(y) * t.pitch);
}

}  // namespace

void warpOnto(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint, const PixelRect& clip,
              const Pixels32& target) {
    warpOnto(src, toPixels, tint, clip, target, {0, 0});
}

void warpOnto(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint, const PixelRect& clip,
              const Pixels32& target, glm::ivec2 targetOrigin) {
    if (!target.pixels) return;
    const PixelRect area = clip.intersected({targetOrigin.x, targetOrigin.y, target.width, target.height});
    warpRows(src, toPixels, tint, area, [&](const WarpCtx& c, int y, int x0, const RowRun& run) {
        warpRow(c, run, rowOf(target, y - targetOrigin.y) + (x0 - targetOrigin.x), true);
    });
}

WarpedPicture warpPicture(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint,
                          const PixelRect& region) {
    WarpedPicture out;
    out.region = region.empty() ? PixelRect{} : region;
    out.pixels.assign(
        size_t(out.region.w > 0 ? out.region.w : 0) * size_t(out.region.h > 0 ? out.region.h : 0), 0);
    warpRows(src, toPixels, tint, out.region, [&](const WarpCtx& c, int y, int x0, const RowRun& run) {
        warpRow(c, run,
                &out.pixels[size_t(y - out.region.y) * size_t(out.region.w) + size_t(x0 - out.region.x)],
                false);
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
uint32_t blendStraight(uint32_t p, uint32_t q) {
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

void blendStraightRow(const uint32_t* s, uint32_t* d, int count) {
    constexpr int RUN = 8;
    int i = 0;
    // Most of a picture is wholly opaque or wholly clear: such runs are copied or skipped whole,
    // and only their edges blended texel by texel.
    for (; i + RUN <= count; i += RUN) {
        uint32_t all = ~0u, any = 0;
        for (int k = 0; k < RUN; ++k) all &= s[i + k], any |= s[i + k];
        if ((all >> 24) == 255)
            std::copy_n(s + i, RUN, d + i);
        else if ((any >> 24) != 0)
            for (int k = 0; k < RUN; ++k) d[i + k] = blendStraight(s[i + k], d[i + k]);
    }
    for (; i < count; ++i) d[i] = blendStraight(s[i], d[i]);
}

void blendStraightOnto(const WarpSource& src, glm::ivec2 at, const PixelRect& clip, const Pixels32& target) {
    PixelRect area;
    glm::ivec2 from;
    if (!uprightArea(src, at, clip, target, area, from)) return;
    for (int y = 0; y < area.h; ++y)
        blendStraightRow(sourceRow(src, from.y + y) + from.x, rowOf(target, area.y + y) + area.x, area.w);
}

namespace {
// x / 255 rounded down, for every x up to 65534 (a product of two bytes is at most 65025).
inline uint32_t div255(uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}
}  // namespace

uint32_t blendTinted(uint32_t p, uint32_t q, glm::u8vec4 tint) {
    const uint32_t a = div255((p >> 24) * tint.a);
    if (a == 0) return q;
    const uint32_t k = 255 - a;
    auto channel = [&](int shift, uint32_t t) {
        uint32_t c = div255(((p >> shift) & 255) * t);
        if (a < 255) c = div255(c * a);
        return c + div255(((q >> shift) & 255) * k);
    };
    const uint32_t da = a + div255((q >> 24) * k);
    return (da << 24) | (channel(16, tint.r) << 16) | (channel(8, tint.g) << 8) | channel(0, tint.b);
}

void blendTintedOnto(const WarpSource& src, glm::ivec2 at, glm::u8vec4 tint, const PixelRect& clip,
                     const Pixels32& target) {
    PixelRect area;
    glm::ivec2 from;
    if (!uprightArea(src, at, clip, target, area, from)) return;
    for (int y = 0; y < area.h; ++y) {
        const uint32_t* s = sourceRow(src, from.y + y) + from.x;
        uint32_t* d = rowOf(target, area.y + y) + area.x;
        for (int i = 0; i < area.w; ++i) d[i] = blendTinted(s[i], d[i], tint);
    }
}

uint32_t warpedTexel(const WarpSource& src, const PixelAffine& m, glm::u8vec4 tint, int x, int y) {
    WarpCtx c;
    double ux, uy, vx, vy;
    int64_t fux, fvx;
    if (!warpSetup(src, m, tint, c, ux, uy, vx, vy, fux, fvx)) return 0;
    // As warpRows works out the pixel's row and steps along it to the pixel.
    const double py = y + 0.5 - m.origin.y, px0 = 0.5 - m.origin.x;
    const double cu = ux * px0 + uy * py, cv = vx * px0 + vy * py;
    return warpTexel(c, std::llround((cu - 0.5) * 65536.0) + fux * x,
                     std::llround((cv - 0.5) * 65536.0) + fvx * x);
}

uint32_t overPixel(uint32_t premultiplied, uint32_t beneath) {
    return over(premultiplied, beneath);
}

void setFastWarp(bool on) {
    gWarpFast = on;
}

bool fastWarp() {
#ifdef MINDI_WARP_AVX2
    return gWarpFast && haveAvx2();
#else
    return false;
#endif
}

}  // namespace platform
