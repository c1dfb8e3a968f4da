#pragma once

// The program's icon: the four tens fanned over a felt tile with a gold rim. Drawn with paths and
// gradients only, so the same drawing gives the PNG sizes of the icon theme and the scalable SVG.

#include <string>

#include "art/art.h"

namespace art {

// The square sizes a desktop's icon theme asks for (hicolor), smallest first.
inline constexpr int ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
inline constexpr int MIN_ICON_SIZE = 16;
inline constexpr int MAX_ICON_SIZE = 1024;

// The icon as a size x size bitmap. Small sizes drop the fine detail (the "10" indices, the back
// cards) that would only blur at that size. Throws ArtError for a size outside
// [MIN_ICON_SIZE, MAX_ICON_SIZE] or a cairo failure.
Bitmap makeIcon(int size);

// Writes the full-detail icon as an SVG document. Throws ArtError when the file cannot be written.
void writeIconSvg(const std::string& path);

}  // namespace art
