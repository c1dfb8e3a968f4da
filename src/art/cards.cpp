// Card faces, backs, suit symbols and court pictures.

#include <cmath>

#include "art/canvas.h"

namespace art::detail {

namespace {

constexpr double PI = 3.14159265358979323846;

// The card body inside its 200 x 280 sprite; the margin holds a soft shadow.
constexpr double BODY_X = 4, BODY_Y = 3, BODY_W = 192, BODY_H = 272, BODY_R = 16;

// Runs from x = 4 to 196 and y = 3 to 275. The face, the back and the tint all build their edge
// here, so their outlines coincide when laid over one another. The signature also lets it be
// handed straight to softShadow as the silhouette.
void bodyPath(cairo_t* cr) {
    roundedRect(cr, BODY_X, BODY_Y, BODY_W, BODY_H, BODY_R);
}

// Adds the ellipse to the current path without painting it. Cairo transforms points as they are
// added and the path is not part of the saved state, so the restore keeps the shape but drops the
// stretch; a later stroke therefore has the same width all round. The radii must not be zero,
// since cairo rejects a scale of zero.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
}

// Translucent from top to bottom (alpha 0.42 to 0.5) and confined to the card body, so laid over a
// card sprite of the same size it greys the card without touching the margin that holds the
// shadow.
void paintColorTint(Ctx& c) {
    cairo_t* cr = c.cr;
    bodyPath(cr);
    setLinear(cr, 0, BODY_Y, 0, BODY_Y + BODY_H,
              {{0, 0x50545C, 0.42}, {0.5, 0x44474E, 0.45}, {1, 0x35373C, 0.5}});
    cairo_fill(cr);
}

// The coordinates are fixed for a 60 x 60 sprite and do not follow c.width. The layers go on from
// back to front: shadow, disc, ring, cap, bells, cap band, star.
void paintJokerIcon(Ctx& c) {
    cairo_t* cr = c.cr;
    // Radius 28 matches the gold ring, which reaches 28.5, rather than the disc of radius 25
    // inside it.
    softShadow(c, 2, 0, 1.5, 0.45, [](cairo_t* t) { circle(t, 30, 30, 28); });
    circle(cr, 30, 30, 25);
    setRadial(cr, 26, 24, 0, 30, 30, 26, {{0, 0x9A52D0}, {0.7, 0x5E2290}, {1, 0x3A1160}});
    cairo_fill(cr);
    goldRing(cr, 30, 30, 24.5, 28.5);
    // Jester cap: three drooping horns with bells, over the star.
    cairo_new_path(cr);
    // The cap mirrors about x = 30: each point on the left has a partner at 60 - x, as 18 and 42
    // at the base. A change to one side needs the same change on the other.
    cairo_move_to(cr, 18, 31);
    cairo_curve_to(cr, 14, 22, 10, 18, 8, 16);
    cairo_curve_to(cr, 16, 15, 22, 18, 25, 23);
    cairo_curve_to(cr, 26, 15, 28, 11, 30, 8);
    cairo_curve_to(cr, 32, 11, 34, 15, 35, 23);
    cairo_curve_to(cr, 38, 18, 44, 15, 52, 16);
    cairo_curve_to(cr, 50, 18, 46, 22, 42, 31);
    cairo_close_path(cr);
    setLinear(cr, 10, 10, 50, 30, {{0, 0xE8343A}, {0.5, 0xF2C230}, {1, 0x2FA84E}});
    cairo_fill_preserve(cr);
    setRgb(cr, 0x2A0A40, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // These centres are the three horn tips of the cap path, so they must move together with it.
    // The first pair is spelled out because the braces after it take their type from it.
    for (auto [x, y] : {std::pair{8.0, 16.0}, {30.0, 8.0}, {52.0, 16.0}}) {
        circle(cr, x, y, 3);
        setRadial(cr, x - 1, y - 1, 0, x, y, 3, {{0, 0xFFF6C0}, {1, 0xC8901A}});
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    roundedRect(cr, 17, 30, 26, 5, 2.5);
    setLinear(cr, 0, 30, 0, 35, {{0, 0xFFE68A}, {1, 0xB07C14}});
    cairo_fill(cr);
    bevelStar(cr, 30, 44, 9, 4);
}

// One row of the table in addCardSprites. The sprite is square, so a single size serves as both
// width and height.
struct SuitSprite {
    const char* name;
    Suit suit;
    int size;
};

// Margin, blur and shadow offset are all fractions of the width, so the large and small symbols
// look alike: at 90 units the margin is 5.4 and the box 79.2, at 44 units they are 2.64 and 38.72.
void paintSuitSprite(Ctx& c, Suit suit) {
    const double m = c.width * 0.06;
    // Narrower box for the diamond keeps its classic proportions.
    const double w = c.width - 2 * m, h = c.height - 2 * m;
    softShadow(c, c.width * 0.02, 0, c.width * 0.02, 0.25,
               [&](cairo_t* t) { suitPath(t, suit, m, m, w, h); });
    drawSuit(c.cr, suit, m, m, w, h);
}

}  // namespace

// No shadow is painted, and the margin is 4 % against the 6 % of the larger suit sprites: 0.64 of
// 16 units, leaving a box of 14.72. A null base selects the suit's own colour.
void paintPip(Ctx& c, Suit suit, bool down, const uint32_t* base) {
    cairo_t* cr = c.cr;
    cairo_save(cr);
    // Cairo applies the last transform to a point first: the centre moves to the origin, the turn
    // happens there, and the centre moves back. A point (x, y) lands on (width - x, height - y),
    // so in a 16-unit sprite 0.64 becomes 15.36 and the symbol's box maps onto itself.
    if (down) {
        cairo_translate(cr, c.width / 2, c.height / 2);
        cairo_rotate(cr, PI);
        cairo_translate(cr, -c.width / 2, -c.height / 2);
    }
    const double m = c.width * 0.04;
    if (base)
        drawSuit(cr, suit, m, m, c.width - 2 * m, c.height - 2 * m, *base);
    else
        drawSuit(cr, suit, m, m, c.width - 2 * m, c.height - 2 * m);
    cairo_restore(cr);
}

namespace {

// ---- Court pictures -------------------------------------------------------------------------

enum class Court { Jack, Queen, King };

// The two sets below fill these fields by position, and all have the same type, so a field
// inserted or moved here shifts the colours after it without a compiler error. Change both sets
// along with it.
struct CourtPalette {
    uint32_t robe, robeDark, panel, gold, trim, hair, beard, gem, frame;
};

constexpr CourtPalette RED_SET{0xC8102E, 0x7E0A1A, 0xE9B43A, 0xE4B43A, 0x6A0E12,
                               0xD99A2B, 0x8A4B22, 0x1F4FA8, 0xB0141E};
constexpr CourtPalette BLACK_SET{0x203A80, 0x101A3C, 0x17171D, 0xE4B43A, 0x0C0C12,
                                 0x3A2416, 0xCFC8BA, 0xC8102E, 0x1B2450};

constexpr uint32_t SKIN = 0xF4CDA4;

// Only installs the gradient as the source; the caller still has to fill or stroke. Pass the top
// and bottom of the shape, so that the bright, middle and dark tones spread over its whole height:
// for the crown, 5 and 29 put the middle tone at y = 17.
void goldFill(cairo_t* cr, double y0, double y1) {
    setLinear(cr, 0, y0, 0, y1, {{0, 0xFFF0A8}, {0.5, 0xE0AE3C}, {1, 0x9C6A14}});
}

// Strokes and consumes the current path, and replaces the source, so the next shape must set its
// own colour. The line width and the round joins stay in force afterwards, until the restore in
// paintCourt.
void outline(cairo_t* cr, double w = 1.0) {
    setRgb(cr, 0x1A1010, 0.85);
    cairo_set_line_width(cr, w);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// One half of a double-ended court figure: head at the top, the body meeting the divider at y = 100.
void paintCourtHalf(cairo_t* cr, Court court, const CourtPalette& p) {
    // The middle of the 150-unit sprite; mirrored parts are written as cx plus and minus the same
    // distance. The sections below paint from back to front (held item, back hair, robe, collar,
    // hand, head, headwear), and each hides what it overlaps, so their order is part of the
    // picture.
    const double cx = 75;
    // Held item behind the figure.
    if (court == Court::King) {
        cairo_new_path(cr);
        cairo_move_to(cr, 104, 100);
        cairo_line_to(cr, 121, 14);
        cairo_line_to(cr, 124, 8);
        cairo_line_to(cr, 125, 15);
        cairo_line_to(cr, 110, 100);
        cairo_close_path(cr);
        setLinear(cr, 104, 0, 125, 0, {{0, 0xF4F6FA}, {0.5, 0xB8BEC8}, {1, 0x7C8290}});
        // The path is kept for outline, which strokes the same edge and leaves the path empty for
        // the next shape.
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
    } else if (court == Court::Jack) {
        cairo_new_path(cr);
        roundedRect(cr, 27, 14, 4, 90, 2);
        setLinear(cr, 27, 0, 31, 0, {{0, 0xB07A44}, {1, 0x5A3418}});
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
        // The axe blade and the spike above the shaft are two closed outlines in one path, so they
        // share a single gradient and a single outline call.
        cairo_move_to(cr, 31, 16);
        cairo_curve_to(cr, 42, 18, 46, 26, 45, 36);
        cairo_curve_to(cr, 40, 32, 35, 31, 31, 32);
        cairo_close_path(cr);
        cairo_move_to(cr, 27, 12);
        cairo_line_to(cr, 29, 2);
        cairo_line_to(cr, 31, 12);
        cairo_close_path(cr);
        setLinear(cr, 30, 10, 46, 30, {{0, 0xF4F6FA}, {1, 0x8A909C}});
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
    } else {
        cairo_new_path(cr);
        cairo_move_to(cr, 40, 100);
        cairo_curve_to(cr, 38, 84, 34, 70, 33, 60);
        setRgb(cr, 0x2E7D32);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_move_to(cr, 36, 78);
        cairo_curve_to(cr, 28, 74, 26, 80, 24, 76);
        cairo_curve_to(cr, 28, 72, 34, 72, 36, 78);
        setRgb(cr, 0x3C9A40);
        cairo_fill(cr);
        // Petal centres sit 4 units from (33, 55) at steps of 72 degrees, the first pointing
        // straight up. With radius 4.2 they overlap in the middle and reach out to 8.2, just
        // inside the gradient's end at 9.
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * PI / 5 - PI / 2;
            circle(cr, 33 + 4 * std::cos(a), 55 + 4 * std::sin(a), 4.2);
        }
        setRadial(cr, 33, 55, 0, 9, {{0, 0xFF6A7A}, {1, 0xB0102A}});
        cairo_fill(cr);
        circle(cr, 33, 55, 2.4);
        setRgb(cr, 0x8A0A1E);
        cairo_fill(cr);
    }

    // Queen's hair falls behind the shoulders.
    if (court == Court::Queen) {
        cairo_new_path(cr);
        // The hair is cut off straight at y = 76, but the robe painted next starts at about y = 63
        // there, so that edge never shows.
        cairo_move_to(cr, cx - 16, 30);
        cairo_curve_to(cr, cx - 26, 46, cx - 24, 62, cx - 22, 76);
        cairo_line_to(cr, cx + 22, 76);
        cairo_curve_to(cr, cx + 24, 62, cx + 26, 46, cx + 16, 30);
        cairo_close_path(cr);
        setLinear(cr, cx - 24, 0, cx + 24, 0,
                  {{0, darken(p.hair, 0.3)}, {0.5, p.hair}, {1, darken(p.hair, 0.3)}});
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
    }

    // Robe and shoulders.
    cairo_new_path(cr);
    // The robe runs on to y = 104, which paintCourt shifts to 110 and clips at 100. The lower edge
    // and its outline thus fall outside the clip, and the body seems to continue into the other
    // half.
    cairo_move_to(cr, 16, 104);
    cairo_curve_to(cr, 16, 84, 20, 72, 34, 67);
    cairo_curve_to(cr, 44, 64, 52, 63, 60, 63);
    cairo_line_to(cr, 90, 63);
    cairo_curve_to(cr, 98, 63, 106, 64, 116, 67);
    cairo_curve_to(cr, 130, 72, 134, 84, 134, 104);
    cairo_close_path(cr);
    setLinear(cr, 0, 62, 0, 104, {{0, lighten(p.robe, 0.15)}, {1, p.robeDark}});
    cairo_fill_preserve(cr);
    outline(cr, 1.2);

    // Side panels of the second colour with gold piping.
    for (int side = -1; side <= 1; side += 2) {
        // Multiplying by side mirrors each offset about cx: the inner top corner, 27 units out, is
        // at x = 48 on one side and x = 102 on the other.
        cairo_new_path(cr);
        cairo_move_to(cr, cx + side * 27, 65);
        cairo_curve_to(cr, cx + side * 33, 78, cx + side * 35, 92, cx + side * 36, 104);
        cairo_line_to(cr, cx + side * 50, 104);
        cairo_curve_to(cr, cx + side * 50, 88, cx + side * 47, 74, cx + side * 41, 65);
        cairo_close_path(cr);
        setRgb(cr, p.panel);
        cairo_fill_preserve(cr);
        // Replaces the panel colour as the source while the path is still there, so the same edge
        // is now stroked in gold.
        goldFill(cr, 66, 104);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    // Chest band with a diamond pattern.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 12, 64);
    cairo_line_to(cr, cx + 12, 64);
    cairo_line_to(cr, cx + 9, 104);
    cairo_line_to(cr, cx - 9, 104);
    cairo_close_path(cr);
    goldFill(cr, 64, 104);
    cairo_fill_preserve(cr);
    outline(cr, 0.8);
    // Centres are at y = 72, 81, 90 and 99, and each diamond is 8 tall, leaving a gap of 1. After
    // the shift of 6 in paintCourt the third ends exactly at the divider, and the fourth lies
    // wholly below the clip.
    for (double y = 72; y < 104; y += 9) {
        cairo_move_to(cr, cx, y - 4);
        cairo_line_to(cr, cx + 4, y);
        cairo_line_to(cr, cx, y + 4);
        cairo_line_to(cr, cx - 4, y);
        cairo_close_path(cr);
        setRgb(cr, p.robe);
        cairo_fill(cr);
    }

    // Collar: ermine for the king, lace for the queen, a striped one for the jack.
    if (court == Court::King) {
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 34, 70);
        cairo_curve_to(cr, cx - 20, 60, cx + 20, 60, cx + 34, 70);
        cairo_curve_to(cr, cx + 20, 76, cx - 20, 76, cx - 34, 70);
        cairo_close_path(cr);
        setRgb(cr, 0xFBF8F0);
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
        // Set once before the loop: cairo_fill consumes the path but keeps the source.
        setRgb(cr, 0x1A1A1A);
        for (int i = -3; i <= 3; ++i) {
            const double x = cx + i * 8.5, y = 69 + std::fabs(i) * 0.2;
            cairo_move_to(cr, x, y - 2.2);
            cairo_line_to(cr, x + 1.3, y + 1.2);
            cairo_line_to(cr, x - 1.3, y + 1.2);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    } else if (court == Court::Queen) {
        cairo_new_path(cr);
        // Nine circles of radius 4.6 stand 7 apart, so neighbours overlap by 2.2 and form a
        // scalloped edge. The row drops from y = 66 in the middle to 69.2 at its ends.
        for (int i = -4; i <= 4; ++i) {
            const double x = cx + i * 7, y = 66 + std::fabs(i) * 0.8;
            circle(cr, x, y, 4.6);
        }
        setRgb(cr, 0xFFFFFF);
        cairo_fill_preserve(cr);
        outline(cr, 0.6);
        // The square makes the row of beads curve: the middle one is at y = 72, the next pairs at
        // 72.5, 74 and 76.5.
        for (int i = -3; i <= 3; ++i) {
            circle(cr, cx + i * 5, 72 + i * i * 0.5, 1.6);
        }
        setRgb(cr, 0xF8F2E4);
        cairo_fill_preserve(cr);
        outline(cr, 0.4);
    } else {
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 28, 66);
        cairo_line_to(cr, cx + 28, 66);
        cairo_line_to(cr, cx + 20, 74);
        cairo_line_to(cr, cx, 78);
        cairo_line_to(cr, cx - 20, 74);
        cairo_close_path(cr);
        goldFill(cr, 66, 78);
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
        // The stripes draw together towards the bottom, as the collar does. The outermost runs
        // from 18 to 14 units off centre and ends at y = 75, just inside the lower edge, which is
        // at about 75.2 there.
        for (int i = -2; i <= 2; ++i) {
            cairo_move_to(cr, cx + i * 9, 66.5);
            cairo_line_to(cr, cx + i * 7, 75);
        }
        setRgb(cr, p.robe);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }

    // The hand that holds the item, with a gold cuff.
    {
        // The hand must sit on the item painted first: x = 107 is midway between the sword's edges
        // at its foot (104 and 110), 29 is the middle of the jack's shaft (27 to 31), and 38 is
        // where the queen's stem passes at y = 88. Moving an item means moving its hand.
        const double hx = court == Court::King ? 107 : court == Court::Jack ? 29 : 38;
        const double hy = court == Court::Jack ? 84 : 88;
        cairo_new_path(cr);
        roundedRect(cr, hx - 8, hy + 4, 16, 6, 2);
        goldFill(cr, hy + 4, hy + 10);
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
        ellipse(cr, hx, hy, 6, 5.5);
        setRadial(cr, hx - 2, hy - 2, 0, hx, hy, 6.5, {{0, lighten(SKIN, 0.25)}, {1, darken(SKIN, 0.1)}});
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
    }

    // Neck and head.
    cairo_new_path(cr);
    // The neck spans y = 52 to 65 and goes on before the head, whose chin at y = 60 covers the
    // upper part. The darker tone reads as shade under the chin.
    roundedRect(cr, cx - 6, 52, 12, 13, 3);
    setRgb(cr, darken(SKIN, 0.12));
    cairo_fill(cr);
    ellipse(cr, cx, 43, 14, 17);
    setRadial(cr, cx - 4, 38, 0, cx, 43, 18, {{0, lighten(SKIN, 0.3)}, {0.8, SKIN}, {1, darken(SKIN, 0.15)}});
    cairo_fill_preserve(cr);
    outline(cr, 0.9);

    // Cheeks, eyes, brows, nose and mouth.
    for (int side = -1; side <= 1; side += 2) {
        circle(cr, cx + side * 8, 49, 3.6);
        // Fades to nothing exactly at the circle's rim, so the blush has no visible edge.
        setRadial(cr, cx + side * 8, 49, 0, 3.6, {{0, 0xF08080, 0.45}, {1, 0xF08080, 0}});
        cairo_fill(cr);
        ellipse(cr, cx + side * 5.5, 42, 2.4, 1.5);
        setRgb(cr, 0xFFFFFF);
        cairo_fill(cr);
        circle(cr, cx + side * 5.2, 42.1, 1.15);
        setRgb(cr, 0x2A1A10);
        cairo_fill(cr);
        cairo_move_to(cr, cx + side * 2.5, 38.2);
        cairo_curve_to(cr, cx + side * 4.5, 37, cx + side * 7, 37, cx + side * 8.5, 38.5);
        // The king shows no hair besides his beard, so his brows take their colour from that; the
        // others take it from the hair.
        setRgb(cr, court == Court::King ? darken(p.beard, 0.2) : darken(p.hair, 0.35));
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, cx, 42);
    cairo_curve_to(cr, cx - 1.5, 46, cx - 2, 47.5, cx + 0.5, 48);
    setRgb(cr, darken(SKIN, 0.35));
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);

    if (court == Court::King) {
        // Full beard and moustache.
        cairo_new_path(cr);
        // The outer edge hangs to y = 68, past the chin at 60, while the upper edge crosses the
        // face at about y = 49 to 51, below the eyes. The moustache and the mouth follow because
        // this fill would cover them.
        cairo_move_to(cr, cx - 14, 42);
        cairo_curve_to(cr, cx - 15, 56, cx - 8, 66, cx, 68);
        cairo_curve_to(cr, cx + 8, 66, cx + 15, 56, cx + 14, 42);
        cairo_curve_to(cr, cx + 11, 50, cx + 7, 51, cx, 51);
        cairo_curve_to(cr, cx - 7, 51, cx - 11, 50, cx - 14, 42);
        cairo_close_path(cr);
        setLinear(cr, 0, 42, 0, 68, {{0, lighten(p.beard, 0.15)}, {1, darken(p.beard, 0.25)}});
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
        cairo_move_to(cr, cx, 50.5);
        cairo_curve_to(cr, cx - 4, 48.5, cx - 8, 49.5, cx - 10, 53);
        cairo_curve_to(cr, cx - 6, 51.5, cx - 3, 52.5, cx, 52.5);
        cairo_curve_to(cr, cx + 3, 52.5, cx + 6, 51.5, cx + 10, 53);
        cairo_curve_to(cr, cx + 8, 49.5, cx + 4, 48.5, cx, 50.5);
        setRgb(cr, darken(p.beard, 0.3));
        cairo_fill(cr);
        cairo_move_to(cr, cx - 3, 55);
        cairo_curve_to(cr, cx - 1, 56.5, cx + 1, 56.5, cx + 3, 55);
        setRgb(cr, 0xA02828);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    } else {
        cairo_move_to(cr, cx - 4, 53);
        cairo_curve_to(cr, cx - 2, 55.5, cx + 2, 55.5, cx + 4, 53);
        cairo_curve_to(cr, cx + 2, 54, cx - 2, 54, cx - 4, 53);
        setRgb(cr, court == Court::Queen ? 0xC81E3A : 0xB04040);
        cairo_set_line_width(cr, 1.1);
        // The lips are only about 1.1 units deep in the middle, so the shape is stroked as well as
        // filled in the same colour to keep it visible.
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
        if (court == Court::Jack) {
            // Thin moustache and side curls.
            cairo_move_to(cr, cx - 6, 51.2);
            cairo_curve_to(cr, cx - 3, 49.8, cx + 3, 49.8, cx + 6, 51.2);
            setRgb(cr, darken(p.hair, 0.2));
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            for (int side = -1; side <= 1; side += 2) {
                cairo_new_path(cr);
                circle(cr, cx + side * 14, 44, 5);
                circle(cr, cx + side * 14.5, 51, 4.2);
                setRadial(cr, cx + side * 13, 44, 0, 9,
                          {{0, lighten(p.hair, 0.25)}, {1, darken(p.hair, 0.2)}});
                cairo_fill_preserve(cr);
                outline(cr, 0.7);
            }
        }
    }

    // Headwear.
    if (court == Court::King) {
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 17, 29);
        cairo_line_to(cr, cx - 19, 9);
        cairo_line_to(cr, cx - 10, 19);
        cairo_line_to(cr, cx - 5, 5);
        cairo_line_to(cr, cx, 16);
        cairo_line_to(cr, cx + 5, 5);
        cairo_line_to(cr, cx + 10, 19);
        cairo_line_to(cr, cx + 19, 9);
        cairo_line_to(cr, cx + 17, 29);
        cairo_close_path(cr);
        goldFill(cr, 5, 29);
        cairo_fill_preserve(cr);
        outline(cr, 0.9);
        cairo_new_path(cr);
        // The band covers y = 24 to 31 and so hides the straight base of the crown at y = 29.
        roundedRect(cr, cx - 18, 24, 36, 7, 2);
        goldFill(cr, 24, 31);
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
        // The exact comparison of doubles below holds because both sides use the same expressions,
        // and the values (56, 70, 80, 94) are whole numbers. If a tip moves, change the list, the
        // comparison and the crown path together.
        for (double x : {cx - 19, cx - 5, cx + 5, cx + 19})
            circle(cr, x, x == cx - 19 || x == cx + 19 ? 8 : 4.5, 2);
        setRgb(cr, 0xFFF6D8);
        cairo_fill_preserve(cr);
        outline(cr, 0.5);
        for (int i = -1; i <= 1; ++i) {
            ellipse(cr, cx + i * 10, 27.5, i == 0 ? 3 : 2, 2.2);
            setRgb(cr, i == 0 ? p.gem : 0x2E9A48);
            cairo_fill_preserve(cr);
            outline(cr, 0.5);
        }
    } else if (court == Court::Queen) {
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 15, 31);
        cairo_curve_to(cr, cx - 15, 24, cx - 11, 20, cx - 8, 22);
        cairo_curve_to(cr, cx - 6, 15, cx - 2, 12, cx, 12);
        cairo_curve_to(cr, cx + 2, 12, cx + 6, 15, cx + 8, 22);
        cairo_curve_to(cr, cx + 11, 20, cx + 15, 24, cx + 15, 31);
        cairo_curve_to(cr, cx + 6, 27, cx - 6, 27, cx - 15, 31);
        cairo_close_path(cr);
        goldFill(cr, 12, 31);
        cairo_fill_preserve(cr);
        outline(cr, 0.8);
        for (auto [x, y] : {std::pair{cx, 11.0}, {cx - 8.5, 21.0}, {cx + 8.5, 21.0}}) {
            circle(cr, x, y, 2.2);
            setRadial(cr, x - 0.6, y - 0.6, 0, x, y, 2.2, {{0, 0xFFFFFF}, {1, 0xC8C0D8}});
            cairo_fill(cr);
        }
        ellipse(cr, cx, 24, 2.4, 3);
        setRgb(cr, p.gem);
        cairo_fill_preserve(cr);
        outline(cr, 0.5);
        // Hair framing the forehead.
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 15, 31);
        cairo_curve_to(cr, cx - 10, 28, cx - 4, 29, cx, 33);
        cairo_curve_to(cr, cx + 4, 29, cx + 10, 28, cx + 15, 31);
        cairo_curve_to(cr, cx + 16, 38, cx + 15, 42, cx + 14, 46);
        cairo_curve_to(cr, cx + 12, 38, cx + 6, 34, cx, 35);
        cairo_curve_to(cr, cx - 6, 34, cx - 12, 38, cx - 14, 46);
        cairo_curve_to(cr, cx - 15, 42, cx - 16, 38, cx - 15, 31);
        cairo_close_path(cr);
        setRgb(cr, p.hair);
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
    } else {
        // Feathered cap tilted to one side.
        cairo_new_path(cr);
        // The feather and its quill are painted before the cap, so their lower ends, at x = 83 to
        // 89, disappear beneath it.
        cairo_move_to(cr, cx + 8, 22);
        cairo_curve_to(cr, cx + 24, 12, cx + 40, 6, cx + 52, 8);
        cairo_curve_to(cr, cx + 42, 14, cx + 28, 20, cx + 14, 28);
        cairo_close_path(cr);
        setLinear(cr, cx + 8, 28, cx + 52, 8, {{0, 0xFFFFFF}, {1, 0xE8E0C8}});
        cairo_fill_preserve(cr);
        outline(cr, 0.7);
        cairo_move_to(cr, cx + 10, 24);
        cairo_curve_to(cr, cx + 24, 16, cx + 36, 11, cx + 50, 8.5);
        setRgb(cr, 0xB0A070);
        cairo_set_line_width(cr, 0.7);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 18, 32);
        cairo_curve_to(cr, cx - 20, 18, cx - 6, 12, cx + 6, 13);
        cairo_curve_to(cr, cx + 16, 14, cx + 20, 22, cx + 18, 30);
        cairo_close_path(cr);
        setLinear(cr, 0, 12, 0, 32, {{0, lighten(p.robe, 0.2)}, {1, p.robeDark}});
        cairo_fill_preserve(cr);
        outline(cr, 0.9);
        cairo_new_path(cr);
        // The band starts and ends on the corners of the cap's lower edge, and goes on last to lie
        // over it.
        cairo_move_to(cr, cx - 18, 32);
        cairo_curve_to(cr, cx - 6, 27, cx + 8, 26, cx + 18, 30);
        cairo_line_to(cr, cx + 18, 33);
        cairo_curve_to(cr, cx + 8, 29.5, cx - 6, 30.5, cx - 18, 35.5);
        cairo_close_path(cr);
        goldFill(cr, 27, 35);
        cairo_fill_preserve(cr);
        outline(cr, 0.6);
    }
}

