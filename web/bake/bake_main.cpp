// mindi-bake: draws every sprite of the game at the scales a phone needs and writes them as WebP
// atlas pages with their layout, plus the page's icons, the long music (Ogg Vorbis) and the
// Master's networks (master.nets: half the program's size, fetched while the title shows), for
// the browser build.
//
//   mindi-bake --out DIR [--scales 1,2] [--page-size 2048]
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ai/nets.h"
#include "art/art.h"
#include "atlas.h"
#include "platform/synth.h"
#include "sound.h"

namespace fs = std::filesystem;

namespace {

// Written beside the target and renamed over it, so an interrupted bake never leaves half a file
// that a later build would take for done.
bool writeFile(const fs::path& path, const void* data, size_t size, std::string& error) {
    // The temporary file sits in the same folder as the target, so the rename stays within one
    // file system and replaces the old file in one step.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        // The inner scope ends the stream's life before the rename, so buffered bytes are flushed
        // and the file is closed by the time it takes its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            error = fmt::format("cannot write '{}'", tmp.string());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        error = fmt::format("cannot write '{}': {}", path.string(), ec.message());
        return false;
    }
    return true;
}

// Takes the bitmap by value and moves its pixels on, so a temporary from makeSprite passes through
// without a copy of the pixel data.
bake::Rgba toRgba(art::Bitmap b) {
    return {b.width, b.height, std::move(b.rgba)};
}

