/*
 * Checks the picture decoder by making PNG and JPEG data in memory, decoding it and comparing
 * pixels, sizes and error texts. SDL surfaces are drawn and encoded first; some of the bytes are
 * then cut, overwritten or extended to reach the refusals. The last test also redirects file
 * descriptor 2 for the length of a decode, and must put it back before it checks anything.
 */
#include "platform/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/log.h"

using platform::decodePicture;
using platform::Picture;
using platform::PictureLimits;

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A surface whose pixel (x, y) is (x * 40, y * 60, x + y, alpha by column), so position mix-ups show.
SurfacePtr patternSurface(int w, int h) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32), &SDL_FreeSurface);
    for (int y = 0; y < h; ++y) {
        // Rows are found by pitch, not by w * 4, because SDL may pad the end of a row.
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(s->pitch) * y;
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(x * 40);
            row[x * 4 + 1] = static_cast<uint8_t>(y * 60);
            row[x * 4 + 2] = static_cast<uint8_t>(x + y);
            // Colours stay set where alpha is 128 or 0, so a decoder that multiplies by alpha
            // shows up: pixel (1, 1) is 40, 60, 2 at alpha 128 and would come back as about 20,
            // 30, 1.
            row[x * 4 + 3] = static_cast<uint8_t>(x == 0 ? 255 : x == 1 ? 128 : 0);
        }
    }
    return s;
}

SurfacePtr solidSurface(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32), &SDL_FreeSurface);
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    return s;
}

// Encodes through SDL_image into memory.
std::string encode(SDL_Surface* s, bool jpeg) {
    // The memory stream cannot grow, so the buffer starts larger than the raw pixels: 3 x 2 gets
    // 24 + 4096 bytes, the extra being room for headers.
    std::string buffer(static_cast<size_t>(s->w) * s->h * 4 + 4096, '\0');
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    const int rc = jpeg ? IMG_SaveJPG_RW(s, rw, 0, 95) : IMG_SavePNG_RW(s, rw, 0);
    // The write position is the encoded length. It has to be read before the stream is closed; the
    // 0 passed to the save calls keeps them from closing it themselves.
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    // A failed encode gives an empty string.
    if (rc != 0 || size <= 0) return {};
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

std::array<uint8_t, 4> pixel(const Picture& p, int x, int y) {
    // The decoded rows are packed without padding, so with width 3 pixel (2, 1) starts at byte (1
    // * 3 + 2) * 4 = 20.
    const size_t i = (static_cast<size_t>(y) * p.width + x) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

TEST(DecodePicture, PngComesBackAsStraightRgbaTopRowFirst) {
    SurfacePtr s = patternSurface(3, 2);
    const std::string png = encode(s.get(), false);
    ASSERT_FALSE(png.empty());
    std::string error;
    std::optional<Picture> p = decodePicture(png, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->width, 3);
    EXPECT_EQ(p->height, 2);
    ASSERT_EQ(p->rgba.size(), 3u * 2u * 4u);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const std::array<uint8_t, 4> expected = {
                static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), static_cast<uint8_t>(x + y),
                static_cast<uint8_t>(x == 0   ? 255
                                     : x == 1 ? 128
                                              : 0)};
            EXPECT_EQ(pixel(*p, x, y), expected) << x << "," << y;
        }
    }
}

TEST(DecodePicture, JpegDecodesToOpaquePixels) {
    // 122 is no multiple of 8, so the last JPEG blocks in both directions are only partly picture
    // and the size must come from the header, not from the block count.
    SurfacePtr s = solidSurface(122, 122, 200, 40, 90);
    const std::string jpeg = encode(s.get(), true);
    ASSERT_FALSE(jpeg.empty());
    std::string error;
    std::optional<Picture> p = decodePicture(jpeg, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->width, 122);
    EXPECT_EQ(p->height, 122);
    const auto c = pixel(*p, 61, 61);
    // JPEG is lossy even at quality 95, so a channel may be off by up to 6.
    EXPECT_NEAR(c[0], 200, 6);
    EXPECT_NEAR(c[1], 40, 6);
    EXPECT_NEAR(c[2], 90, 6);
    // JPEG carries no alpha; the decoder has to fill it in as opaque.
    EXPECT_EQ(c[3], 255);
}

TEST(DecodePicture, SizeLimitsAreInclusive) {
    const std::string png = encode(solidSurface(16, 8, 1, 2, 3).get(), false);
    const std::string jpeg = encode(solidSurface(16, 8, 1, 2, 3).get(), true);
    struct Case {
        PictureLimits limits;
        bool fits;
    };
    // An exact fit passes and one pixel less on either side fails. A limit of 0 x 0 refuses the
    // picture; it does not mean unlimited.
    const Case cases[] = {
        {{16, 8}, true}, {{2048, 2048}, true}, {{15, 8}, false}, {{16, 7}, false}, {{0, 0}, false}};
    for (const std::string* bytes : {&png, &jpeg}) {
        for (const Case& c : cases) {
            std::string error;
            const bool ok = decodePicture(*bytes, &error, c.limits).has_value();
            EXPECT_EQ(ok, c.fits) << c.limits.maxWidth << "x" << c.limits.maxHeight << " " << error;
            if (!c.fits) {
                EXPECT_NE(error.find("16 x 8"), std::string::npos) << error;
            }
        }
    }
}

