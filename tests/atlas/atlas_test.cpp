// The browser's art atlases: every sprite gets its own place on a page, inside it, apart from the
// others and from sprites stored another way, with its edge pixels repeated around it; the layout
// says where.
#include "atlas.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using bake::Rgba;

// Alpha is the fourth byte of a pixel, so the second pass starts at 3 and makes the grey picture
// opaque. The cast comes before the product so that large sizes are not multiplied as int.
Rgba filled(int w, int h, uint8_t shade) {
    Rgba r{w, h, {}};
    r.pixels.assign(static_cast<size_t>(w) * h * 4, shade);
    for (size_t i = 3; i < r.pixels.size(); i += 4) r.pixels[i] = 255;
    return r;
}

struct Box {
    int page, x0, y0, x1, y1;  // padded, half-open
};

// Strict comparisons suit half-open edges: boxes spanning 0 to 10 and 10 to 20 touch but do not
// overlap.
bool overlap(const Box& a, const Box& b) {
    return a.page == b.page && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TEST(AtlasPack, SpritesGetDisjointPlacesInsideTheirPages) {
    std::vector<std::pair<std::string, Rgba>> sprites;
    std::vector<int> groups;
    // Many of mixed sizes, one larger than a page, in two storage groups.
    for (int i = 0; i < 60; ++i) {
        // Widths run from 20 to 199 and heights from 10 to 159; i = 1 gives 57 by 63. As 37 shares
        // no factor with 180, all sixty widths differ.
        sprites.emplace_back("s" + std::to_string(i),
                             filled(20 + (i * 37) % 180, 10 + (i * 53) % 150, uint8_t(i)));
        // The two groups alternate through the list, so grouping cannot come out right just by
        // splitting the input at one point.
        groups.push_back(i % 3 == 0 ? 1 : 0);
    }
    sprites.emplace_back("huge", filled(700, 300, 7));
    groups.push_back(1);
    const int PAGE = 512;
    bake::AtlasLayout layout = bake::pack(sprites, PAGE, groups);
    // The loop below indexes the placements by sprite, so a shorter list must stop the test here.
    ASSERT_EQ(layout.placements.size(), sprites.size());
    std::vector<Box> boxes;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const bake::Placement& p = layout.placements[i];
        EXPECT_EQ(p.name, sprites[i].first);
        EXPECT_EQ(p.width, sprites[i].second.width);
        EXPECT_EQ(p.height, sprites[i].second.height);
        // These two are asserts because p.page is used as an index straight afterwards.
        ASSERT_GE(p.page, 0);
        ASSERT_LT(p.page, static_cast<int>(layout.pageWidths.size()));
        EXPECT_EQ(layout.pageGroups[p.page], groups[i]) << p.name;
        Box b{p.page, p.x - bake::PADDING, p.y - bake::PADDING, p.x + p.width + bake::PADDING,
              p.y + p.height + bake::PADDING};
        EXPECT_GE(b.x0, 0);
        EXPECT_GE(b.y0, 0);
        EXPECT_LE(b.x1, layout.pageWidths[p.page]);
        EXPECT_LE(b.y1, layout.pageHeights[p.page]);
        // Only the huge sprite is exempt, not its page. That page is at least 700 wide, so any
        // other sprite placed on it would fail this check.
        if (sprites[i].first != "huge") {
            EXPECT_LE(layout.pageWidths[p.page], PAGE);
            EXPECT_LE(layout.pageHeights[p.page], PAGE);
        }
        // Comparing with the boxes seen so far covers each pair once.
        for (const Box& o : boxes) EXPECT_FALSE(overlap(b, o)) << p.name;
        boxes.push_back(b);
    }
}

TEST(AtlasPack, PagesHoldTheSpritesWithTheirEdgesRepeated) {
    Rgba a = filled(3, 2, 10);
    a.pixels[0] = 200;  // top-left corner red channel
    Rgba b = filled(4, 4, 90);
    std::vector<std::pair<std::string, Rgba>> sprites = {{"a", a}, {"b", b}};
    bake::AtlasLayout layout = bake::pack(sprites, 64);
    ASSERT_EQ(layout.pageWidths.size(), 1u);
    Rgba page = bake::composePage(layout, 0, sprites);
    auto at = [&](int x, int y) { return page.pixels[(static_cast<size_t>(y) * page.width + x) * 4]; };
    const bake::Placement& pa = layout.placements[0];
    EXPECT_EQ(at(pa.x, pa.y), 200);
    EXPECT_EQ(at(pa.x + 1, pa.y), 10);
    // The corner repeats into the padding, diagonally too.
    EXPECT_EQ(at(pa.x - bake::PADDING, pa.y - bake::PADDING), 200);
    // Padding repeats the edge row by row: beside the second row it holds 10, not the corner's
    // 200.
    EXPECT_EQ(at(pa.x - 1, pa.y + 1), 10);
    const bake::Placement& pb = layout.placements[1];
    EXPECT_EQ(at(pb.x + 3, pb.y + 3), 90);
    // Column 3 is the last of four, so this reads the outermost padding pixel at the bottom right.
    EXPECT_EQ(at(pb.x + 3 + bake::PADDING, pb.y + 3 + bake::PADDING), 90);
}

TEST(AtlasPack, TheLayoutSaysWhereEachSpriteIs) {
    std::vector<std::pair<std::string, Rgba>> sprites = {{"cardBack", filled(40, 56, 1)},
                                                         {"coin", filled(8, 8, 2)}};
    bake::AtlasLayout layout = bake::pack(sprites, 128);
    auto doc = nlohmann::json::parse(bake::layoutJson(layout, 2.0f, {"atlas-2x-0.webp"}));
    EXPECT_EQ(doc["scale"], 2.0);
    ASSERT_EQ(doc["pages"].size(), 1u);
    EXPECT_EQ(doc["pages"][0]["file"], "atlas-2x-0.webp");
    EXPECT_EQ(doc["pages"][0]["width"], layout.pageWidths[0]);
    const auto& coin = doc["sprites"]["coin"];
    // The order is page, x, y, width, height, and the position is that of the sprite itself,
    // inside its padding.
    EXPECT_EQ(coin, nlohmann::json({0, layout.placements[1].x, layout.placements[1].y, 8, 8}));
}

TEST(AtlasEncode, LosslessPagesComeBackExactly) {
    Rgba page = filled(16, 16, 33);
    // One odd green byte in a flat page shows whether single values survive.
    page.pixels[5 * 4 + 1] = 250;
    std::vector<uint8_t> webp = bake::encodeWebp(page, true);
    int w = 0, h = 0;
    uint8_t* back = WebPDecodeRGBA(webp.data(), webp.size(), &w, &h);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    EXPECT_TRUE(std::equal(page.pixels.begin(), page.pixels.end(), back));
    // The decoder allocated this buffer, so the library's own call has to release it.
    WebPFree(back);
    EXPECT_FALSE(bake::encodeWebp(filled(300, 300, 0), false).empty());
}

}  // namespace
