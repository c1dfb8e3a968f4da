/*
 * Turns a 64-bit seed into a cartoon portrait: a small random generator picks the features of an
 * AvatarLook, a Painter draws that look with cairo from back to front, and the picture is encoded
 * as a PNG held in a string. The features come from the seed alone, in a fixed order of draws, so
 * one seed gives one look. Drawing happens in a design square of 100 by 100 units with y growing
 * downwards, which paintAvatar fits to the wanted size. The layers share one cairo context, so
 * colour, line width and cap set by one step last into the next.
 */
#include "server/avatar_painter.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace mindi::server {

namespace {

// Angles passed to cairo are in radians and, with y pointing down, grow clockwise on the picture:
// 0 is right, PI / 2 is down and 1.5 * PI is up.
constexpr double PI = 3.14159265358979323846;

// SplitMix64: tiny, stable across platforms, and good enough to pick features.
class FeatureDice {
  public:
    explicit FeatureDice(std::uint64_t seed) : mState(seed) {}
    std::uint64_t next() {
        // The state moves on by a fixed odd step, so it runs through all 2^64 values before it
        // repeats, whatever the seed. The lines below only scramble a copy, and the state itself
        // stays a plain counter.
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be above zero, since the remainder by zero is undefined. The
    // remainder favours small results very slightly, which does not matter for lists of a dozen
    // entries.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is
    // at least 0 and stays below 1, so chance(0.0) is never true and chance(1.0) always is.
    double unit() { return static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53); }
    bool chance(double p) { return unit() < p; }
    // Uses one draw for each call whatever the length of the list. An entry that stands twice in
    // the list is picked twice as often, which is how the feature tables in makeAvatarLook set
    // their weights.
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& options) {
        return options[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

  private:
    std::uint64_t mState;
};

// Splits 0xRRGGBB into channels from 0 to 1. For 0x4FC3F7 that is 79, 195 and 247 over 255, or
// about 0.31, 0.76 and 0.97.
constexpr Rgb hex(std::uint32_t value) {
    return Rgb{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// The size and order of these palettes are part of what a seed means: pick takes a remainder by
// the length, so adding, removing or moving a colour changes the portraits of existing seeds.
constexpr std::array<Rgb, 12> BACKGROUNDS = {hex(0x4FC3F7), hex(0x81C784), hex(0xFFB74D), hex(0xE57373),
                                             hex(0xBA68C8), hex(0x4DB6AC), hex(0xF06292), hex(0x7986CB),
                                             hex(0xFFD54F), hex(0xA1887F), hex(0x90A4AE), hex(0xAED581)};
constexpr std::array<Rgb, 9> SKINS = {hex(0xFDDCC4), hex(0xF6C8A3), hex(0xEDB98A),
                                      hex(0xD9A066), hex(0xC68642), hex(0xA86B3C),
                                      hex(0x8D5524), hex(0x6B4226), hex(0xF2D3B3)};
constexpr std::array<Rgb, 8> NATURAL_HAIR = {hex(0x2B1E16), hex(0x3B2A20), hex(0x5A3825), hex(0x8B5A2B),
                                             hex(0xA0522D), hex(0xD8B26E), hex(0xC8642C), hex(0x1C1C24)};
constexpr std::array<Rgb, 5> BOLD_HAIR = {hex(0x3A6EA5), hex(0xD96BA0), hex(0x7D5BA6), hex(0x2E9C9A),
                                          hex(0xBDBDBD)};
constexpr std::array<Rgb, 12> SHIRTS = {hex(0xE53935), hex(0x1E88E5), hex(0x43A047), hex(0xFDD835),
                                        hex(0x8E24AA), hex(0xFB8C00), hex(0x00897B), hex(0x3949AB),
                                        hex(0xD81B60), hex(0x546E7A), hex(0xF4511E), hex(0x6D4C41)};
constexpr std::array<Rgb, 6> IRISES = {hex(0x5D4037), hex(0x3E2723), hex(0x1E88E5),
                                       hex(0x43A047), hex(0x8D6E63), hex(0x607D8B)};
constexpr std::array<Rgb, 6> ACCENTS = {hex(0xFFD700), hex(0xE53935), hex(0x1E88E5),
                                        hex(0xFFFFFF), hex(0x212121), hex(0x00BFA5)};

// A factor below 1 darkens and one above 1 brightens; the clamp keeps a brightened channel from
// passing 1.
Rgb shade(const Rgb& c, double factor) {
    return Rgb{std::clamp(c.mR * factor, 0.0, 1.0), std::clamp(c.mG * factor, 0.0, 1.0),
               std::clamp(c.mB * factor, 0.0, 1.0)};
}
// Gives a at t = 0 and b at t = 1. The result is not clamped, so t should stay between 0 and 1.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return Rgb{a.mR + (b.mR - a.mR) * t, a.mG + (b.mG - a.mG) * t, a.mB + (b.mB - a.mB) * t};
}
// The sum of the channel differences, from 0 for equal colours to 3 for black against white. It is
// a rough measure, enough for the contrast tests in makeAvatarLook.
double distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.mR - b.mR) + std::abs(a.mG - b.mG) + std::abs(a.mB - b.mB);
}

void setColour(cairo_t* cr, const Rgb& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.mR, c.mG, c.mB, alpha);
}

// Fills the current path with `fill` and gives it the darker cartoon outline.
void fillOutlined(cairo_t* cr, const Rgb& fill, double outline = 1.1) {
    setColour(cr, fill);
    // The preserving fill keeps the path for the stroke below; a plain fill would clear it and
    // leave no outline. The stroke then clears it, so the next shape starts from an empty path.
    cairo_fill_preserve(cr);
    setColour(cr, shade(fill, 0.62));
    cairo_set_line_width(cr, outline);
    cairo_stroke(cr);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    // Draws a unit circle in a stretched coordinate system. The path keeps its shape after the
    // restore, and because the scale is gone by the time the caller strokes, the outline has an
    // even width instead of being stretched with the ellipse. Both radii must be non-zero, or
    // cairo puts the context into an error state.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // Without a new sub-path the arc would be joined by a straight line to the point where the
    // last shape ended, which would show when several ellipses are gathered into one path.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * PI);
    cairo_restore(cr);
}

// The middle of the face in design units. The face lies a little above the middle of the square to
// leave room for the neck and shoulders.
constexpr double CX = 50.0;
constexpr double CY = 46.0;

// The control height that makes a symmetric cubic arch starting and ending at `baseY` peak at `peakY`.
double archControl(double peakY, double baseY) {
    // Halfway along, a cubic with both ends at base and both controls at c lies at 0.25 * base +
    // 0.75 * c, and this solves for c. With a peak of 18 and a base of 42 the control is (18 -
    // 10.5) / 0.75 = 10, well above the peak it produces.
    return (peakY - 0.25 * baseY) / 0.75;
}

// Draws one look on one context. It keeps a reference to the look, so the look must outlive the
// painter. The face width and height of the look are used as half sizes, measured from the centre
// of the face.
class Painter {
  public:
    Painter(cairo_t* cr, const AvatarLook& look)
        : mCr(cr), mLook(look), mRx(look.mFaceWidth), mRy(look.mFaceHeight) {}

