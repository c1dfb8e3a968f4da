/*
 * Renders the program's sprites by name and judges them by their pixels, without stored reference
 * images. Small helpers read single pixels or gather statistics over a whole bitmap, and the tests
 * set loose bounds on those numbers, so a drawing may be retouched as long as its size, colour and
 * solidity stay in range. Further tests cover repeatability, pixel scales, refused input and PNG
 * files, which are read back through cairo.
 */
#include "art/art.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

// fontconfig keeps its caches until exit on purpose; those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this hook up by its plain C name, hence the extern "C"; each line of the
    // string is one suppression pattern.
    return "leak:libfontconfig.so\n";
}

namespace {

struct Rgba {
    int r, g, b, a;
};

// Four bytes per pixel, rows packed without padding. The cast comes first so the index is computed
// as size_t. Coordinates are not checked, so callers must stay inside the bitmap.
Rgba pixel(const art::Bitmap& b, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * b.width + x) * 4;
    return {b.rgba[i], b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3]};
}

Rgba centre(const art::Bitmap& b) {
    return pixel(b, b.width / 2, b.height / 2);
}

// A pixel is visible when its alpha is above 0 and opaque when it is 255. Clear pixels are left
// out of the means, so empty space around a figure does not dilute its colour.
struct Stats {
    size_t visible = 0, opaque = 0, distinct = 0;
    double meanRed = 0, meanBlue = 0;  // over visible pixels
};

Stats stats(const art::Bitmap& b) {
    Stats s;
    std::set<uint32_t> colours;
    for (size_t i = 0; i < b.rgba.size(); i += 4) {
        const uint8_t* p = &b.rgba[i];
        if (p[3] == 0) continue;
        ++s.visible;
        if (p[3] == 255) ++s.opaque;
        s.meanRed += p[0];
        s.meanBlue += p[2];
        // The set stops growing at 1000 entries, which bounds the cost on large sprites; distinct
        // therefore means "at least this many" once it reaches 1000.
        if (colours.size() < 1000) colours.insert(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    }
    // The comma puts both divisions under the one condition, so a fully clear bitmap keeps means
    // of 0 instead of dividing by zero.
    if (s.visible) s.meanRed /= s.visible, s.meanBlue /= s.visible;
    s.distinct = colours.size();
    return s;
}

// Overlays meant to be seen through; everything else must have solid parts.
const std::set<std::string> TRANSLUCENT = {"colorTint", "dialogBackdrop", "turnGlow"};

TEST(ArtSprites, EveryNameRendersAtItsNominalSizeWithRealContent) {
    const auto& names = art::spriteNames();
    ASSERT_FALSE(names.empty());
    std::set<std::string> seen;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second) << "duplicate name";
        const auto [w, h] = art::nominalSize(name);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        const art::Bitmap b = art::makeSprite(name);
        // These are ASSERTs because the statistics below mean nothing for a bitmap of the wrong
        // size.
        ASSERT_EQ(b.width, w);
        ASSERT_EQ(b.height, h);
        ASSERT_EQ(b.rgba.size(), static_cast<size_t>(w) * h * 4);
        const Stats s = stats(b);
        // More than a tenth of the area must show: for cardFace at 200 by 280 that is over 5600 of
        // 56000 pixels.
        EXPECT_GT(s.visible, static_cast<size_t>(w) * h / 10) << "mostly empty";
        EXPECT_GT(s.distinct, 8u) << "flat fill";
        if (!TRANSLUCENT.count(name)) {
            EXPECT_GT(s.opaque, 0u);
        }
    }
}

