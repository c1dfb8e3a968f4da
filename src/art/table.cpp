// Table felt, backdrops, panels and the banner.

#include <cmath>

#include "art/canvas.h"

namespace art::detail {

namespace {

constexpr double PI = 3.14159265358979323846;

// A linear congruential generator whose whole state is s. The unsigned arithmetic wraps modulo
// 2^32, and the same seed gives the same sequence of numbers. Callers take several values per
// shape from one generator, so adding, dropping or reordering a call shifts the values of whatever
// is drawn after it.
struct Lcg {
    uint32_t s;
    double next() {
        s = s * 1664525u + 1013904223u;
        // The low 8 bits are dropped, since the low bits of such a generator repeat in short
        // cycles. The 24 bits left, divided by 2^24, give 0 up to just under 1, never 1 itself.
        return (s >> 8) / 16777216.0;
    }
};

// Polished wood: warm gradient plus wavy grain lines, clipped to the current path.
void woodFill(cairo_t* cr, double x, double y, double w, double h, uint32_t base, uint32_t seed) {
    cairo_save(cr);
    // The preserving clip leaves the caller's path in place for the base fill below, while the
    // clip keeps the grain strokes inside that shape. The caller must therefore set the path
    // before calling woodFill, and it is used up afterwards.
    cairo_clip_preserve(cr);
    setLinear(cr, 0, y, 0, y + h, {{0, lighten(base, 0.18)}, {0.5, base}, {1, darken(base, 0.3)}});
    cairo_fill(cr);
    Lcg rng{seed};
    // The number of grain lines follows the height, about one per 2.2 units: 720 gives 327 lines
    // and 384 gives 174. A height under 2.2 gives the gradient alone.
    for (int i = 0; i < static_cast<int>(h / 2.2); ++i) {
        const double gy = y + rng.next() * h, amp = 1 + rng.next() * 3, freq = 0.004 + rng.next() * 0.01;
        const double phase = rng.next() * 6.28;
        cairo_move_to(cr, x, gy);
        for (double gx = x; gx <= x + w; gx += 12)
            cairo_line_to(cr, gx, gy + amp * std::sin(gx * freq + phase));
        setRgb(cr, rng.next() < 0.6 ? darken(base, 0.45) : lighten(base, 0.25), 0.08 + rng.next() * 0.12);
        cairo_set_line_width(cr, 0.6 + rng.next() * 1.4);
        cairo_stroke(cr);
    }
    // Lifts the clip, so the caller's next strokes are not cut to the wooden shape.
    cairo_restore(cr);
}

// The one definition of the felt's outline. paintTable uses it for the fill, the clip, the hole in
// the rail's shadow and the dark lip, so these move together. The lines drawn beside the felt have
// their own literal coordinates and must be changed by hand.
void feltPath(cairo_t* cr) {
    roundedRect(cr, 24, 24, 1232, 672, 44);
}

void paintTable(Ctx& c) {
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, 1280, 720);
    woodFill(cr, 0, 0, 1280, 720, 0x5A2E14, 7);
    // Rail bevel: light on the outer top edge, dark lip towards the felt.
    roundedRect(cr, 4, 4, 1272, 712, 56);
    setRgb(cr, 0xE0A868, 0.25);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);

