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

}  // namespace app