// Paints the panel, then the same half figure twice, then the divider and frame. The lines come
// last so that they cover the seam and the cut edges of the figures. All coordinates assume the
// 150 x 200 sprite, whose centre (75, 100) is also the centre of the panel.
void paintCourt(Ctx& c, Court court, const CourtPalette& p) {
    cairo_t* cr = c.cr;
    constexpr double FX = 6, FY = 6, FW = 138, FH = 188;
    roundedRect(cr, FX, FY, FW, FH, 6);
    setLinear(cr, 0, FY, 0, FY + FH, {{0, 0xFFFBEF}, {0.5, 0xFBF1D8}, {1, 0xFFFBEF}});
    cairo_fill(cr);
    for (int half = 0; half < 2; ++half) {
        // Each half needs its own saved state: clips only ever shrink, so without the restore the
        // second half would be cut by the first one's clip as well and almost nothing of it would
        // show.
        cairo_save(cr);
        if (half == 1) {
            // Together these send (x, y) to (150 - x, 200 - y), a half turn about the centre. The
            // clip for y = 6 to 100 becomes 100 to 194, and a point at (121, 20) in the upper half
            // appears at (29, 180).
            cairo_translate(cr, 150, 200);
            cairo_rotate(cr, PI);
        }
        cairo_new_path(cr);
        cairo_rectangle(cr, FX, FY, FW, 100 - FY);
        // The clip is set before the shift below, so it stays aligned with the panel and the
        // divider while the figure moves under it.
        cairo_clip(cr);
        // Keep the crown clear of the frame; the body runs on under the divider.
        cairo_translate(cr, 0, 6);
        paintCourtHalf(cr, court, p);
        cairo_restore(cr);
    }
    // Divider and frame.
    cairo_new_path(cr);
    cairo_move_to(cr, FX, 100);
    cairo_line_to(cr, FX + FW, 100);
    goldFill(cr, 98, 102);
    // Covers y = 98.9 to 101.1, over the line where the two clipped halves meet.
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    roundedRect(cr, FX, FY, FW, FH, 6);
    setRgb(cr, p.frame);
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    roundedRect(cr, FX + 3, FY + 3, FW - 6, FH - 6, 4);
    setRgb(cr, 0xD4A437, 0.8);
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
}