    cairo_save(cr);
    feltPath(cr);
    fillSmooth(c, [](cairo_t* t) {
        setRadial(t, 640, 320, 0, 640, 360, 760,
                  {{0, 0x34A457}, {0.35, 0x228A44}, {0.75, 0x15632F}, {1, 0x0B3D1C}});
    });
    // The clip holds until the restore after the shadow. It keeps the vignette, which is a
    // rectangle over the whole canvas, and the rail's shadow off the wood.
    feltPath(cr);
    cairo_clip(cr);
    // Faint watermark of the four suits at the centre.
    const Suit suits[4] = {Suit::Spade, Suit::Heart, Suit::Club, Suit::Diamond};
    for (int i = 0; i < 4; ++i) {
        // The angle starts at -90 degrees and y grows downwards, so the suits run clockwise from
        // the top: spade, heart, club, diamond.
        const double a = i * PI / 2 - PI / 2;
        cairo_new_path(cr);
        // suitPath takes the corner of a box, so half of the 44 is subtracted to centre the
        // symbol. For the spade the box starts at 640 - 22 = 618 and 340 - 120 - 22 = 198.
        suitPath(cr, suits[i], 640 + 120 * std::cos(a) - 22, 340 + 120 * std::sin(a) - 22, 44, 44);
        setRgb(cr, 0x000000, 0.08);
        cairo_fill(cr);
    }
    circle(cr, 640, 340, 170);
    setRgb(cr, 0xFFFFFF, 0.05);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    circle(cr, 640, 340, 178);
    setRgb(cr, 0x000000, 0.08);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Printed border line on the felt.
    roundedRect(cr, 58, 58, 1164, 604, 26);
    setRgb(cr, 0xF2CF6A, 0.32);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // The second line lies 8 inside the first on each side: 58 + 8 = 66, 1164 - 16 = 1148 and 604
    // - 16 = 588.
    roundedRect(cr, 66, 66, 1148, 588, 20);
    setRgb(cr, 0xF2CF6A, 0.14);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Vignette and the rail's shadow falling onto the felt.
    cairo_rectangle(cr, 0, 0, 1280, 720);
    fillSmooth(c, [](cairo_t* t) {
        // Clear up to 260 from the centre, then darker in step with the distance. At the felt's
        // left edge, 616 away, the alpha is 0.45 * (616 - 260) / 560, about 0.29.
        setRadial(t, 640, 360, 260, 640, 360, 820, {{0, 0x000000, 0}, {1, 0x000000, 0.45}});
    });
    softShadow(c, 10, 0, 6, 0.7, [](cairo_t* t) {
        // Everything outside the felt, wound against it so the felt stays a hole.
        cairo_move_to(t, -40, -40);
        // The outer rectangle runs 40 past the canvas on each side, so its own soft border falls
        // outside the picture and only the edge of the hole shows as a shadow.
        cairo_line_to(t, -40, 760);
        cairo_line_to(t, 1320, 760);
        cairo_line_to(t, 1320, -40);
        cairo_close_path(t);
        feltPath(t);
    });
    // The clip must go before the lip is stroked: that line is centred on the felt's outline, and
    // its outer half would be cut away.
    cairo_restore(cr);
    addNoise(c, 6, 1234);
    feltPath(cr);
    setRgb(cr, 0x1E0E04, 0.8);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // The felt's outline grown by 3 on each side, with the radius grown to match: 24 - 3 = 21,
    // 1232 + 6 = 1238, 672 + 6 = 678 and 44 + 3 = 47.
    roundedRect(cr, 21, 21, 1238, 678, 47);
    setRgb(cr, 0xC88C50, 0.35);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// Painted from back to front: the red ground, rays, suits, the light, the felt arc with its gold
// edge, and last the vignette and noise over them all. Moving a step changes what it covers or is
// darkened by.
void paintTitleBackground(Ctx& c) {
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, 1280, 720);
    fillSmooth(c, [](cairo_t* t) {
        setRadial(t, 640, 300, 0, 640, 360, 820, {{0, 0xB0182E}, {0.45, 0x6E0C22}, {1, 0x22040E}});
    });
    // Golden rays from behind the logo.
    for (int i = 0; i < 36; ++i) {
        // The circle is cut into 36 sectors of 10 degrees, and each ray fills the first 5, so rays
        // and gaps are equally wide. The length of 1600 puts the outer ends well off the canvas,
        // whose farthest corner is about 788 from the rays' centre.
        const double a0 = i * 2 * PI / 36, a1 = a0 + PI / 36;
        cairo_move_to(cr, 640, 260);
        cairo_line_to(cr, 640 + 1600 * std::cos(a0), 260 + 1600 * std::sin(a0));
        cairo_line_to(cr, 640 + 1600 * std::cos(a1), 260 + 1600 * std::sin(a1));
        cairo_close_path(cr);
    }
    // The wedges are gathered in one path and filled once, so a single gradient runs across them
    // and their translucent colour does not build up where they meet.
    setRadial(cr, 640, 260, 0, 900, {{0, 0xFFD070, 0.16}, {1, 0xFFD070, 0.02}});
    cairo_fill(cr);
    // A scatter of faint suit symbols.
    Lcg rng{99};
    const Suit suits[4] = {Suit::Spade, Suit::Heart, Suit::Club, Suit::Diamond};
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 12; ++col) {
            // Odd rows are shifted by 56, half the column pitch of 112, like bricks. Each symbol
            // then moves by up to 20 right and down, which breaks up the grid.
            const double x = col * 112 + (row % 2) * 56 + rng.next() * 20, y = row * 108 + rng.next() * 20;
            const double s = 30 + rng.next() * 18;
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_rotate(cr, (rng.next() - 0.5) * 0.8);
            cairo_new_path(cr);
            // The box is centred on the origin, so the rotation above turns the symbol about its
            // own middle. Stepping the suit with row + col keeps neighbours in a row different.
            suitPath(cr, suits[(row + col) % 4], -s / 2, -s / 2, s, s);
            setRgb(cr, 0xFFE0A0, 0.05 + rng.next() * 0.04);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }
    // Soft light behind the logo and a green felt arc along the bottom.
    circle(cr, 640, 230, 420);
    fillSmooth(c, [](cairo_t* t) {
        // The alpha reaches 0 exactly at the circle's radius of 420, so the light has no visible
        // edge. Changing one radius means changing the other.
        setRadial(t, 640, 230, 0, 420, {{0, 0xFFE6A0, 0.28}, {1, 0xFFE6A0, 0}});
    });
    cairo_save(cr);
    cairo_translate(cr, 640, 1180);
    cairo_scale(cr, 1.25, 1.0);
    circle(cr, 0, 0, 640);
    cairo_restore(cr);
    // The negative vertical offset throws the shadow upwards, onto the background above the arc.
    softShadow(c, 12, 0, -6, 0.6, [](cairo_t* t) {
        cairo_save(t);
        cairo_translate(t, 640, 1180);
        cairo_scale(t, 1.25, 1.0);
        circle(t, 0, 0, 640);
        cairo_restore(t);
    });
    // A circle of radius 640 stretched 1.25 times sideways gives an ellipse 800 by 640 in
    // half-axes, its top at 1180 - 640 = 540. Cairo keeps the path through the restore, so the
    // shape stays stretched while the gradient that follows is in plain canvas units.
    cairo_save(cr);
    cairo_translate(cr, 640, 1180);
    cairo_scale(cr, 1.25, 1.0);
    circle(cr, 0, 0, 640);
    cairo_restore(cr);
    fillSmooth(c, [](cairo_t* t) {
        setRadial(t, 640, 700, 0, 640, 900, 820, {{0, 0x2A9A4C}, {0.6, 0x16602E}, {1, 0x0A3416}});
    });
    cairo_save(cr);
    cairo_translate(cr, 640, 1180);
    cairo_scale(cr, 1.25, 1.0);
    // The matrix is restored between building this path and stroking it, so the gold line is 5
    // wide all along. Stroked under the scale, it would thicken towards the sides.
    circle(cr, 0, 0, 640);
    cairo_restore(cr);
    setLinear(cr, 0, 540, 0, 560, {{0, 0xFFE08A, 0.8}, {1, 0xB8862A, 0.8}});
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    cairo_rectangle(cr, 0, 0, 1280, 720);
    fillSmooth(c, [](cairo_t* t) {
        setRadial(t, 640, 360, 300, 640, 360, 800, {{0, 0x000000, 0}, {1, 0x000000, 0.5}});
    });
    addNoise(c, 4, 77);
}

