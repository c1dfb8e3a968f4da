// Turned pictures drawn by our own warp: where texels land, how edges and tints blend, and that
// a picture drawn in parts, or from a copy made earlier, has exactly the pixels of one drawn whole.
#include "platform/warp.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace platform;

namespace {

// Packs alpha into the top byte, then red, green and blue, so argb(255, 1, 2, 3) is 0xFF010203.
// Nothing is masked: an argument above 255 would spill into the channel above it.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A frame in memory with its rows packed end to end, so a row is w * 4 bytes. target() hands out a
// pointer into px, so it holds only as long as the Frame lives and px is not resized.
struct Frame {
    int w, h;
    std::vector<uint32_t> px;
    Frame(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}
    Pixels32 target() { return {px.data(), w, h, w * 4}; }
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// The picture side of a warp, packed like Frame. source() points into px in the same way, so the
// Texture must outlive its use.
struct Texture {
    int w, h;
    std::vector<uint32_t> px;
    WarpSource source() const { return {px.data(), w, h, w * 4}; }
};

// A picture of distinct opaque texels: every texel tells where it came from.
Texture numbered(int w, int h) {
    // Texel (2, 3) becomes 0xFF0E2105: 14, 33 and 5 from its place. The alpha of 255 keeps each
    // texel nonzero, which lets a test count drawn pixels on a frame filled with 0.
    Texture t{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.px[size_t(y) * w + x] = argb(255, x * 7 % 256, y * 11 % 256, (x + y) % 256);
    return t;
}

// Builds the mapping that scales a w by h picture, turns it and puts its middle on centre. du is
// the step in the frame for one texel along a row, dv for one row. The origin is found by walking
// back half the picture: 0 degrees, scale 2, centre (30, 30) and 8x8 texels give (22, 22).
PixelAffine turned(double degrees, double scale, glm::dvec2 centre, int w, int h) {
    const double r = degrees * 3.14159265358979 / 180.0;
    PixelAffine a;
    // A positive angle tips du from +x towards +y, that is towards higher rows; dv is du turned a
    // further quarter, so the two stay square to each other and equally long.
    a.du = glm::dvec2(std::cos(r), std::sin(r)) * scale;
    a.dv = glm::dvec2(-std::sin(r), std::cos(r)) * scale;
    a.origin = centre - a.du * (w * 0.5) - a.dv * (h * 0.5);
    return a;
}

TEST(Warp, AnUnturnedPictureOnWholePixelsIsCopiedExactly) {
    Texture t = numbered(9, 6);
    // The fill is a colour that can be told from nothing drawn, so the loop below also proves that
    // pixels around the picture are left alone.
    Frame f(20, 20, argb(255, 1, 2, 3));
    PixelAffine a;
    a.origin = {4, 5};
    warpOnto(t.source(), a, {255, 255, 255, 255}, {0, 0, 20, 20}, f.target());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // A 9x6 picture at (4, 5) fills columns 4 to 12 and rows 5 to 10, with no blended edge
            // when it lies on whole pixels.
            bool inside = x >= 4 && x < 13 && y >= 5 && y < 11;
            uint32_t want = inside ? t.px[size_t(y - 5) * 9 + (x - 4)] : argb(255, 1, 2, 3);
            ASSERT_EQ(f.at(x, y), want) << x << "," << y;
        }
}

TEST(Warp, QuarterAndHalfTurnsMoveEveryTexelWhole) {
    Texture t = numbered(5, 3);
    struct Case {
        const char* what;
        glm::dvec2 du, dv, origin;
        // Where texel (i, j) lands.
        glm::ivec2 (*to)(int i, int j);
    };
    // Follow the centre of texel (0, 0) in the quarter turn: (10, 10) + 0.5 * (0, -1) + 0.5 * (1,
    // 0) = (10.5, 9.5), which is pixel (10, 9). The 9s come from steps that run backwards from the
    // origin, so the first texel lies just before it.
    const Case cases[] = {
        {"quarter turn", {0, -1}, {1, 0}, {10, 10}, [](int i, int j) { return glm::ivec2(10 + j, 9 - i); }},
        {"half turn", {-1, 0}, {0, -1}, {10, 10}, [](int i, int j) { return glm::ivec2(9 - i, 9 - j); }},
        {"mirrored", {-1, 0}, {0, 1}, {10, 10}, [](int i, int j) { return glm::ivec2(9 - i, 10 + j); }},
    };
    for (const Case& c : cases) {
        Frame f(20, 20, 0);
        // PixelAffine takes the origin first, while Case lists it last.
        PixelAffine a{c.origin, c.du, c.dv};
        warpOnto(t.source(), a, {255, 255, 255, 255}, {0, 0, 20, 20}, f.target());
        // 5 * 3 texels must give 15 nonzero pixels. The check of each texel below would not notice
        // extra pixels drawn beside the picture; this count does.
        int drawn = 0;
        for (uint32_t p : f.px) drawn += p != 0;
        EXPECT_EQ(drawn, 15) << c.what;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 5; ++i) {
                glm::ivec2 p = c.to(i, j);
                EXPECT_EQ(f.at(p.x, p.y), t.px[size_t(j) * 5 + i]) << c.what << " texel " << i << "," << j;
            }
    }
}

TEST(Warp, DrawnInPartsOrFromACopyItIsTheSamePicture) {
    Texture t = numbered(31, 43);
    // Soft, see-through corners, as the art has.
    for (int y = 0; y < 43; ++y)
        for (int x = 0; x < 31; ++x)
            if ((x < 4 || x > 26) && (y < 4 || y > 38)) t.px[size_t(y) * 31 + x] &= 0x40FFFFFF;
    const glm::u8vec4 tints[] = {{255, 255, 255, 255}, {255, 200, 120, 90}};
    for (double degrees : {7.3, 45.0, 133.0, -61.5}) {
        for (double scale : {0.47, 1.0, 2.3}) {
            for (glm::u8vec4 tint : tints) {
                SCOPED_TRACE(testing::Message()
                             << degrees << " degrees, scale " << scale << ", alpha " << int(tint.a));
                // The centre lies off whole and half pixels, so texels and frame pixels do not
                // line up even at scale 1.
                const PixelAffine a = turned(degrees, scale, {60.3, 55.8}, 31, 43);
                const PixelRect all{0, 0, 120, 110};
                Frame whole(120, 110, argb(255, 30, 90, 40));
                warpOnto(t.source(), a, tint, all, whole.target());
                // Four clip rectangles that share edges.
                Frame parts(120, 110, argb(255, 30, 90, 40));
                // The four rectangles tile the 120x110 frame: 57 + 63 across, 61 + 49 down. An
                // overlap would blend soft pixels twice and a gap would leave the fill, so either
                // would show as a difference.
                for (const PixelRect& r : {PixelRect{0, 0, 57, 61}, PixelRect{57, 0, 63, 61},
                                           PixelRect{0, 61, 57, 49}, PixelRect{57, 61, 63, 49}})
                    warpOnto(t.source(), a, tint, r, parts.target());
                EXPECT_EQ(parts.px, whole.px);
                Frame copied(120, 110, argb(255, 30, 90, 40));
                // The tint goes in when the copy is made; blendOnto takes none. The copy is then
                // laid down in two strips that meet at column 70, so clipping a kept copy is
                // checked too.
                WarpedPicture pic = warpPicture(t.source(), a, tint, a.bounds(31, 43));
                blendOnto(pic, {0, 0, 70, 110}, copied.target());
                blendOnto(pic, {70, 0, 50, 110}, copied.target());
                EXPECT_EQ(copied.px, whole.px);
                int drawn = 0;
                for (size_t i = 0; i < whole.px.size(); ++i) drawn += whole.px[i] != argb(255, 30, 90, 40);
                // Equal frames could both be empty, so the drawn area is checked as well. At scale
                // 1 about 1333 pixels are expected, give or take 240 for blended edges; a blank
                // frame falls outside that.
                EXPECT_NEAR(drawn, 31 * 43 * scale * scale, 31 * 43 * scale * scale * 0.15 + 40);
            }
        }
    }
}

TEST(Warp, SeeThroughTexelsLendNoColourToAnEdge) {
    // White on texels that are fully transparent black: turned and enlarged, the soft edge must
    // fade to the frame's white, never pass through grey.
    Texture t{8, 8, std::vector<uint32_t>(64, 0)};
    // The white block is ringed by two clear texels on each side, so its soft edge lies inside the
    // picture, where white and clear texels are mixed.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) t.px[size_t(y) * 8 + x] = argb(255, 255, 255, 255);
    Frame f(60, 60, argb(255, 255, 255, 255));
    warpOnto(t.source(), turned(30, 5.0, {30, 30}, 8, 8), {255, 255, 255, 255}, {0, 0, 60, 60}, f.target());
    for (uint32_t p : f.px) ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
}

TEST(Warp, TintAndAlphaScaleThePicture) {
    Texture t{4, 4, std::vector<uint32_t>(16, argb(255, 200, 100, 50))};
    struct Case {
        glm::u8vec4 tint;
        uint32_t over;  // the frame beneath
        glm::ivec3 want;
    };
    // Third case, red: 200 * 128 / 255 is about 100, and the white beneath adds 255 * 127 / 255 =
    // 127, so about 227. The check allows 2 either way for rounding.
    const Case cases[] = {
        {{255, 255, 255, 255}, argb(255, 0, 0, 0), {200, 100, 50}},
        {{255, 255, 255, 128}, argb(255, 0, 0, 0), {100, 50, 25}},
        {{255, 255, 255, 128}, argb(255, 255, 255, 255), {228, 178, 153}},
        {{128, 255, 0, 255}, argb(255, 0, 0, 0), {100, 100, 0}},
    };
    for (const Case& c : cases) {
        Frame f(10, 10, c.over);
        PixelAffine a;
        a.origin = {3, 3};
        warpOnto(t.source(), a, c.tint, {0, 0, 10, 10}, f.target());
        // With the origin at (3, 3), pixel (4, 4) is texel (1, 1), away from the picture's edges,
        // while (1, 1) lies outside the picture and must keep the frame's colour.
        uint32_t p = f.at(4, 4);
        EXPECT_NEAR(int((p >> 16) & 255), c.want.x, 2);
        EXPECT_NEAR(int((p >> 8) & 255), c.want.y, 2);
        EXPECT_NEAR(int(p & 255), c.want.z, 2);
        EXPECT_EQ(f.at(1, 1), c.over);
    }
}

TEST(Warp, ACollapsedOrEmptyPictureDrawsNothing) {
    Texture t = numbered(6, 6);
    Frame f(20, 20, 7);
    // dv is twice du, so both steps lie on one line: the picture has no area and the mapping
    // cannot be inverted.
    PixelAffine flat{{5, 5}, {1, 0}, {2, 0}};
    warpOnto(t.source(), flat, {255, 255, 255, 255}, {0, 0, 20, 20}, f.target());
    warpOnto(WarpSource{}, PixelAffine{}, {255, 255, 255, 255}, {0, 0, 20, 20}, f.target());
    // Off the frame entirely, and a clip past its edges.
    PixelAffine away;
    // Both the place and the clip leave the 20x20 frame, so the warp has to limit itself to the
    // frame and not rely on the clip.
    away.origin = {-100, 500};
    warpOnto(t.source(), away, {255, 255, 255, 255}, {-50, -50, 200, 200}, f.target());
    for (uint32_t p : f.px) ASSERT_EQ(p, 7u);
}

// Upright 1:1 copies, tinted or not, are ours too; they must give exactly what SDL's software renderer gives
// for the same copy, on both kinds of frame a window may have, under a clip and past the frame's edges.
TEST(Warp, UprightCopiesGiveExactlySdlsPixels) {
    std::mt19937 rng(11);
    Texture t{23, 17, std::vector<uint32_t>(23 * 17)};
    const uint32_t alphas[] = {0, 255, 1, 128, 254};
    // Two texels in three take one of the listed alphas, where rounding and shortcuts for clear or
    // opaque texels matter; the third takes a random one from 0 to 255.
    for (size_t i = 0; i < t.px.size(); ++i)
        t.px[i] = (i % 3 ? alphas[rng() % 5] : rng() & 255) << 24 | (rng() & 0xFFFFFF);
    struct Case {
        Uint32 format;
        SDL_BlendMode blend;
        glm::ivec2 at;
        PixelRect clip;
        // Cases that leave this out get white, which selects the untinted blend below.
        glm::u8vec4 tint{255, 255, 255, 255};
    };
    const Case cases[] = {
        {SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND, {5, 4}, {0, 0, 40, 30}},
        {SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_BLEND, {5, 4}, {0, 0, 40, 30}},
        {SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND, {-6, 20}, {3, 2, 15, 30}},
        {SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_NONE, {30, -3}, {0, 0, 40, 30}},
        {SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_NONE, {8, 9}, {10, 10, 9, 9}},
        {SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND, {5, 4}, {0, 0, 40, 30}, {200, 30, 255, 255}},
        {SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_BLEND, {-2, 3}, {0, 0, 40, 30}, {255, 255, 255, 140}},
        {SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND, {9, 1}, {4, 4, 30, 20}, {0, 0, 0, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(c.format) << " blend " << c.blend << " at "
                                        << c.at.x << "," << c.at.y << " tint " << int(c.tint.r) << ","
                                        << int(c.tint.g) << "," << int(c.tint.b) << "," << int(c.tint.a));
        SDL_Surface* theirs = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, c.format);
        ASSERT_NE(theirs, nullptr);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                static_cast<uint32_t*>(theirs->pixels)[y * theirs->pitch / 4 + x] = rng();
        // Starts from the same random pixels as the surface. SDL may pad its rows, so those are
        // stepped by pitch, while ours are packed.
        Frame ours(40, 30, 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ours.px[size_t(y) * 40 + x] =
                    static_cast<uint32_t*>(theirs->pixels)[y * theirs->pitch / 4 + x];
        // This renderer draws straight into the surface's memory, which is why the result can be
        // read from theirs->pixels.
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(theirs);
        ASSERT_NE(r, nullptr);
        SDL_Texture* tex =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, t.w, t.h);
        ASSERT_NE(tex, nullptr);
        SDL_UpdateTexture(tex, nullptr, t.px.data(), t.w * 4);
        SDL_SetTextureBlendMode(tex, c.blend);
        SDL_SetTextureColorMod(tex, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetTextureAlphaMod(tex, c.tint.a);
        SDL_Rect clip{c.clip.x, c.clip.y, c.clip.w, c.clip.h}, dst{c.at.x, c.at.y, t.w, t.h};
        SDL_RenderSetClipRect(r, &clip);
        SDL_RenderCopy(r, tex, nullptr, &dst);
        // SDL may queue draw calls; without the flush the copy might not have reached the surface
        // when its pixels are compared.
        SDL_RenderFlush(r);
        if (c.blend == SDL_BLENDMODE_NONE)
            copyOnto(t.source(), c.at, c.clip, ours.target());
        else if (c.tint == glm::u8vec4(255))
            blendStraightOnto(t.source(), c.at, c.clip, ours.target());
        else
            blendTintedOnto(t.source(), c.at, c.tint, c.clip, ours.target());
        // A frame without alpha has nothing to say in its top byte.
        const uint32_t mask = c.format == SDL_PIXELFORMAT_RGB888 ? 0xFFFFFFu : 0xFFFFFFFFu;
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                uint32_t want = static_cast<uint32_t*>(theirs->pixels)[y * theirs->pitch / 4 + x] & mask;
                uint32_t got = ours.at(x, y) & mask;
                // Only the first five wrong pixels are printed, but all are counted for the check
                // after the loop.
                if (want != got && wrong++ < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " not " << want;
            }
        EXPECT_EQ(wrong, 0);
        // The texture belongs to the renderer and the renderer draws into the surface, so they are
        // released in that order.
        SDL_DestroyTexture(tex);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(theirs);
    }
}

}  // namespace

// Several pixels at a time (where the processor can) gives every pixel exactly as one at a time:
// turns, scales, mirrors and shears, tints, soft and clear texels, clipped and whole, onto a frame
// and into a picture kept for later.
TEST(Warp, SeveralAtATimeIsExactlyOneAtATime) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> any(0, 0xffffffffu);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + static_cast<int>(any(rng) % 70), h = 1 + static_cast<int>(any(rng) % 50);
        Texture t{w, h, std::vector<uint32_t>(size_t(w) * h)};
        for (uint32_t& p : t.px) {
            // Clear texels keep a random colour, so a colour leaking out of a texel with zero
            // alpha would have something to show.
            const uint32_t kind = any(rng) % 4;  // clear, opaque, soft, anything
            p = kind == 0 ? (any(rng) & 0x00ffffff) : kind == 1 ? (any(rng) | 0xff000000u) : any(rng);
        }
        const double degrees = std::uniform_real_distribution<double>(-180.0, 180.0)(rng);
        const double scale = std::uniform_real_distribution<double>(0.3, 3.0)(rng);
        PixelAffine a =
            turned(degrees, scale, {80.0 + (any(rng) % 100) * 0.37, 70.0 + (any(rng) % 100) * 0.29}, w, h);
        // The origin was worked out for the old steps and stays as it is, so this and the shear
        // also move the picture off its centre.
        if (round % 5 == 1) a.du.x = -a.du.x;                                     // mirrored
        if (round % 5 == 2) a.dv += a.du * 0.4;                                   // sheared
        // Rounds 3, 8, 13 and 18 give 270, 0, 90 and 180 degrees, so all four quarter turns occur.
        if (round % 5 == 3) a = turned(90.0 * (round % 4), 1.0, {81, 67}, w, h);  // quarter turns
        const glm::u8vec4 tint =
            round % 3 == 0 ? glm::u8vec4(255)
                           : glm::u8vec4(any(rng) % 256, any(rng) % 256, any(rng) % 256, any(rng) % 256);
        // Odd rounds use the whole frame. Even ones start at 0 to 59 each way, so the 90x70 clip
        // stays inside 160x140 and cuts through the drawing area.
        const PixelRect clip =
            round % 2 ? PixelRect{0, 0, 160, 140}
                      : PixelRect{static_cast<int>(any(rng) % 60), static_cast<int>(any(rng) % 60), 90, 70};
        // setFastWarp is a switch that outlives the call, so it is set before both ways of
        // drawing: straight onto the frame, and into a picture bounded by the frame.
        auto draw = [&](bool fast, Frame& f, WarpedPicture& pic) {
            setFastWarp(fast);
            warpOnto(t.source(), a, tint, clip, f.target());
            pic = warpPicture(t.source(), a, tint, a.bounds(w, h).intersected({0, 0, 160, 140}));
        };
        Frame one(160, 140, 0), several(160, 140, 0);
        // Both frames must start alike, or the blended results would differ whatever the warp
        // does.
        for (size_t i = 0; i < one.px.size(); ++i) one.px[i] = several.px[i] = any(rng);
        WarpedPicture onePic, severalPic;
        draw(false, one, onePic);
        draw(true, several, severalPic);
        setFastWarp(true);
        ASSERT_EQ(several.px, one.px) << "round " << round;
        ASSERT_EQ(severalPic.pixels, onePic.pixels) << "round " << round;
    }
}

