// The program's icon: every theme size draws, small sizes keep a crisp rim, and the SVG shows the
// same picture as the PNGs (it is what desktops scale for any other size).
#include "art/icon.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

int alphaAt(const art::Bitmap& b, int x, int y) {
    return b.rgba[(static_cast<size_t>(y) * b.width + x) * 4 + 3];
}

TEST(Icon, EveryThemeSizeIsASquareTileWithRoundedCorners) {
    for (int size : art::ICON_SIZES) {
        SCOPED_TRACE(size);
        const art::Bitmap icon = art::makeIcon(size);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(size) * size * 4);
        EXPECT_LT(alphaAt(icon, 0, 0), 40) << "corner";
        EXPECT_LT(alphaAt(icon, size - 1, size - 1), 40) << "corner";
        EXPECT_EQ(alphaAt(icon, size / 2, size / 2), 255) << "centre";
        EXPECT_EQ(alphaAt(icon, size / 2, size / 5), 255) << "upper middle";
    }
}

TEST(Icon, SizesOutsideTheRangeAreRefused) {
    for (int size : {-1, 0, art::MIN_ICON_SIZE - 1, art::MAX_ICON_SIZE + 1})
        EXPECT_THROW(art::makeIcon(size), art::ArtError) << size;
}

TEST(Icon, SmallSizesKeepAGoldRimOnTheOuterPixel) {
    // Below 40 px the tile fills the icon and its rim is exactly the outermost pixel, not a blur.
    for (int size : {16, 22, 24, 32}) {
        SCOPED_TRACE(size);
        const art::Bitmap icon = art::makeIcon(size);
        const uint8_t* top = &icon.rgba[(static_cast<size_t>(size) / 2) * 4];
        EXPECT_EQ(top[3], 255);
        EXPECT_GT(top[0], 150);  // gold: red over green over blue
        EXPECT_GT(top[0], top[1]);
        EXPECT_GT(top[1], top[2] + 40);
        const uint8_t* felt = &icon.rgba[(static_cast<size_t>(size) / 2 * size + 1) * 4];  // left edge
        EXPECT_GT(felt[1], felt[0] + 40) << "felt green just inside the rim";
    }
}

TEST(Icon, TheSvgShowsWhatThePngShows) {
    const fs::path dir = fs::temp_directory_path() / ("mindi-icon-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path svg = dir / "mindi.svg", png = dir / "from-svg.png";
    art::writeIconSvg(svg.string());
    // librsvg draws the SVG the way desktops do.
    const std::string cmd = "rsvg-convert -w 512 -h 512 -o '" + png.string() + "' '" + svg.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    cairo_surface_t* drawn = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(drawn), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(drawn), 512);
    const art::Bitmap icon = art::makeIcon(512);
    const uint8_t* data = cairo_image_surface_get_data(drawn);
    const int stride = cairo_image_surface_get_stride(drawn);
    double total = 0;
    int far = 0;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            // Compare premultiplied colour, so pixels that are nearly transparent count for little.
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            const uint8_t* q = &icon.rgba[(static_cast<size_t>(y) * 512 + x) * 4];
            const int channels[4][2] = {{static_cast<int>((p >> 16) & 0xFF), q[0] * q[3] / 255},
                                        {static_cast<int>((p >> 8) & 0xFF), q[1] * q[3] / 255},
                                        {static_cast<int>(p & 0xFF), q[2] * q[3] / 255},
                                        {static_cast<int>(p >> 24), q[3]}};
            int worst = 0;
            for (const auto& c : channels) {
                total += std::abs(c[0] - c[1]);
                worst = std::max(worst, std::abs(c[0] - c[1]));
            }
            far += worst > 48;
        }
    }
    cairo_surface_destroy(drawn);
    fs::remove_all(dir);
    EXPECT_LT(total / (512.0 * 512 * 4), 2.0) << "mean difference per channel";
    EXPECT_LT(far, 512 * 512 / 200) << "pixels that differ clearly";
}

TEST(Icon, AnSvgThatCannotBeWrittenIsAnError) {
    EXPECT_THROW(art::writeIconSvg("/nonexistent-folder/mindi.svg"), art::ArtError);
}

}  // namespace
