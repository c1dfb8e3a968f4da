#pragma once

// Procedural sprites for the game, drawn with cairo into plain RGBA buffers.
// Everything here is independent of the engine: the platform layer turns a Bitmap into a texture.

#include <cstdint>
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

// Writes the bitmap as a PNG; false when the bitmap is malformed or the file cannot be written.
bool savePng(const Bitmap& bitmap, const std::string& path);

}  // namespace art
