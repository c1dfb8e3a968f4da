// Buttons, icons, the trump medallion, the logo and the celebration pieces.

#include <cmath>

#include "art/canvas.h"

namespace art::detail {

namespace {

// Spelled out here because standard C++ does not promise M_PI in <cmath>.
constexpr double PI = 3.14159265358979323846;
constexpr uint32_t GOLD_RIM = 0xD4A437;

// Small generator whose whole state is s. The uint32_t arithmetic wraps modulo 2^32, and next()
// drops the low eight bits, so the remaining 24 bits over 16777216 give a value from 0 up to, but
// not including, 1. Equal seeds replay equal sequences.
struct Lcg {
    uint32_t s;
    double next() {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    }
};

// Adds an open line to the path and draws nothing; the rounded ends come from the cap style
// glyph() sets before it strokes.
void roundLine(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}

// White glyph with a soft dark drop so it reads on any button colour.
void glyph(Ctx& c, const std::function<void(cairo_t*)>& path, bool stroke, double width = 0) {
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (stroke) {
        cairo_new_path(cr);
        // The offset has to be in force before path() runs, because cairo fixes points with the
        // transform current when they are added. The dark copy lands 1.5 lower and is stroked 1.5
        // wider, so it shows round the white one.
        cairo_translate(cr, 0, 1.5);
        path(cr);
        setRgb(cr, 0x000000, 0.35);
        cairo_set_line_width(cr, width + 1.5);
        cairo_stroke(cr);
        cairo_translate(cr, 0, -1.5);
        cairo_set_line_width(cr, width);
    } else {
        // A filled glyph hands its shadow to softShadow, which gets the path alone; a stroked one
        // needs its line width as well, so the branch above draws its own.
        softShadow(c, 1.5, 0, 1.5, 0.5, path);
    }
    // Runs the same path a second time for the white pass, so a path callback must only build the
    // outline and be repeatable.
    cairo_new_path(cr);
    path(cr);
    setRgb(cr, 0xFFFFFF);
    if (stroke)
        cairo_stroke(cr);
    else
        cairo_fill(cr);
    // Puts back the caller's line width, caps and joins, which were changed above.
    cairo_restore(cr);
}

void paintTrumpIndicator(Ctx& c) {
    cairo_t* cr = c.cr;
    softShadow(c, 4, 0, 3, 0.55, [](cairo_t* t) { circle(t, 55, 54, 52); });
    circle(cr, 55, 54, 45);
    setRadial(cr, 48, 44, 0, 55, 54, 46, {{0, 0xFFFFFF}, {0.7, 0xF8F2E2}, {1, 0xE2D6B8}});
    cairo_fill(cr);
    circle(cr, 55, 54, 40.5);
    setRgb(cr, GOLD_RIM, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // The ring starts at 44, one unit inside the edge of the 45 disc, so no gap shows between
    // them.
    goldRing(cr, 55, 54, 44, 52);
    for (int i = 0; i < 16; ++i) {
        // Sixteen beads sit 22.5 degrees apart at radius 48, midway between 44 and 52. With i = 4
        // the angle is PI / 2 and, as y grows downward, the bead lands at (55, 102), the bottom of
        // the ring.
        const double a = i * PI / 8;
        circle(cr, 55 + 48 * std::cos(a), 54 + 48 * std::sin(a), 1.6);
        setRgb(cr, 0xFFF6C8);
        cairo_fill(cr);
    }
}

void paintTrumpLabel(Ctx& c) {
    cairo_t* cr = c.cr;
    softShadow(c, 2, 0, 2, 0.5, [](cairo_t* t) { roundedRect(t, 4, 4, 132, 30, 15); });
    roundedRect(cr, 4, 4, 132, 30, 15);
    setLinear(cr, 0, 4, 0, 34, {{0, 0xB01830}, {1, 0x5E0814}});
    // Keeps the outline alive so the gold stroke below follows exactly the shape just filled; a
    // plain fill would clear it.
    cairo_fill_preserve(cr);
    setLinear(cr, 0, 4, 0, 34, {{0, 0xFFF0A0}, {1, 0xA8761A}});
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    fancyText(c, "TRUMP", 70, 19.5, 18, 0xFFE070, 0xD09020, 0x3A0208, 1.2);
}

// One shape serves the four button sprites, which differ only in the two colours passed in.
void paintButton(Ctx& c, uint32_t base, uint32_t rim) {
    drawGlossyBody(c, 4, 3, 212, 60, 30, base, rim);
}

void paintCloseButton(Ctx& c) {
    drawRoundButton(c, 28, 27, 25, 0xD8282E, GOLD_RIM);
    glyph(
        c,
        [](cairo_t* t) {
            // The strokes cross at (28, 27), the centre given to the round body; move one and the
            // other has to follow.
            roundLine(t, 19, 18, 37, 36);
            roundLine(t, 37, 18, 19, 36);
        },
        true, 6);
}

// Outline shared by both sound icons, symmetric about y = 31, the centre line of their round
// bodies. It is closed so that it can be filled, and it leaves x beyond 33 free for the waves or
// the cross.
void speaker(cairo_t* t) {
    cairo_move_to(t, 15, 25);
    cairo_line_to(t, 23, 25);
    cairo_line_to(t, 33, 16);
    cairo_line_to(t, 33, 46);
    cairo_line_to(t, 23, 37);
    cairo_line_to(t, 15, 37);
    cairo_close_path(t);
}

void paintSoundOn(Ctx& c) {
    drawRoundButton(c, 32, 31, 29, 0x2A7AD8, GOLD_RIM);
    glyph(c, speaker, false);
    glyph(
        c,
        [](cairo_t* t) {
            // cairo_arc draws a line from the current point to the arc's start. Beginning a new
            // sub-path each time keeps the two waves from being joined by a stray stroke.
            cairo_new_sub_path(t);
            cairo_arc(t, 33, 31, 8, -0.8, 0.8);
            cairo_new_sub_path(t);
            cairo_arc(t, 33, 31, 15, -0.8, 0.8);
        },
        true, 3.6);
}

void paintSoundOff(Ctx& c) {
    drawRoundButton(c, 32, 31, 29, 0x5A6678, GOLD_RIM);
    glyph(c, speaker, false);
    glyph(
        c,
        [](cairo_t* t) {
            roundLine(t, 38, 25, 49, 37);
            roundLine(t, 49, 25, 38, 37);
        },
        true, 4);
}

void paintHelpButton(Ctx& c) {
    drawRoundButton(c, 32, 31, 29, 0x7A3CC8, GOLD_RIM);
    glyph(
        c, [](cairo_t* t) { textPath(t, "?", 32, 31, 34); }, false);
}

// Drawn in fixed coordinates around x = 45, then moved by (ox, oy) and scaled by s. Parts go from
// back to front: box, lid, ribbon, bow, knot.
void giftBox(Ctx& c, double ox, double oy, double s) {
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    cairo_scale(cr, s, s);
    softShadow(c, 3, 0, 3, 0.5, [](cairo_t* t) {
        cairo_rectangle(t, 18, 40, 54, 42);
        cairo_rectangle(t, 13, 30, 64, 14);
    });
    cairo_rectangle(cr, 18, 42, 54, 40);
    setLinear(cr, 18, 0, 72, 0, {{0, 0xB0101E}, {0.4, 0xE8303A}, {1, 0x8A0A16}});
    cairo_fill(cr);
    cairo_new_path(cr);
    roundedRect(cr, 13, 30, 64, 14, 2);
    setLinear(cr, 0, 30, 0, 44, {{0, 0xFF5A60}, {1, 0xC0141E}});
    cairo_fill(cr);
    // A dark strip just under the lid, whose lower edge is 30 + 14 = 44, makes the lid seem to
    // overhang the box.
    cairo_rectangle(cr, 18, 44, 54, 3);
    setRgb(cr, 0x000000, 0.25);
    cairo_fill(cr);
    cairo_rectangle(cr, 39, 30, 12, 52);
    setLinear(cr, 39, 0, 51, 0, {{0, 0xC8901A}, {0.5, 0xFFF0A0}, {1, 0xC8901A}});
    cairo_fill(cr);
    // Bow.
    for (int side = -1; side <= 1; side += 2) {
        cairo_new_path(cr);
        cairo_move_to(cr, 45, 30);
        cairo_curve_to(cr, 45 + side * 6, 12, 45 + side * 24, 10, 45 + side * 22, 24);
        cairo_curve_to(cr, 45 + side * 20, 32, 45 + side * 8, 32, 45, 30);
        setLinear(cr, 45, 10, 45 + side * 24, 30, {{0, 0xFFF0A0}, {1, 0xC08818}});
        cairo_fill_preserve(cr);
        setRgb(cr, 0x7A5208, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // Painted after the loops to cover the point where both meet, at (45, 30).
    circle(cr, 45, 29, 5);
    setRadial(cr, 44, 28, 0, 45, 29, 5, {{0, 0xFFF6C0}, {1, 0xC08818}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintGiftIcon(Ctx& c) {
    giftBox(c, 0, 0, 1);
    cairo_t* cr = c.cr;
    // The first entry alone names its type; the braced ones after it convert to the same tuple of
    // three doubles, so keep the type on whichever entry comes first.
    for (auto [x, y, r] : {std::tuple{14.0, 18.0, 6.0}, {80.0, 36.0, 5.0}, {76.0, 12.0, 4.0}}) {
        cairo_new_path(cr);
        starPath(cr, x, y, r, r * 0.25, 4);
        setRgb(cr, 0xFFE680);
        cairo_fill(cr);
    }
}

void paintRewardButton(Ctx& c) {
    cairo_t* cr = c.cr;
    drawRoundButton(c, 45, 44, 41, 0xF08A1A, GOLD_RIM);
    // A video screen with a play mark and a coin tucked at its corner.
    softShadow(c, 2, 0, 2, 0.45, [](cairo_t* t) { roundedRect(t, 22, 26, 46, 34, 7); });
    roundedRect(cr, 22, 26, 46, 34, 7);
    setLinear(cr, 0, 26, 0, 60, {{0, 0xFFFFFF}, {1, 0xF2E6D8}});
    cairo_fill(cr);
    // The play mark spans y 34 to 52, centred on 43, the middle of the screen that runs from 26 to
    // 60.
    cairo_move_to(cr, 39, 34);
    cairo_line_to(cr, 53, 43);
    cairo_line_to(cr, 39, 52);
    cairo_close_path(cr);
    setLinear(cr, 0, 34, 0, 52, {{0, 0xFF8A2A}, {1, 0xC8501A}});
    cairo_fill(cr);
    softShadow(c, 1.5, 0, 1.5, 0.5, [](cairo_t* t) { circle(t, 64, 62, 11); });
    // Drawn after the screen so that the coin overlaps its lower right corner at (68, 60).
    circle(cr, 64, 62, 11);
    setRadial(cr, 61, 59, 0, 64, 62, 11, {{0, 0xFFF2A0}, {0.6, 0xF0C040}, {1, 0xB07A10}});
    cairo_fill(cr);
    goldRing(cr, 64, 62, 8.5, 11);
    bevelStar(cr, 64, 62.5, 5.5, 2.3);
}

// One bead of the ring round a seat's picture that runs down its turn's time.
void paintTimerDot(Ctx& c) {
    cairo_t* cr = c.cr;
    // The dark disc reaches 1.4 beyond the gold one painted over it, which leaves a rim all round.
    circle(cr, 7, 7, 6.2);
    setRgb(cr, 0x3A2206, 0.85);
    cairo_fill(cr);
    circle(cr, 7, 7, 4.8);
    setRadial(cr, 5.8, 5.6, 0, 7, 7, 4.8, {{0, 0xFFF6C0}, {0.55, 0xFFD04A}, {1, 0xC88A10}});
    cairo_fill(cr);
}

void paintSpinner(Ctx& c) {
    cairo_t* cr = c.cr;
    circle(cr, 40, 40, 31);
    setRgb(cr, 0xFFFFFF, 0.14);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    constexpr int SEGMENTS = 40;
    const double span = PI * 1.6;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // A cairo linear or radial gradient cannot run along an arc, so the tail is built from 40
    // short strokes of 7.2 degrees, each brighter and more opaque than the last. Opacity is t
    // squared: halfway along, at i = 19, t is 0.5 and the alpha 0.25. Line width 8 still holds
    // from the track above.
    for (int i = 0; i < SEGMENTS; ++i) {
        const double t = (i + 1.0) / SEGMENTS;
        // Starts at the top, -PI / 2, and covers 288 degrees. The 1.02 lets each segment run
        // slightly into the next, hiding the hairline seams that antialiasing leaves between
        // strokes that merely touch.
        const double a0 = -PI / 2 + span * i / SEGMENTS, a1 = -PI / 2 + span * (i + 1.02) / SEGMENTS;
        cairo_new_path(cr);
        cairo_arc(cr, 40, 40, 31, a0, a1);
        setRgb(cr, mix(0xE8A020, 0xFFF2B0, t), t * t);
        cairo_stroke(cr);
    }
    // Bright rounded head of the ring.
    const double head = -PI / 2 + span;
    // The radius of 4.6 is a little over half the line width of 8, so the disc covers the blunt
    // end of the last segment.
    circle(cr, 40 + 31 * std::cos(head), 40 + 31 * std::sin(head), 4.6);
    setRgb(cr, 0xFFFFFF);
    cairo_fill(cr);
}

void paintTenBurst(Ctx& c) {
    cairo_t* cr = c.cr;
    // Rays fading out from the centre.
    cairo_push_group(cr);
    // Rays start every 20 degrees and are 10 wide, so ray and gap are equal: ray 1 runs from 20 to
    // 30 degrees.
    for (int i = 0; i < 18; ++i) {
        const double a0 = i * 2 * PI / 18, a1 = a0 + PI / 18;
        cairo_move_to(cr, 150, 150);
        cairo_line_to(cr, 150 + 150 * std::cos(a0), 150 + 150 * std::sin(a0));
        cairo_line_to(cr, 150 + 150 * std::cos(a1), 150 + 150 * std::sin(a1));
        cairo_close_path(cr);
        setRgb(cr, i % 2 ? 0xFFB020 : 0xFFE060);
        cairo_fill(cr);
    }
    // The rays become one source image, so a single mask can fade them all together.
    cairo_pop_group_to_source(cr);
    cairo_pattern_t* fade = cairo_pattern_create_radial(150, 150, 20, 150, 150, 150);
    // A mask uses only the alpha of its pattern, so the black here never shows. Opacity falls from
    // 0.85 near the centre to nothing at radius 150, the edge of the sprite.
    cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0.85);
    cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 0);
    cairo_mask(cr, fade);
    cairo_pattern_destroy(fade);
    circle(cr, 150, 150, 80);
    setRadial(cr, 150, 150, 0, 80, {{0, 0xFFFFFF, 0.95}, {0.35, 0xFFF0A0, 0.7}, {1, 0xFFC040, 0}});
    cairo_fill(cr);
    // Confetti.
    Lcg rng{2024};
    const uint32_t colours[] = {0xE8303A, 0x2A7AD8, 0x2EB84E, 0xFFC83A, 0xB040D0, 0xFF7A20};
    for (int i = 0; i < 46; ++i) {
        // The generator has a fixed seed and is read in a fixed order, so every painting gives the
        // same confetti; one extra call would change all later pieces. r stays below 140 and a
        // piece reaches at most 5.5 from its own centre, which keeps it inside the 300 x 300
        // sprite.
        const double a = rng.next() * 2 * PI, r = 55 + rng.next() * 85;
        cairo_save(cr);
        cairo_translate(cr, 150 + r * std::cos(a), 150 + r * std::sin(a));
        cairo_rotate(cr, rng.next() * PI);
        // Both sizes are drawn even for a disc, which uses h alone as its radius, so each piece
        // takes five numbers whatever its shape.
        const double w = 4 + rng.next() * 5, h = 2.5 + rng.next() * 3;
        cairo_new_path(cr);
        if (i % 5 == 0)
            circle(cr, 0, 0, h);
        else
            cairo_rectangle(cr, -w / 2, -h / 2, w, h);
        // The 6 must match the number of entries in colours.
        setRgb(cr, colours[i % 6]);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    for (auto [x, y, r] : {std::tuple{70.0, 80.0, 13.0},
                           {232.0, 70.0, 11.0},
                           {240.0, 222.0, 14.0},
                           {62.0, 218.0, 10.0},
                           {150.0, 32.0, 9.0},
                           {150.0, 268.0, 9.0}}) {
        bevelStar(cr, x, y, r, r * 0.45);
    }
}

void paintStar(Ctx& c) {
    // The shadow's star is half a unit larger than the star laid over it.
    softShadow(c, 1.5, 0, 1.5, 0.5, [](cairo_t* t) { starPath(t, 20, 21, 18, 8, 5); });
    bevelStar(c.cr, 20, 21, 17.5, 7.5);
}

// Adds a closed band 62 high whose edges arch upward. A cubic curve reaches three quarters of its
// control points' offset, so a lift of 18 raises the middle by 13.5: the top edge goes from 30 to
// 16.5, which is why the band's gradient starts at 16.
void ribbonBand(cairo_t* cr, double lift) {
    cairo_move_to(cr, 60, 30);
    cairo_curve_to(cr, 180, 30 - lift, 320, 30 - lift, 440, 30);
    cairo_line_to(cr, 440, 92);
    cairo_curve_to(cr, 320, 92 - lift, 180, 92 - lift, 60, 92);
    cairo_close_path(cr);
}

void paintRibbon(Ctx& c, uint32_t base, bool stars) {
    cairo_t* cr = c.cr;
    // Being constexpr, it can be read in the shadow lambda below without a capture.
    constexpr double LIFT = 18;
    // Tails with a notch, then the dark folds, then the front band.
    for (int side = -1; side <= 1; side += 2) {
        // The pairs mirror each other about x = 250. inner lies 32 units inside the band's end at
        // 60 or 440, so the band painted later hides where the tail stops.
        const double edge = side < 0 ? 8 : 492, inner = side < 0 ? 92 : 408;
        auto tail = [edge, inner, side](cairo_t* t) {
            cairo_move_to(t, inner, 44);
            cairo_line_to(t, edge, 44);
            // Subtracting side * 22 moves the notch inward at both ends: to 30 on the left and 470
            // on the right.
            cairo_line_to(t, edge - side * 22, 74);
            cairo_line_to(t, edge, 104);
            cairo_line_to(t, inner, 104);
            cairo_close_path(t);
        };
        softShadow(c, 3, 0, 3, 0.45, tail);
        cairo_new_path(cr);
        tail(cr);
        setLinear(cr, 0, 44, 0, 104, {{0, darken(base, 0.15)}, {1, darken(base, 0.45)}});
        cairo_fill(cr);
        const double fold = side < 0 ? 60 : 440;
        cairo_move_to(cr, fold, 92);
        cairo_line_to(cr, inner, 104);
        cairo_line_to(cr, inner, 80);
        cairo_close_path(cr);
        setRgb(cr, darken(base, 0.65));
        cairo_fill(cr);
    }
    softShadow(c, 4, 0, 4, 0.5, [](cairo_t* t) { ribbonBand(t, LIFT); });
    cairo_new_path(cr);
    ribbonBand(cr, LIFT);
    setLinear(cr, 0, 16, 0, 92, {{0, lighten(base, 0.3)}, {0.5, base}, {1, darken(base, 0.3)}});
    cairo_fill(cr);
    // Gold piping along both edges.
    for (double off : {5.0, 57.0}) {
        cairo_move_to(cr, 60, 30 + off);
        cairo_curve_to(cr, 180, 30 + off - LIFT, 320, 30 + off - LIFT, 440, 30 + off);
    }
    setLinear(cr, 60, 0, 440, 0, {{0, 0xB8862A}, {0.5, 0xFFF0A0}, {1, 0xB8862A}});
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    // The words on the band are a label of the dialog's, in the player's language.
    if (stars) {
        bevelStar(cr, 250, 12, 11, 4.8);
        bevelStar(cr, 212, 15, 7.5, 3.3);
        bevelStar(cr, 288, 15, 7.5, 3.3);
    }
}

void miniCard(Ctx& c, Suit suit, const char* rank) {
    cairo_t* cr = c.cr;
    cairo_save(cr);
    // The scale covers the card face only; it is undone before the rank and suits, whose positions
    // are in the small card's own units. The face art is 200 x 280, so the card comes out 76 wide.
    cairo_scale(cr, 0.38, 0.38);
    drawCardFace(c, true);
    cairo_restore(cr);
    const uint32_t colour = (suit == Suit::Heart || suit == Suit::Diamond) ? 0xC9000F : 0x15161C;
    cairo_new_path(cr);
    textPath(cr, rank, 14, 14, 13);
    setRgb(cr, colour);
    cairo_fill(cr);
    drawSuit(cr, suit, 8, 23, 12, 12);
    drawSuit(cr, suit, 22, 40, 32, 32);
}

void paintTitleLogo(Ctx& c) {
    cairo_t* cr = c.cr;
    const Suit suits[4] = {Suit::Club, Suit::Heart, Suit::Spade, Suit::Diamond};
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        // Read from the last transform to the first: the card is shifted so its middle (38 of 76)
        // is over the pivot, turned, then moved to (300, 190). Its foot stays about 72 above the
        // pivot, which spreads the cards like a fan. The angles are -0.48, -0.16, 0.16 and 0.48
        // radians.
        cairo_translate(cr, 300, 190);
        cairo_rotate(cr, (i - 1.5) * 0.32);
        cairo_translate(cr, -38, -178);
        miniCard(c, suits[i], "10");
        cairo_restore(cr);
    }
    // Glow behind the word so it lifts off the cards; it fades out well inside the sprite.
    cairo_save(cr);
    cairo_translate(cr, 300, 132);
    // Squashes the circle and its gradient together into an ellipse 250 by 65, spanning y 67 to
    // 197 of the 200 available.
    cairo_scale(cr, 1, 0.26);
    circle(cr, 0, 0, 250);
    setRadial(cr, 0, 0, 0, 250, {{0, 0x000000, 0.4}, {1, 0x000000, 0}});
    cairo_fill(cr);
    cairo_restore(cr);
    fancyText(c, "MINDI", 300, 140, 112, 0xFFD860, 0xC07810, 0x4A0A10, 4.5, "DejaVu Serif");
    // Sheen along the top of the letters.
    cairo_save(cr);
    cairo_new_path(cr);
    // Text, position, size and font must equal those of the fancyText call above, or the sheen
    // would miss the letters. The clip lasts until the restore, so the sparkles are drawn outside
    // it.
    textPath(cr, "MINDI", 300, 140, 112, "DejaVu Serif");
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 96, 600, 30);
    setLinear(cr, 0, 96, 0, 126, {{0, 0xFFFFFF, 0.55}, {1, 0xFFFFFF, 0}});
    cairo_fill(cr);
    cairo_restore(cr);
    for (auto [x, y, r] : {std::tuple{116.0, 96.0, 9.0}, {486.0, 172.0, 7.0}, {470.0, 98.0, 5.0}}) {
        cairo_new_path(cr);
        starPath(cr, x, y, r, r * 0.22, 4);
        setRgb(cr, 0xFFFFFF, 0.95);
        cairo_fill(cr);
    }
}

}  // namespace

// Appends to out and keeps what it already holds. The painters use fixed coordinates, so each
// width and height here has to change together with its painter.
void addUiSprites(std::vector<SpriteDef>& out) {
    out.push_back({"trumpIndicator", 110, 110, paintTrumpIndicator});
    out.push_back({"trumpLabel", 140, 40, paintTrumpLabel});
    out.push_back({"button", 220, 70, [](Ctx& c) { paintButton(c, 0x2EAF4A, 0x0E4A1C); }, BUTTON_FRAME});
    out.push_back({"buttonRed", 220, 70, [](Ctx& c) { paintButton(c, 0xD8282E, 0x5E0A0E); }, BUTTON_FRAME});
    out.push_back({"buttonBlue", 220, 70, [](Ctx& c) { paintButton(c, 0x2A7AD8, 0x0E2A60); }, BUTTON_FRAME});
    out.push_back({"buttonGold", 220, 70, [](Ctx& c) { paintButton(c, 0xF2B630, 0x7A4E08); }, BUTTON_FRAME});
    out.push_back({"closeButton", 56, 56, paintCloseButton});
    out.push_back({"titleLogo", 600, 200, paintTitleLogo});
    out.push_back({"soundOn", 64, 64, paintSoundOn});
    out.push_back({"soundOff", 64, 64, paintSoundOff});
    out.push_back({"giftIcon", 90, 90, paintGiftIcon});
    out.push_back({"rewardButton", 90, 90, paintRewardButton});
    out.push_back({"helpButton", 64, 64, paintHelpButton});
    out.push_back({"spinner", 80, 80, paintSpinner});
    out.push_back({"tenBurst", 300, 300, paintTenBurst});
    out.push_back({"star", 40, 40, paintStar});
    out.push_back({"timerDot", 14, 14, paintTimerDot});
    // The front band between the folds takes the dialog's words.
    out.push_back(
        {"winRibbon", 500, 120, [](Ctx& c) { paintRibbon(c, 0xC8142A, true); }, Frame{80, 14, 80, 46}});
    // Shares its size and frame with the entry above, so reshaping the band in paintRibbon means
    // updating both.
    out.push_back(
        {"loseRibbon", 500, 120, [](Ctx& c) { paintRibbon(c, 0x3A4A66, false); }, Frame{80, 14, 80, 46}});
}

}  // namespace art::detail
