/*
 * Turns the bytes of a PNG or JPEG file into tightly packed RGBA pixels with SDL_image.
 * decodePicture works in stages, and a failure in one ends the call with a reason: header check,
 * decoding, a size check on the decoded surface, conversion to one pixel format, then a copy into
 * the returned Picture. Smart pointers own both surfaces, so an early return frees them.
 */
#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/picture_header.h"

namespace platform {

namespace {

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
    detail::PictureHeader header{};
    if (!detail::checkPictureFile(bytes, limits, &header, &why)) return fail(why);

    ensureImageLibrary();
    // The cast to int cannot overflow, because checkPictureFile has already refused anything above
    // INT_MAX bytes. The stream reads bytes in place, so bytes must outlive the decoding.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return fail(fmt::format("cannot read the picture: {}", SDL_GetError()));
    const char* type = header.kind == detail::PictureKind::Png ? "PNG" : "JPG";
    // The 1 hands rw over to SDL_image, which closes it even when decoding fails, so it is not
    // closed here.
    SurfacePtr decoded(IMG_LoadTyped_RW(rw, 1, type), &SDL_FreeSurface);
    if (!decoded) return fail(fmt::format("cannot decode the {} picture: {}", type, IMG_GetError()));
    // The decoder's word is final; check again before the converted copy is made.
    if (!detail::fitsPictureLimits(decoded->w, decoded->h, limits, &why)) return fail(why);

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
        // Rows are copied one at a time because the surface's pitch may include padding after the
        // pixels, while Picture has none: 3 pixels take exactly 12 bytes.
        std::memcpy(picture.rgba.data() + row * static_cast<size_t>(y),
                    src + static_cast<size_t>(rgba->pitch) * y, row);
    }
    SDL_UnlockSurface(rgba.get());
    return picture;
}

}  // namespace platform
