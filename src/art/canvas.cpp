/*
 * Builds paths, sets gradient sources and paints finished pieces such as buttons, chips and suit
 * symbols on a cairo context. Path helpers append to the current path and source helpers replace
 * the current source, so a caller builds a path, sets a source and then fills or strokes. The
 * larger pieces lay a soft shadow first and then stack fills from back to front between cairo_save
 * and cairo_restore. The shadow and the reduced-resolution fill work in device pixels on a
 * temporary surface, so the context and the image surface in Ctx must belong together. Colours are
 * packed as 0xRRGGBB, with alpha passed separately.
 */
#include "art/canvas.h"

#include <algorithm>
#include <cmath>

namespace art::detail {

namespace {

constexpr double PI = 3.14159265358979323846;

// Turns one byte of a packed colour into cairo's 0..1 range; shift is 16 for red, 8 for green and
// 0 for blue. For 0xD01C1F, red is 0xD0 = 208, which gives 208 / 255 = 0.816.
double channel(uint32_t c, int shift) {
    return ((c >> shift) & 0xFF) / 255.0;
}

void addStops(cairo_pattern_t* p, std::initializer_list<Stop> stops) {
    for (const Stop& s : stops) {
        cairo_pattern_add_color_stop_rgba(p, s.offset, channel(s.rgb, 16), channel(s.rgb, 8),
                                          channel(s.rgb, 0), s.alpha);
    }
}

// cairo_set_source takes its own reference, so the destroy drops just the creator's one and the
// pattern lives until the source is replaced. The caller must not touch p afterwards.
void useAndRelease(cairo_t* cr, cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// One running-sum box pass over an 8-bit plane; step/stride pick rows or columns.
void boxPass(uint8_t* data, int count, int lines, int step, int lineStride, int radius,
             std::vector<int>& tmp) {
    // tmp keeps the unblurred values of the current line, because the results overwrite that line
    // in place while the window still needs the old pixels.
    tmp.resize(count);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uint8_t* line = data + l * lineStride;
        for (int i = 0; i < count; ++i) tmp[i] = line[i * step];
        int sum = 0;
        // Pixels beyond the ends count as zero while the divisor stays the full window, so
        // coverage fades out at the edges. With radius 1, the line {0, 255, 0} starts with sum 255
        // and becomes {85, 85, 85}.
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < count) ? tmp[i] : 0;
        for (int i = 0; i < count; ++i) {
            // The sum is at most 255 * window, so the quotient fits a byte; the division rounds
            // down.
            line[i * step] = static_cast<uint8_t>(sum / window);
            // Slides the window one pixel on: the leftmost value leaves and the next one on the
            // right enters. The cost per pixel is therefore the same for a large radius as for a
            // small one.
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= tmp[out];
            if (in < count) sum += tmp[in];
        }
    }
}

// Three box blurs in each direction come close to a Gaussian. A radius of 4 gives box 2, a window
// of 5 pixels, and a spread of at most 3 * 2 = 6 pixels, which fits within the pad that softShadow
// leaves around its shape.
void blurA8(cairo_surface_t* s, double radius) {
    const int box = std::max(1, static_cast<int>(std::lround(radius / 1.7)));
    // Cairo may hold pending drawing, so it is flushed before the bytes are read directly; the
    // mark_dirty at the end tells cairo that they changed.
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<int> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        // Rows first: neighbours are 1 byte apart and lines one stride apart. The second call
        // swaps the two steps to run down the columns. The stride comes from cairo because rows
        // may be padded beyond the width.
        boxPass(data, w, h, 1, stride, box, tmp);
        boxPass(data, h, w, stride, 1, box, tmp);
    }
    cairo_surface_mark_dirty(s);
}

void plainFontOptions(cairo_t* cr) {
    // No hinting, so a sprite drawn at pixelScale 2 is laid out exactly like the one at 1.
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, o);
    // The context keeps its own copy of the options, so this object can be released at once.
    cairo_font_options_destroy(o);
}

}  // namespace

// Blends channel by channel, with t limited to 0..1 so that a channel stays within its byte and
// cannot spill into the next. Half way from 0x000000 to 0xFFFFFF is 127.5, which rounds to 128 and
// gives 0x808080. Bits above the low 24 are dropped.
uint32_t mix(uint32_t a, uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

void setRgb(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), alpha);
}

void setLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    addStops(p, stops);
    useAndRelease(cr, p);
}

// Offset 0 lies on the first circle and offset 1 on the second. Moving the first centre away from
// the second shifts the highlight, which the buttons and chips use to look lit from above. Beyond
// the last circle cairo continues the end colour.
void setRadial(cairo_t* cr, double cx0, double cy0, double r0, double cx1, double cy1, double r1,
               std::initializer_list<Stop> stops) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1);
    addStops(p, stops);
    useAndRelease(cr, p);
}

void setRadial(cairo_t* cr, double cx, double cy, double r0, double r1, std::initializer_list<Stop> stops) {
    setRadial(cr, cx, cy, r0, cx, cy, r1, stops);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side so that the corner arcs cannot overlap. A 40 x 20
    // box with radius 16 gets radius 10 and becomes a pill.
    r = std::min({r, w / 2, h / 2});
    // Starts a fresh subpath so that no line is drawn from an earlier current point. The four arcs
    // then run clockwise from the top right, and cairo adds the straight sides between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    // Without this, cairo_arc would draw a line from the previous point to the start of the
    // circle. With it, several circles can be gathered in one path.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Vertices are PI / points apart and alternate between the outer and inner radius. The -PI
        // / 2 puts the first tip straight up when rotation is 0, since y grows downwards. Five
        // points give ten vertices 36 degrees apart.
        const double a = rotation - PI / 2 + i * PI / points;
        const double r = (i % 2 == 0) ? outer : inner;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Renders the shape into an alpha mask, blurs that mask and paints the tint through it. The
// context's current path is discarded, and cairo_save does not preserve paths, so call this before
// building the path to be drawn. The callback may use the same design coordinates as the shape
// itself.
void softShadow(Ctx& c, double blur, double dx, double dy, double alpha,
                const std::function<void(cairo_t*)>& path, uint32_t rgb) {
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_new_path(cr);
    path(cr);
    double x1, y1, x2, y2;
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    // The copy is in user coordinates, so it can be replayed on the mask's context under the same
    // matrix. It has to be freed on the way out, even when nothing is painted.
    cairo_path_t* shape = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);

    // The extents are in user space. Taking the four corners to device space and finding their
    // bounds again keeps the box large enough when the matrix rotates.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    const double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // The square root of the determinant is the average scale of the matrix, so the blur grows
    // with the drawing: blur 3 at scale 2 becomes 6 pixels. The floor of 0.5 keeps a very small
    // blur from vanishing.
    const double radius = std::max(0.5, blur * std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)));
    const int pad = static_cast<int>(std::ceil(radius * 2)) + 2;
    double ox = dx, oy = dy;
    // Converts a distance, not a point, so the translation of the matrix is left out of the
    // shadow's offset.
    cairo_user_to_device_distance(cr, &ox, &oy);
    // Only the part that can land on the sprite matters; big shapes would otherwise cost a lot of blur.
    const double surfW = cairo_image_surface_get_width(c.surface),
                 surfH = cairo_image_surface_get_height(c.surface);
    // The mask is later moved by (ox, oy), so the limits are shifted the other way. With a surface
    // 200 wide, ox = 4 and pad = 10, x from -14 to 206 is kept; anything farther out cannot blur
    // onto the sprite.
    minX = std::max(minX, -ox - pad), maxX = std::min(maxX, surfW - ox + pad);
    minY = std::max(minY, -oy - pad), maxY = std::min(maxY, surfH - oy + pad);
    // Whole-pixel origin of the mask, with another pad on each side so the blur has room to fade
    // to nothing before the edge.
    const int bx = static_cast<int>(std::floor(minX)) - pad, by = static_cast<int>(std::floor(minY)) - pad;
    const int bw = static_cast<int>(std::ceil(maxX)) + pad - bx,
              bh = static_cast<int>(std::ceil(maxY)) + pad - by;
    // A shape lying beside the sprite ends up with maxX below minX, yet the padding can still make
    // bw positive, so the width test alone is not enough.
    if (bw > 0 && bh > 0 && maxX >= minX) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, bw, bh);
        cairo_t* mc = cairo_create(mask);
        // The translate comes before the matrix, so a point is first taken to sprite pixels by m
        // and then moved by (-bx, -by) into the mask. Swapping the two would apply the shift in
        // design units.
        cairo_translate(mc, -bx, -by);
        cairo_transform(mc, &m);
        cairo_append_path(mc, shape);
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        cairo_fill(mc);
        cairo_destroy(mc);
        blurA8(mask, radius);
        // The mask is already in device pixels, so it is placed with the identity matrix;
        // otherwise it would be scaled a second time. The caller's matrix returns with the
        // restore.
        cairo_identity_matrix(cr);
        setRgb(cr, rgb, alpha);
        cairo_mask_surface(cr, mask, bx + ox, by + oy);
        cairo_surface_destroy(mask);
    }
    cairo_path_destroy(shape);
    cairo_restore(cr);
}

