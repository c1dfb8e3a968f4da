#pragma once
// Turned, flipped and sheared pictures for the software renderer: a texture mapped through any 2D
// affine transform and blended onto a 32-bit frame. Each output pixel is a function of the
// texture, the transform and that pixel alone, so drawing a picture inside one clip rectangle or
// another, straight onto the frame or from a copy made earlier, gives exactly the same pixels:
// a frame redrawn in parts equals a frame drawn whole, and a picture that keeps its transform can
// be made once and blended again cheaply.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/frame_diff.h"

namespace platform {

// Where texel coordinates go in output pixels: texel (u, v) of the picture (u right, v down, the
// picture spanning [0, width] x [0, height]) lands on origin + u * du + v * dv.
struct PixelAffine {
    glm::dvec2 origin{0.0};
    glm::dvec2 du{1.0, 0.0};
    glm::dvec2 dv{0.0, 1.0};

    double det() const { return du.x * dv.y - du.y * dv.x; }
    // The output pixels the picture may touch: its corners' bounding box, in whole pixels.
    PixelRect bounds(int width, int height) const;
};

// 32-bit pixels with blue in the low byte, then green, red and alpha (SDL's ARGB8888; the X in
// XRGB8888 is written like alpha and never read), `pitch` bytes a row.
struct Pixels32 {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// A picture of straight (not premultiplied) ARGB texels.
struct WarpSource {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// A warped picture made ahead: premultiplied pixels of `region` (output pixels), row by row.
struct WarpedPicture {
    PixelRect region;
    std::vector<uint32_t> pixels;
    size_t bytes() const { return pixels.size() * sizeof(uint32_t); }
};

// How one output pixel is made: a pixel whose centre falls on the picture takes the bilinear
// blend of the four nearest texels, weighted by their alpha (a transparent texel lends no colour),
// times `tint` (straight RGBA, 255 = unchanged); every other pixel is left as it is.

// Blends the picture onto `target` inside `clip` (output pixels; clipped to the target too).
void warpOnto(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint, const PixelRect& clip,
              const Pixels32& target);
// The same onto a part of the frame: `target`'s pixel (0, 0) is the frame's pixel `targetOrigin`;
// `toPixels` and `clip` are in the frame's pixels, so each pixel is exactly as the frame gets it.
void warpOnto(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint, const PixelRect& clip,
              const Pixels32& target, glm::ivec2 targetOrigin);

// The picture's premultiplied pixels over `region`, for drawing again with blendOnto.
WarpedPicture warpPicture(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint,
                          const PixelRect& region);

// One pixel of the picture warped (premultiplied; 0 where the picture leaves the pixel as it is),
// exactly as warpOnto makes it, and drawn over the pixel beneath as warpOnto draws it.
uint32_t warpedTexel(const WarpSource& src, const PixelAffine& toPixels, glm::u8vec4 tint, int x, int y);
uint32_t overPixel(uint32_t premultiplied, uint32_t beneath);

// Blends a picture made by warpPicture onto `target` inside `clip`: the same pixels warpOnto gives.
void blendOnto(const WarpedPicture& picture, const PixelRect& clip, const Pixels32& target);

// Turned pictures are worked out several pixels at a time where the processor can (AVX2), with
// exactly the pixels of one at a time. Off: one at a time everywhere (for comparing the two).
void setFastWarp(bool on);
// Whether the several-at-a-time form is in use.
bool fastWarp();

// Upright pictures copied 1:1, with no tint: texel (0, 0) lands on output pixel `at`, and only
// the pixels inside `clip` (and the target) are written. The pixels are exactly those of SDL's own
// software blits of a straight ARGB surface, without their cost per call and per pixel format:
// `copyOnto` replaces what lies beneath (an opaque picture), `blendStraightOnto` blends by the
// texels' alpha (SDL's alpha blend, a fully transparent texel leaving the pixel as it is).
void copyOnto(const WarpSource& src, glm::ivec2 at, const PixelRect& clip, const Pixels32& target);
void blendStraightOnto(const WarpSource& src, glm::ivec2 at, const PixelRect& clip, const Pixels32& target);
// One row of it: `count` texels over the pixels beneath, each as blendStraightOnto blends it.
void blendStraightRow(const uint32_t* src, uint32_t* dst, int count);
// One texel over the pixel beneath, as blendStraightOnto and blendTintedOnto blend it.
uint32_t blendStraight(uint32_t texel, uint32_t beneath);
uint32_t blendTinted(uint32_t texel, uint32_t beneath, glm::u8vec4 tint);
// The same blend with the picture tinted first (straight RGBA, 255 = unchanged), as SDL's blitter
// tints: colour and alpha scaled in whole 255ths.
void blendTintedOnto(const WarpSource& src, glm::ivec2 at, glm::u8vec4 tint, const PixelRect& clip,
                     const Pixels32& target);

}  // namespace platform