TEST(ArtSprites, TheGameNeedsAreAllPresent) {
    const auto& names = art::spriteNames();
    const std::set<std::string> have(names.begin(), names.end());
    const char* required[] = {"cardFace",       "cardBack",   "colorTint",
                              "jokerIcon",      "Heart",      "Diamond",
                              "Club",           "Spade",      "HeartSmall",
                              "DiamondSmall",   "ClubSmall",  "SpadeSmall",
                              "JackR",          "QueenR",     "KingR",
                              "JackB",          "QueenB",     "KingB",
                              "table",          "turnGlow",   "profilePanel",
                              "avatarMask",     "avatarRing", "Pick01",
                              "Pick02",         "Pick03",     "Pick04",
                              "Pick05",         "Pick06",     "Chips1",
                              "Chips5",         "Chips25",    "Chips100",
                              "Chips500",       "Chips2k",    "Chips5k",
                              "Chips25k",       "pot",        "coin",
                              "trumpIndicator", "scorePanel", "dialogPanel",
                              "dialogBackdrop", "button",     "buttonRed",
                              "buttonBlue",     "buttonGold", "closeButton",
                              "deck",           "titleLogo",  "titleBackground",
                              "soundOn",        "soundOff",   "giftIcon",
                              "rewardButton",   "helpButton", "spinner",
                              "tenBurst",       "star",       "bannerStrip",
                              "winRibbon",      "loseRibbon"};
    // EXPECT rather than ASSERT, so one run lists every missing name.
    for (const char* n : required) EXPECT_TRUE(have.count(n)) << n;
    EXPECT_EQ(art::nominalSize("cardFace"), std::make_pair(200, 280));
    EXPECT_EQ(art::nominalSize("table"), std::make_pair(1280, 720));
}

TEST(ArtSprites, SuitSymbolsHaveTheirColourAtTheCentre) {
    struct Case {
        const char* name;
        bool red;
    };
    const Case cases[] = {{"Heart", true},      {"Diamond", true},    {"Club", false},
                          {"Spade", false},     {"HeartSmall", true}, {"DiamondSmall", true},
                          {"ClubSmall", false}, {"SpadeSmall", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgba p = centre(art::makeSprite(c.name));
        EXPECT_EQ(p.a, 255);
        if (c.red) {
            EXPECT_GT(p.r, 150);
            EXPECT_LT(p.g, 80);
            EXPECT_LT(p.b, 80);
        } else {
            // The brightest channel is bounded, which keeps all three dark and rules out a
            // strongly tinted symbol.
            EXPECT_LT(std::max({p.r, p.g, p.b}), 70);
        }
    }
}

TEST(ArtSprites, ColorTintIsTranslucentGreyInStraightAlpha) {
    const art::Bitmap b = art::makeSprite("colorTint");
    const Rgba p = centre(b);
    EXPECT_GT(p.a, 90);
    EXPECT_LT(p.a, 140);
    // Premultiplied bytes would be about half as bright; straight alpha keeps the grey itself.
    EXPECT_GT(p.r, 0x38);
    EXPECT_LT(p.r, 0x58);
    EXPECT_NEAR(p.r, p.g, 12);
    EXPECT_EQ(pixel(b, 0, 0).a, 0) << "rounded corner should stay clear";
}

TEST(ArtSprites, RedAndBlackCourtSetsDifferInColourAndFigure) {
    for (const char* court : {"Jack", "Queen", "King"}) {
        SCOPED_TRACE(court);
        const Stats red = stats(art::makeSprite(std::string(court) + "R"));
        const Stats black = stats(art::makeSprite(std::string(court) + "B"));
        // Red minus blue measures warmth whatever the overall brightness; the red set must lead
        // the black one by more than 20 levels.
        EXPECT_GT(red.meanRed - red.meanBlue, black.meanRed - black.meanBlue + 20);
    }
    const art::Bitmap jack = art::makeSprite("JackR"), queen = art::makeSprite("QueenR"),
                      king = art::makeSprite("KingR");
    // Gives the share of pixels whose red and green differences add up to more than 60; blue and
    // alpha are ignored. It indexes b by the size of a, so both bitmaps must have the same
    // dimensions.
    auto differing = [](const art::Bitmap& a, const art::Bitmap& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4) {
            if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) > 60) ++n;
        }
        return static_cast<double>(n) / (a.rgba.size() / 4);
    };
    // Each pair of figures must differ in over 4 % of the pixels, so one drawing cannot serve for
    // two courts of the same colour.
    EXPECT_GT(differing(jack, queen), 0.04);
    EXPECT_GT(differing(queen, king), 0.04);
    EXPECT_GT(differing(jack, king), 0.04);
}

TEST(ArtSprites, RenderingIsDeterministic) {
    for (const char* name : {"table", "dialogPanel", "Pick03"}) {
        // Two separate renderings are compared byte for byte, so any unseeded randomness in the
        // drawing code would show here.
        EXPECT_EQ(art::makeSprite(name).rgba, art::makeSprite(name).rgba) << name;
    }
}