void fillSmooth(Ctx& c, const std::function<void(cairo_t*)>& setSource, double reduce) {
    cairo_t* cr = c.cr;
    double x1, y1, x2, y2;
    cairo_save(cr);
    // Cairo stores the path in device space, so changing the matrix leaves the path where it is
    // and merely changes the units in which the extents come back.
    cairo_identity_matrix(cr);
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);  // device space now
    cairo_restore(cr);
    const double surfW = cairo_image_surface_get_width(c.surface),
                 surfH = cairo_image_surface_get_height(c.surface);
    x1 = std::max(x1, 0.0), y1 = std::max(y1, 0.0), x2 = std::min(x2, surfW), y2 = std::min(y2, surfH);
    if (x2 <= x1 || y2 <= y1) {
        // Nothing visible to fill, but the path is still cleared because callers rely on it being
        // consumed.
        cairo_new_path(cr);
        return;
    }
    const int bx = static_cast<int>(std::floor(x1)), by = static_cast<int>(std::floor(y1));
    // The two spare pixels give the bilinear filter neighbours at the far edges. A span of 100
    // pixels at reduce 4 gives 25 + 2 = 27.
    const int w = static_cast<int>(std::ceil((x2 - bx) / reduce)) + 2,
              h = static_cast<int>(std::ceil((y2 - by) / reduce)) + 2;
    cairo_surface_t* low = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* lc = cairo_create(low);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Read from the bottom up: design units go to sprite pixels through m, then relative to (bx,
    // by), then down by reduce. setSource can thus use the same coordinates on lc as on the
    // full-size context.
    cairo_scale(lc, 1 / reduce, 1 / reduce);
    cairo_translate(lc, -bx, -by);
    cairo_transform(lc, &m);
    setSource(lc);
    cairo_paint(lc);
    cairo_destroy(lc);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(low);
    cairo_matrix_t pm;
    // A pattern matrix maps from the target to the pattern, so this repeats the shrink above:
    // sprite pixel d reads low-resolution pixel (d - bx) / reduce.
    cairo_matrix_init_scale(&pm, 1 / reduce, 1 / reduce);
    cairo_matrix_translate(&pm, -bx, -by);
    cairo_pattern_set_matrix(p, &pm);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    // Samples past the border repeat the edge colour instead of blending with transparency, which
    // would leave a faded rim.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_save(cr);
    // The pattern is locked to the matrix in force at cairo_set_source, so the identity must be
    // set before that call.
    cairo_identity_matrix(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(low);
}

void addNoise(Ctx& c, int amount, uint32_t seed) {
    cairo_surface_flush(c.surface);
    uint8_t* data = cairo_image_surface_get_data(c.surface);
    const int w = cairo_image_surface_get_width(c.surface), h = cairo_image_surface_get_height(c.surface);
    const int stride = cairo_image_surface_get_stride(c.surface);
    // The generator below is a xorshift, which stays at zero for ever once it is zero, so a zero
    // seed is replaced.
    uint32_t state = seed ? seed : 0x9E3779B9u;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            // Advances before the transparent pixels are skipped, so the noise at a position
            // depends on the seed and the sprite size, not on what has been drawn.
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const uint32_t p = row[x];
            const int a = static_cast<int>(p >> 24);
            if (a == 0) continue;
            // Maps the state to -amount..amount; amount 3 gives 7 values from -3 to 3.
            const int n = static_cast<int>(state % static_cast<uint32_t>(2 * amount + 1)) - amount;
            // The pixels are premultiplied, so the jitter shrinks with alpha: n = 10 at alpha 128
            // gives 1280 / 255 = 5. One delta serves the three channels, which shifts brightness
            // rather than hue.
            const int delta = n * a / 255;
            uint32_t out = p & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                // The upper limit is a, not 255, because a premultiplied channel must not exceed
                // its alpha.
                const int v = std::clamp(static_cast<int>((p >> shift) & 0xFF) + delta, 0, a);
                out |= static_cast<uint32_t>(v) << shift;
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(c.surface);
}

void textPath(cairo_t* cr, const std::string& text, double cx, double cy, double size, const char* family) {
    // Set before measuring, so the extents and the path use the same options. These font settings
    // stay on the context until the caller restores it.
    plainFontOptions(cr);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // The bearings lead from the text origin to the ink box. With cx = 50, x_bearing 1 and width
    // 20, the origin is 39 and the ink runs from 40 to 60.
    cairo_move_to(cr, cx - e.x_bearing - e.width / 2, cy - e.y_bearing - e.height / 2);
    cairo_text_path(cr, text.c_str());
}

void fancyText(Ctx& c, const std::string& text, double cx, double cy, double size, uint32_t top,
               uint32_t bottom, uint32_t outline, double outlineWidth, const char* family) {
    cairo_t* cr = c.cr;
    auto path = [&](cairo_t* t) { textPath(t, text, cx, cy, size, family); };
    softShadow(c, size * 0.06, 0, size * 0.06, 0.55, path);
    cairo_save(cr);
    cairo_new_path(cr);
    path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // A stroke straddles the edge and the fill below covers its inner half, so doubling the width
    // leaves outlineWidth visible outside the glyphs.
    cairo_set_line_width(cr, outlineWidth * 2);
    setRgb(cr, outline);
    cairo_stroke_preserve(cr);
    // The gradient spans about the height of the capitals rather than the whole font size: size 40
    // runs from cy - 15 to cy + 15. The close stops at 0.45 and 0.55 make a visible break in the
    // middle.
    const double h = size * 0.75;
    setLinear(cr, 0, cy - h / 2, 0, cy + h / 2,
              {{0, lighten(top, 0.35)}, {0.45, top}, {0.55, mix(top, bottom, 0.6)}, {1, bottom}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void suitPath(cairo_t* cr, Suit suit, double x, double y, double w, double h) {
    // The outlines below are written for a unit box. The path outlives the restore, so a later
    // stroke uses the caller's matrix and has an even width even when w and h differ.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w, h);
    cairo_new_sub_path(cr);
    switch (suit) {
        case Suit::Heart:
            cairo_move_to(cr, 0.5, 0.97);
            cairo_curve_to(cr, 0.36, 0.8, 0.0, 0.6, 0.0, 0.32);
            cairo_curve_to(cr, 0.0, 0.13, 0.13, 0.03, 0.27, 0.03);
            cairo_curve_to(cr, 0.39, 0.03, 0.47, 0.1, 0.5, 0.2);
            cairo_curve_to(cr, 0.53, 0.1, 0.61, 0.03, 0.73, 0.03);
            cairo_curve_to(cr, 0.87, 0.03, 1.0, 0.13, 1.0, 0.32);
            cairo_curve_to(cr, 1.0, 0.6, 0.64, 0.8, 0.5, 0.97);
            break;
        case Suit::Diamond:
            cairo_move_to(cr, 0.5, 0.0);
            cairo_curve_to(cr, 0.6, 0.18, 0.74, 0.36, 0.9, 0.5);
            cairo_curve_to(cr, 0.74, 0.64, 0.6, 0.82, 0.5, 1.0);
            cairo_curve_to(cr, 0.4, 0.82, 0.26, 0.64, 0.1, 0.5);
            cairo_curve_to(cr, 0.26, 0.36, 0.4, 0.18, 0.5, 0.0);
            break;
        case Suit::Spade:
            cairo_move_to(cr, 0.5, 0.0);
            cairo_curve_to(cr, 0.62, 0.17, 1.0, 0.36, 1.0, 0.6);
            cairo_curve_to(cr, 1.0, 0.77, 0.87, 0.85, 0.74, 0.85);
            cairo_curve_to(cr, 0.64, 0.85, 0.56, 0.8, 0.53, 0.73);
            cairo_curve_to(cr, 0.54, 0.86, 0.6, 0.95, 0.7, 1.0);
            cairo_line_to(cr, 0.3, 1.0);
            cairo_curve_to(cr, 0.4, 0.95, 0.46, 0.86, 0.47, 0.73);
            cairo_curve_to(cr, 0.44, 0.8, 0.36, 0.85, 0.26, 0.85);
            cairo_curve_to(cr, 0.13, 0.85, 0.0, 0.77, 0.0, 0.6);
            cairo_curve_to(cr, 0.0, 0.36, 0.38, 0.17, 0.5, 0.0);
            break;
        case Suit::Club: {
            // Three lobes, a joining disc and a flared stem, all wound the same way so they merge.
            const double r = 0.225;
            cairo_arc(cr, 0.5, 0.25, r, 0, 2 * PI);
            cairo_close_path(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0.25, 0.58, r, 0, 2 * PI);
            cairo_close_path(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0.75, 0.58, r, 0, 2 * PI);
            cairo_close_path(cr);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0.5, 0.52, 0.14, 0, 2 * PI);
            cairo_close_path(cr);
            cairo_new_sub_path(cr);
            cairo_move_to(cr, 0.46, 0.55);
            cairo_line_to(cr, 0.54, 0.55);
            cairo_curve_to(cr, 0.55, 0.78, 0.6, 0.94, 0.7, 1.0);
            cairo_line_to(cr, 0.3, 1.0);
            cairo_curve_to(cr, 0.4, 0.94, 0.45, 0.78, 0.46, 0.55);
            break;
        }
    }
    cairo_close_path(cr);
    cairo_restore(cr);
}

uint32_t suitColour(Suit suit) {
    return (suit == Suit::Heart || suit == Suit::Diamond) ? 0xD01C1F : 0x1C1D24;
}

void drawSuit(cairo_t* cr, Suit suit, double x, double y, double w, double h) {
    drawSuit(cr, suit, x, y, w, h, suitColour(suit));
}

void drawSuit(cairo_t* cr, Suit suit, double x, double y, double w, double h, uint32_t base) {
    // Dark symbols take a deeper shade at the bottom than bright ones.
    const bool red = base != 0x1C1D24;
    cairo_save(cr);
    // Under the even-odd rule the overlapping lobes of the club would cancel into holes.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Outline first, then the fill over it: only the outer half of the stroke shows, so the overlapping
    // lobes of the club leave no seams.
    cairo_new_path(cr);
    suitPath(cr, suit, x, y, w, h);
    cairo_set_line_width(cr, std::max(1.0, w * 0.036));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setRgb(cr, darken(base, 0.45), 0.8);
    cairo_stroke_preserve(cr);
    setLinear(cr, x, y, x + w * 0.3, y + h,
              {{0, lighten(base, red ? 0.22 : 0.2)}, {0.5, base}, {1, darken(base, red ? 0.3 : 0.5)}});
    cairo_fill_preserve(cr);
    // Uses up the preserved path as a clip, which keeps the sheen painted below inside the symbol.
    cairo_clip(cr);
    // Soft sheen on the upper left, kept away from the centre so the symbol keeps its colour there.
    setRadial(cr, x + w * 0.3, y + h * 0.25, 0, w * 0.32, {{0, 0xFFFFFF, 0.38}, {1, 0xFFFFFF, 0}});
    cairo_paint(cr);
    cairo_restore(cr);
}

void goldRing(cairo_t* cr, double cx, double cy, double r0, double r1) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r1, 0, 2 * PI);
    cairo_new_sub_path(cr);
    // Runs opposite to the outer arc, so the two windings cancel inside r0 and leave the hole
    // open.
    cairo_arc_negative(cr, cx, cy, r0, 2 * PI, 0);
    setLinear(cr, cx - r1, cy - r1, cx + r1, cy + r1,
              {{0, 0xFFF1B0}, {0.3, 0xE2B34A}, {0.55, 0x9A6B12}, {0.8, 0xE8C060}, {1, 0x8A5E0E}});
    cairo_fill(cr);
    cairo_set_line_width(cr, std::max(0.6, (r1 - r0) * 0.14));
    setRgb(cr, 0x5A3C06, 0.7);
    circle(cr, cx, cy, r1 - 0.3);
    cairo_stroke(cr);
    circle(cr, cx, cy, r0 + 0.3);
    cairo_stroke(cr);
    setRgb(cr, 0xFFF6D0, 0.6);
    cairo_set_line_width(cr, std::max(0.5, (r1 - r0) * 0.1));
    cairo_new_path(cr);
    // With y pointing down, 189 to 306 degrees is the upper left and top of the ring, where the
    // light falls.
    cairo_arc(cr, cx, cy, (r0 + r1) / 2, PI * 1.05, PI * 1.7);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawGlossyBody(Ctx& c, double x, double y, double w, double h, double radius, uint32_t base,
                    uint32_t rim) {
    cairo_t* cr = c.cr;
    softShadow(c, 4, 0, 4, 0.5, [&](cairo_t* t) { roundedRect(t, x, y, w, h, radius); });
    cairo_save(cr);
    cairo_new_path(cr);
    roundedRect(cr, x, y, w, h, radius);
    setLinear(cr, 0, y, 0, y + h, {{0, lighten(rim, 0.35)}, {0.5, rim}, {1, darken(rim, 0.45)}});
    cairo_fill(cr);
    const double in = std::max(2.5, h * 0.05);
    // The inner corner radius shrinks by the same inset as the sides, so the rim keeps its width
    // round the corners: radius 20 with inset 4 gives 16.
    const double bx = x + in, by = y + in, bw = w - 2 * in, bh = h - 2 * in, br = std::max(0.0, radius - in);
    roundedRect(cr, bx, by, bw, bh, br);
    setLinear(cr, 0, by, 0, by + bh,
              {{0, lighten(base, 0.3)}, {0.48, base}, {0.52, darken(base, 0.08)}, {1, darken(base, 0.35)}});
    cairo_fill(cr);
    // Glow at the bottom edge, then the gloss over the top half.
    roundedRect(cr, bx, by, bw, bh, br);
    // The glow is centred a quarter of the height below the body and reaches 0.9 of the height
    // upwards, so it fades out 35% below the top edge.
    setRadial(cr, bx + bw / 2, by + bh * 1.25, 0, bh * 0.9, {{0, lighten(base, 0.45), 0.55}, {1, base, 0}});
    cairo_fill(cr);
    const double gi = bh * 0.08;
    roundedRect(cr, bx + gi * 1.5, by + gi, bw - gi * 3, bh * 0.46, std::max(0.0, br - gi));
    setLinear(cr, 0, by + gi, 0, by + bh * 0.5, {{0, 0xFFFFFF, 0.6}, {1, 0xFFFFFF, 0.06}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawRoundButton(Ctx& c, double cx, double cy, double r, uint32_t base, uint32_t rim) {
    cairo_t* cr = c.cr;
    softShadow(c, r * 0.1, 0, r * 0.08, 0.5, [&](cairo_t* t) { circle(t, cx, cy, r); });
    cairo_save(cr);
    cairo_new_path(cr);
    circle(cr, cx, cy, r);
    setLinear(cr, 0, cy - r, 0, cy + r, {{0, lighten(rim, 0.4)}, {0.5, rim}, {1, darken(rim, 0.45)}});
    cairo_fill(cr);
    const double ri = r * 0.88;
    circle(cr, cx, cy, ri);
    setRadial(cr, cx, cy - ri * 0.3, 0, cx, cy, ri * 1.05,
              {{0, lighten(base, 0.3)}, {0.65, base}, {1, darken(base, 0.35)}});
    cairo_fill(cr);
    cairo_new_path(cr);
    // The inner save squashes a unit circle into the gloss ellipse; it is undone before the
    // gradient is set, whose coordinates are in button units.
    cairo_save(cr);
    cairo_translate(cr, cx, cy - ri * 0.42);
    cairo_scale(cr, ri * 0.72, ri * 0.46);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    setLinear(cr, 0, cy - ri * 0.9, 0, cy - ri * 0.05, {{0, 0xFFFFFF, 0.6}, {1, 0xFFFFFF, 0.04}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawChipTop(Ctx& c, double cx, double cy, double r, uint32_t base, uint32_t stripe,
                 const std::string& label) {
    cairo_t* cr = c.cr;
    softShadow(c, r * 0.08, 0, r * 0.07, 0.5, [&](cairo_t* t) { circle(t, cx, cy, r); });
    cairo_save(cr);
    cairo_new_path(cr);
    circle(cr, cx, cy, r);
    setRadial(cr, cx - r * 0.3, cy - r * 0.35, 0, cx, cy, r * 1.1,
              {{0, lighten(base, 0.25)}, {0.7, base}, {1, darken(base, 0.35)}});
    cairo_fill(cr);
    // Edge inlays: six blocks around the rim.
    setRgb(cr, stripe);
    for (int i = 0; i < 6; ++i) {
        const double a = i * PI / 3 - PI / 2, half = PI / 14;
        cairo_new_path(cr);
        // Out along the rim and back along the inner radius, which closes into a ring sector. The
        // blocks are 60 degrees apart, the first one at the top.
        cairo_arc(cr, cx, cy, r * 0.97, a - half, a + half);
        cairo_arc_negative(cr, cx, cy, r * 0.74, a + half, a - half);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    circle(cr, cx, cy, r * 0.99);
    cairo_set_line_width(cr, r * 0.04);
    setRgb(cr, darken(base, 0.5), 0.8);
    cairo_stroke(cr);
    // Dashed inner ring and the centre inlay that carries the value.
    const double dash[] = {r * 0.12, r * 0.08};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, r * 0.05);
    setRgb(cr, stripe, 0.85);
    circle(cr, cx, cy, r * 0.68);
    cairo_stroke(cr);
    // Back to solid lines, or the outline of the centre inlay would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    circle(cr, cx, cy, r * 0.58);
    setRadial(cr, cx - r * 0.15, cy - r * 0.2, 0, cx, cy, r * 0.6,
              {{0, 0xFFFFFF}, {0.8, 0xF2EEE6}, {1, 0xD8D2C6}});
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, r * 0.035);
    setRgb(cr, darken(base, 0.3));
    cairo_stroke(cr);
    if (!label.empty()) {
        // Longer labels get a smaller font to fit the inlay: for r = 50, one byte gives 31, two
        // give 27 and more give 21.
        const double size = r * (label.size() <= 1 ? 0.62 : label.size() == 2 ? 0.54 : 0.42);
        cairo_new_path(cr);
        textPath(cr, label, cx, cy, size);
        // On the near-white chip a slightly darkened base would hardly show on the pale inlay, so
        // it gets a dark grey.
        setRgb(cr, base == 0xF4F4F0 ? 0x30343C : darken(base, 0.15));
        cairo_fill(cr);
    }
    // Sheen across the top.
    cairo_new_path(cr);
    circle(cr, cx, cy, r);
    // The sheen ellipse reaches 1.1 r above the centre, so it is clipped to the chip.
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.1, cy - r * 0.55);
    cairo_scale(cr, r * 0.95, r * 0.55);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    setLinear(cr, 0, cy - r, 0, cy, {{0, 0xFFFFFF, 0.35}, {1, 0xFFFFFF, 0}});
    cairo_fill(cr);
    cairo_restore(cr);
}

void bevelStar(cairo_t* cr, double cx, double cy, double outer, double inner, uint32_t light, uint32_t dark) {
    cairo_save(cr);
    cairo_new_path(cr);
    starPath(cr, cx, cy, outer, inner, 5);
    setRgb(cr, darken(dark, 0.35));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, std::max(0.8, outer * 0.12));
    cairo_stroke(cr);
    // Each point is two facets; the one facing the light is brighter.
    for (int i = 0; i < 10; ++i) {
        const double a0 = -PI / 2 + i * PI / 5, a1 = -PI / 2 + (i + 1) * PI / 5;
        const double r0 = (i % 2 == 0) ? outer : inner, r1 = (i % 2 == 0) ? inner : outer;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + r0 * std::cos(a0), cy + r0 * std::sin(a0));
        cairo_line_to(cr, cx + r1 * std::cos(a1), cy + r1 * std::sin(a1));
        cairo_close_path(cr);
        // Peaks when the middle of the facet points to -135 degrees, the upper left. Facet 8 has
        // its middle at 216 degrees, giving 0.99 and nearly the full light colour; facet 3 at 36
        // degrees gives -0.99. The added 0.1 sets the two halves of a point apart, and mix limits
        // any excess.
        const double facing = std::cos((a0 + a1) / 2 + PI * 0.75);
        setRgb(cr, mix(dark, light, 0.5 + 0.5 * facing + (i % 2) * 0.1));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}  // namespace art::detail