// drawCardBack draws at fixed 200 x 280 coordinates from the current origin, so moving and scaling
// the context is enough to reuse it here.
void paintDeck(Ctx& c) {
    cairo_t* cr = c.cr;
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        // The cards go from the bottom of the pile to the top, each 2 units further up and left:
        // offsets 6, 4, 2 and 0. At half size a card is 100 x 140, so the pile takes 106 x 146 of
        // the 110 x 150 sprite.
        cairo_translate(cr, 6 - i * 2, 6 - i * 2);
        cairo_scale(cr, 0.5, 0.5);
        drawCardBack(c);
        cairo_restore(cr);
    }
}

}  // namespace

// One body path serves the fill, the clip and the edge line, so the calls in between must be ones
// that keep it: the preserving forms and cairo_paint. With withShadow false, the caller gets the
// same card without the blur beneath it.
void drawCardFace(Ctx& c, bool withShadow) {
    cairo_t* cr = c.cr;
    if (withShadow) softShadow(c, 3, 0, 2, 0.35, bodyPath);
    cairo_save(cr);
    cairo_new_path(cr);
    bodyPath(cr);
    setLinear(cr, BODY_X, BODY_Y, BODY_X + BODY_W * 0.6, BODY_Y + BODY_H,
              {{0, 0xFFFFFF}, {0.55, 0xFCFAF4}, {1, 0xEFE9DA}});
    cairo_fill_preserve(cr);
    cairo_clip_preserve(cr);
    // A faint edge darkening gives the card some thickness.
    setRadial(cr, 100, 130, 90, 100, 140, 190, {{0, 0x000000, 0}, {1, 0x6A5A30, 0.1}});
    cairo_paint(cr);
    // Must come before the stroke, or the clip would cut away the outer half of the 2-unit edge
    // line. It also lifts a clip set by the caller, which the restore at the end brings back.
    cairo_reset_clip(cr);
    setRgb(cr, 0xA89E8A);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The corner radius shrinks by the same 2.5 as the inset, to 13.5, which keeps this highlight
    // parallel to the card's edge round the corners.
    roundedRect(cr, BODY_X + 2.5, BODY_Y + 2.5, BODY_W - 5, BODY_H - 5, BODY_R - 2.5);
    setRgb(cr, 0xFFFFFF, 0.8);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Built in layers: shadow, pale body, red panel with its pattern, gold border lines, medallion,
// corner stars. The saved state wraps everything after the shadow, so the caller's clip, source
// and line width come back unchanged.
void drawCardBack(Ctx& c) {
    cairo_t* cr = c.cr;
    softShadow(c, 3, 0, 2, 0.4, bodyPath);
    cairo_save(cr);
    cairo_new_path(cr);
    bodyPath(cr);
    setLinear(cr, 0, BODY_Y, 0, BODY_Y + BODY_H, {{0, 0xFFFFFF}, {1, 0xEEE8DA}});
    cairo_fill_preserve(cr);
    setRgb(cr, 0x9A9080);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);

    // The red panel is inset 10 units from the body, spanning x = 14 to 186 and y = 13 to 265; the
    // pale strip left round it is the card's border.
    constexpr double IX = BODY_X + 10, IY = BODY_Y + 10, IW = BODY_W - 20, IH = BODY_H - 20;
    roundedRect(cr, IX, IY, IW, IH, 9);
    setRadial(cr, 100, 140, 10, 100, 140, 170, {{0, 0xC8203A}, {0.6, 0x9A0F24}, {1, 0x5E0612}});
    cairo_fill_preserve(cr);
    // Keeps the lattice, which overshoots on every side, and the glow, whose radius of 120 reaches
    // past the card's sides, off the pale border.
    cairo_clip(cr);
    // Lattice of gold lines with small diamonds where they cross.
    constexpr double STEP = 16;
    setRgb(cr, 0xF0C75A, 0.32);
    cairo_set_line_width(cr, 1.1);
    // Each pass adds one line falling to the right and one rising, both 280 wide and 280 high.
    // Since a line leans by the full 280, starts far to the left of the card are needed to fill
    // its lower and upper left corners.
    for (double d = -300; d < 500; d += STEP) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + 280, 280);
        cairo_move_to(cr, d, 280);
        cairo_line_to(cr, d + 280, 0);
    }
    // Stroking all the lines as one path blends the translucent gold once; stroked one by one,
    // they would be brighter where they cross.
    cairo_stroke(cr);
    for (double y = 0; y <= 290; y += STEP) {
        // Staggers the rows: at y = 0 or 32 the remainder is 0 and diamonds start at x = 0, at y =
        // 16 they start at x = 16, and within a row they are 32 apart. The test against 0 is exact
        // because y only takes multiples of 16.
        for (double x = std::fmod(y, 2 * STEP) == 0 ? 0 : STEP; x <= 210; x += 2 * STEP) {
            cairo_move_to(cr, x, y - 3);
            cairo_line_to(cr, x + 3, y);
            cairo_line_to(cr, x, y + 3);
            cairo_line_to(cr, x - 3, y);
            cairo_close_path(cr);
        }
    }
    setRgb(cr, 0xF6D77A, 0.5);
    cairo_fill(cr);
    // Inner glow so the centre reads warmer than the edge.
    setRadial(cr, 100, 140, 0, 120, {{0, 0xFF6070, 0.18}, {1, 0xFF6070, 0}});
    cairo_paint(cr);
    cairo_reset_clip(cr);

    roundedRect(cr, IX + 6, IY + 6, IW - 12, IH - 12, 6);
    setLinear(cr, 0, IY, 0, IY + IH, {{0, 0xFFE58C}, {0.5, 0xC89430}, {1, 0xFFE58C}});
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    roundedRect(cr, IX + 10, IY + 10, IW - 20, IH - 20, 4);
    setRgb(cr, 0xF0C75A, 0.55);
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);

    // Central medallion with the four suits.
    cairo_save(cr);
    cairo_translate(cr, 100, 140);
    // Turns the circle of radius 44 into an ellipse 44 wide and 55 high from its centre. The ring
    // below uses the same scale, so it follows the ellipse and its band, from 40 to 45, covers the
    // disc's edge.
    cairo_scale(cr, 1.0, 1.25);
    circle(cr, 0, 0, 44);
    setRadial(cr, 0, -10, 0, 0, 0, 44, {{0, 0x8E0A1E}, {1, 0x4A040C}});
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 100, 140);
    cairo_scale(cr, 1.0, 1.25);
    goldRing(cr, 0, 0, 40, 45);
    cairo_restore(cr);
    const Suit suits[4] = {Suit::Spade, Suit::Heart, Suit::Club, Suit::Diamond};
    // Offsets from the card's centre, matched by index with suits: spade above, heart right, club
    // below, diamond left. Each symbol fills a 20-unit box round its point, so the spade's box
    // starts at (90, 103).
    const double pos[4][2] = {{0, -27}, {24, 0}, {0, 27}, {-24, 0}};
    for (int i = 0; i < 4; ++i) {
        cairo_new_path(cr);
        suitPath(cr, suits[i], 100 + pos[i][0] - 10, 140 + pos[i][1] - 10, 20, 20);
        setLinear(cr, 0, 140 + pos[i][1] - 10, 0, 140 + pos[i][1] + 10, {{0, 0xFFF0A8}, {1, 0xC08A22}});
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    starPath(cr, 100, 140, 9, 3.5, 4, PI / 4);
    setRgb(cr, 0xFFE58C);
    cairo_fill(cr);
    // Corner pips.
    for (auto [x, y] : {std::pair{IX + 18.0, IY + 18.0},
                        {IX + IW - 18, IY + 18},
                        {IX + 18, IY + IH - 18},
                        {IX + IW - 18, IY + IH - 18}}) {
        // The first star is centred at (32, 31) and reaches 6 units out, to x = 26, which keeps it
        // inside the inner gold line at x = 24.
        cairo_new_path(cr);
        starPath(cr, x, y, 6, 2.2, 4);
        setRgb(cr, 0xFFE58C, 0.9);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Appends name, nominal size and painter for each card sprite; nothing is drawn until a painter is
// called. The sizes must agree with the fixed coordinates in the painters. No frame is given, so
// these sprites report none.
void addCardSprites(std::vector<SpriteDef>& out) {
    out.push_back({"cardFace", 200, 280, [](Ctx& c) { drawCardFace(c, true); }});
    out.push_back({"cardBack", 200, 280, drawCardBack});
    out.push_back({"colorTint", 200, 280, paintColorTint});
    out.push_back({"jokerIcon", 60, 60, paintJokerIcon});
    const SuitSprite suits[] = {
        {"Heart", Suit::Heart, 90},    {"Diamond", Suit::Diamond, 90},  {"Club", Suit::Club, 90},
        {"Spade", Suit::Spade, 90},    {"HeartSmall", Suit::Heart, 44}, {"DiamondSmall", Suit::Diamond, 44},
        {"ClubSmall", Suit::Club, 44}, {"SpadeSmall", Suit::Spade, 44},
    };
    for (const SuitSprite& s : suits) {
        // The painter is stored in out and outlives this table, so it captures a copy of the suit
        // and not the loop's reference.
        const Suit suit = s.suit;
        out.push_back({s.name, s.size, s.size, [suit](Ctx& c) { paintSuitSprite(c, suit); }});
    }
    // The pips and index marks of the faces, upright and upside down: "HeartPip", "HeartPipDown".
    for (const SuitSprite& s : suits) {
        // The table lists each suit in two sizes; skipping the small rows gives one upright and
        // one turned pip per suit, eight in all.
        if (std::string(s.name).find("Small") != std::string::npos) continue;
        const Suit suit = s.suit;
        for (bool down : {false, true})
            out.push_back({std::string(s.name) + (down ? "PipDown" : "Pip"), PIP_SPRITE_SIZE, PIP_SPRITE_SIZE,
                           [suit, down](Ctx& c) { paintPip(c, suit, down); }});
    }
    const std::pair<const char*, Court> courts[] = {
        {"Jack", Court::Jack}, {"Queen", Court::Queen}, {"King", Court::King}};
    // The first pass gives JackR, QueenR and KingR in the red palette, the second JackB, QueenB
    // and KingB in the black one.
    for (int set = 0; set < 2; ++set) {
        for (auto [name, court] : courts) {
            // The painters keep this reference after the function returns. That works because both
            // palettes are constants at namespace scope; a palette local to this function would
            // have to be captured by value.
            const CourtPalette& p = set == 0 ? RED_SET : BLACK_SET;
            // A plain copy, because lambdas cannot capture structured bindings before C++20.
            const Court k = court;
            out.push_back({std::string(name) + (set == 0 ? "R" : "B"), 150, 200,
                           [k, &p](Ctx& c) { paintCourt(c, k, p); }});
        }
    }
    out.push_back({"deck", 110, 150, paintDeck});
}

}  // namespace art::detail
