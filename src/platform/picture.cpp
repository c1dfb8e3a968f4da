#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fmt/format.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {

enum class Kind { Png, Jpeg };

struct Header {
    Kind kind;
    long width = 0;
    long height = 0;
};

unsigned byteAt(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}
unsigned long be16(const std::string& s, size_t i) {
    return (byteAt(s, i) << 8) | byteAt(s, i + 1);
}
unsigned long be32(const std::string& s, size_t i) {
    return (be16(s, i) << 16) | be16(s, i + 2);
}

bool readPngHeader(const std::string& s, Header* out, std::string* why) {
    // Signature, then the IHDR chunk must come first: length, "IHDR", width, height.
    if (s.size() < 24 || std::memcmp(s.data() + 12, "IHDR", 4) != 0) {
        *why = "PNG without a valid header";
        return false;
    }
    out->width = static_cast<long>(be32(s, 16));
    out->height = static_cast<long>(be32(s, 20));
    return true;
}

bool readJpegHeader(const std::string& s, Header* out, std::string* why) {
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
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (pos + 7 > s.size()) break;
            out->height = static_cast<long>(be16(s, pos + 3));
            out->width = static_cast<long>(be16(s, pos + 5));
            return true;
        }
        pos += length;
    }
    *why = "JPEG without a frame header";
    return false;
}

bool readHeader(const std::string& s, Header* out, std::string* why) {
    static const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (s.size() >= 8 && std::memcmp(s.data(), PNG_SIGNATURE, 8) == 0) {
        out->kind = Kind::Png;
        return readPngHeader(s, out, why);
    }
    if (s.size() >= 3 && byteAt(s, 0) == 0xFF && byteAt(s, 1) == 0xD8 && byteAt(s, 2) == 0xFF) {
        out->kind = Kind::Jpeg;
        return readJpegHeader(s, out, why);
    }
    *why = "not a picture (PNG or JPEG expected)";
    return false;
}

bool fitsLimits(long width, long height, const PictureLimits& limits, std::string* why) {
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

void ensureImageLibrary() {
    static std::once_flag once;
    // Only the decoders are needed: no SDL_Init, no video.
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

}  // namespace

std::optional<Picture> decodePicture(const std::string& bytes, std::string* error, PictureLimits limits) {
    std::string why;
    auto fail = [&](std::string reason) -> std::optional<Picture> {
        if (error != nullptr) *error = std::move(reason);
        return std::nullopt;
    };
    if (bytes.empty()) return fail("no data, not a picture");
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return fail("picture file too large");

    Header header{};
    if (!readHeader(bytes, &header, &why)) return fail(why);
    if (!fitsLimits(header.width, header.height, limits, &why)) return fail(why);

    ensureImageLibrary();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return fail(fmt::format("cannot read the picture: {}", SDL_GetError()));
    const char* type = header.kind == Kind::Png ? "PNG" : "JPG";
    SurfacePtr decoded(IMG_LoadTyped_RW(rw, 1, type), &SDL_FreeSurface);
    if (!decoded) return fail(fmt::format("cannot decode the {} picture: {}", type, IMG_GetError()));
    // The decoder's word is final; check again before the converted copy is made.
    if (!fitsLimits(decoded->w, decoded->h, limits, &why)) return fail(why);

    SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
    if (!rgba) return fail(fmt::format("cannot convert the picture: {}", SDL_GetError()));

    Picture picture;
    picture.width = rgba->w;
    picture.height = rgba->h;
    const size_t row = static_cast<size_t>(rgba->w) * 4;
    picture.rgba.resize(row * static_cast<size_t>(rgba->h));
    if (SDL_LockSurface(rgba.get()) != 0)
        return fail(fmt::format("cannot read the pixels: {}", SDL_GetError()));
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(picture.rgba.data() + row * static_cast<size_t>(y),
                    src + static_cast<size_t>(rgba->pitch) * y, row);
    }
    SDL_UnlockSurface(rgba.get());
    return picture;
}

}  // namespace platform