TEST(DecodePicture, PictureAboveTheDefaultCapIsRefused) {
    // 3000 x 4 is just 12000 pixels, so this fails on the width alone: the limit holds per side,
    // not for the area.
    const std::string png = encode(solidSurface(3000, 4, 9, 9, 9).get(), false);
    ASSERT_FALSE(png.empty());
    std::string error;
    EXPECT_FALSE(decodePicture(png, &error));
    EXPECT_EQ(error, "picture is 3000 x 4, larger than the limit of 2048 x 2048");
}

// Headers that claim enormous pictures are refused from the header alone, before a decoder could
// allocate for them.
TEST(DecodePicture, HugeClaimsInTheHeaderAreRefusedBeforeDecoding) {
    std::string png = encode(solidSurface(2, 2, 0, 0, 0).get(), false);
    ASSERT_GE(png.size(), 24u);
    // The header's checksum is not recomputed, so the size must be refused before a bad checksum
    // can be the reason.
    for (int i = 16; i < 24; ++i) png[i] = i % 4 == 0 ? '\x00' : '\x7F';  // width, height ~ 8 million
    std::string error;
    EXPECT_FALSE(decodePicture(png, &error));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;

    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end. No picture data follows the header, so the size can come from nowhere else.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\xFF\xFF\xFF\xFF\x03", 18);
    EXPECT_FALSE(decodePicture(jpeg, &error));
    EXPECT_EQ(error, "picture is 65535 x 65535, larger than the limit of 2048 x 2048");
}

TEST(DecodePicture, NonPicturesAreRefusedWithAReason) {
    const std::string png = encode(patternSurface(3, 2).get(), false);
    const std::string jpeg = encode(solidSurface(32, 32, 5, 5, 5).get(), true);
    std::string corruptPng = png;
    // The first 33 bytes, signature and IHDR, stay intact, so the header check passes and the
    // failure comes from the decoding itself.
    for (size_t i = 33; i < corruptPng.size(); ++i) corruptPng[i] = static_cast<char>(i * 7);
    struct Case {
        std::string bytes;
        const char* error;
    };
    // The cases go by how far the bytes get: no known signature, a signature without a usable
    // header, then a good header with broken data behind it.
    const Case cases[] = {
        {"", "no data, not a picture"},
        {"<html><body>502 Bad Gateway</body></html>", "not a picture (PNG or JPEG expected)"},
        {std::string(300, '\xAB'), "not a picture (PNG or JPEG expected)"},
        {png.substr(0, 12), "PNG without a valid header"},
        {png.substr(0, png.size() / 2), "cannot decode the PNG picture"},
        {corruptPng, "cannot decode the PNG picture"},
        {std::string("\xFF\xD8\xFF\xD9", 4), "JPEG without a frame header"},
        {jpeg.substr(0, 100), "JPEG without a frame header"},
        {std::string("GIF89a\x01\x00\x01\x00", 10), "not a picture (PNG or JPEG expected)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decodePicture(c.bytes, &error)) << c.error;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the decoder may add details after the expected words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
        EXPECT_FALSE(decodePicture(c.bytes));  // and without asking for the reason
    }
}

// A text chunk with a wrong checksum: libpng warns about it and reads on.
std::string withBadTextChunks(const std::string& png, int count) {
    // The length 16 keeps the zero bytes: 4 for the size, 4 for the type, 4 of data and 4 of
    // checksum.
    std::string chunk("\0\0\0\x04tEXtab\0c\xde\xad\xbe\xef", 16);
    std::string out = png.substr(0, 33);  // signature and IHDR
    for (int i = 0; i < count; ++i) out += chunk;
    // The chunks go right behind IHDR, which has to stay the first chunk of a PNG.
    return out + png.substr(33);
}

// What libpng says about a picture goes to the log, one line a picture, never to stderr (a server
// could fill a terminal with it).
TEST(DecodePicture, LibpngWarningsGoToTheLogNotStderr) {
    const std::string png = encode(patternSurface(3, 2).get(), false);
    for (int count : {1, 10}) {
        SCOPED_TRACE(count);
        const std::string odd = withBadTextChunks(png, count);
        std::FILE* capture = std::tmpfile();
        ASSERT_NE(capture, nullptr);
        std::fflush(stderr);
        // The redirection works on the descriptor, so text written by a C library is caught as
        // well. The flush before it keeps older text out of the capture.
        const int saved = ::dup(2);
        ::dup2(::fileno(capture), 2);
        platform::LogCapture log;
        std::string error;
        std::optional<Picture> p = decodePicture(odd, &error);
        // Text still buffered must reach the capture file before descriptor 2 is restored. The
        // assertions wait until after that, since one that returned early would leave stderr
        // redirected.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fseek(capture, 0, SEEK_END);
        EXPECT_EQ(std::ftell(capture), 0L) << "libpng wrote to stderr";
        std::fclose(capture);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(p->width, 3);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("picture: libpng: tEXt: CRC error", 0), 0u) << log.lines()[0];
        // Ten bad chunks still give one line, which counts 7 of the warnings instead of spelling
        // them out.
        if (count == 10) {
            EXPECT_NE(log.lines()[0].find("(and 7 more)"), std::string::npos) << log.lines()[0];
        }
    }
}

}  // namespace
