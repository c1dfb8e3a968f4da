// Casino chips, the pot and the gold coin.

#include <cmath>

#include "art/canvas.h"

namespace art::detail {

namespace {

// Draws chips, a pot of stacked chips and a coin with cairo, and registers each as a named sprite
// with its size and painter. One table of names, labels and colours feeds both the single chips,
// which are seen from above, and the pot, whose stacks are built slice by slice in a low-angle
// view. Registration only stores the painters; drawing happens when one is called with a canvas
// context.
constexpr double PI = 3.14159265358979323846;

struct ChipStyle {
    const char* name;
    const char* label;
    uint32_t base, stripe;
};

// The pot picks its colours by index into this table, so reordering or inserting rows recolours
// its stacks.
constexpr ChipStyle CHIPS[] = {
    {"Chips1", "1", 0xF4F4F0, 0x2A4A9A},     {"Chips5", "5", 0xC81E28, 0xFFFFFF},
    {"Chips25", "25", 0x1E8A3C, 0xFFFFFF},   {"Chips100", "100", 0x26262E, 0xF0C75A},
    {"Chips500", "500", 0x6A2A9A, 0xFFFFFF}, {"Chips2k", "2K", 0xEE8A1A, 0xFFFFFF},
    {"Chips5k", "5K", 0xB0306A, 0xFFF0F6},   {"Chips25k", "25K", 0x1890A8, 0xFFE070},
};

// The scale is undone before returning, while the path keeps its shape, so a later stroke has an
// even width instead of one stretched by rx and ry.
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
}

// One chip of a stack in a low-angle view: its rim band and, for the top chip, its face.
void chipSlice(cairo_t* cr, double cx, double top, double rx, double ry, double th, uint32_t base,
               uint32_t stripe, bool face) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - rx, top);
    cairo_line_to(cr, cx - rx, top + th);
    cairo_save(cr);
    cairo_translate(cr, cx, top + th);
    cairo_scale(cr, rx, ry);
    // From PI down to 0 the arc passes PI/2, which is downwards in cairo's y axis, so it forms the
    // front bottom edge of the rim.
    cairo_arc_negative(cr, 0, 0, 1, PI, 0);
    cairo_restore(cr);
    cairo_line_to(cr, cx + rx, top);
    cairo_close_path(cr);
    setLinear(cr, cx - rx, 0, cx + rx, 0,
              {{0, darken(base, 0.45)}, {0.35, lighten(base, 0.1)}, {0.7, base}, {1, darken(base, 0.5)}});
    cairo_fill(cr);
    // Edge stripes on the visible rim.
    for (int i = 0; i < 3; ++i) {
        const double a = PI * (0.22 + i * 0.28);
        const double x = cx - rx * std::cos(a);
        // The sine narrows stripes towards the sides: with rx 18 the middle one is 2.88 wide and
        // the outer two about 1.83.
        const double w = rx * 0.16 * std::sin(a);
        cairo_rectangle(cr, x - w / 2, top + ry * std::sin(a) * 0.9 + th * 0.1, w, th * 0.8);
    }
    setRgb(cr, stripe, 0.9);
    cairo_fill(cr);
    // Painted after the stripes, so it trims their upper ends to the curve of the chip's edge.
    ellipsePath(cr, cx, top, rx, ry);
    setRgb(cr, face ? base : darken(base, 0.1));
    cairo_fill(cr);
    if (face) {
        ellipsePath(cr, cx, top, rx * 0.62, ry * 0.62);
        setRgb(cr, stripe, 0.9);
        cairo_set_line_width(cr, 1.2);
        const double dash[] = {3, 2};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_stroke(cr);
        // Without this reset the outline stroked below would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);
        ellipsePath(cr, cx, top, rx * 0.48, ry * 0.48);
        setRgb(cr, lighten(base, 0.35));
        cairo_fill(cr);
        ellipsePath(cr, cx - rx * 0.2, top - ry * 0.3, rx * 0.6, ry * 0.35);
        setRgb(cr, 0xFFFFFF, 0.22);
        cairo_fill(cr);
    }
    ellipsePath(cr, cx, top, rx, ry);
    setRgb(cr, darken(base, 0.55), 0.7);
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
}

void paintPot(Ctx& c) {
    cairo_t* cr = c.cr;
    softShadow(c, 4, 0, 2, 0.55, [](cairo_t* t) { ellipsePath(t, 60, 70, 56, 9); });
    struct Stack {
        double x, y;
        int count;
        int style;
    };
    // Back stacks come first so the front ones overlap them; y is the centre of a stack's bottom
    // ellipse.
    const Stack stacks[] = {{40, 52, 6, 2}, {80, 50, 8, 4}, {22, 68, 3, 1}, {60, 71, 5, 3}, {97, 67, 4, 7}};
    constexpr double RX = 18, RY = 7, TH = 4.2;
    for (const Stack& s : stacks) {
        const ChipStyle& st = CHIPS[s.style];
        for (int k = 0; k < s.count; ++k) {
            // Slices go from the bottom up, each resting on the one before: six chips from y 52
            // put the top face at 52 - 6 * 4.2 = 26.8. Only the last slice shows a face.
            chipSlice(cr, s.x, s.y - (k + 1) * TH, RX, RY, TH, st.base, st.stripe, k == s.count - 1);
        }
    }
}

void paintCoin(Ctx& c) {
    cairo_t* cr = c.cr;
    softShadow(c, 2, 0, 1.5, 0.5, [](cairo_t* t) { circle(t, 24, 23, 21.5); });
    circle(cr, 24, 23, 21.5);
    setRadial(cr, 18, 16, 0, 24, 23, 22, {{0, 0xFFF2A0}, {0.55, 0xF0C040}, {1, 0xB07A10}});
    cairo_fill(cr);
    goldRing(cr, 24, 23, 17, 21.5);
    // This smaller disc covers only the middle, leaving what was painted before it visible as the
    // rim.
    circle(cr, 24, 23, 15);
    setRadial(cr, 24, 23, 0, 15, {{0, 0xF8D45A}, {1, 0xD09A22}});
    cairo_fill(cr);
    bevelStar(cr, 24, 23.5, 10, 4.2, 0xFFF4B0, 0xC8861A);
    // Shine streak and a glint.
    cairo_save(cr);
    circle(cr, 24, 23, 21.5);
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_translate(cr, 16, 14);
    cairo_rotate(cr, -0.7);
    cairo_scale(cr, 12, 4.5);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    setRgb(cr, 0xFFFFFF, 0.4);
    cairo_fill(cr);
    starPath(cr, 36, 10, 6, 1.2, 4);
    setRgb(cr, 0xFFFFFF, 0.95);
    cairo_fill(cr);
}

}  // namespace

void addChipSprites(std::vector<SpriteDef>& out) {
    for (const ChipStyle& s : CHIPS) {
        // The painter captures its own copy, so it does not depend on the loop variable when it
        // runs later.
        const ChipStyle style = s;
        out.push_back({s.name, 64, 64, [style](Ctx& c) {
                           drawChipTop(c, 32, 31, 29, style.base, style.stripe, style.label);
                       }});
    }
    out.push_back({"pot", 120, 80, paintPot});
    out.push_back({"coin", 48, 48, paintCoin});
}

}  // namespace art::detail
