#pragma once
// Packing the game's sprites into atlas pages for the browser build, which has no cairo: the
// native build draws every sprite once and the page draws from these pictures.
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

// Straight RGBA8888, top row first.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct Placement {
    std::string name;
    int page = 0;
    int x = 0;  // the sprite's own pixels, inside the padding
    int y = 0;
    int width = 0;
    int height = 0;
};

struct AtlasLayout {
    int pageSize = 0;
    std::vector<int> pageWidths;  // a page is cropped to what it holds
    std::vector<int> pageHeights;
    std::vector<int> pageGroups;        // sprites of different groups never share a page
    std::vector<Placement> placements;  // in the order the sprites were given
};

// Every sprite gets PADDING pixels of its own edge repeated around it, so filtering at any scale
// never pulls in a neighbour.
inline constexpr int PADDING = 2;

// Shelf packing, tallest first, into square pages of pageSize. A sprite that does not fit a page
// with its padding gets a page of its own, as large as it needs. groups[i] (0 when missing) keeps
// sprites that are stored differently on different pages.
AtlasLayout pack(const std::vector<std::pair<std::string, Rgba>>& sprites, int pageSize,
                 const std::vector<int>& groups = {});

// The pixels of one page: sprites copied in, padding extruded, the rest transparent.
Rgba composePage(const AtlasLayout& layout, int page,
                 const std::vector<std::pair<std::string, Rgba>>& sprites);

// WebP of a picture, lossless or lossy (at `quality`, 0 to 100); effort 0 (fast) to 6. Empty on
// failure.
std::vector<uint8_t> encodeWebp(const Rgba& picture, bool lossless, int effort = 4, float quality = 90.0f);

// The picture `factor` times smaller each way (rounded up), each pixel the mean of its block with
// colours weighted by their alpha, so that transparent neighbours do not darken an edge.
Rgba shrink(const Rgba& picture, int factor);

// Whether a sprite keeps its crisp edges for little cost in lossless WebP, or is noisy (the felt,
// the backgrounds) and much smaller lossy.
bool preferLossless(const Rgba& sprite);

// The layout as JSON, the form the page reads:
//   {"scale":S,"pages":[{"file":F,"small":F2,"width":W,"height":H}],"sprites":{"name":[page,x,y,w,h]}}
// where F2 (when smallFiles names it) is the page shrunk, which the page shows first.
std::string layoutJson(const AtlasLayout& layout, float scale, const std::vector<std::string>& pageFiles,
                       const std::vector<std::string>& smallFiles = {});

}  // namespace bake