    // The order is the depth of the picture, as later layers cover earlier ones. The back hair
    // goes under the shoulders and head, the ears and neck are partly hidden by the head, and the
    // beard comes before the mouth so the mouth stays on top. Hats cover the front hair, glasses
    // cover the eyes, and earrings come last so that long hair cannot hide them.
    void paint() {
        backdrop();
        hairBehind();
        shoulders();
        neck();
        ears();
        head();
        beard();
        hairFront();
        headwear();
        eyebrows();
        eyes();
        nose();
        cheeks();
        mouth();
        moustache();
        glasses();
        earrings();
    }

  private:
    // The two styles that hang over the sides of the face. Ears are left out for them, and
    // earrings move slightly outwards.
    bool longHair() const { return mLook.mHair == HairStyle::Long || mLook.mHair == HairStyle::Bob; }

    void backdrop() {
        cairo_t* cr = mCr;
        // The inner circle sits higher than the outer one, which puts the light behind the head.
        // Outside the outer circle cairo continues a gradient's last colour, so the parts of a
        // wide or tall picture beyond the square are filled too.
        cairo_pattern_t* glow = cairo_pattern_create_radial(CX, 38.0, 6.0, CX, 50.0, 78.0);
        Rgb light = mix(mLook.mBackground, Rgb{1.0, 1.0, 1.0}, 0.35);
        Rgb dark = shade(mLook.mBackground, 0.78);
        cairo_pattern_add_color_stop_rgb(glow, 0.0, light.mR, light.mG, light.mB);
        cairo_pattern_add_color_stop_rgb(glow, 1.0, dark.mR, dark.mG, dark.mB);
        cairo_set_source(cr, glow);
        cairo_paint(cr);
        // This drops only our own reference; the context holds another for as long as the pattern
        // is its source.
        cairo_pattern_destroy(glow);

        // A faint white for whichever pattern follows. Each pattern is gathered into one path and
        // painted in one call, so places where its shapes overlap do not get brighter.
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.14);
        switch (mLook.mBackdrop) {
            case Backdrop::Plain:
                break;
            case Backdrop::Rings:
                cairo_set_line_width(cr, 4.0);
                // Eight rings with radii from 30 to 114. The smallest already lies outside the
                // face, whose half height stays below 26.5 for looks from makeAvatarLook.
                for (double r = 30.0; r < 120.0; r += 12.0) {
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, CX, 46.0, r, 0.0, 2.0 * PI);
                }
                cairo_stroke(cr);
                break;
            case Backdrop::Dots:
                // Rows and columns start below zero and run past 100, so the dots also reach the
                // area beside the square when the picture is not square.
                for (int row = -4; row < 16; ++row) {
                    for (int col = -4; col < 16; ++col) {
                        // Odd rows shift by half a column. The test is against 0 because the
                        // remainder of a negative odd row is -1 in C++, not 1.
                        double x = col * 10.0 + (row % 2 == 0 ? 0.0 : 5.0);
                        cairo_new_sub_path(cr);
                        cairo_arc(cr, x, row * 9.0, 1.8, 0.0, 2.0 * PI);
                    }
                }
                cairo_fill(cr);
                break;
            case Backdrop::Rays:
                // Only even steps are drawn, which gives eight wedges of 22.5 degrees with gaps of
                // the same width. For ray = 2 the wedge runs from 45 to 67.5 degrees.
                for (int ray = 0; ray < 16; ray += 2) {
                    double a0 = ray * PI / 8.0;
                    double a1 = a0 + PI / 8.0;
                    cairo_move_to(cr, CX, 46.0);
                    cairo_line_to(cr, CX + 200.0 * std::cos(a0), 46.0 + 200.0 * std::sin(a0));
                    cairo_line_to(cr, CX + 200.0 * std::cos(a1), 46.0 + 200.0 * std::sin(a1));
                    cairo_close_path(cr);
                }
                cairo_fill(cr);
                break;
        }
    }

    // Only styles with hair behind the head or neck draw here; the others leave the layer empty.
    // The shades are darker than those of the front hair so the two layers can be told apart.
    void hairBehind() {
        cairo_t* cr = mCr;
        Rgb hair = mLook.mHairColour;
        if (mLook.mHair == HairStyle::Long) {
            // The arch peaks 4 units above the head. With a half height of 24 it starts at y = 42
            // and peaks at 18, for which archControl gives 10.
            double top = archControl(CY - mRy - 4.0, CY - 4.0);
            cairo_move_to(cr, CX - mRx - 4.0, CY - 4.0);
            cairo_curve_to(cr, CX - mRx - 5.0, top, CX + mRx + 5.0, top, CX + mRx + 4.0, CY - 4.0);
            cairo_curve_to(cr, CX + mRx + 7.0, CY + 16.0, CX + mRx + 9.0, CY + 30.0, CX + mRx + 3.0,
                           CY + 36.0);
            // The ends reach y = 82, below the top of the shoulders at 76, so the shoulders
            // painted next cover them and the hair seems to fall behind the back.
            cairo_line_to(cr, CX - mRx - 3.0, CY + 36.0);
            cairo_curve_to(cr, CX - mRx - 9.0, CY + 30.0, CX - mRx - 7.0, CY + 16.0, CX - mRx - 4.0,
                           CY - 4.0);
            cairo_close_path(cr);
            fillOutlined(cr, shade(hair, 0.85));
        } else if (mLook.mHair == HairStyle::Bob) {
            // Same build as the long hair, but the ends stop at y = 66, above the shoulders, so
            // the whole lower edge stays in view.
            double top = archControl(CY - mRy - 4.0, CY);
            cairo_move_to(cr, CX - mRx - 4.0, CY);
            cairo_curve_to(cr, CX - mRx - 5.0, top, CX + mRx + 5.0, top, CX + mRx + 4.0, CY);
            cairo_curve_to(cr, CX + mRx + 5.0, CY + 12.0, CX + mRx + 5.0, CY + 18.0, CX + mRx + 1.0,
                           CY + 20.0);
            cairo_line_to(cr, CX - mRx - 1.0, CY + 20.0);
            cairo_curve_to(cr, CX - mRx - 5.0, CY + 18.0, CX - mRx - 5.0, CY + 12.0, CX - mRx - 4.0, CY);
            cairo_close_path(cr);
            fillOutlined(cr, shade(hair, 0.85));
        } else if (mLook.mHair == HairStyle::Ponytail) {
            // A single tail on the right side. Its root lies inside the head outline, where the
            // head painted later hides the join.
            cairo_move_to(cr, CX + mRx - 4.0, CY - mRy + 8.0);
            cairo_curve_to(cr, CX + mRx + 14.0, CY - mRy + 2.0, CX + mRx + 16.0, CY + 14.0, CX + mRx + 8.0,
                           CY + 26.0);
            cairo_curve_to(cr, CX + mRx + 8.0, CY + 14.0, CX + mRx + 4.0, CY + 2.0, CX + mRx - 2.0, CY - 2.0);
            cairo_close_path(cr);
            fillOutlined(cr, shade(hair, 0.9));
        } else if (mLook.mHair == HairStyle::Bun) {
            // The bun is 8 units high from its centre and sits 5 above the head, so its lowest 3
            // units are tucked behind the crown.
            ellipsePath(cr, CX, CY - mRy - 5.0, 9.0, 8.0);
            fillOutlined(cr, shade(hair, 0.92));
        }
    }

    void shoulders() {
        cairo_t* cr = mCr;
        Rgb shirt = mLook.mShirt;
        // The lower edge lies at y = 104, outside the frame of a square picture, so its outline is
        // not seen there.
        cairo_move_to(cr, 6.0, 104.0);
        cairo_curve_to(cr, 6.0, 88.0, 18.0, 79.0, 36.0, 76.0);
        cairo_line_to(cr, 64.0, 76.0);
        cairo_curve_to(cr, 82.0, 79.0, 94.0, 88.0, 94.0, 104.0);
        cairo_close_path(cr);
        cairo_pattern_t* cloth = cairo_pattern_create_linear(0.0, 76.0, 0.0, 100.0);
        Rgb top = mix(shirt, Rgb{1.0, 1.0, 1.0}, 0.12);
        Rgb bottom = shade(shirt, 0.8);
        cairo_pattern_add_color_stop_rgb(cloth, 0.0, top.mR, top.mG, top.mB);
        cairo_pattern_add_color_stop_rgb(cloth, 1.0, bottom.mR, bottom.mG, bottom.mB);
        // The same fill and outline as fillOutlined, written out because that helper takes a flat
        // colour and would replace the gradient. The source must change to the dark shade before
        // the stroke, or the outline would use the gradient too.
        cairo_set_source(cr, cloth);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(cloth);
        setColour(cr, shade(shirt, 0.62));
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);

        switch (mLook.mNeckline) {
            case Neckline::Crew:
                break;
            case Neckline::VNeck:
                cairo_move_to(cr, 40.0, 76.5);
                cairo_line_to(cr, 50.0, 90.0);
                cairo_line_to(cr, 60.0, 76.5);
                cairo_close_path(cr);
                // This is the shade the neck is filled with, so the opening and the neck painted
                // over its upper part read as one piece of skin.
                fillOutlined(cr, shade(mLook.mSkin, 0.9));
                break;
            case Neckline::Collar:
                // A side of -1 or 1 mirrors a shape about the middle line, here and in the other
                // layers. The two halves meet at (50, 84), and the neck later covers part of their
                // inner edges.
                for (double side : {-1.0, 1.0}) {
                    cairo_move_to(cr, CX, 84.0);
                    cairo_line_to(cr, CX + side * 12.0, 74.0);
                    cairo_line_to(cr, CX + side * 15.0, 84.0);
                    cairo_close_path(cr);
                    fillOutlined(cr, Rgb{0.97, 0.97, 0.97}, 0.9);
                }
                break;
            case Neckline::Hoodie:
                cairo_move_to(cr, 30.0, 78.0);
                // The curve is left open and only stroked, so the hood shows as a thick band
                // around the neck and not as a filled patch.
                cairo_curve_to(cr, 34.0, 90.0, 66.0, 90.0, 70.0, 78.0);
                setColour(cr, shade(shirt, 0.7));
                cairo_set_line_width(cr, 3.0);
                cairo_stroke(cr);
                setColour(cr, Rgb{0.95, 0.95, 0.95});
                cairo_set_line_width(cr, 1.4);
                for (double x : {44.0, 56.0}) {
                    cairo_move_to(cr, x, 86.0);
                    // The cords spread outwards: the left one runs from x = 44 to 43, the right
                    // one from 56 to 57.
                    cairo_line_to(cr, x + (x < CX ? -1.0 : 1.0), 96.0);
                }
                cairo_stroke(cr);
                break;
        }
    }

    void neck() {
        cairo_t* cr = mCr;
        Rgb neck = shade(mLook.mSkin, 0.9);
        // The neck starts 10 units above the bottom of the face radius, well inside the head,
        // which is painted later and hides the upper edge and its outline.
        cairo_move_to(cr, 42.5, CY + mRy - 10.0);
        cairo_line_to(cr, 42.5, 74.0);
        cairo_curve_to(cr, 44.0, 80.0, 56.0, 80.0, 57.5, 74.0);
        cairo_line_to(cr, 57.5, CY + mRy - 10.0);
        cairo_close_path(cr);
        fillOutlined(cr, neck);
        // The chin's shadow on the neck.
        ellipsePath(cr, CX, CY + mRy - 4.0, 8.0, 4.0);
        // Half transparent, so it darkens the skin instead of replacing it. The head then covers
        // most of the ellipse and leaves a thin crescent under the chin: for a half height of 25
        // the shadow ends at y = 71 and the chin at about 69.5.
        setColour(cr, shade(mLook.mSkin, 0.75), 0.5);
        cairo_fill(cr);
    }

    void ears() {
        if (longHair()) {
            return;
        }
        cairo_t* cr = mCr;
        for (double side : {-1.0, 1.0}) {
            // The ear is centred almost on the edge of the face. The head painted next covers the
            // inner half, so no join has to be drawn.
            ellipsePath(cr, CX + side * (mRx - 0.5), CY + 3.0, 4.5, 6.0);
            fillOutlined(cr, shade(mLook.mSkin, 0.95));
            ellipsePath(cr, CX + side * (mRx + 0.5), CY + 3.0, 2.0, 3.2);
            setColour(cr, shade(mLook.mSkin, 0.78));
            cairo_fill(cr);
        }
    }

    void head() {
        cairo_t* cr = mCr;
        // A face a little narrower at the chin than at the cheeks.
        cairo_move_to(cr, CX, CY - mRy);
        // The outline runs clockwise from the crown: right cheek, chin, left cheek and back. The
        // right and left curves mirror each other, so a change to one needs the same change in the
        // other or the face turns lopsided.
        cairo_curve_to(cr, CX + mRx * 1.1, CY - mRy, CX + mRx * 1.05, CY + mRy * 0.35, CX + mRx * 0.8,
                       CY + mRy * 0.7);
        // The bottom of the face is at 0.25 * 0.7 + 0.75 * 1.02 = 0.94 of mRy, not at the full
        // radius. Shapes placed against the chin, such as the beard and the neck shadow, have to
        // allow for that.
        cairo_curve_to(cr, CX + mRx * 0.55, CY + mRy * 1.02, CX - mRx * 0.55, CY + mRy * 1.02, CX - mRx * 0.8,
                       CY + mRy * 0.7);
        cairo_curve_to(cr, CX - mRx * 1.05, CY + mRy * 0.35, CX - mRx * 1.1, CY - mRy, CX, CY - mRy);
        cairo_close_path(cr);
        // The small circle lies up and to the left of the centre, so the face seems lit from that
        // side.
        cairo_pattern_t* skin = cairo_pattern_create_radial(CX - 6.0, CY - 8.0, 2.0, CX, CY, mRy * 1.25);
        Rgb light = mix(mLook.mSkin, Rgb{1.0, 1.0, 1.0}, 0.18);
        Rgb dark = shade(mLook.mSkin, 0.9);
        cairo_pattern_add_color_stop_rgb(skin, 0.0, light.mR, light.mG, light.mB);
        cairo_pattern_add_color_stop_rgb(skin, 1.0, dark.mR, dark.mG, dark.mB);
        cairo_set_source(cr, skin);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(skin);
        setColour(cr, shade(mLook.mSkin, 0.62));
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);
    }

    // The crown of hair above the hairline: shared by most styles, which then add their own fringe.
    void crownPath(double lift, double hairline) {
        cairo_t* cr = mCr;
        // Only builds the path; the caller must fill or stroke it before starting another shape.
        // The lift is how far the crown rises above the head, and the hairline is the y at which
        // the hair ends on the forehead, so a larger value brings the hair lower.
        double top = archControl(CY - mRy - lift, CY + 1.0);
        cairo_move_to(cr, CX - mRx - 1.5, CY + 1.0);
        cairo_curve_to(cr, CX - mRx - 2.5, top, CX + mRx + 2.5, top, CX + mRx + 1.5, CY + 1.0);
        cairo_curve_to(cr, CX + mRx - 1.0, CY - 6.0, CX + mRx - 3.0, hairline + 2.0, CX + mRx * 0.4,
                       hairline);
        cairo_curve_to(cr, CX, hairline + 2.5, CX - mRx * 0.4, hairline - 0.5, CX - mRx * 0.6, hairline);
        cairo_curve_to(cr, CX - mRx + 3.0, hairline + 2.0, CX - mRx + 1.0, CY - 6.0, CX - mRx - 1.5,
                       CY + 1.0);
        cairo_close_path(cr);
    }

    void hairShine() {
        cairo_t* cr = mCr;
        cairo_move_to(cr, CX - mRx * 0.5, CY - mRy + 2.0);
        cairo_curve_to(cr, CX - mRx * 0.2, CY - mRy - 1.0, CX + mRx * 0.2, CY - mRy - 1.0, CX + mRx * 0.45,
                       CY - mRy + 1.5);
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.28);
        cairo_set_line_width(cr, 2.0);
        // The round cap stays set on the context after this call. Layers that need round ends set
        // it themselves, since a bald head never comes through here.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }

    void hairFront() {
        cairo_t* cr = mCr;
        Rgb hair = mLook.mHairColour;
        // With a half height of 25 the top of the head is at y = 21 and the hairline at 32.25, a
        // little over 11 units lower.
        double hairline = CY - mRy * 0.55;
        switch (mLook.mHair) {
            case HairStyle::Bald:
                // A bald head gets only a gleam and returns early, which also skips the hair shine
                // at the end.
                ellipsePath(cr, CX - 7.0, CY - mRy + 6.0, 5.0, 2.5);
                cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.35);
                cairo_fill(cr);
                return;
            case HairStyle::Crop:
            case HairStyle::Bun:
            case HairStyle::Ponytail:
                crownPath(2.0, hairline);
                fillOutlined(cr, hair);
                break;
            case HairStyle::Spiky: {
                crownPath(1.0, hairline + 1.0);
                fillOutlined(cr, hair);
                double top = CY - mRy - 1.0;
                cairo_move_to(cr, CX - mRx + 1.0, top + 8.0);
                // Six spikes share the width of the head less 2 units; for a half width of 22 each
                // is 7 wide. The sine makes the middle ones tallest, at nearly 6 units above top
                // against about 2.3 at the sides.
                for (int spike = 0; spike < 6; ++spike) {
                    double x0 = CX - mRx + 1.0 + spike * (2.0 * mRx - 2.0) / 6.0;
                    double x1 = x0 + (2.0 * mRx - 2.0) / 6.0;
                    double bump = std::sin((spike + 0.5) / 6.0 * PI);
                    cairo_line_to(cr, (x0 + x1) / 2.0 + 1.5, top - 5.0 * bump - 1.0);
                    // The dips follow a sine as well. The last one ends at top + 8, the height at
                    // which the path started, so the closing line across the bottom is level and
                    // lies over the crown already filled.
                    cairo_line_to(cr, x1, top + 8.0 - 7.0 * std::sin((spike + 1.0) / 6.0 * PI));
                }
                cairo_close_path(cr);
                fillOutlined(cr, hair);
                break;
            }
            case HairStyle::SidePart: {
                double top = archControl(CY - mRy - 3.0, CY + 1.0);
                cairo_move_to(cr, CX - mRx - 1.5, CY + 1.0);
                cairo_curve_to(cr, CX - mRx - 2.5, top, CX + mRx + 2.5, top, CX + mRx + 1.5, CY + 1.0);
                // The hair sweeps from the right temple across the forehead to a point left of the
                // middle. The parting line drawn afterwards ends at this same point, so the two
                // must move together.
                cairo_curve_to(cr, CX + mRx - 2.0, CY - 10.0, CX + 4.0, hairline + 6.0, CX - mRx * 0.55,
                               hairline - 1.0);
                cairo_curve_to(cr, CX - mRx + 2.0, hairline + 3.0, CX - mRx + 1.0, CY - 6.0, CX - mRx - 1.5,
                               CY + 1.0);
                cairo_close_path(cr);
                fillOutlined(cr, hair);
                // The parting line.
                cairo_move_to(cr, CX - mRx * 0.45, CY - mRy - 1.0);
                cairo_curve_to(cr, CX - mRx * 0.5, CY - mRy + 4.0, CX - mRx * 0.55, hairline - 3.0,
                               CX - mRx * 0.55, hairline - 1.0);
                setColour(cr, shade(hair, 0.6));
                cairo_set_line_width(cr, 0.9);
                cairo_stroke(cr);
                break;
            }
            case HairStyle::Curly: {
                Rgb fill = hair;
                double ringY = CY - mRy * 0.35;
                // Two rows of curls: the outer, darker one first, then the inner one over it.
                for (int layer = 0; layer < 2; ++layer) {
                    for (int i = 0; i <= 10; ++i) {
                        // Angles from PI to 2 * PI run over the top of the head from left to
                        // right, as the sine is negative there and y grows downwards: i = 0 is the
                        // left side, 5 the top and 10 the right side.
                        double a = PI + i * PI / 10.0;
                        double r = layer == 0 ? 1.12 : 0.88;
                        double x = CX + std::cos(a) * (mRx + 1.5) * r;
                        double y = ringY + std::sin(a) * (mRy * 0.78) * r;
                        ellipsePath(cr, x, y, 5.6, 5.6);
                    }
                    // The eleven circles of a row are filled as one path but each keeps its own
                    // outline, and those lines inside the mass make the curls.
                    fillOutlined(cr, layer == 0 ? shade(fill, 0.9) : fill, 0.8);
                }
                break;
            }
            case HairStyle::Long:
            case HairStyle::Bob: {
                // The front hair hangs to CY + 14 on both sides, over the edge of the face and in
                // front of the darker back hair.
                double top = archControl(CY - mRy - 3.0, CY + 14.0);
                cairo_move_to(cr, CX - mRx - 3.5, CY + 14.0);
                cairo_curve_to(cr, CX - mRx - 5.0, top, CX + mRx + 5.0, top, CX + mRx + 3.5, CY + 14.0);
                cairo_curve_to(cr, CX + mRx - 0.5, CY + 6.0, CX + mRx - 1.0, hairline + 4.0, CX + mRx * 0.3,
                               hairline - 1.0);
                cairo_curve_to(cr, CX - mRx * 0.1, hairline + 4.0, CX - mRx * 0.7, hairline + 3.0,
                               CX - mRx * 0.85, hairline + 5.0);
                cairo_curve_to(cr, CX - mRx, hairline + 9.0, CX - mRx + 0.5, CY + 6.0, CX - mRx - 3.5,
                               CY + 14.0);
                cairo_close_path(cr);
                fillOutlined(cr, hair);
                break;
            }
        }
        hairShine();
    }

    void headwear() {
        cairo_t* cr = mCr;
        Rgb accent = mLook.mAccent;
        double top = CY - mRy;
        switch (mLook.mHeadwear) {
            case Headwear::None:
                break;
            case Headwear::Cap:
                cairo_move_to(cr, CX - mRx - 2.0, top + 12.0);
                // These controls are not peaks: with the base at top + 12 and controls at top - 8
                // the cap rises to top - 3, which is where its button is placed. Moving the
                // controls means moving the button.
                cairo_curve_to(cr, CX - mRx - 2.0, top - 8.0, CX + mRx + 2.0, top - 8.0, CX + mRx + 2.0,
                               top + 12.0);
                cairo_close_path(cr);
                fillOutlined(cr, accent);
                // Peak.
                cairo_move_to(cr, CX - mRx - 2.0, top + 12.0);
                // The peak reaches 14 units past the right side of the face but ends level with
                // the cap on the left, so the cap looks turned to the right.
                cairo_curve_to(cr, CX - mRx + 6.0, top + 16.0, CX + mRx + 12.0, top + 16.0, CX + mRx + 14.0,
                               top + 12.0);
                cairo_curve_to(cr, CX + mRx + 10.0, top + 9.0, CX + mRx, top + 9.5, CX + mRx + 2.0,
                               top + 12.0);
                cairo_close_path(cr);
                fillOutlined(cr, shade(accent, 0.8));
                ellipsePath(cr, CX, top - 3.0, 2.0, 1.4);
                fillOutlined(cr, shade(accent, 0.8), 0.6);
                break;
            case Headwear::Beanie:
                cairo_move_to(cr, CX - mRx - 2.5, top + 11.0);
                cairo_curve_to(cr, CX - mRx - 3.0, top - 12.0, CX + mRx + 3.0, top - 12.0, CX + mRx + 2.5,
                               top + 11.0);
                cairo_close_path(cr);
                fillOutlined(cr, accent);
                cairo_rectangle(cr, CX - mRx - 3.0, top + 6.0, 2.0 * mRx + 6.0, 7.0);
                fillOutlined(cr, shade(accent, 0.85));
                setColour(cr, shade(accent, 0.7));
                cairo_set_line_width(cr, 0.8);
                // The ribs stop short of mRx + 2 while the band reaches mRx + 3, so no rib falls
                // outside it.
                for (double x = CX - mRx; x < CX + mRx + 2.0; x += 3.0) {
                    cairo_move_to(cr, x, top + 7.0);
                    cairo_line_to(cr, x, top + 12.0);
                }
                cairo_stroke(cr);
                ellipsePath(cr, CX, top - 8.0, 4.5, 4.5);
                fillOutlined(cr, mix(accent, Rgb{1.0, 1.0, 1.0}, 0.5), 0.8);
                break;
            case Headwear::Headband:
                // An open curve that is only stroked, so the line width is the width of the band.
                // Its middle lies at 0.675 of mRy above the centre, a little above the hairline.
                cairo_move_to(cr, CX - mRx - 1.0, CY - mRy * 0.45);
                cairo_curve_to(cr, CX - mRx * 0.5, CY - mRy * 0.75, CX + mRx * 0.5, CY - mRy * 0.75,
                               CX + mRx + 1.0, CY - mRy * 0.45);
                setColour(cr, accent);
                cairo_set_line_width(cr, 3.6);
                cairo_stroke(cr);
                break;
        }
    }

    void eyebrows() {
        cairo_t* cr = mCr;
        // A bald head has no visible hair to match, so its brows take a dark shade of the skin.
        Rgb brow = mLook.mHair == HairStyle::Bald ? shade(mLook.mSkin, 0.45) : shade(mLook.mHairColour, 0.85);
        double width = mLook.mPresentation == Presentation::Masculine ? 2.2 : 1.5;
        // Y grows downwards, so this value lowers the brows, bringing them closer to the heavy
        // lids.
        double lift = mLook.mEyes == EyeStyle::Sleepy ? 1.0 : 0.0;
        setColour(cr, brow);
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (double side : {-1.0, 1.0}) {
            double x = CX + side * 9.0;
            double y = CY - 4.5 + lift;
            cairo_move_to(cr, x - side * 4.0, y + 0.8);
            cairo_curve_to(cr, x - side * 1.5, y - 1.6, x + side * 2.0, y - 1.6, x + side * 4.0, y + 0.5);
        }
        cairo_stroke(cr);
    }

    void eyes() {
        cairo_t* cr = mCr;
        Rgb line = Rgb{0.15, 0.1, 0.1};
        for (double side : {-1.0, 1.0}) {
            double x = CX + side * 9.0;
            double y = CY + 2.0;
            switch (mLook.mEyes) {
                case EyeStyle::Round:
                    ellipsePath(cr, x, y, 3.6, 4.2);
                    setColour(cr, Rgb{1.0, 1.0, 1.0});
                    cairo_fill_preserve(cr);
                    setColour(cr, line);
                    cairo_set_line_width(cr, 0.8);
                    cairo_stroke(cr);
                    // The shift of iris, pupil and highlight is not mirrored by side, so that both
                    // eyes look the same way; a mirrored shift would make them squint.
                    ellipsePath(cr, x + 0.4, y + 0.6, 2.3, 2.6);
                    setColour(cr, mLook.mIris);
                    cairo_fill(cr);
                    ellipsePath(cr, x + 0.4, y + 0.7, 1.2, 1.3);
                    setColour(cr, line);
                    cairo_fill(cr);
                    ellipsePath(cr, x - 0.5, y - 0.5, 0.7, 0.7);
                    setColour(cr, Rgb{1.0, 1.0, 1.0});
                    cairo_fill(cr);
                    break;
                case EyeStyle::Happy:
                    // A closed, smiling eye: one arch with no white or iris.
                    cairo_move_to(cr, x - 3.5, y + 1.0);
                    cairo_curve_to(cr, x - 2.0, y - 2.5, x + 2.0, y - 2.5, x + 3.5, y + 1.0);
                    setColour(cr, line);
                    cairo_set_line_width(cr, 1.6);
                    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                    cairo_stroke(cr);
                    break;
                case EyeStyle::Sleepy:
                    // Half-closed: the lower half of a round eye under a heavy lid.
                    cairo_save(cr);
                    cairo_rectangle(cr, x - 5.0, y - 0.2, 10.0, 6.0);
                    // A clip can only be narrowed, so it sits between a save and a restore;
                    // otherwise the lid below and every later layer would be cut to this small
                    // box. The restore also brings back the earlier colour and line width, so the
                    // lid sets its own.
                    cairo_clip(cr);
                    ellipsePath(cr, x, y, 3.6, 3.6);
                    setColour(cr, Rgb{1.0, 1.0, 1.0});
                    cairo_fill(cr);
                    ellipsePath(cr, x, y + 0.6, 2.3, 2.3);
                    setColour(cr, mLook.mIris);
                    cairo_fill(cr);
                    ellipsePath(cr, x, y + 0.8, 1.1, 1.1);
                    setColour(cr, line);
                    cairo_fill(cr);
                    cairo_restore(cr);
                    cairo_move_to(cr, x - 3.9, y - 0.2);
                    cairo_line_to(cr, x + 3.9, y - 0.2);
                    setColour(cr, line);
                    cairo_set_line_width(cr, 1.3);
                    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                    cairo_stroke(cr);
                    break;
            }
        }
        if (mLook.mPresentation == Presentation::Feminine && mLook.mEyes != EyeStyle::Happy) {
            // Lashes at the outer corners.
            setColour(cr, line);
            cairo_set_line_width(cr, 0.9);
            for (double side : {-1.0, 1.0}) {
                // The lashes start 3.4 units out from the centre of the eye, close to the rim of
                // the open styles. The happy eye has no rim and is left out by the test above.
                double x = CX + side * 12.4;
                cairo_move_to(cr, x, CY + 0.5);
                cairo_line_to(cr, x + side * 1.8, CY - 1.0);
            }
            cairo_stroke(cr);
        }
    }

    void nose() {
        cairo_t* cr = mCr;
        cairo_move_to(cr, CX - 2.2, CY + 10.0);
        cairo_curve_to(cr, CX - 1.0, CY + 11.8, CX + 1.0, CY + 11.8, CX + 2.2, CY + 10.0);
        setColour(cr, shade(mLook.mSkin, 0.65));
        cairo_set_line_width(cr, 1.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }

    void cheeks() {
        cairo_t* cr = mCr;
        if (mLook.mBlush) {
            for (double side : {-1.0, 1.0}) {
                // Both cheeks go into one path and are filled together. Freckles come after the
                // blush so that it does not tint them.
                ellipsePath(cr, CX + side * 13.0, CY + 10.0, 3.6, 2.2);
            }
            cairo_set_source_rgba(cr, 0.95, 0.35, 0.4, 0.35);
            cairo_fill(cr);
        }
        if (mLook.mFreckles) {
            setColour(cr, shade(mLook.mSkin, 0.6), 0.7);
            for (double side : {-1.0, 1.0}) {
                for (int i = 0; i < 3; ++i) {
                    // Three dots on each cheek, at 10, 12 and 14 units from the middle; the second
                    // sits 1.5 lower so they do not form a straight row.
                    ellipsePath(cr, CX + side * (10.0 + i * 2.0), CY + 8.0 + (i % 2) * 1.5, 0.55, 0.55);
                }
            }
            cairo_fill(cr);
        }
    }

    void mouth() {
        cairo_t* cr = mCr;
        double y = CY + 16.0;
        Rgb lip = mix(mLook.mSkin, hex(0xB03A48), 0.55);
        Rgb line = Rgb{0.35, 0.12, 0.12};
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        switch (mLook.mMouth) {
            case MouthStyle::Smile:
                cairo_move_to(cr, CX - 5.5, y);
                // The controls lie 4 units below the ends, but the curve itself dips only 3, three
                // quarters of that.
                cairo_curve_to(cr, CX - 2.5, y + 4.0, CX + 2.5, y + 4.0, CX + 5.5, y);
                setColour(cr, line);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                break;
            case MouthStyle::Grin:
                cairo_move_to(cr, CX - 6.5, y - 0.5);
                // The first curve is the upper lip and the second returns along the lower one; the
                // closed shape is filled white for the teeth.
                cairo_curve_to(cr, CX - 3.0, y + 1.0, CX + 3.0, y + 1.0, CX + 6.5, y - 0.5);
                cairo_curve_to(cr, CX + 4.0, y + 6.0, CX - 4.0, y + 6.0, CX - 6.5, y - 0.5);
                cairo_close_path(cr);
                setColour(cr, Rgb{1.0, 1.0, 1.0});
                cairo_fill_preserve(cr);
                setColour(cr, line);
                cairo_set_line_width(cr, 1.1);
                cairo_stroke(cr);
                break;
            case MouthStyle::Open:
                cairo_move_to(cr, CX - 5.5, y - 0.5);
                cairo_curve_to(cr, CX - 2.0, y + 0.5, CX + 2.0, y + 0.5, CX + 5.5, y - 0.5);
                cairo_curve_to(cr, CX + 4.5, y + 7.0, CX - 4.5, y + 7.0, CX - 5.5, y - 0.5);
                cairo_close_path(cr);
                setColour(cr, hex(0x6D1F2A));
                // The path is kept here because the clip below needs it. The clip then uses it up,
                // which is why the same mouth shape is built again for the outline.
                cairo_fill_preserve(cr);
                cairo_save(cr);
                cairo_clip(cr);
                // Tongue and teeth are larger than the opening and are cut to it by the clip. The
                // outline is drawn after the restore, so it lies over their edges at its full
                // width.
                ellipsePath(cr, CX, y + 6.0, 3.5, 2.4);
                setColour(cr, hex(0xE57373));
                cairo_fill(cr);
                cairo_rectangle(cr, CX - 6.0, y - 1.5, 12.0, 2.2);
                setColour(cr, Rgb{1.0, 1.0, 1.0});
                cairo_fill(cr);
                cairo_restore(cr);
                setColour(cr, line);
                cairo_set_line_width(cr, 1.1);
                cairo_move_to(cr, CX - 5.5, y - 0.5);
                cairo_curve_to(cr, CX - 2.0, y + 0.5, CX + 2.0, y + 0.5, CX + 5.5, y - 0.5);
                cairo_curve_to(cr, CX + 4.5, y + 7.0, CX - 4.5, y + 7.0, CX - 5.5, y - 0.5);
                cairo_stroke(cr);
                break;
            case MouthStyle::Smirk:
                cairo_move_to(cr, CX - 4.5, y + 1.2);
                // The right end rises above the left one, and that uneven line is the smirk.
                cairo_curve_to(cr, CX - 1.0, y + 2.8, CX + 3.0, y + 2.0, CX + 5.5, y - 1.0);
                setColour(cr, line);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                break;
        }
        if (mLook.mPresentation == Presentation::Feminine && mLook.mMouth != MouthStyle::Open) {
            // A touch of lip colour under the line.
            ellipsePath(cr, CX, y + 2.8, 3.0, 1.1);
            setColour(cr, lip, 0.55);
            cairo_fill(cr);
        }
    }

    void beard() {
        if (mLook.mFacialHair != FacialHair::Beard && mLook.mFacialHair != FacialHair::Stubble) {
            return;
        }
        cairo_t* cr = mCr;
        cairo_move_to(cr, CX - mRx * 0.95, CY + 2.0);
        // The lower edge comes down to 1.15 of mRy while the chin ends at 0.94. With a half height
        // of 25 the beard hangs about 5 units below the chin.
        cairo_curve_to(cr, CX - mRx * 0.95, CY + mRy * 0.9, CX - mRx * 0.45, CY + mRy * 1.15, CX,
                       CY + mRy * 1.15);
        cairo_curve_to(cr, CX + mRx * 0.45, CY + mRy * 1.15, CX + mRx * 0.95, CY + mRy * 0.9, CX + mRx * 0.95,
                       CY + 2.0);
        // The upper edge runs back below the nose, at CY + 12.5 in the middle, which leaves the
        // nose and most of the cheeks free.
        cairo_curve_to(cr, CX + mRx * 0.8, CY + 10.0, CX + 8.0, CY + 12.0, CX, CY + 12.5);
        cairo_curve_to(cr, CX - 8.0, CY + 12.0, CX - mRx * 0.8, CY + 10.0, CX - mRx * 0.95, CY + 2.0);
        cairo_close_path(cr);
        if (mLook.mFacialHair == FacialHair::Stubble) {
            // Stubble is the same shape in a thin tint without an outline, so the skin shows
            // through.
            setColour(cr, shade(mLook.mHairColour, 0.9), 0.28);
            cairo_fill(cr);
        } else {
            fillOutlined(cr, mLook.mHairColour, 0.9);
            // Keep the mouth visible inside the beard.
            ellipsePath(cr, CX, CY + 17.5, 6.8, 3.6);
            // The patch is wide enough for the mouth shapes, which reach at most 6.5 units to each
            // side, and is painted before them.
            setColour(cr, shade(mLook.mSkin, 0.85));
            cairo_fill(cr);
        }
    }

    void moustache() {
        // A full beard has a moustache too; stubble does not. It comes after the mouth, so it may
        // hang over the upper lip.
        if (mLook.mFacialHair != FacialHair::Moustache && mLook.mFacialHair != FacialHair::Beard) {
            return;
        }
        cairo_t* cr = mCr;
        double y = CY + 13.8;
        cairo_move_to(cr, CX, y - 0.6);
        cairo_curve_to(cr, CX + 3.0, y - 2.2, CX + 7.5, y - 1.5, CX + 8.0, y + 1.6);
        cairo_curve_to(cr, CX + 5.0, y + 0.6, CX + 2.0, y + 1.0, CX, y + 0.8);
        cairo_curve_to(cr, CX - 2.0, y + 1.0, CX - 5.0, y + 0.6, CX - 8.0, y + 1.6);
        cairo_curve_to(cr, CX - 7.5, y - 1.5, CX - 3.0, y - 2.2, CX, y - 0.6);
        cairo_close_path(cr);
        fillOutlined(cr, shade(mLook.mHairColour, 0.95), 0.7);
    }

    void glasses() {
        cairo_t* cr = mCr;
        if (mLook.mGlasses == Glasses::None) {
            return;
        }
        // Shades have a near-black frame whatever the accent; the other glasses take a darkened
        // accent colour.
        Rgb frame = mLook.mGlasses == Glasses::Shades ? Rgb{0.1, 0.1, 0.12} : shade(mLook.mAccent, 0.55);
        for (double side : {-1.0, 1.0}) {
            double x = CX + side * 9.0;
            double y = CY + 2.0;
            if (mLook.mGlasses == Glasses::Square || mLook.mGlasses == Glasses::Shades) {
                cairo_new_sub_path(cr);
                double w = 11.0;
                double h = mLook.mGlasses == Glasses::Shades ? 7.5 : 8.5;
                double r = 2.0;
                double x0 = x - w / 2.0;
                double y0 = y - h / 2.0;
                // Four quarter circles, clockwise from the top right corner. Cairo joins the end
                // of each arc to the start of the next with a straight line, and those lines are
                // the sides of the lens.
                cairo_arc(cr, x0 + w - r, y0 + r, r, -PI / 2.0, 0.0);
                cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0.0, PI / 2.0);
                cairo_arc(cr, x0 + r, y0 + h - r, r, PI / 2.0, PI);
                cairo_arc(cr, x0 + r, y0 + r, r, PI, 1.5 * PI);
                cairo_close_path(cr);
            } else {
                ellipsePath(cr, x, y, 5.4, 5.4);
            }
            if (mLook.mGlasses == Glasses::Shades) {
                // Shades cover the eyes almost fully, while the other lenses get only a light
                // tint, so the eyes painted earlier stay visible.
                setColour(cr, Rgb{0.12, 0.12, 0.16}, 0.92);
            } else {
                cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.18);
            }
            cairo_fill_preserve(cr);
            setColour(cr, frame);
            cairo_set_line_width(cr, 1.3);
            cairo_stroke(cr);
        }
        // The bridge spans the gap between the lenses, whose inner edges are about 3.6 units from
        // the middle. The arms start at 14.5, the outer edge of a square lens (9 + 5.5), and end
        // just inside the face. All three are separate pieces of one stroke.
        cairo_move_to(cr, CX - 3.6, CY + 1.2);
        cairo_curve_to(cr, CX - 1.5, CY - 0.2, CX + 1.5, CY - 0.2, CX + 3.6, CY + 1.2);
        cairo_move_to(cr, CX - 14.5, CY + 1.0);
        cairo_line_to(cr, CX - mRx + 0.5, CY);
        cairo_move_to(cr, CX + 14.5, CY + 1.0);
        cairo_line_to(cr, CX + mRx - 0.5, CY);
        setColour(cr, frame);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        if (mLook.mGlasses == Glasses::Shades) {
            cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.45);
            cairo_set_line_width(cr, 0.9);
            for (double side : {-1.0, 1.0}) {
                cairo_move_to(cr, CX + side * 9.0 - 3.0, CY + 0.5);
                cairo_line_to(cr, CX + side * 9.0 - 1.0, CY - 1.0);
            }
            cairo_stroke(cr);
        }
    }

    void earrings() {
        if (!mLook.mEarrings) {
            return;
        }
        cairo_t* cr = mCr;
        double dx = longHair() ? mRx + 0.5 : mRx;
        for (double side : {-1.0, 1.0}) {
            // The ear ends at CY + 9 and the earring starts at CY + 9.4, so it hangs just below
            // the lobe.
            ellipsePath(cr, CX + side * dx, CY + 11.0, 1.6, 1.6);
            fillOutlined(cr, mLook.mAccent, 0.6);
        }
    }

    cairo_t* mCr;
    const AvatarLook& mLook;
    double mRx;
    double mRy;
};

