// The six profile pictures: friendly cartoon busts on round coloured backgrounds.

#include <cmath>

#include "art/canvas.h"

namespace art::detail {

namespace {

constexpr double PI = 3.14159265358979323846;

enum class Hair { Short, Long, Curly, Bald, Bun, Cap };

// What varies between the portraits; the rest of the drawing is shared by paintAvatar. For Cap,
// the hair colour shows only in the eyebrows, as the cap has its own fixed reds.
struct Look {
    const char* name;
    uint32_t background, skin, hair, shirt;
    Hair style;
    bool glasses, earrings, beard;
};

constexpr Look LOOKS[] = {
    {"Pick01", 0x2BB3A8, 0xF6D2B0, 0x6A3E1E, 0x2A6AD0, Hair::Short, false, false, false},
    {"Pick02", 0xF27AA8, 0xE2B08A, 0x1E1418, 0xF2C230, Hair::Long, false, true, false},
    {"Pick03", 0xF29A3A, 0x8A5634, 0x17120E, 0x2E9E50, Hair::Curly, true, false, false},
    {"Pick04", 0x8A5AD0, 0xF4CCA8, 0xD8D4CC, 0xC8303A, Hair::Bald, true, false, true},
    {"Pick05", 0x3A8AE0, 0xEEC49C, 0xF0C04A, 0xE0404A, Hair::Bun, false, true, false},
    {"Pick06", 0x5AB84A, 0xB07A50, 0x2A1A10, 0xF4F4F4, Hair::Cap, false, false, false},
};

// Adds an ellipse to the path by drawing a unit circle in a stretched coordinate system. The path
// survives cairo_restore, while the stretch does not, so a later stroke or gradient is
// undistorted. Both radii must be non-zero, or the matrix cannot be inverted and the context goes
// into error.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
}

// Strokes the current path and clears it; colour, width and round caps stay set on the context.
void line(cairo_t* cr, uint32_t rgb, double width) {
    setRgb(cr, rgb);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// Paints from back to front in 128 x 128 units, so the order of the blocks decides what covers
// what. Most shapes are built as a path that the following fill or stroke consumes; a path left
// behind would join the next shape.
void paintAvatar(Ctx& c, const Look& k) {
    cairo_t* cr = c.cr;
    // Head centre. Face and hair are placed relative to it, 6 units above the disc's centre at
    // (64, 64).
    constexpr double CX = 64, HY = 58;
    softShadow(c, 2, 0, 2, 0.45, [](cairo_t* t) { circle(t, 64, 64, 61); });
    cairo_save(cr);
    circle(cr, 64, 64, 61);
    setRadial(cr, 52, 44, 0, 64, 64, 64,
              {{0, lighten(k.background, 0.35)}, {0.7, k.background}, {1, darken(k.background, 0.3)}});
    // The path is kept so the same circle can become the clip. Until the matching restore,
    // everything is cut to the disc, including the shirt, which runs down to y = 132.
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    // Soft rays behind the head.
    for (int i = 0; i < 12; ++i) {
        // Each ray is 15 degrees wide with a 15 degree gap: i = 1 spans 30 to 45 degrees. A length
        // of 100 reaches past the disc, whose farthest edge is 67 from the head centre, so the
        // clip trims the ends.
        const double a0 = i * PI / 6, a1 = a0 + PI / 12;
        cairo_move_to(cr, CX, HY);
        cairo_line_to(cr, CX + 100 * std::cos(a0), HY + 100 * std::sin(a0));
        cairo_line_to(cr, CX + 100 * std::cos(a1), HY + 100 * std::sin(a1));
        cairo_close_path(cr);
    }
    setRgb(cr, 0xFFFFFF, 0.08);
    cairo_fill(cr);

    const uint32_t skinShade = darken(k.skin, 0.15);
    // The back part of long hair goes in before shirt, neck and head so it falls behind them; the
    // front part follows in the switch below.
    if (k.style == Hair::Long) {
        cairo_new_path(cr);
        cairo_move_to(cr, CX - 28, 50);
        cairo_curve_to(cr, CX - 36, 80, CX - 34, 100, CX - 30, 112);
        cairo_line_to(cr, CX + 30, 112);
        cairo_curve_to(cr, CX + 34, 100, CX + 36, 80, CX + 28, 50);
        cairo_close_path(cr);
        setRgb(cr, k.hair);
        cairo_fill(cr);
    }
    if (k.style == Hair::Curly) {
        for (int i = 0; i < 14; ++i) {
            // Fourteen curls run from the left side over the top to the right, because y grows
            // downward and sine is negative here. The first sits at (34, 54), the last at (94,
            // 54).
            const double a = PI + i * PI / 13;
            circle(cr, CX + 30 * std::cos(a), HY - 4 + 28 * std::sin(a), 11);
        }
        // Fills the middle of the ring. Its top is at y = 20 and the head's at y = 29, so a band
        // of hair remains visible above the forehead.
        circle(cr, CX, HY - 12, 26);
        setRgb(cr, k.hair);
        cairo_fill(cr);
    }
    // Shirt and neck.
    cairo_new_path(cr);
    cairo_move_to(cr, 14, 132);
    cairo_curve_to(cr, 16, 106, 36, 96, CX, 96);
    cairo_curve_to(cr, 92, 96, 112, 106, 114, 132);
    cairo_close_path(cr);
    setLinear(cr, 0, 96, 0, 130, {{0, lighten(k.shirt, 0.15)}, {1, darken(k.shirt, 0.2)}});
    cairo_fill(cr);
    cairo_new_path(cr);
    roundedRect(cr, CX - 9, 80, 18, 20, 6);
    setRgb(cr, skinShade);
    cairo_fill(cr);
    // The collar line comes after the neck, so it covers the neck's lower end.
    cairo_move_to(cr, CX - 12, 97);
    cairo_curve_to(cr, CX - 6, 104, CX + 6, 104, CX + 12, 97);
    line(cr, darken(k.shirt, 0.35), 2.5);
    // Ears and head.
    for (int side = -1; side <= 1; side += 2) {
        ellipse(cr, CX + side * 25, HY + 4, 5, 7);
        setRgb(cr, skinShade);
        cairo_fill(cr);
    }
    ellipse(cr, CX, HY, 25, 29);
    setRadial(cr, CX - 8, HY - 10, 0, CX, HY, 30,
              {{0, lighten(k.skin, 0.2)}, {0.75, k.skin}, {1, skinShade}});
    cairo_fill(cr);
    if (k.earrings) {
        for (int side = -1; side <= 1; side += 2) {
            circle(cr, CX + side * 25, HY + 13, 2.6);
            setRgb(cr, 0xFFD24A);
            cairo_fill(cr);
        }
    }

    // Hair on top.
    cairo_new_path(cr);
    switch (k.style) {
        case Hair::Short:
            cairo_move_to(cr, CX - 26, HY - 2);
            cairo_curve_to(cr, CX - 30, HY - 30, CX - 10, HY - 38, CX + 4, HY - 34);
            cairo_curve_to(cr, CX + 20, HY - 36, CX + 32, HY - 22, CX + 26, HY - 2);
            cairo_curve_to(cr, CX + 22, HY - 14, CX + 16, HY - 18, CX + 8, HY - 20);
            cairo_curve_to(cr, CX - 4, HY - 14, CX - 16, HY - 16, CX - 26, HY - 2);
            setRgb(cr, k.hair);
            cairo_fill(cr);
            break;
        case Hair::Long:
        case Hair::Bun:
            // The knot is painted before the shared front hair, which then overlaps its lower
            // edge.
            if (k.style == Hair::Bun) {
                circle(cr, CX, HY - 34, 11);
                setRgb(cr, k.hair);
                cairo_fill(cr);
            }
            cairo_move_to(cr, CX - 27, HY + 6);
            cairo_curve_to(cr, CX - 33, HY - 44, CX + 33, HY - 44, CX + 27, HY + 6);
            cairo_curve_to(cr, CX + 22, HY - 12, CX + 6, HY - 16, CX - 2, HY - 20);
            cairo_curve_to(cr, CX - 10, HY - 10, CX - 20, HY - 8, CX - 27, HY + 6);
            setRgb(cr, k.hair);
            cairo_fill(cr);
            break;
        // Already painted behind the head.
        case Hair::Curly:
            break;
        case Hair::Bald:
            // Tufts of hair at both temples, followed by a faint white shine on the scalp.
            for (int side = -1; side <= 1; side += 2) {
                ellipse(cr, CX + side * 23, HY - 6, 5, 10);
            }
            setRgb(cr, k.hair);
            cairo_fill(cr);
            ellipse(cr, CX - 8, HY - 20, 8, 4);
            setRgb(cr, 0xFFFFFF, 0.3);
            cairo_fill(cr);
            break;
        case Hair::Cap:
            cairo_move_to(cr, CX - 27, HY - 6);
            cairo_curve_to(cr, CX - 28, HY - 40, CX + 28, HY - 40, CX + 27, HY - 6);
            cairo_close_path(cr);
            setLinear(cr, 0, HY - 34, 0, HY - 6, {{0, 0xF04040}, {1, 0xB01820}});
            cairo_fill(cr);
            // The peak is drawn over the crown and reaches out to one side only, to x = 108.
            cairo_move_to(cr, CX - 4, HY - 12);
            cairo_curve_to(cr, CX + 14, HY - 18, CX + 36, HY - 14, CX + 44, HY - 6);
            cairo_curve_to(cr, CX + 30, HY - 4, CX + 10, HY - 6, CX - 4, HY - 8);
            cairo_close_path(cr);
            setRgb(cr, 0x9A1018);
            cairo_fill(cr);
            circle(cr, CX - 2, HY - 28, 3);
            setRgb(cr, 0xFFFFFF);
            cairo_fill(cr);
            break;
    }

    // Face.
    for (int side = -1; side <= 1; side += 2) {
        const double ex = CX + side * 10;
        ellipse(cr, ex, HY + 2, 5, 5.6);
        setRgb(cr, 0xFFFFFF);
        cairo_fill(cr);
        // The pupil and glint offsets are not mirrored, so both eyes look the same way and catch
        // light from the same side.
        circle(cr, ex + 0.6, HY + 2.8, 3);
        setRgb(cr, 0x2A1A14);
        cairo_fill(cr);
        circle(cr, ex + 1.6, HY + 1.6, 1.1);
        setRgb(cr, 0xFFFFFF);
        cairo_fill(cr);
        cairo_move_to(cr, ex - 5, HY - 7);
        cairo_curve_to(cr, ex - 2, HY - 10, ex + 2, HY - 10, ex + 5, HY - 7.5);
        // Pale hair on the bald look needs stronger darkening for the brows to stand out from the
        // skin.
        line(cr, k.style == Hair::Bald ? darken(k.hair, 0.4) : darken(k.hair, 0.1), 2.2);
        circle(cr, CX + side * 15, HY + 13, 5);
        // The blush fades to zero alpha exactly at the circle's radius, so no edge shows.
        setRadial(cr, CX + side * 15, HY + 13, 0, 5, {{0, 0xFF7A7A, 0.45}, {1, 0xFF7A7A, 0}});
        cairo_fill(cr);
    }
    cairo_move_to(cr, CX, HY + 4);
    cairo_curve_to(cr, CX - 3, HY + 10, CX - 2, HY + 12, CX + 2, HY + 12);
    line(cr, darken(k.skin, 0.3), 1.8);
    if (k.beard) {
        cairo_new_path(cr);
        cairo_move_to(cr, CX - 24, HY + 6);
        cairo_curve_to(cr, CX - 22, HY + 34, CX + 22, HY + 34, CX + 24, HY + 6);
        cairo_curve_to(cr, CX + 16, HY + 16, CX - 16, HY + 16, CX - 24, HY + 6);
        setRgb(cr, k.hair);
        cairo_fill(cr);
        // The mouth has to follow the beard, which would otherwise cover it.
        ellipse(cr, CX, HY + 20, 7, 3.4);
        setRgb(cr, 0x8A2A2A);
        cairo_fill(cr);
    } else {
        cairo_new_path(cr);
        cairo_move_to(cr, CX - 9, HY + 16);
        cairo_curve_to(cr, CX - 4, HY + 24, CX + 4, HY + 24, CX + 9, HY + 16);
        cairo_close_path(cr);
        setRgb(cr, 0x9A2A30);
        cairo_fill_preserve(cr);
        // Narrows the clip to the mouth, so the plain white rectangle becomes a row of teeth
        // following the lip's shape.
        cairo_clip(cr);
        cairo_rectangle(cr, CX - 9, HY + 15, 18, 3.2);
        setRgb(cr, 0xFFFFFF);
        cairo_fill(cr);
        // Resetting drops the disc clip too, so it is set again for whatever is drawn next.
        cairo_reset_clip(cr);
        circle(cr, 64, 64, 61);
        cairo_clip(cr);
    }
    if (k.glasses) {
        for (int side = -1; side <= 1; side += 2) {
            // Both frames and the bridge share one path and one stroke. The lenses end at CX - 2
            // and CX + 2, exactly where the bridge starts and stops.
            roundedRect(cr, CX + side * 10 - 8, HY - 4, 16, 13, 4);
        }
        cairo_move_to(cr, CX - 2, HY + 1);
        cairo_line_to(cr, CX + 2, HY + 1);
        line(cr, 0x202028, 2.2);
    }
    // Ends the disc clip before the rim is drawn: a 2.5 wide stroke at radius 60 reaches 61.25,
    // slightly beyond the clip's 61.
    cairo_restore(cr);
    circle(cr, 64, 64, 60);
    setRgb(cr, 0xFFFFFF, 0.7);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

}  // namespace

void addAvatarSprites(std::vector<SpriteDef>& out) {
    for (const Look& k : LOOKS) {
        // The callback keeps a reference to its table entry, which is sound because LOOKS lives
        // for the whole program; looping over copies would leave it dangling. The 128 x 128 size
        // must match the coordinates fixed in paintAvatar.
        out.push_back({k.name, 128, 128, [&k](Ctx& c) { paintAvatar(c, k); }});
    }
}

}  // namespace art::detail