// Translucent black, lighter in the middle, so whatever is drawn beneath still shows through. The
// rectangle follows the sprite's size but the gradient is fixed for 1280 x 720, so a new size
// needs new numbers here.
void paintDialogBackdrop(Ctx& c) {
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, c.width, c.height);
    fillSmooth(c, [](cairo_t* t) {
        setRadial(t, 640, 360, 100, 640, 360, 760, {{0, 0x000000, 0.55}, {1, 0x000000, 0.78}});
    });
}

void paintTurnGlow(Ctx& c) {
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, 220, 220);
    // The alpha is 0 at the centre and again at the radius of 110, so the sprite's square edge
    // never shows. It peaks at 0.79 * 110, about 87, which is the radius the sparkles are placed
    // on.
    setRadial(cr, 110, 110, 0, 110,
              {{0, 0xFFD54A, 0},
               {0.5, 0xFFD54A, 0.06},
               {0.7, 0xFFC830, 0.55},
               {0.79, 0xFFF4B8, 0.95},
               {0.86, 0xFFC830, 0.55},
               {1, 0xFF9A10, 0}});
    cairo_fill(cr);
    // Sparkles on the ring.
    for (int i = 0; i < 8; ++i) {
        const double a = i * PI / 4 + 0.3, x = 110 + 87 * std::cos(a), y = 110 + 87 * std::sin(a);
        cairo_new_path(cr);
        starPath(cr, x, y, 7, 1.6, 4);
        setRgb(cr, 0xFFFFFF, 0.85);
        cairo_fill(cr);
    }
}

