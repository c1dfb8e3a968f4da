/*
 * Finds out whether a file is a PNG or a JPEG and how large its picture claims to be, using only
 * bounds-checked reads of the leading bytes. checkPictureFile is the full gate: it checks the byte
 * count, lets readPictureHeader pick a format by signature and read the size, then passes that
 * size to fitsPictureLimits. The first step that fails writes the reason and stops the rest.
 */
#include "platform/picture_header.h"

#include <fmt/format.h>

#include <climits>
#include <cstring>

namespace platform::detail {

namespace {

unsigned byteAt(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}
// High byte first, as both formats store numbers: 0x05 0x00 gives 1280. The caller must have
// checked that both bytes exist.
unsigned long be16(const std::string& s, size_t i) {
    return (byteAt(s, i) << 8) | byteAt(s, i + 1);
}
unsigned long be32(const std::string& s, size_t i) {
    return (be16(s, i) << 16) | be16(s, i + 2);
}

// The 8-byte signature and 4-byte chunk length put "IHDR" at 12, the width at 16 and the height at
// 20, so 24 bytes are enough.
bool readPngHeader(const std::string& s, PictureHeader* out, std::string* why) {
    // Signature, then the IHDR chunk must come first: length, "IHDR", width, height.
    if (s.size() < 24 || std::memcmp(s.data() + 12, "IHDR", 4) != 0) {
        *why = "PNG without a valid header";
        return false;
    }
    out->width = static_cast<long>(be32(s, 16));
    out->height = static_cast<long>(be32(s, 20));
    return true;
}

bool readJpegHeader(const std::string& s, PictureHeader* out, std::string* why) {
    // Walk the marker segments up to the frame header (SOFn), which carries the size.
    size_t pos = 2;
    while (pos < s.size()) {
        if (byteAt(s, pos) != 0xFF) break;
        while (pos < s.size() && byteAt(s, pos) == 0xFF) ++pos;
        if (pos >= s.size()) break;
        const unsigned marker = byteAt(s, pos++);
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image / start of scan before any frame
        if (pos + 2 > s.size()) break;
        const unsigned long length = be16(s, pos);
        if (length < 2) break;
        // C4, C8 and CC lie inside the SOF range but are not frame headers, so they are skipped by
        // length like other segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Counted from pos: length (2 bytes), sample precision (1), height (2), width (2).
            if (pos + 7 > s.size()) break;
            out->height = static_cast<long>(be16(s, pos + 3));
            out->width = static_cast<long>(be16(s, pos + 5));
            return true;
        }
        // The length includes its own two bytes but not the marker, so this lands on the next
        // marker.
        pos += length;
    }
    *why = "JPEG without a frame header";
    return false;
}

}  // namespace

bool readPictureHeader(const std::string& s, PictureHeader* out, std::string* why) {
    static const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (s.size() >= 8 && std::memcmp(s.data(), PNG_SIGNATURE, 8) == 0) {
        out->kind = PictureKind::Png;
        return readPngHeader(s, out, why);
    }
    if (s.size() >= 3 && byteAt(s, 0) == 0xFF && byteAt(s, 1) == 0xD8 && byteAt(s, 2) == 0xFF) {
        out->kind = PictureKind::Jpeg;
        return readJpegHeader(s, out, why);
    }
    *why = "not a picture (PNG or JPEG expected)";
    return false;
}

bool fitsPictureLimits(long width, long height, const PictureLimits& limits, std::string* why) {
    if (width <= 0 || height <= 0) {
        *why = fmt::format("picture has no size ({} x {})", width, height);
        return false;
    }
    if (width > limits.maxWidth || height > limits.maxHeight) {
        *why = fmt::format("picture is {} x {}, larger than the limit of {} x {}", width, height,
                           limits.maxWidth, limits.maxHeight);
        return false;
    }
    return true;
}

bool checkPictureFile(const std::string& bytes, const PictureLimits& limits, PictureHeader* out,
                      std::string* why) {
    if (bytes.empty()) {
        *why = "no data, not a picture";
        return false;
    }
    // The decoder takes the byte count as an int.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        *why = "picture file too large";
        return false;
    }
    return readPictureHeader(bytes, out, why) && fitsPictureLimits(out->width, out->height, limits, why);
}

}  // namespace platform::detail
