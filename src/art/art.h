#pragma once

// Procedural sprites for the game, drawn with cairo into plain RGBA buffers.
// Everything here is independent of the engine: the platform layer turns a Bitmap into a texture.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace art {

// Straight (non-premultiplied) RGBA8888, row-major, top row first.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class ArtError : public std::runtime_error {
    using runtime_error::runtime_error;
};

// Largest pixelScale accepted by makeSprite; keeps a bad setting from asking for gigabytes.
inline constexpr float MAX_PIXEL_SCALE = 8.0f;

// Every sprite the game uses, in a stable order.
const std::vector<std::string>& spriteNames();

// Renders one sprite at nominal size x pixelScale (rounded). Throws ArtError for an unknown name,
// a pixelScale that is not finite or outside (0, MAX_PIXEL_SCALE], or a cairo failure.
Bitmap makeSprite(const std::string& name, float pixelScale = 1.0f);

// Nominal size in design units (the design space is 1280 x 720). Throws ArtError for an unknown name.
std::pair<int, int> nominalSize(const std::string& name);

// Where a framed sprite (a panel, a button) keeps what is placed on it, in nominal units: insets
// from each edge to its inner edge (a panel's stitching, a button's body), and the ornament in
// each corner of that inner edge: it lies in a square of side `corner` there, outside the quarter
// circle of radius `cornerClear` round the square's inner corner (0: no ornament). Drawn at
// another size, a sprite stretches, and its frame with it.
struct Frame {
    float left = 0, top = 0, right = 0, bottom = 0;
    float corner = 0, cornerClear = 0;
};

// The frame of a sprite; nullopt for a sprite without one, or an unknown name.
std::optional<Frame> contentFrame(const std::string& name);

// Writes the bitmap as a PNG; false when the bitmap is malformed or the file cannot be written.
bool savePng(const Bitmap& bitmap, const std::string& path);

}  // namespace art