// One pixel at a time (for the edge of a card drawn from one picture) gives what the whole warp
// gives at that pixel.
TEST(Warp, OnePixelIsAsTheWholeWarpMakesIt) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<uint32_t> any(0, 0xffffffffu);
    for (int round = 0; round < 20; ++round) {
        const int w = 3 + static_cast<int>(any(rng) % 40), h = 3 + static_cast<int>(any(rng) % 40);
        Texture t{w, h, std::vector<uint32_t>(size_t(w) * h)};
        for (uint32_t& p : t.px) p = any(rng) % 3 == 0 ? (any(rng) & 0x00ffffff) : any(rng);
        // Over the 20 rounds the angle runs from 11 to 714 degrees and the scale from 0.5 to 2.4,
        // so pictures are both shrunk and enlarged.
        const PixelAffine a = turned(round * 37.0 + 11.0, 0.5 + round * 0.1, {40.3, 35.7}, w, h);
        const glm::u8vec4 tint = round % 2 ? glm::u8vec4(255) : glm::u8vec4(200, 100, 250, 180);
        Frame f(80, 70, 0);
        for (uint32_t& p : f.px) p = any(rng);
        // Kept because the warp overwrites f, and each expected pixel is worked out from what lay
        // beneath it.
        const Frame before = f;
        warpOnto(t.source(), a, tint, {0, 0, 80, 70}, f.target());
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 80; ++x) {
                // Gives the tinted picture's pixel before it meets the frame. Zero means the
                // picture adds nothing there, so the old pixel must remain; anything else goes
                // over it with overPixel and must match to the bit.
                const uint32_t p = warpedTexel(t.source(), a, tint, x, y);
                ASSERT_EQ(f.at(x, y), p ? overPixel(p, before.at(x, y)) : before.at(x, y))
                    << "round " << round << " at " << x << "," << y;
            }
    }
}