// Called by cairo for each piece of the PNG, possibly many times, so it must append and not
// assign. The closure has to be the std::string handed over in renderAvatarPng, as the cast cannot
// check it.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Stores the presentation in the two lowest bits and keeps the rest of the hash: 0x1F with a value
// of 1 gives 0x1D. The value must fit in two bits, and presentationOf must read the numbers back
// the same way, so the two functions have to change together.
std::uint64_t avatarSeedWith(std::uint64_t hash, Presentation presentation) {
    return (hash & ~std::uint64_t{3}) | static_cast<std::uint64_t>(presentation);
}

// Two bits give four values but there are three presentations, so 2 and 3 both mean neutral. Any
// seed is therefore valid, even one not made by avatarSeedWith.
Presentation presentationOf(std::uint64_t seed) {
    switch (seed & 3U) {
        case 0:
            return Presentation::Feminine;
        case 1:
            return Presentation::Masculine;
        default:
            return Presentation::Neutral;
    }
}

// The order of the draws is a contract: adding, removing or moving one shifts the numbers behind
// it and changes later features of existing seeds. New features are best drawn at the end.
AvatarLook makeAvatarLook(std::uint64_t seed) {
    FeatureDice dice(seed);
    AvatarLook look;
    look.mPresentation = presentationOf(seed);
    look.mBackground = dice.pick(BACKGROUNDS);
    look.mSkin = dice.pick(SKINS);
    // The chance is drawn first and then one colour, so either branch costs two draws. About 15 in
    // 100 looks get an unusual hair colour.
    look.mHairColour = dice.chance(0.15) ? dice.pick(BOLD_HAIR) : dice.pick(NATURAL_HAIR);
    // A shirt that stands out against the backdrop.
    look.mShirt = dice.pick(SHIRTS);
    // Draws again at most four times, so the loop ends for every seed; after that the last shirt
    // is kept even if it is still close to the backdrop. The number of draws used here depends on
    // the seed.
    for (int tries = 0; tries < 4 && distance(look.mShirt, look.mBackground) < 0.6; ++tries) {
        look.mShirt = dice.pick(SHIRTS);
    }
    look.mIris = dice.pick(IRISES);
    look.mAccent = dice.pick(ACCENTS);
    // A band, hat or earring too close to the hair colour would be lost in it. The replacement is
    // fixed and uses no draw.
    if (distance(look.mAccent, look.mHairColour) < 0.3) {
        look.mAccent = hex(0xFFD700);
    }

    // Each branch makes four draws, so the features after the switch start at the same place in
    // the sequence. Fields that a branch does not set, such as facial hair outside the masculine
    // one, keep the value the look started with.
    switch (look.mPresentation) {
        case Presentation::Feminine: {
            static constexpr std::array<HairStyle, 6> STYLES = {HairStyle::Long,  HairStyle::Bob,
                                                                HairStyle::Bun,   HairStyle::Ponytail,
                                                                HairStyle::Curly, HairStyle::Long};
            look.mHair = dice.pick(STYLES);
            look.mEarrings = dice.chance(0.6);
            // Widths here run from 20.5 up to 22 and heights from 24 up to 25.5. The painter mixes
            // these with fixed distances, for example eyes 9 units from the middle, so much
            // smaller faces would no longer fit their features.
            look.mFaceWidth = 20.5 + dice.unit() * 1.5;
            look.mFaceHeight = 24.0 + dice.unit() * 1.5;
            break;
        }
        case Presentation::Masculine: {
            // Crop stands twice among six entries, so it comes up about one time in three.
            static constexpr std::array<HairStyle, 6> STYLES = {HairStyle::Crop,     HairStyle::Spiky,
                                                                HairStyle::SidePart, HairStyle::Curly,
                                                                HairStyle::Bald,     HairStyle::Crop};
            look.mHair = dice.pick(STYLES);
            static constexpr std::array<FacialHair, 5> BEARDS = {FacialHair::None, FacialHair::None,
                                                                 FacialHair::Stubble, FacialHair::Moustache,
                                                                 FacialHair::Beard};
            look.mFacialHair = dice.pick(BEARDS);
            look.mFaceWidth = 21.5 + dice.unit() * 2.5;
            look.mFaceHeight = 24.5 + dice.unit() * 2.0;
            break;
        }
        case Presentation::Neutral: {
            static constexpr std::array<HairStyle, 6> STYLES = {HairStyle::Crop,  HairStyle::SidePart,
                                                                HairStyle::Curly, HairStyle::Bob,
                                                                HairStyle::Spiky, HairStyle::Ponytail};
            look.mHair = dice.pick(STYLES);
            look.mEarrings = dice.chance(0.25);
            look.mFaceWidth = 21.0 + dice.unit() * 2.0;
            look.mFaceHeight = 24.0 + dice.unit() * 2.0;
            break;
        }
    }
    static constexpr std::array<EyeStyle, 5> EYES = {EyeStyle::Round, EyeStyle::Round, EyeStyle::Round,
                                                     EyeStyle::Happy, EyeStyle::Sleepy};
    look.mEyes = dice.pick(EYES);
    static constexpr std::array<MouthStyle, 4> MOUTHS = {MouthStyle::Smile, MouthStyle::Grin,
                                                         MouthStyle::Open, MouthStyle::Smirk};
    look.mMouth = dice.pick(MOUTHS);
    // Four of seven entries are None, so a little under half of the looks wear glasses.
    static constexpr std::array<Glasses, 7> GLASSES = {Glasses::None,  Glasses::None,  Glasses::None,
                                                       Glasses::None,  Glasses::Round, Glasses::Square,
                                                       Glasses::Shades};
    look.mGlasses = dice.pick(GLASSES);
    static constexpr std::array<Headwear, 8> HATS = {Headwear::None,   Headwear::None,    Headwear::None,
                                                     Headwear::None,   Headwear::None,    Headwear::Cap,
                                                     Headwear::Beanie, Headwear::Headband};
    look.mHeadwear = dice.pick(HATS);
    // The hat is drawn before this test so that the number of draws does not depend on the hair.
    // For these two styles seven of the eight entries end as no headwear.
    if (look.mHair == HairStyle::Bun || look.mHair == HairStyle::Curly) {
        // A hat would hide what makes these styles.
        if (look.mHeadwear != Headwear::Headband) {
            look.mHeadwear = Headwear::None;
        }
    }
    static constexpr std::array<Neckline, 4> NECKS = {Neckline::Crew, Neckline::VNeck, Neckline::Collar,
                                                      Neckline::Hoodie};
    look.mNeckline = dice.pick(NECKS);
    static constexpr std::array<Backdrop, 4> BACKDROPS = {Backdrop::Plain, Backdrop::Rings, Backdrop::Dots,
                                                          Backdrop::Rays};
    look.mBackdrop = dice.pick(BACKDROPS);
    look.mBlush = dice.chance(look.mPresentation == Presentation::Feminine ? 0.7 : 0.3);
    look.mFreckles = dice.chance(0.2);
    return look;
}

