// The program's icon. Paths and gradients only (no blurred masks, no pixel noise), so the cairo SVG
// surface records exactly what the image surface paints.

#include "art/icon.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "art/canvas.h"

namespace art {

namespace {

using namespace detail;

constexpr double PI = 3.14159265358979323846;
constexpr double UNITS = 512;  // the icon is drawn on a 512 x 512 grid

// What a size can still show. One design unit is pixels / 512 of a pixel, so thin lines are
// widened to stay at least about a pixel at small sizes.
struct Detail {
    double unitsPerPixel;
    bool fullFan;  // four cards with "10" indices; otherwise two large cards with their pips
    bool feltRing;
    bool shadows;  // below a few pixels a shadow only greys the edges
    double tileX, tileY, tileW, tileH, tileR;
};

Detail detailFor(double pixels) {
    Detail d{UNITS / pixels, pixels >= 64, pixels >= 64, pixels >= 40, 0, 0, 0, 0, 0};
    if (d.shadows) {
        // Inset from the icon's edge so the tile's shadow fits below it.
        d.tileX = 28, d.tileY = 24, d.tileW = 456, d.tileH = 456, d.tileR = 100;
    } else {
        // Small sizes need every pixel: the tile fills the icon, its rim exactly the outer pixel.
        d.tileX = d.tileY = 0, d.tileW = d.tileH = UNITS, d.tileR = 90;
    }
    return d;
}

struct Card {
    Suit suit;
    double angle;  // degrees, about the fan's pivot
};

void tilePath(cairo_t* cr, const Detail& d, double inset) {
    roundedRect(cr, d.tileX + inset, d.tileY + inset, d.tileW - 2 * inset, d.tileH - 2 * inset,
                std::max(0.0, d.tileR - inset));
}

// A soft edge from a few stacked translucent copies: the vector stand-in for a blurred shadow.
void layeredShadow(cairo_t* cr, double x, double y, double w, double h, double r, double dx, double dy,
                   double spread, double alpha) {
    constexpr int LAYERS = 4;
    for (int i = LAYERS; i >= 1; --i) {
        const double g = spread * i / LAYERS;
        cairo_new_path(cr);
        roundedRect(cr, x + dx - g, y + dy - g, w + 2 * g, h + 2 * g, r + g);
        setRgb(cr, 0x000000, alpha / LAYERS);
        cairo_fill(cr);
    }
}

void paintTile(cairo_t* cr, const Detail& d) {
    if (d.shadows) layeredShadow(cr, d.tileX, d.tileY, d.tileW, d.tileH, d.tileR, 0, 8, 10, 0.45);

    cairo_new_path(cr);
    tilePath(cr, d, 0);
    setRadial(cr, 236, 170, 0, 256, 250, 360,
              {{0, 0x3DB266}, {0.45, 0x23883F}, {0.8, 0x146A30}, {1, 0x0B4A20}});
    cairo_fill(cr);

    if (d.feltRing) {
        // The table's centre ring, as on the game's felt.
        cairo_new_path(cr);
        circle(cr, 256, 262, 168);
        cairo_set_line_width(cr, 5);
        setRgb(cr, 0xB8F0C8, 0.16);
        cairo_stroke(cr);
    }

    // Gold rim with a dark line on each side, as on the table's frame.
    const double rim = d.shadows ? std::max(18.0, d.unitsPerPixel * 1.1) : d.unitsPerPixel;
    const double line = std::max(2.0, d.unitsPerPixel * 0.3);
    cairo_new_path(cr);
    tilePath(cr, d, rim / 2);
    cairo_set_line_width(cr, rim);
    setLinear(cr, d.tileX, d.tileY, d.tileX + d.tileW, d.tileY + d.tileH,
              {{0, 0xFFF1B0}, {0.3, 0xE2B34A}, {0.55, 0xA8781A}, {0.8, 0xEBC464}, {1, 0x9A6A12}});
    cairo_stroke(cr);
    if (!d.shadows) return;  // a pixel of gold is all a small size can hold
    cairo_set_line_width(cr, line);
    setRgb(cr, 0x4A3004, 0.75);
    tilePath(cr, d, line / 2);
    cairo_stroke(cr);
    tilePath(cr, d, rim - line / 2);
    cairo_stroke(cr);
    // A light catch along the top edge of the rim.
    cairo_new_path(cr);
    cairo_move_to(cr, d.tileX + d.tileR, d.tileY + rim * 0.35);
    cairo_line_to(cr, d.tileX + d.tileW - d.tileR, d.tileY + rim * 0.35);
    cairo_set_line_width(cr, std::max(1.5, rim * 0.18));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setRgb(cr, 0xFFFBE6, 0.7);
    cairo_stroke(cr);
}

// One card centred on the origin of the current matrix, w x h design units.
// Without indices the pip sits high on the left when the card is partly covered.
void paintCard(cairo_t* cr, const Detail& d, Suit suit, double w, double h, bool indices, bool covered) {
    const double x = -w / 2, y = -h / 2, r = w * 0.1;
    if (d.shadows) layeredShadow(cr, x, y, w, h, r, -w * 0.02, h * 0.025, w * 0.05, 0.4);

    cairo_new_path(cr);
    roundedRect(cr, x, y, w, h, r);
    setLinear(cr, x, y, x + w * 0.6, y + h, {{0, 0xFFFFFF}, {0.55, 0xFCFAF4}, {1, 0xE9E2D0}});
    cairo_fill_preserve(cr);
    setRgb(cr, 0x8A806C);
    cairo_set_line_width(cr, std::max(2.0, d.unitsPerPixel * 0.45));
    cairo_stroke(cr);

    const uint32_t ink = suitColour(suit);
    if (indices) {
        // Corner index: a condensed bold "10" over a small pip.
        const double ix = x + w * 0.2, iy = y + h * 0.15, size = w * 0.3;
        cairo_save(cr);
        cairo_translate(cr, ix, iy);
        cairo_scale(cr, 0.82, 1.0);
        cairo_new_path(cr);
        textPath(cr, "10", 0, 0, size);
        setRgb(cr, ink);
        cairo_fill(cr);
        cairo_restore(cr);
        const double pw = w * 0.19;
        drawSuit(cr, suit, ix - pw / 2, iy + size * 0.58, pw, pw * 1.08);
        const double bw = w * 0.5;
        drawSuit(cr, suit, x + w * 0.42 - bw / 2 + w * 0.08, y + h * 0.5 - bw * 0.45, bw, bw * 1.08);
    } else if (covered) {
        const double bw = w * 0.5;
        drawSuit(cr, suit, x + w * 0.08, y + h * 0.08, bw, bw * 1.08);
    } else {
        const double bw = w * 0.62;
        drawSuit(cr, suit, -bw / 2, -bw * 0.54, bw, bw * 1.08);
    }
}

void paintIcon(cairo_t* cr, double pixels) {
    const Detail d = detailFor(pixels);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    paintTile(cr, d);

    // The fan turns about a point low on the tile; every card is one rotation of the same layout.
    // Small sizes show two large cards with their pips, the back one's pip clear of the front card.
    struct Fan {
        std::vector<Card> cards;
        double w, h, reach, pivotY;
    };
    const Fan fan = d.fullFan
                        ? Fan{{{Suit::Club, -24}, {Suit::Heart, -8}, {Suit::Spade, 8}, {Suit::Diamond, 24}},
                              156,
                              220,
                              170,
                              414}
                        : Fan{{{Suit::Spade, -16}, {Suit::Heart, 12}}, 220, 300, 200, 446};
    for (size_t i = 0; i < fan.cards.size(); ++i) {
        cairo_save(cr);
        cairo_translate(cr, 256, fan.pivotY);
        cairo_rotate(cr, fan.cards[i].angle * PI / 180);
        cairo_translate(cr, 0, -fan.reach);
        const bool covered = i + 1 < fan.cards.size();
        paintCard(cr, d, fan.cards[i].suit, fan.w, fan.h, d.fullFan, covered);
        cairo_restore(cr);
    }
}

}  // namespace

Bitmap makeIcon(int size) {
    if (size < MIN_ICON_SIZE || size > MAX_ICON_SIZE) {
        throw ArtError("icon size " + std::to_string(size) + " is outside " + std::to_string(MIN_ICON_SIZE) +
                       " to " + std::to_string(MAX_ICON_SIZE));
    }
    SurfaceGuard surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)};
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS) {
        throw ArtError(std::string("icon: cannot create a surface: ") +
                       cairo_status_to_string(cairo_surface_status(surface.s)));
    }
    ContextGuard ctx{cairo_create(surface.s)};
    cairo_scale(ctx.cr, size / UNITS, size / UNITS);
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_GOOD);
    paintIcon(ctx.cr, size);
    if (cairo_status(ctx.cr) != CAIRO_STATUS_SUCCESS) {
        throw ArtError(std::string("icon: drawing failed: ") + cairo_status_to_string(cairo_status(ctx.cr)));
    }
    return toBitmap(surface.s);
}

void writeIconSvg(const std::string& path) {
    SurfaceGuard surface{cairo_svg_surface_create(path.c_str(), UNITS, UNITS)};
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS) {
        throw ArtError("icon: cannot write '" + path +
                       "': " + cairo_status_to_string(cairo_surface_status(surface.s)));
    }
    // Sizes in plain user units, so the document scales to whatever box shows it.
    cairo_svg_surface_set_document_unit(surface.s, CAIRO_SVG_UNIT_USER);
    {
        ContextGuard ctx{cairo_create(surface.s)};
        paintIcon(ctx.cr, UNITS);
        if (cairo_status(ctx.cr) != CAIRO_STATUS_SUCCESS) {
            throw ArtError(std::string("icon: drawing failed: ") +
                           cairo_status_to_string(cairo_status(ctx.cr)));
        }
    }
    cairo_surface_finish(surface.s);
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS) {
        throw ArtError("icon: cannot write '" + path +
                       "': " + cairo_status_to_string(cairo_surface_status(surface.s)));
    }
}

}  // namespace art
