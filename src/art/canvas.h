#pragma once

// Drawing helpers shared by the sprite painters. Internal to the art library.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "art/art.h"

namespace art::detail {

// One sprite being painted. Painters draw in design units; cr already carries the pixel scale.
struct Ctx {
    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr;
    double scale = 1.0;
    double width = 0, height = 0;  // nominal size
};

using Painter = std::function<void(Ctx&)>;

// Owners that release a cairo surface or context however the drawing ends.
struct SurfaceGuard {
    cairo_surface_t* s;
    ~SurfaceGuard() { cairo_surface_destroy(s); }
};
struct ContextGuard {
    cairo_t* cr;
    ~ContextGuard() { cairo_destroy(cr); }
};

// The finished ARGB32 image surface as a straight-alpha Bitmap.
Bitmap toBitmap(cairo_surface_t* surface);

struct SpriteDef {
    std::string name;
    int width = 0, height = 0;
    Painter paint;
    std::optional<Frame> frame{};  // what the painter keeps clear for content, if anything
};

// Each sprite family appends its definitions.
void addCardSprites(std::vector<SpriteDef>& out);
void addTableSprites(std::vector<SpriteDef>& out);
void addChipSprites(std::vector<SpriteDef>& out);
void addUiSprites(std::vector<SpriteDef>& out);
void addAvatarSprites(std::vector<SpriteDef>& out);
void addControlSprites(std::vector<SpriteDef>& out);

struct Stop {
    double offset;
    uint32_t rgb;
    double alpha = 1.0;
};

enum class Suit { Heart, Diamond, Club, Spade };

uint32_t mix(uint32_t a, uint32_t b, double t);
inline uint32_t lighten(uint32_t c, double t) {
    return mix(c, 0xFFFFFF, t);
}
inline uint32_t darken(uint32_t c, double t) {
    return mix(c, 0x000000, t);
}

void setRgb(cairo_t* cr, uint32_t rgb, double alpha = 1.0);
void setLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops);
// Radial gradient between two circles; the plain form is concentric about (cx, cy).
void setRadial(cairo_t* cr, double cx0, double cy0, double r0, double cx1, double cy1, double r1,
               std::initializer_list<Stop> stops);
void setRadial(cairo_t* cr, double cx, double cy, double r0, double r1, std::initializer_list<Stop> stops);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation = 0);

// A blurred silhouette of path(), tinted rgb/alpha and offset by (dx, dy) design units.
void softShadow(Ctx& c, double blur, double dx, double dy, double alpha,
                const std::function<void(cairo_t*)>& path, uint32_t rgb = 0x000000);

// Fills the current path (and consumes it) with the source that setSource installs, rendered at 1/reduce of
// the resolution and scaled up. Meant for smooth sources such as large radial gradients, which cost far more
// per pixel than anything else; the path edge itself stays at full resolution.
void fillSmooth(Ctx& c, const std::function<void(cairo_t*)>& setSource, double reduce = 4);

// Deterministic per-pixel brightness jitter of +-amount (0..255) over the whole sprite so far.
void addNoise(Ctx& c, int amount, uint32_t seed);

// Bold text path centred on (cx, cy) by its ink box.
void textPath(cairo_t* cr, const std::string& text, double cx, double cy, double size,
              const char* family = "DejaVu Sans");
// Text filled with a vertical gradient from top to bottom colour, with a dark outline and drop shadow.
void fancyText(Ctx& c, const std::string& text, double cx, double cy, double size, uint32_t top,
               uint32_t bottom, uint32_t outline, double outlineWidth, const char* family = "DejaVu Sans");

// Adds the outline of a suit symbol fitted into the box (x, y, w, h).
void suitPath(cairo_t* cr, Suit suit, double x, double y, double w, double h);
// Paints a suit symbol with its colour, gradient and a soft highlight.
void drawSuit(cairo_t* cr, Suit suit, double x, double y, double w, double h);
// The same in another colour (the four-colour deck).
void drawSuit(cairo_t* cr, Suit suit, double x, double y, double w, double h, uint32_t base);
// A card's pip or index mark: the suit filling the sprite, upright or turned upside down (as the
// marks below a card's middle are printed), in its own colour or in `base`. Drawn small, so it
// is drawn at the size it is shown rather than scaled down from a large symbol.
inline constexpr int PIP_SPRITE_SIZE = 16;
void paintPip(Ctx& c, Suit suit, bool down, const uint32_t* base = nullptr);
// Colours of the four-colour deck's clubs and diamonds.
inline constexpr uint32_t FOUR_COLOUR_CLUB = 0x16873A;
inline constexpr uint32_t FOUR_COLOUR_DIAMOND = 0x1C5FD0;
uint32_t suitColour(Suit suit);

// Shared pieces used by several sprites.
void drawCardBack(Ctx& c);                   // 200 x 280 design units at the current origin
void drawCardFace(Ctx& c, bool withShadow);  // 200 x 280 design units at the current origin
// What a 220 x 70 button drawn with drawGlossyBody(4, 3, 212, 60) keeps for its label: the body,
// less a little at its rounded ends.
inline constexpr Frame BUTTON_FRAME{12, 3, 12, 7};
// Glossy rounded button body; pill when radius is half the height.
void drawGlossyBody(Ctx& c, double x, double y, double w, double h, double radius, uint32_t base,
                    uint32_t rim);
// Round glossy button body.
void drawRoundButton(Ctx& c, double cx, double cy, double r, uint32_t base, uint32_t rim);
// Gold ring with a bevel between radii r0 < r1.
void goldRing(cairo_t* cr, double cx, double cy, double r0, double r1);
// Five-pointed gold star with light and shaded facets.
void bevelStar(cairo_t* cr, double cx, double cy, double outer, double inner, uint32_t light = 0xFFE680,
               uint32_t dark = 0xD89A1C);
// Casino chip seen from above, radius r.
void drawChipTop(Ctx& c, double cx, double cy, double r, uint32_t base, uint32_t stripe,
                 const std::string& label);

}  // namespace art::detail
