/*
 * Turns a PNG or JPEG held in memory into RGBA pixels. decodePicture checks the header and the
 * size limits first, then sends a PNG through libpng and a JPEG through SDL_image. On the PNG path
 * one PngRead carries the input, the read position, the messages and the result, and libpng hands
 * it back to the callbacks. An error there jumps back into readPng, which frees libpng's
 * structures and returns false; decodePng then logs the warnings and passes the error on.
 */
#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fmt/format.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/log.h"
#include "platform/picture_header.h"

namespace platform {

namespace {

void ensureImageLibrary() {
    static std::once_flag once;
    // Only the decoders are needed: no SDL_Init, no video.
    std::call_once(once, [] { IMG_Init(IMG_INIT_JPG); });
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A PNG is read with libpng directly rather than through SDL_image, whose libpng prints its warnings
// (a picture from any server can make as many as it likes) to stderr. Here they go to the log: one
// line a picture, however many there were.
constexpr size_t MAX_PNG_WARNINGS_SHOWN = 3;
// Text chunks and the like that a picture may carry; far more than an avatar's.
constexpr png_alloc_size_t MAX_PNG_CHUNK_BYTES = 1024 * 1024;

// The bytes belong to the caller and must outlive the read. The row pointers point into
// picture.rgba, which must not be resized once they are set. warnings keeps the first few texts,
// while warningCount goes on counting.
struct PngRead {
    const std::string* bytes = nullptr;
    size_t pos = 0;
    std::string error;
    std::vector<std::string> warnings;
    size_t warningCount = 0;
    Picture picture;
    std::vector<png_bytep> rows;
};

void pngReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    // pos never passes the size, so the subtraction cannot wrap, as pos + n could. png_error does
    // not return, so the copy below is not reached.
    if (n > r->bytes->size() - r->pos) png_error(png, "the file ends early");
    std::memcpy(out, r->bytes->data() + r->pos, n);
    r->pos += n;
}

// libpng requires that its error handler does not return. The message is stored first, since the
// jump abandons the frames in between.
[[noreturn]] void pngFail(png_structp png, png_const_charp message) {
    static_cast<PngRead*>(png_get_error_ptr(png))->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void pngWarn(png_structp png, png_const_charp message) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    if (r->warningCount++ < MAX_PNG_WARNINGS_SHOWN) r->warnings.emplace_back(message ? message : "");
}

// The decoding itself, with every C++ object kept in *r: nothing here changes after setjmp but
// through that pointer, as a jump back from libpng requires.
bool readPng(PngRead* r, const PictureLimits& limits) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, pngFail, pngWarn);
    if (png == nullptr) {
        r->error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when called directly, and 1 when pngFail jumps back here. Either failure then
    // frees what exists; an empty error means that creating info failed.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (r->error.empty()) r->error = "out of memory";
        return false;
    }
    png_set_read_fn(png, r, pngReadBytes);
    // libpng enforces the limits itself as well, on the size it reads.
    png_set_user_limits(png, static_cast<png_uint_32>(limits.maxWidth),
                        static_cast<png_uint_32>(limits.maxHeight));
    png_set_chunk_malloc_max(png, MAX_PNG_CHUNK_BYTES);
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    // Whatever the file holds becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added only where the file has none; png_set_expand already makes alpha out
    // of a tRNS chunk.
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // The rows below are laid out for exactly four bytes a pixel, so another layout would write
    // past their ends.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected pixel layout");
    r->picture.width = static_cast<int>(w);
    r->picture.height = static_cast<int>(h);
    r->picture.rgba.resize(static_cast<size_t>(w) * h * 4);
    r->rows.resize(h);
    // With a width of 100, row 2 starts at byte 800.
    for (png_uint_32 y = 0; y < h; ++y) r->rows[y] = r->picture.rgba.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, r->rows.data());
    // Reads the chunks after the pixels; an error in them still fails the whole picture.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::optional<Picture> decodePng(const std::string& bytes, std::string* error, const PictureLimits& limits) {
    auto r = std::make_unique<PngRead>();
    r->bytes = &bytes;
    const bool ok = readPng(r.get(), limits);
    if (!r->warnings.empty()) {
        std::string shown;
        for (const std::string& w : r->warnings) shown += (shown.empty() ? "" : "; ") + w.substr(0, 120);
        // With ten warnings, three are shown and this is 7.
        const size_t more = r->warningCount - r->warnings.size();
        Log::warning(
            fmt::format("picture: libpng: {}{}", shown, more ? fmt::format(" (and {} more)", more) : ""));
    }
    if (!ok) {
        if (error != nullptr) *error = "cannot decode the PNG picture: " + r->error;
        return std::nullopt;
    }
    return std::move(r->picture);
}

}  // namespace

std::optional<Picture> decodePicture(const std::string& bytes, std::string* error, PictureLimits limits) {
    std::string why;
    auto fail = [&](std::string reason) -> std::optional<Picture> {
        if (error != nullptr) *error = std::move(reason);
        return std::nullopt;
    };
    detail::PictureHeader header{};
    if (!detail::checkPictureFile(bytes, limits, &header, &why)) return fail(why);

    if (header.kind == detail::PictureKind::Png) return decodePng(bytes, error, limits);

    ensureImageLibrary();
    // SDL reads straight from bytes without a copy. The 1 passed to the loader below makes it
    // close rw, whether decoding works or not.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return fail(fmt::format("cannot read the picture: {}", SDL_GetError()));
    const char* type = "JPG";
    SurfacePtr decoded(IMG_LoadTyped_RW(rw, 1, type), &SDL_FreeSurface);
    if (!decoded) return fail(fmt::format("cannot decode the {} picture: {}", type, IMG_GetError()));
    // The decoder's word is final; check again before the converted copy is made.
    if (!detail::fitsPictureLimits(decoded->w, decoded->h, limits, &why)) return fail(why);

    // RGBA32 names the order of the bytes in memory, R first, on little- and big-endian machines
    // alike.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
    if (!rgba) return fail(fmt::format("cannot convert the picture: {}", SDL_GetError()));

    Picture picture;
    picture.width = rgba->w;
    picture.height = rgba->h;
    // A surface's rows may be padded: pitch steps through the source, while the result is packed
    // at width * 4. That is why the rows are copied one by one.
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
