/*
 * Supplies the program's drawn pictures to the platform's sprite registry in two ways. One draws
 * each picture at once and gathers the failures for the caller; the other registers names and
 * sizes with a loader that later reads the pixels from a disk cache, or draws and stores them.
 * Both work at a single pixel scale, which can be derived from the output size. A cached picture
 * is located by folder and name, then matched against a key, so whatever changes the pixels must
 * be part of that key.
 */
#include "app/art_sprites.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "art/art.h"
#include "mindi/source_fingerprint.h"
#include "platform/disk_cache.h"
#include "platform/frame_diff.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/sprite.h"

namespace app {

namespace {

// The same art code drawn by another cairo may differ by a pixel: both key the cache.
std::string artVersion() {
    return fmt::format("{}-cairo{}", MINDI_ART_FINGERPRINT, cairo_version_string());
}

uint64_t spriteKey(const std::string& name, float pixelScale, int w, int h) {
    std::string id = fmt::format("sprite|{}|{}|{:g}|{}x{}", artVersion(), name, pixelScale, w, h);
    return platform::fingerprint(id.data(), id.size());
}

}  // namespace

// One bad picture does not stop the rest: its error is recorded and the loop goes on. Only a
// failure to list the names ends the call early, with nothing loaded.
ArtLoadResult loadArtSprites(float pixelScale) {
    ArtLoadResult result;
    const std::vector<std::string>* names = nullptr;
    try {
        names = &art::spriteNames();
    } catch (const std::exception& e) {
        result.errors.push_back(fmt::format("cannot list the art sprites: {}", e.what()));
        return result;
    }
    for (const std::string& name : *names) {
        try {
            art::Bitmap b = art::makeSprite(name, pixelScale);
            if (b.width <= 0 || b.height <= 0 ||
                b.rgba.size() != static_cast<size_t>(b.width) * b.height * 4) {
                result.errors.push_back(fmt::format("sprite '{}' came out malformed ({}x{}, {} bytes)", name,
                                                    b.width, b.height, b.rgba.size()));
                continue;
            }
            platform::Sprites::add(
                platform::Sprites::make(name, b.width, b.height, std::move(b.rgba), pixelScale));
            ++result.loaded;
        } catch (const std::exception& e) {
            // ArtError, or no memory for a huge scale: report it and carry on with the rest.
            result.errors.push_back(fmt::format("cannot draw sprite '{}': {}", name, e.what()));
        }
    }
    return result;
}

// The cairo version is not part of the folder name; it counts only through each file's key.
std::string artCacheFolder(const std::string& cacheDir, float pixelScale) {
    return fmt::format("{}/art-{}-x{:g}", cacheDir, MINDI_ART_FINGERPRINT, pixelScale);
}

// The count returned is of pictures registered, not drawn: a drawing that fails later shows up
// only in the log.
size_t registerArtSprites(float pixelScale, const std::string& cacheDir) {
    size_t added = 0;
    const std::string folder = cacheDir.empty() ? "" : artCacheFolder(cacheDir, pixelScale);
    for (const std::string& name : art::spriteNames()) {
        auto [nw, nh] = art::nominalSize(name);
        // The size makeSprite gives, known before it draws.
        const int w = std::max(1, static_cast<int>(std::lround(nw * static_cast<double>(pixelScale))));
        // Rounded to the nearest pixel, at least 1: a nominal 25 at scale 1.5 gives 37.5, so 38.
        const int h = std::max(1, static_cast<int>(std::lround(nh * static_cast<double>(pixelScale))));
        // Captures by value, because the loader can run after this loop's variables are gone.
        auto load = [name, pixelScale, w, h, folder]() -> std::vector<uint8_t> {
            const size_t bytes = static_cast<size_t>(w) * h * 4;
            const uint64_t key = spriteKey(name, pixelScale, w, h);
            const std::string file = folder.empty() ? "" : folder + "/" + name + ".rgba";
            std::vector<uint8_t> px;
            if (!file.empty() && platform::readCacheFile(file, key, px, bytes) && px.size() == bytes)
                return px;
            try {
                art::Bitmap b = art::makeSprite(name, pixelScale);
                if (b.width != w || b.height != h || b.rgba.size() != bytes) {
                    platform::Log::error(fmt::format("sprite '{}' came out malformed ({}x{}, {} bytes)", name,
                                                     b.width, b.height, b.rgba.size()));
                    return {};
                }
                // A cache that cannot be written only costs drawing it again next time.
                if (!file.empty()) platform::writeCacheFile(file, key, b.rgba.data(), b.rgba.size());
                // A member is not moved implicitly on return; without the move the pixels would be
                // copied.
                return std::move(b.rgba);
            } catch (const std::exception& e) {
                platform::Log::error(fmt::format("cannot draw sprite '{}': {}", name, e.what()));
                return {};
            }
        };
        platform::Sprites::add(platform::Sprites::makeLazy(name, w, h, pixelScale, std::move(load)));
        ++added;
    }
    return added;
}

float pixelScaleForOutput(int width, int height) {
    float s = std::min(width / platform::DESIGN_WIDTH, height / platform::DESIGN_HEIGHT);
    // The clamp below would let a NaN through.
    if (!std::isfinite(s)) s = 1.0f;
    // Rounds up to the next half step, so 1.2 becomes 1.5; the small subtraction keeps 1.0004 at 1
    // rather than 1.5.
    s = std::ceil(s * 2.0f - 1e-3f) / 2.0f;
    return std::clamp(s, 1.0f, art::MAX_PIXEL_SCALE);
}

}  // namespace app