void paintAvatar(cairo_t* cr, const AvatarLook& look, double width, double height) {
    cairo_save(cr);
    // Layers such as the rays reach far outside the picture, and the clip keeps them off whatever
    // else the caller has on the same context.
    cairo_rectangle(cr, 0.0, 0.0, width, height);
    cairo_clip(cr);
    // The shorter side decides the scale and the square is centred along the longer one. At 300 by
    // 200 the scale is 2 and the square starts 50 pixels from the left.
    double scale = std::min(width, height) / 100.0;
    cairo_translate(cr, (width - 100.0 * scale) / 2.0, (height - 100.0 * scale) / 2.0);
    cairo_scale(cr, scale, scale);
    // Frame the bust a little closer than the design square, about the middle of the face.
    cairo_translate(cr, 50.0, 54.0);
    // Enlarges about the point (50, 54), which stays in place. A square picture then shows about y
    // = 5.8 to 95.1 of the design and cuts off the rest.
    cairo_scale(cr, 1.12, 1.12);
    cairo_translate(cr, -50.0, -54.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Painter(cr, look).paint();
    cairo_restore(cr);
}

std::string renderAvatarPng(std::uint64_t seed, int width, int height) {
    // Checked before anything is allocated. The largest size allowed takes 4096 * 4096 * 4 bytes,
    // or 64 MiB, for the pixels.
    if (width < 1 || height < 1 || width > 4096 || height > 4096) {
        throw AvatarError(fmt::format("avatar size {}x{} out of range", width, height));
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paintAvatar(cr, makeAvatarLook(seed), width, height);
    // Cairo keeps the first error and turns later calls on the context into no-ops, and a failed
    // surface passes its error on to the context. One check here therefore covers the creation and
    // all the drawing.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    std::string png;
    if (status == CAIRO_STATUS_SUCCESS) {
        // Pending drawing must reach the pixels before they are read. The surface has its own
        // reference count, so it is still valid after the context is gone.
        cairo_surface_flush(surface);
        status = cairo_surface_write_to_png_stream(surface, appendToString, &png);
    }
    // Released before the status is tested, so the throw below does not leak the surface. A PNG
    // cut short by a failed write is dropped with the exception and never returned.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw AvatarError(fmt::format("cannot draw avatar: {}", cairo_status_to_string(status)));
    }
    return png;
}

}  // namespace mindi::server
