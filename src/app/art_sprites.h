#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace app {

struct ArtLoadResult {
    size_t loaded = 0;
    std::vector<std::string> errors;  // one line per sprite that could not be drawn
    bool ok() const { return errors.empty(); }
};

// Draws every art sprite at the pixel scale and adds it to platform::Sprites. A sprite that
// fails is left out and reported; the others are still loaded.
ArtLoadResult loadArtSprites(float pixelScale);

// Adds every art sprite to platform::Sprites with its size now and its pixels on first use:
// read from `cacheDir` when a whole file of this art and scale is there, else drawn and saved
// there (no cache folder: drawn each time). A sprite that cannot be drawn is logged once and
// shows nothing. Returns how many sprites were added.
size_t registerArtSprites(float pixelScale, const std::string& cacheDir);

// The pixel scale a window needs for an output of w x h pixels: the letterbox's pixels per design
// unit rounded up to a half, at least 1 (a 1280 x 720 window needs 1, 1920 x 1080 needs 1.5).
float pixelScaleForOutput(int width, int height);

// Where the sprites of this art at this scale are cached under `cacheDir`.
std::string artCacheFolder(const std::string& cacheDir, float pixelScale);

}  // namespace app
