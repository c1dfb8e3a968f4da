// Generated avatars: stable per player, varied across players, and filling the asked size.
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>

#include "server/avatar_painter.h"
#include "server/opponent_roster.h"

namespace mindi::server {
namespace {

// Draws into a surface and returns the alpha of the four corners and the centre.
std::vector<int> probeAlpha(std::uint64_t seed, int width, int height) {
    // A new ARGB32 image starts out fully transparent, so an alpha of 255 at a probe can only come
    // from the painter.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paintAvatar(cr, makeAvatarLook(seed), width, height);
    cairo_destroy(cr);
    // Cairo may hold back drawing; the flush is needed before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<int> alpha;
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}}) {
        // Rows are stride bytes apart, which may be more than width * 4. A pixel is one 32-bit
        // number in the machine's byte order with alpha in the top eight bits, so the shift works
        // on either byte order.
        std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        alpha.push_back(static_cast<int>(pixel >> 24));
    }
    cairo_surface_destroy(surface);
    return alpha;
}

TEST(AvatarTest, SamePlayerSamePictureEveryTime) {
    // Covers both ends of the 64-bit range. The encoded files are compared byte for byte, so the
    // encoding has to be repeatable too.
    for (std::uint64_t seed : {0ULL, 1ULL, 0xDEADBEEFULL, ~0ULL}) {
        EXPECT_EQ(renderAvatarPng(seed, 122, 122), renderAvatarPng(seed, 122, 122)) << seed;
    }
}

TEST(AvatarTest, RosterHasDistinctPlayersAndFaces) {
    const auto& roster = builtInOpponents();
    EXPECT_GE(roster.size(), 30U);
    // Sets drop duplicates, so a set as large as the roster proves that no two entries are alike.
    std::set<std::string> ids;
    std::set<std::string> names;
    std::set<std::string> pictures;
    std::set<int> hairStyles;
    std::set<int> skins;
    for (const OpponentSeed& opponent : roster) {
        ids.insert(opponent.mId);
        names.insert(opponent.mName);
        pictures.insert(renderAvatarPng(opponent.mAvatarSeed, 48, 48));
        AvatarLook look = makeAvatarLook(opponent.mAvatarSeed);
        hairStyles.insert(static_cast<int>(look.mHair));
        // Skin tones are told apart by their red part alone. Two tones with equal red count as
        // one, so the real number can be higher than the set's size but not lower.
        skins.insert(static_cast<int>(look.mSkin.mR * 255.0));
    }
    EXPECT_EQ(ids.size(), roster.size());
    EXPECT_EQ(names.size(), roster.size());
    EXPECT_EQ(pictures.size(), roster.size());
    EXPECT_GE(hairStyles.size(), 6U);
    EXPECT_GE(skins.size(), 5U);
}

TEST(AvatarTest, PictureCoversTheWholeAreaAtAnyShape) {
    struct Case {
        int mWidth;
        int mHeight;
    };
    // The long shapes catch a painter that scales to the shorter side: on 300x100 a centred
    // 100-pixel square would leave the left and right corners transparent.
    for (const Case& c : std::vector<Case>{{16, 16}, {122, 122}, {300, 100}, {100, 300}, {512, 512}}) {
        for (std::uint64_t seed : {3ULL, 1234567ULL}) {
            for (int alpha : probeAlpha(seed, c.mWidth, c.mHeight)) {
                EXPECT_EQ(alpha, 255) << c.mWidth << "x" << c.mHeight << " seed " << seed;
            }
        }
    }
}

TEST(AvatarTest, OutOfRangeSizesThrowInsteadOfAllocating) {
    EXPECT_THROW(renderAvatarPng(1, 0, 122), AvatarError);
    EXPECT_THROW(renderAvatarPng(1, 122, -5), AvatarError);
    // At four bytes a pixel this would need 40 billion bytes, and the product of the sides,
    // 10,000,000,000, does not fit in 32 bits.
    EXPECT_THROW(renderAvatarPng(1, 100000, 100000), AvatarError);
}

TEST(AvatarTest, GuestNamesAreTwoWords) {
    std::set<std::string> names;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        // Multiplying by 7919 spreads the seeds out: 0, 7919, 15838 and so on.
        std::string name = makeGuestName(seed * 7919);
        EXPECT_NE(name.find(' '), std::string::npos) << name;
        names.insert(name);
    }
    // Guests may share a name; what is asked is more than 20 different ones among 64.
    EXPECT_GT(names.size(), 20U);
}

}  // namespace
}  // namespace mindi::server