TEST(ArtScale, PixelScaleMultipliesTheSizeAndKeepsTheLook) {
    for (const char* name : {"cardFace", "Heart", "button", "Chips5", "KingB"}) {
        SCOPED_TRACE(name);
        const auto [w, h] = art::nominalSize(name);
        const art::Bitmap one = art::makeSprite(name, 1.0f), two = art::makeSprite(name, 2.0f);
        ASSERT_EQ(two.width, 2 * w);
        ASSERT_EQ(two.height, 2 * h);
        // The centre is the same spot of the drawing at both scales. The tolerance of 40 leaves
        // room for edges and textures that fall differently on the finer grid.
        const Rgba a = centre(one), b = centre(two);
        EXPECT_NEAR(a.r, b.r, 40);
        EXPECT_NEAR(a.g, b.g, 40);
        EXPECT_NEAR(a.b, b.b, 40);
        EXPECT_NEAR(a.a, b.a, 40);
    }
    const art::Bitmap odd = art::makeSprite("coin", 1.5f);
    // A fractional scale must give whole pixels: 48 * 1.5 = 72.
    EXPECT_EQ(odd.width, 72);
    EXPECT_EQ(odd.height, 72);
}

TEST(ArtErrors, UnknownNamesAndBadScalesThrow) {
    EXPECT_THROW(art::makeSprite("noSuchSprite"), art::ArtError);
    EXPECT_THROW(art::makeSprite(""), art::ArtError);
    EXPECT_THROW(art::nominalSize("heart"), art::ArtError);  // names are case-sensitive
    // NaN needs its own case because every ordered comparison with it is false, so a plain "too
    // small or too large" test would let it through.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), art::MAX_PIXEL_SCALE * 2}) {
        EXPECT_THROW(art::makeSprite("star", bad), art::ArtError) << bad;
    }
    // The upper limit itself is still accepted.
    EXPECT_NO_THROW(art::makeSprite("star", art::MAX_PIXEL_SCALE));
}

// Gives each test a folder of its own and removes it with its contents afterwards. The object's
// address is part of the name, which keeps fixtures alive at the same time in one process apart.
class ArtPng : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = std::filesystem::temp_directory_path() /
               ("art_png_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::filesystem::path mDir;
};

TEST_F(ArtPng, SavedFileReadsBackWithTheSamePixels) {
    const art::Bitmap b = art::makeSprite("Chips25");
    const std::string path = (mDir / "chip.png").string();
    ASSERT_TRUE(art::savePng(b, path));
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), b.width);
    EXPECT_EQ(cairo_image_surface_get_height(s), b.height);
    const uint8_t* data = cairo_image_surface_get_data(s);
    // Cairo may pad its rows, so they are stepped by stride in bytes and not by width * 4.
    const int stride = cairo_image_surface_get_stride(s);
    int mismatches = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            // Cairo holds a pixel as one native-endian 32-bit word with alpha in the top byte,
            // then red, green and blue, while the bitmap stores separate bytes in the order red,
            // green, blue, alpha.
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            const Rgba want = pixel(b, x, y);
            if (want.a != 255) continue;  // partial alpha loses precision through premultiplication
            if (static_cast<int>(p >> 24) != 255 || static_cast<int>((p >> 16) & 0xFF) != want.r ||
                static_cast<int>((p >> 8) & 0xFF) != want.g || static_cast<int>(p & 0xFF) != want.b) {
                ++mismatches;
            }
        }
    }
    // The pixel data belongs to the surface, so it is released after the last read.
    cairo_surface_destroy(s);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ArtPng, MalformedBitmapsAndUnwritablePathsFail) {
    art::Bitmap empty;
    EXPECT_FALSE(art::savePng(empty, (mDir / "empty.png").string()));
    // A 4 by 4 bitmap needs 64 bytes and this one has 10; savePng must notice that before reading
    // past the end.
    art::Bitmap shortData{4, 4, std::vector<uint8_t>(10)};
    EXPECT_FALSE(art::savePng(shortData, (mDir / "short.png").string()));
    const art::Bitmap ok = art::makeSprite("star");
    // The parent folders do not exist, and savePng must report that by returning false, neither
    // creating them nor throwing.
    EXPECT_FALSE(art::savePng(ok, (mDir / "missing" / "dir" / "star.png").string()));
}

}  // namespace