// Dark glass panel with a gold rim.
void darkPanel(Ctx& c, double x, double y, double w, double h, double r) {
    cairo_t* cr = c.cr;
    softShadow(c, 4, 0, 3, 0.55, [&](cairo_t* t) { roundedRect(t, x, y, w, h, r); });
    cairo_save(cr);
    cairo_new_path(cr);
    roundedRect(cr, x, y, w, h, r);
    setLinear(cr, 0, y, 0, y + h, {{0, 0x2A3844, 0.9}, {0.5, 0x141C24, 0.9}, {1, 0x0A0E14, 0.92}});
    cairo_fill_preserve(cr);
    setLinear(cr, x, y, x + w * 0.4, y + h, {{0, 0xFFF0A0}, {0.4, 0xD4A437}, {0.7, 0x8C6410}, {1, 0xE8C060}});
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    // The gloss covers the top 45 percent of the panel but its gradient fades out at 50 percent,
    // so the lower edge has an alpha of only 0.16 * 0.1 = 0.016 and is barely seen. The max keeps
    // the radius from going negative when r is under 3.
    roundedRect(cr, x + 3, y + 3, w - 6, h * 0.45, std::max(0.0, r - 3));
    setLinear(cr, 0, y, 0, y + h * 0.5, {{0, 0xFFFFFF, 0.16}, {1, 0xFFFFFF, 0.0}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintProfilePanel(Ctx& c) {
    cairo_t* cr = c.cr;
    // The frame registered for this sprite follows from these shapes. The socket's ring ends at 45
    // + 41 = 86 on the left, the plate starts at 14, and it ends 200 - 196 = 4 from the right and
    // 90 - 76 = 14 from the bottom. Change them together.
    darkPanel(c, 40, 14, 156, 62, 31);
    // Name plate line and the avatar socket.
    cairo_move_to(cr, 94, 62);
    cairo_line_to(cr, 178, 62);
    setLinear(cr, 94, 0, 178, 0, {{0, 0xE8C060, 0.0}, {0.3, 0xE8C060, 0.6}, {1, 0xE8C060, 0}});
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    softShadow(c, 3, 0, 3, 0.6, [](cairo_t* t) { circle(t, 45, 45, 41); });
    // The disc's radius lies between the ring's 36 and 41, so the ring drawn last hides its edge
    // and leaves no gap.
    circle(cr, 45, 45, 38);
    setRadial(cr, 45, 40, 0, 45, 45, 38, {{0, 0x3A4A58}, {1, 0x101820}});
    cairo_fill(cr);
    goldRing(cr, 45, 45, 36, 41);
}

// A plain plate for a short word over the table: a toast, a banner, a note.
void paintNotePanel(Ctx& c) {
    // The plate leaves 3 units at the top and sides and 5 at the bottom, where its shadow drops.
    // It takes its size from the sprite, which lets notePanel and noteBoard share this painter.
    darkPanel(c, 3, 3, c.width - 6, c.height - 8, 16);
}

// The small arrow under a note that points at what it is about.
void paintNotePointer(Ctx& c) {
    cairo_t* cr = c.cr;
    cairo_move_to(cr, 1, 0);
    cairo_line_to(cr, c.width - 1, 0);
    cairo_line_to(cr, c.width / 2, c.height - 1);
    cairo_close_path(cr);
    setLinear(cr, 0, 0, 0, c.height, {{0, 0xFFF0A0}, {1, 0xC8952E}});
    cairo_fill(cr);
}

void paintAvatarMask(Ctx& c) {
    cairo_t* cr = c.cr;
    // The radius of 38 lies between the 35 and 39.5 of the ring in paintAvatarRing, so with the
    // two sprites centred on each other the ring covers this disc's edge.
    circle(cr, 40, 40, 38);
    setRgb(cr, 0xFFFFFF);
    cairo_fill(cr);
}

void paintAvatarRing(Ctx& c) {
    softShadow(c, 2, 0, 1.5, 0.5, [](cairo_t* t) {
        circle(t, 40, 40, 39);
        // The new sub-path avoids a line joining the two circles. The inner one runs the opposite
        // way round, so the winding rule leaves a hole and the shadow is a ring, not a disc.
        cairo_new_sub_path(t);
        cairo_arc_negative(t, 40, 40, 35, 2 * PI, 0);
    });
    goldRing(c.cr, 40, 40, 35, 39.5);
}

void paintScorePanel(Ctx& c) {
    cairo_t* cr = c.cr;
    darkPanel(c, 3, 3, 174, 52, 14);
    roundedRect(cr, 120, 10, 48, 38, 9);
    setLinear(cr, 0, 10, 0, 48, {{0, 0x05080C, 0.85}, {1, 0x1A242E, 0.85}});
    cairo_fill_preserve(cr);
    setRgb(cr, 0xD4A437, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void paintDialogPanel(Ctx& c) {
    cairo_t* cr = c.cr;
    softShadow(c, 10, 0, 8, 0.6, [](cairo_t* t) { roundedRect(t, 8, 6, 624, 384, 30); });
    roundedRect(cr, 8, 6, 624, 384, 30);
    // woodFill paints the path set just above, so nothing may come between the two.
    woodFill(cr, 8, 6, 624, 384, 0x6A3818, 31);
    // Leather centre.
    cairo_save(cr);
    roundedRect(cr, 32, 30, 576, 336, 18);
    fillSmooth(c, [](cairo_t* t) {
        setRadial(t, 320, 160, 20, 320, 200, 380, {{0, 0x6E2020}, {0.6, 0x4E1414}, {1, 0x2E0808}});
    });
    roundedRect(cr, 32, 30, 576, 336, 18);
    cairo_clip(cr);
    // The same inside-out shadow as on the table: a rectangle with the leather as a hole in it,
    // clipped to the leather, so the wood seems to stand above it.
    softShadow(c, 6, 0, 4, 0.7, [](cairo_t* t) {
        cairo_move_to(t, 0, 0);
        cairo_line_to(t, 0, 400);
        cairo_line_to(t, 640, 400);
        cairo_line_to(t, 640, 0);
        cairo_close_path(t);
        roundedRect(t, 32, 30, 576, 336, 18);
    });
    cairo_restore(cr);
    addNoise(c, 5, 4242);
    // Stitching and gold trim.
    roundedRect(cr, 40, 38, 560, 320, 12);
    const double dash[] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    setRgb(cr, 0xF0DDB0, 0.45);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    // The dash pattern stays set on the context until it is changed; without this reset the gold
    // lines below would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    // One unit outside the leather and 3 wide, so this line covers the seam between leather and
    // wood.
    roundedRect(cr, 31, 29, 578, 338, 19);
    setLinear(cr, 0, 29, 0, 367, {{0, 0xFFF0A0}, {0.5, 0xC8952E}, {1, 0xFFE08A}});
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    roundedRect(cr, 14, 12, 612, 372, 26);
    setLinear(cr, 0, 12, 0, 384, {{0, 0xFFF0A0}, {0.5, 0xB8862A}, {1, 0xE8C060}});
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Gold corner ornaments.
    for (auto [x, y, sx, sy] : {std::tuple{46.0, 44.0, 1.0, 1.0},
                                {594.0, 44.0, -1.0, 1.0},
                                {46.0, 352.0, 1.0, -1.0},
                                {594.0, 352.0, -1.0, -1.0}}) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // Factors of 1 and -1 mirror one ornament into the four corners, its curves always
        // reaching towards the middle of the panel, without changing the line width.
        cairo_scale(cr, sx, sy);
        cairo_new_path(cr);
        cairo_move_to(cr, 0, 30);
        cairo_curve_to(cr, 0, 12, 12, 0, 30, 0);
        cairo_move_to(cr, 6, 22);
        cairo_curve_to(cr, 8, 14, 14, 8, 22, 6);
        setRgb(cr, 0xF0C75A, 0.85);
        cairo_set_line_width(cr, 1.8);
        cairo_stroke(cr);
        // The star is filled with the gold still set from the stroke.
        starPath(cr, 8, 8, 6, 2, 4);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

void paintBanner(Ctx& c) {
    cairo_t* cr = c.cr;
    cairo_rectangle(cr, 0, 0, 1280, 80);
    setLinear(cr, 0, 0, 1280, 0, {{0, 0x1B2A6B}, {0.55, 0x4A2C8C}, {1, 0x7A2C8E}});
    cairo_fill(cr);
    // Diagonal light streaks.
    for (int i = 0; i < 6; ++i) {
        // Each streak is 60 wide and leans 40 to the left over the banner's height. The six are
        // collected in one path and filled together after the loop.
        const double x = 260 + i * 170;
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + 60, 0);
        cairo_line_to(cr, x + 20, 80);
        cairo_line_to(cr, x - 40, 80);
        cairo_close_path(cr);
    }
    setRgb(cr, 0xFFFFFF, 0.05);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, 1280, 2);
    setRgb(cr, 0xFFFFFF, 0.35);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 78, 1280, 2);
    setRgb(cr, 0x000000, 0.4);
    cairo_fill(cr);
    // App icon.
    softShadow(c, 3, 0, 2, 0.5, [](cairo_t* t) { roundedRect(t, 40, 10, 60, 60, 14); });
    roundedRect(cr, 40, 10, 60, 60, 14);
    setLinear(cr, 40, 10, 100, 70, {{0, 0xFFB020}, {1, 0xF0502A}});
    cairo_fill(cr);
    cairo_new_path(cr);
    starPath(cr, 70, 41, 22, 9, 4);
    setLinear(cr, 0, 18, 0, 64, {{0, 0xFFFFFF}, {1, 0xFFE8B0}});
    cairo_fill(cr);
    // Drawn after the star, so the gloss lies over both the tile and the star.
    roundedRect(cr, 42, 12, 56, 26, 12);
    setRgb(cr, 0xFFFFFF, 0.18);
    cairo_fill(cr);
    // Headline, rating and call to action.
    cairo_new_path(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 26);
    cairo_move_to(cr, 120, 38);
    cairo_text_path(cr, "Gem Quest Saga");
    setRgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, 120, 62);
    cairo_text_path(cr, "Match gems, win prizes - free to play");
    setRgb(cr, 0xD8D0F4);
    cairo_fill(cr);
    for (int i = 0; i < 5; ++i) {
        cairo_new_path(cr);
        starPath(cr, 470 + i * 20, 56, 8, 3.4, 5);
        // The first four stars are gold and the fifth is dull.
        setRgb(cr, i < 4 ? 0xFFC83A : 0x8A80B0);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_set_font_size(cr, 15);
    cairo_move_to(cr, 572, 61);
    cairo_text_path(cr, "4.6");
    setRgb(cr, 0xFFE8A0);
    cairo_fill(cr);
    drawGlossyBody(c, 1040, 14, 190, 52, 26, 0x2EB84E, 0x0E5A22);
    cairo_new_path(cr);
    // textPath is given the middle of the button, 1040 + 190 / 2 = 1135 and 14 + 52 / 2 = 40,
    // unlike the cairo_text_path calls above, which start from the left end of the baseline.
    textPath(cr, "INSTALL", 1135, 40, 22);
    setRgb(cr, 0x0A3A14, 0.5);
    cairo_save(cr);
    cairo_translate(cr, 0, 1.5);
    cairo_fill(cr);
    cairo_restore(cr);
    textPath(cr, "INSTALL", 1135, 40, 22);
    setRgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    // "Ad" badge and the info mark.
    roundedRect(cr, 6, 5, 26, 16, 3);
    setRgb(cr, 0xFFC83A);
    cairo_fill(cr);
    textPath(cr, "Ad", 19, 13, 11);
    setRgb(cr, 0x1B2A6B);
    cairo_fill(cr);
    circle(cr, 1266, 13, 8);
    setRgb(cr, 0xFFFFFF, 0.85);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    textPath(cr, "i", 1266, 13, 11);
    cairo_fill(cr);
}

}  // namespace

// Each entry gives a name, a size, a painter and, for some, a frame. Apart from the two note
// painters, the painters draw at fixed coordinates, so a size changed here must be changed in the
// painter as well.
void addTableSprites(std::vector<SpriteDef>& out) {
    out.push_back({"table", 1280, 720, paintTable});
    out.push_back({"titleBackground", 1280, 720, paintTitleBackground});
    out.push_back({"dialogBackdrop", 1280, 720, paintDialogBackdrop});
    out.push_back({"turnGlow", 220, 220, paintTurnGlow});
    // The name plate, right of the avatar's socket.
    out.push_back({"profilePanel", 200, 90, paintProfilePanel, Frame{86, 14, 4, 14}});
    out.push_back({"avatarMask", 80, 80, paintAvatarMask});
    out.push_back({"avatarRing", 80, 80, paintAvatarRing});
    out.push_back({"scorePanel", 180, 60, paintScorePanel, Frame{3, 3, 3, 5}});
    // The frame starts inside the plate's own margins of 3, 3, 3 and 5, adding 7 at the sides, 2
    // at the top and 4 at the bottom.
    out.push_back({"notePanel", 300, 60, paintNotePanel, Frame{10, 5, 10, 9}});
    out.push_back({"notePointer", 28, 16, paintNotePointer});
    // The same plate for a note of a few lines.
    out.push_back({"noteBoard", 380, 180, paintNotePanel, Frame{10, 6, 10, 10}});
    // Inside the stitching, clear of the gold corner ornaments (each an arc of radius 30 round a
    // point 36 in from the stitching's corner).
    out.push_back({"dialogPanel", 640, 400, paintDialogPanel, Frame{40, 38, 40, 42, 38, 26}});
    out.push_back({"bannerStrip", 1280, 80, paintBanner});
}

}  // namespace art::detail