// A cairo surface holding a sprite, premultiplied as cairo wants.
cairo_surface_t* toSurface(const art::Bitmap& b) {
    // The caller owns the returned surface and must release it with cairo_surface_destroy. Cairo
    // asks for a flush before its pixels are touched directly and a mark_dirty afterwards, so that
    // it doesn't work from stale contents.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.height; ++y) {
        // The stride is in bytes and chosen by cairo, so each row is found through it and not
        // through the width.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = &b.rgba[(static_cast<size_t>(y) * b.width + x) * 4];
            // Adding 127 rounds to nearest: a colour of 200 at alpha 128 gives (25600 + 127) / 255
            // = 100. A colour of 255 gives exactly the alpha, so no channel can exceed it, which
            // premultiplied pixels require.
            auto pre = [a = uint32_t(p[3])](uint32_t c) { return (c * a + 127) / 255; };
            // ARGB32 is a 32-bit word in the machine's own byte order with alpha on top, so it is
            // put together by shifts and not byte by byte.
            row[x] = (uint32_t(p[3]) << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Draws a sprite centred on (cx, cy), `height` units tall and turned by `degrees`, clockwise when
// positive because y points down. The sprite is rendered near its final size, and the scaling
// below makes up whatever the clamp to 0.25 to 8 or rounding to whole pixels left over.
void paintSprite(cairo_t* cr, const std::string& name, double cx, double cy, double height, double degrees) {
    art::Bitmap b = art::makeSprite(
        name, static_cast<float>(std::clamp(height / art::nominalSize(name).second, 0.25, 8.0)));
    cairo_surface_t* s = toSurface(b);
    cairo_save(cr);
    // Cairo applies the last transform first: the sprite is centred on the origin by the source
    // offset, then scaled, turned and at last moved into place. In another order it would swing
    // round the wrong point.
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, degrees * M_PI / 180.0);
    const double k = height / b.height;
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, s, -b.width / 2.0, -b.height / 2.0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// A sprite stretched over a box (top-left x, y; w x h), at an alpha.
void paintStretched(cairo_t* cr, const std::string& name, double x, double y, double w, double h,
                    double alpha = 1.0) {
    const auto [nw, nh] = art::nominalSize(name);
    art::Bitmap b = art::makeSprite(name, static_cast<float>(std::clamp(h / nh, 0.25, 8.0)));
    cairo_surface_t* s = toSurface(b);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / b.width, h / b.height);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(s);
    (void)nw;
}

// What the page draws while the program loads: the splash of the title scene (its background,
// shade and logo) without its spinning star and its words, which the page draws itself, at
// `scale` pixels per design unit; and the star alone.
bool writeSplash(const fs::path& out, float scale, std::vector<std::string>& written, std::string& error) {
    const int w = static_cast<int>(std::lround(1280 * scale)), h = static_cast<int>(std::lround(720 * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // As the scene places them (design units from the centre, y up).
    auto box = [&](glm::vec2 centre, glm::vec2 size) {
        return std::array<double, 4>{(640 + centre.x - size.x / 2) * scale,
                                     (360 - centre.y - size.y / 2) * scale, size.x * scale, size.y * scale};
    };
    auto put = [&](const char* name, glm::vec2 centre, glm::vec2 size, double alpha) {
        const auto b = box(centre, size);
        paintStretched(cr, name, b[0], b[1], b[2], b[3], alpha);
    };
    put("titleBackground", {0, 0}, {1280, 720}, 1.0);
    put("dialogBackdrop", {0, 0}, {1280, 720}, 0.55);
    put("titleLogo", {0, 70}, {600, 200}, 1.0);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    bake::Rgba pixels{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            std::memcpy(&p, data + static_cast<ptrdiff_t>(y) * stride + x * 4, 4);
            uint8_t* q = &pixels.pixels[(static_cast<size_t>(y) * w + x) * 4];
            // Opaque: the background covers every pixel, so nothing needs un-premultiplying.
            q[0] = static_cast<uint8_t>(p >> 16);
            q[1] = static_cast<uint8_t>(p >> 8);
            q[2] = static_cast<uint8_t>(p);
            q[3] = 255;
        }
    cairo_surface_destroy(surface);
    std::vector<uint8_t> splash = bake::encodeWebp(pixels, false, 6, 80.0f);
    art::Bitmap starBitmap = art::makeSprite("star", 2.0f);
    std::vector<uint8_t> star = bake::encodeWebp(toRgba(std::move(starBitmap)), true, 6);
    if (splash.empty() || star.empty()) {
        error = "cannot encode the splash";
        return false;
    }
    if (!writeFile(out / "splash.webp", splash.data(), splash.size(), error) ||
        !writeFile(out / "splash-star.webp", star.data(), star.size(), error))
        return false;
    written.push_back("splash.webp");
    written.push_back("splash-star.webp");
    std::cout << fmt::format("mindi-bake: splash.webp {}x{} ({} bytes), splash-star.webp ({} bytes)\n", w, h,
                             splash.size(), star.size());
    return true;
}

// The home-screen icon: two cards on the felt, a spade showing. `maskable` keeps everything inside
// the middle 80 % that launchers may crop to a circle.
bool writeIcon(const fs::path& path, int size, bool maskable, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const double s = size;
    {
        // The felt, its middle stretched over the square.
        art::Bitmap felt = art::makeSprite("table", static_cast<float>(std::max(0.25, s / 720.0)));
        cairo_surface_t* fs = toSurface(felt);
        cairo_save(cr);
        // An ordinary icon gets rounded corners of 18 % of its side, about 35 pixels at 192. A
        // maskable one fills the whole square, since the launcher cuts its own shape.
        if (!maskable) {
            const double r = s * 0.18;
            // Four quarter arcs, clockwise from the top right corner; cairo joins the end of one
            // to the start of the next with a straight edge. The restore below lifts the clip, so
            // it trims the felt alone and not the cards.
            cairo_new_sub_path(cr);
            cairo_arc(cr, s - r, r, r, -M_PI / 2, 0);
            cairo_arc(cr, s - r, s - r, r, 0, M_PI / 2);
            cairo_arc(cr, r, s - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, r, r, r, M_PI, 1.5 * M_PI);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
        // Fits the felt's height to the icon. The source offset is in felt pixels, as the scale is
        // already set, and hides half the surplus width on either side: a felt of 300 by 200
        // starts at -50.
        const double k = s / felt.height;
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, fs, -(felt.width - felt.height) / 2.0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(fs);
    }
    // The card's height: 256 pixels of a maskable 512 icon, about 317 of an ordinary one.
    const double card = s * (maskable ? 0.5 : 0.62);
    // Painted back to front. The spade comes last, with the same tilt of 10 degrees as the face it
    // lies on.
    paintSprite(cr, "cardBack", s * 0.42, s * 0.52, card, -14);
    paintSprite(cr, "cardFace", s * 0.58, s * 0.5, card, 10);
    paintSprite(cr, "Spade", s * 0.585, s * 0.5, card * 0.36, 10);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Each step runs only if those before it succeeded, so a failed PNG never replaces an icon
    // that is already there. Cairo writes the file itself, hence the same temporary name and
    // rename as in writeFile.
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    fs::path tmp = path;
    tmp += ".tmp";
    ok = ok && cairo_surface_write_to_png(surface, tmp.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    std::error_code ec;
    if (ok) fs::rename(tmp, path, ec);
    if (!ok || ec) {
        error = fmt::format("cannot write the icon '{}'", path.string());
        return false;
    }
    return true;
}

// Group 0 lossless, group 1 lossy; decided once on the smallest pictures, kept for every scale.
std::vector<int> storageGroups() {
    // Filled in the order of art::spriteNames(), which bakeScale walks again, so groups[i] and
    // sprites[i] mean the same sprite.
    std::vector<int> groups;
    for (const std::string& name : art::spriteNames())
        groups.push_back(bake::preferLossless(toRgba(art::makeSprite(name, 0.5f))) ? 0 : 1);
    return groups;
}

// The first screen comes from pages this much smaller (pixels per design unit), lossy at this
// quality: a few hundred kilobytes the page can have quickly; the sharp pages follow.
constexpr float SMALL_PAGE_SCALE = 0.5f;
constexpr float SMALL_PAGE_QUALITY = 75.0f;
// The page's own splash, drawn before the program can: small enough to come at once.
constexpr float SPLASH_SCALE = 0.75f;

bool bakeScale(const fs::path& out, float scale, int pageSize, const std::vector<int>& groups,
               std::vector<std::string>& written, std::string& error) {
    std::vector<std::pair<std::string, bake::Rgba>> sprites;
    for (const std::string& name : art::spriteNames())
        sprites.emplace_back(name, toRgba(art::makeSprite(name, scale)));
    bake::AtlasLayout layout = bake::pack(sprites, pageSize, groups);
    const std::string tag = fmt::format("{:g}x", scale);
    std::vector<std::string> files, smallFiles;
    size_t bytes = 0, smallBytes = 0;
    const int shrinkBy = std::max(1, static_cast<int>(std::lround(scale / SMALL_PAGE_SCALE)));
    for (size_t page = 0; page < layout.pageWidths.size(); ++page) {
        const bool lossless = layout.pageGroups[page] == 0;
        const bake::Rgba pixels = bake::composePage(layout, static_cast<int>(page), sprites);
        std::vector<uint8_t> webp = bake::encodeWebp(pixels, lossless);
        std::vector<uint8_t> small;
        if (shrinkBy > 1)
            small = bake::encodeWebp(bake::shrink(pixels, shrinkBy), false, 4, SMALL_PAGE_QUALITY);
        if (webp.empty() || (shrinkBy > 1 && small.empty())) {
            error = fmt::format("cannot encode atlas page {} at {}", page, tag);
            return false;
        }
        files.push_back(fmt::format("atlas-{}-{}.webp", tag, page));
        written.push_back(files.back());
        if (!writeFile(out / files.back(), webp.data(), webp.size(), error)) return false;
        bytes += webp.size();
        std::cout << fmt::format("mindi-bake: {} {}x{} {} ({} bytes)\n", files.back(),
                                 layout.pageWidths[page], layout.pageHeights[page],
                                 lossless ? "lossless" : "lossy", webp.size());
        if (shrinkBy > 1) {
            smallFiles.push_back(fmt::format("atlas-{}-{}-small.webp", tag, page));
            written.push_back(smallFiles.back());
            if (!writeFile(out / smallFiles.back(), small.data(), small.size(), error)) return false;
            smallBytes += small.size();
        }
    }
    if (shrinkBy > 1)
        std::cout << fmt::format("mindi-bake: small pages at {} ({}x smaller): {} bytes\n", tag, shrinkBy,
                                 smallBytes);
    std::string json = bake::layoutJson(layout, scale, files, smallFiles);
    written.push_back(fmt::format("atlas-{}.json", tag));
    if (!writeFile(out / fmt::format("atlas-{}.json", tag), json.data(), json.size(), error)) return false;
    std::cout << fmt::format("mindi-bake: {} sprites at {} on {} pages, {} bytes\n", sprites.size(), tag,
                             files.size(), bytes);
    return true;
}

// The clips that take long to synthesise, made here once: Ogg Vorbis files and what they hold, in
// sounds.json: {"name": {"file": F, "frames": N, "channels": C, "rate": R}}.
bool bakeSounds(const fs::path& out, std::vector<std::string>& written, std::string& error) {
    // The ordered form keeps keys as they were inserted, so the same input gives the same text.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    // The list holds plain C strings; the loop variable turns each into a std::string, which the
    // joining with ".ogg" below needs.
    for (const std::string name : {"music"}) {
        platform::PcmClip clip = platform::synthesize(name);
        std::vector<uint8_t> ogg = bake::encodeVorbis(clip, 0.3f);
        if (ogg.empty()) {
            error = fmt::format("cannot encode the sound '{}'", name);
            return false;
        }
        const std::string file = name + ".ogg";
        if (!writeFile(out / file, ogg.data(), ogg.size(), error)) return false;
        written.push_back(file);
        // Entered only once the audio file is in place. The frames count samples per channel, not
        // samples in all.
        doc[name] = {{"file", file},
                     {"frames", clip.frames()},
                     {"channels", clip.channels},
                     {"rate", clip.sampleRate}};
        std::cout << fmt::format("mindi-bake: {} {:.1f} s ({} bytes)\n", file, clip.seconds(), ogg.size());
    }
    const std::string json = doc.dump() + "\n";
    written.push_back("sounds.json");
    return writeFile(out / "sounds.json", json.data(), json.size(), error);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    std::vector<float> scales = {1.0f, 2.0f};
    int pageSize = 2048;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "mindi-bake: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out") {
            out = value();
        } else if (a == "--scales") {
            scales.clear();
            std::stringstream ss(value());
            for (std::string part; std::getline(ss, part, ',');) {
                char* end = nullptr;
                float s = std::strtof(part.c_str(), &end);
                if (part.empty() || *end != 0 || !(s > 0.0f) || s > art::MAX_PIXEL_SCALE) {
                    std::cerr << "mindi-bake: bad scale '" << part << "'\n";
                    return 2;
                }
                scales.push_back(s);
            }
        } else if (a == "--page-size") {
            pageSize = std::atoi(value().c_str());
            if (pageSize < 256 || pageSize > 8192) {
                std::cerr << "mindi-bake: page size must be 256 to 8192\n";
                return 2;
            }
        } else {
            std::cerr << "mindi-bake: unknown argument '" << a << "'\n"
                      << "usage: mindi-bake --out DIR [--scales 1,2] [--page-size 2048]\n";
            return 2;
        }
    }
    if (out.empty() || scales.empty()) {
        std::cerr << "usage: mindi-bake --out DIR [--scales 1,2] [--page-size 2048]\n";
        return 2;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    std::string error;
    try {
        const std::vector<int> groups = storageGroups();
        std::vector<std::string> written;
        for (float s : scales)
            if (!bakeScale(out, s, pageSize, groups, written, error)) throw std::runtime_error(error);
        if (!bakeSounds(out, written, error)) throw std::runtime_error(error);
        if (!writeSplash(out, SPLASH_SCALE, written, error)) throw std::runtime_error(error);
        const std::vector<uint8_t> nets = ai::shippedNetsFile();
        if (nets.empty() || !writeFile(out / "master.nets", nets.data(), nets.size(), error))
            throw std::runtime_error(error.empty() ? "this build has no networks to write" : error);
        std::cout << fmt::format("mindi-bake: master.nets ({} bytes)\n", nets.size());
        // Pages of an earlier bake that this one did not write would only be served for nothing.
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("atlas-", 0) == 0 &&
                std::find(written.begin(), written.end(), name) == written.end())
                fs::remove(entry.path(), ec);
        }
        for (int size : {192, 512})
            if (!writeIcon(out / fmt::format("icon-{}.png", size), size, false, error))
                throw std::runtime_error(error);
        if (!writeIcon(out / "icon-maskable-512.png", 512, true, error)) throw std::runtime_error(error);
    } catch (const std::exception& e) {
        std::cerr << "mindi-bake: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
