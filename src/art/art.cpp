/*
 * Draws named sprites with cairo into RGBA bitmaps and writes such bitmaps out as PNG. A table of
 * sprite definitions, built on first use, answers the queries by name. To make a sprite, its
 * definition's paint function runs on a fresh surface, and the premultiplied pixels are then
 * turned into straight alpha; saving a PNG makes the reverse conversion. An unknown name throws
 * ArtError, except when asking for a content frame, which gives an empty optional; a failed save
 * returns false.
 */
#include "art/art.h"

#include <cairo.h>

#include <cmath>
#include <unordered_map>

#include "art/canvas.h"

namespace art {

namespace {

using detail::ContextGuard;
using detail::SpriteDef;
using detail::SurfaceGuard;

// The index holds positions in defs, so defs must keep its order once the constructor is done. If
// two definitions shared a name, emplace would keep the first: names would list it twice and
// lookups would find the earlier one.
struct Registry {
    std::vector<SpriteDef> defs;
    std::vector<std::string> names;
    std::unordered_map<std::string, size_t> index;

    Registry() {
        detail::addCardSprites(defs);
        detail::addTableSprites(defs);
        detail::addChipSprites(defs);
        detail::addUiSprites(defs);
        detail::addAvatarSprites(defs);
        detail::addControlSprites(defs);
        for (size_t i = 0; i < defs.size(); ++i) {
            names.push_back(defs[i].name);
            index.emplace(defs[i].name, i);
        }
    }
};

// The table lives until the program ends and does not change after the first call, so references
// into it stay valid.
const Registry& registry() {
    static const Registry r;
    return r;
}

const SpriteDef& lookup(const std::string& name) {
    const Registry& r = registry();
    auto it = r.index.find(name);
    if (it == r.index.end()) throw ArtError("unknown sprite \"" + name + "\"");
    return r.defs[it->second];
}

}  // namespace

namespace detail {

namespace {
// Needs a > 0. Adding a / 2 rounds to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 = 128.
// As a premultiplied c is at most a, the result fits in a byte.
uint8_t unpremultiply(uint32_t c, uint32_t a) {
    return static_cast<uint8_t>((c * 255 + a / 2) / a);
}
}  // namespace

Bitmap toBitmap(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Bitmap out;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by the stride in bytes, since cairo may pad them beyond w * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* dst = out.rgba.data();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x, dst += 4) {
            // An ARGB32 pixel is one native-endian word with alpha on top, so shifts pick the
            // channels whatever the byte order.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Zero alpha has no colour to recover and would divide by zero below.
            if (a == 0) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
            } else if (a == 255) {
                dst[0] = (p >> 16) & 0xFF, dst[1] = (p >> 8) & 0xFF, dst[2] = p & 0xFF, dst[3] = 255;
            } else {
                dst[0] = unpremultiply((p >> 16) & 0xFF, a);
                dst[1] = unpremultiply((p >> 8) & 0xFF, a);
                dst[2] = unpremultiply(p & 0xFF, a);
                dst[3] = static_cast<uint8_t>(a);
            }
        }
    }
    return out;
}

}  // namespace detail

const std::vector<std::string>& spriteNames() {
    return registry().names;
}

std::pair<int, int> nominalSize(const std::string& name) {
    const SpriteDef& d = lookup(name);
    return {d.width, d.height};
}

std::optional<Frame> contentFrame(const std::string& name) {
    const Registry& r = registry();
    auto it = r.index.find(name);
    if (it == r.index.end()) return std::nullopt;
    return r.defs[it->second].frame;
}

Bitmap makeSprite(const std::string& name, float pixelScale) {
    const SpriteDef& def = lookup(name);
    // NaN would pass both comparisons, hence the isfinite test.
    if (!std::isfinite(pixelScale) || pixelScale <= 0.0f || pixelScale > MAX_PIXEL_SCALE) {
        throw ArtError("sprite \"" + name + "\": pixel scale " + std::to_string(pixelScale) +
                       " is out of range");
    }
    // A width of 25 at scale 0.5 rounds from 12.5 to 13 pixels; a tiny scale still gives one
    // pixel.
    const int w = std::max(1, static_cast<int>(std::lround(def.width * static_cast<double>(pixelScale))));
    const int h = std::max(1, static_cast<int>(std::lround(def.height * static_cast<double>(pixelScale))));

    SurfaceGuard surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)};
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS) {
        throw ArtError("sprite \"" + name + "\": cannot create a " + std::to_string(w) + "x" +
                       std::to_string(h) +
                       " surface: " + cairo_status_to_string(cairo_surface_status(surface.s)));
    }
    ContextGuard ctx{cairo_create(surface.s)};
    // Scale by the real pixel/nominal ratio so rounding never leaves an unpainted edge.
    cairo_scale(ctx.cr, static_cast<double>(w) / def.width, static_cast<double>(h) / def.height);
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_GOOD);
    // The painter gets the requested scale, not the rounded ratio, and draws in nominal units.
    detail::Ctx c{ctx.cr, surface.s, static_cast<double>(pixelScale), static_cast<double>(def.width),
                  static_cast<double>(def.height)};
    def.paint(c);
    // A cairo context keeps its first error, so one check covers all the painter's calls.
    if (cairo_status(ctx.cr) != CAIRO_STATUS_SUCCESS) {
        throw ArtError("sprite \"" + name +
                       "\": drawing failed: " + cairo_status_to_string(cairo_status(ctx.cr)));
    }
    return detail::toBitmap(surface.s);
}

bool savePng(const Bitmap& bitmap, const std::string& path) {
    // The buffer must hold exactly four bytes a pixel, or the loop below would read past its end.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
        return false;
    }
    SurfaceGuard surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height)};
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(surface.s);
    uint8_t* data = cairo_image_surface_get_data(surface.s);
    const int stride = cairo_image_surface_get_stride(surface.s);
    const uint8_t* src = bitmap.rgba.data();
    for (int y = 0; y < bitmap.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < bitmap.width; ++x, src += 4) {
            const uint32_t a = src[3];
            // Rounds to nearest and never exceeds a, as ARGB32 requires: c = 128 at a = 128 gives
            // 16511 / 255 = 64.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre(src[0]) << 16) | (pre(src[1]) << 8) | pre(src[2]);
        }
    }
    // The pixels were written behind cairo's back, so it must be told before it reads the surface
    // again.
    cairo_surface_mark_dirty(surface.s);
    return cairo_surface_write_to_png(surface.s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace art
