// Decoding downloaded pictures in the browser build: emscripten's own stb_image, after the same
// header and size checks as the desktop.
#include <fmt/format.h>

#include <cstring>

#include "platform/picture.h"
#include "platform/picture_header.h"

extern "C" {
// From the toolchain's stb_image library (libstb_image.a of its system libraries).
unsigned char* stbi_load_from_memory(const unsigned char* buffer, int len, int* x, int* y, int* comp,
                                     int req);
void stbi_image_free(void* data);
const char* stbi_failure_reason(void);
}

namespace platform {

std::optional<Picture> decodePicture(const std::string& bytes, std::string* error, PictureLimits limits) {
    std::string why;
    auto fail = [&](std::string reason) -> std::optional<Picture> {
        if (error != nullptr) *error = std::move(reason);
        return std::nullopt;
    };
    detail::PictureHeader header{};
    if (!detail::checkPictureFile(bytes, limits, &header, &why)) return fail(why);

    const char* type = header.kind == detail::PictureKind::Png ? "PNG" : "JPG";
    int w = 0, h = 0, comp = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    if (!px) return fail(fmt::format("cannot decode the {} picture: {}", type, stbi_failure_reason()));
    // The decoder's word is final; check again before the copy is made.
    if (!detail::fitsPictureLimits(w, h, limits, &why)) {
        stbi_image_free(px);
        return fail(why);
    }
    Picture picture;
    picture.width = w;
    picture.height = h;
    picture.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(px);
    return picture;
}

}  // namespace platform
