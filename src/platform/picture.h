#pragma once

// Decodes downloaded pictures (PNG, JPEG, GIF, BMP) into straight RGBA pixels. Works without any SDL
// video set-up, and on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight RGBA8888, row-major, top row first, width * 4 bytes a row
};

struct PictureLimits {
    int maxWidth = 2048;
    int maxHeight = 2048;
};

// nullopt, with a one-line reason in *error, for anything that is not a picture of a known kind or that
// is larger than the limits. The size is read from the file's header before anything is decoded, so a
// small file that claims a huge picture costs nothing.
std::optional<Picture> decodePicture(const std::string& bytes, std::string* error = nullptr,
                                     PictureLimits limits = {});

}  // namespace platform
