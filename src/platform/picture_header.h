#pragma once
// Reading a picture file's kind and size from its header, before anything is decoded, and the
// size check every decoder of downloaded pictures makes. Shared by the picture back ends.
#include <string>

#include "platform/picture.h"

namespace platform::detail {

enum class PictureKind { Png, Jpeg };

struct PictureHeader {
    PictureKind kind = PictureKind::Png;
    long width = 0;
    long height = 0;
};

// False with a one-line reason for anything that is not a PNG or JPEG with a readable size.
bool readPictureHeader(const std::string& bytes, PictureHeader* out, std::string* why);
// False with a reason when the size is empty or beyond the limits.
bool fitsPictureLimits(long width, long height, const PictureLimits& limits, std::string* why);
// What every decoder checks before it decodes: some bytes, not too many, a PNG or JPEG header
// whose size fits the limits. False with a one-line reason otherwise.
bool checkPictureFile(const std::string& bytes, const PictureLimits& limits, PictureHeader* out,
                      std::string* why);

}  // namespace platform::detail
