// The settings and statistics screens' pieces: their title buttons, switches, the focus marks of
// keyboard play and the four-colour deck's suit symbols.

#include <cmath>

#include "art/canvas.h"

namespace art::detail {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t GOLD_RIM = 0xD4A437;

// A white glyph with a soft drop, as on the other round buttons.
void whiteGlyph(Ctx& c, const std::function<void(cairo_t*)>& path) {
    softShadow(c, 1.5, 0, 1.5, 0.5, path);
    cairo_t* cr = c.cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    path(cr);
    setRgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    cairo_restore(cr);
}

void gearPath(cairo_t* t) {
    constexpr double CX = 32, CY = 31, OUTER = 19, INNER = 14.5, HOLE = 6.5;
    constexpr int TEETH = 8;
    cairo_new_sub_path(t);
    for (int i = 0; i < TEETH * 4; ++i) {
        // Each tooth: rise, top, fall, valley.
        const double a = (i / 4 + (i % 4) * 0.25) * 2 * PI / TEETH - PI / 2;
        const double r = (i % 4 == 1 || i % 4 == 2) ? OUTER : INNER;
        const double x = CX + r * std::cos(a), y = CY + r * std::sin(a);
        if (i == 0)
            cairo_move_to(t, x, y);
        else
            cairo_line_to(t, x, y);
    }
    cairo_close_path(t);
    cairo_new_sub_path(t);
    cairo_arc(t, CX, CY, HOLE, 0, 2 * PI);
    cairo_close_path(t);
}

void paintGearButton(Ctx& c) {
    drawRoundButton(c, 32, 31, 29, 0x2E8E8A, GOLD_RIM);
    whiteGlyph(c, gearPath);
}

void barsPath(cairo_t* t) {
    // Three rising bars on a base line.
    roundedRect(t, 16, 34, 8, 12, 2);
    roundedRect(t, 28, 26, 8, 20, 2);
    roundedRect(t, 40, 17, 8, 29, 2);
    roundedRect(t, 13, 47, 38, 3.5, 1.5);
}

void paintStatsButton(Ctx& c) {
    drawRoundButton(c, 32, 31, 29, 0xD0782A, GOLD_RIM);
    whiteGlyph(c, barsPath);
}

// A sliding switch, 96 x 48: a track and a round knob at its left (off) or right (on).
void paintSwitch(Ctx& c, bool on) {
    cairo_t* cr = c.cr;
    constexpr double X = 4, Y = 6, W = 88, H = 36, R = 18;
    softShadow(c, 3, 0, 2.5, 0.45, [](cairo_t* t) { roundedRect(t, X, Y, W, H, R); });
    roundedRect(cr, X, Y, W, H, R);
    setLinear(cr, 0, Y, 0, Y + H, {{0, 0xFFF0A0}, {0.5, 0xB8862A}, {1, 0xE8C060}});
    cairo_fill(cr);
    const uint32_t base = on ? 0x2EAF4A : 0x4A5262;
    roundedRect(cr, X + 2.5, Y + 2.5, W - 5, H - 5, R - 2.5);
    setLinear(cr, 0, Y, 0, Y + H, {{0, darken(base, 0.35)}, {0.45, base}, {1, lighten(base, 0.15)}});
    cairo_fill(cr);
    // The word on the free side of the track is a label of the screen's, in the player's language.
    const double kx = on ? X + W - R : X + R, ky = Y + H / 2, kr = R - 4.5;
    softShadow(c, 2, 0, 2, 0.5, [&](cairo_t* t) { circle(t, kx, ky, kr); });
    circle(cr, kx, ky, kr);
    setRadial(cr, kx - 4, ky - 5, 0, kx, ky, kr, {{0, 0xFFFFFF}, {0.7, 0xF2ECDD}, {1, 0xC8BFA8}});
    cairo_fill(cr);
    circle(cr, kx, ky, kr);
    setRgb(cr, 0x8A7A50, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The keyboard focus on a row of a screen: a warm band with a bright gold edge, 800 x 64.
void paintRowFocus(Ctx& c) {
    cairo_t* cr = c.cr;
    constexpr double X = 3, Y = 3, W = 794, H = 58, R = 14;
    roundedRect(cr, X, Y, W, H, R);
    setLinear(cr, X, 0, X + W, 0, {{0, 0xFFD36A, 0.05}, {0.5, 0xFFD36A, 0.16}, {1, 0xFFD36A, 0.05}});
    cairo_fill(cr);
    roundedRect(cr, X, Y, W, H, R);
    setLinear(cr, 0, Y, 0, Y + H, {{0, 0xFFF0A0}, {0.5, 0xE0A83A}, {1, 0xFFE08A}});
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

// The keyboard focus on a card or a button: a gold ring with a soft glow outside it, drawn for a
// 100 x 140 card with room for the glow.
void paintCardFocus(Ctx& c) {
    cairo_t* cr = c.cr;
    constexpr double X = 10, Y = 10, W = 104, H = 144, R = 12;
    softShadow(
        c, 6, 0, 0, 0.9, [](cairo_t* t) { roundedRect(t, X, Y, W, H, R); }, 0xFFC93A);
    // Keep only the glow outside the card.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    roundedRect(cr, X + 2, Y + 2, W - 4, H - 4, R - 2);
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, X, Y, W, H, R);
    setLinear(cr, 0, Y, 0, Y + H, {{0, 0xFFF6C0}, {0.5, 0xF2B630}, {1, 0xFFE690}});
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

// A small pile of won tricks: three card backs, squared up a little untidily.
void paintTrickPile(Ctx& c) {
    cairo_t* cr = c.cr;
    const double angles[] = {-0.16, 0.1, -0.03};
    const double shifts[][2] = {{-3, 3}, {3, 1}, {0, -2}};
    for (int i = 0; i < 3; ++i) {
        cairo_save(cr);
        cairo_translate(cr, c.width / 2 + shifts[i][0], c.height / 2 + shifts[i][1]);
        cairo_rotate(cr, angles[i]);
        // The card back is drawn for 200 x 280; here it is a quarter of that, about the centre.
        cairo_scale(cr, 0.2, 0.2);
        cairo_translate(cr, -100, -140);
        drawCardBack(c);
        cairo_restore(cr);
    }
}

void paintFourColourSuit(Ctx& c, Suit suit, uint32_t colour) {
    const double m = c.width * 0.06;
    const double w = c.width - 2 * m, h = c.height - 2 * m;
    softShadow(c, c.width * 0.02, 0, c.width * 0.02, 0.25,
               [&](cairo_t* t) { suitPath(t, suit, m, m, w, h); });
    drawSuit(c.cr, suit, m, m, w, h, colour);
}

}  // namespace

void addControlSprites(std::vector<SpriteDef>& out) {
    out.push_back({"gearButton", 64, 64, paintGearButton});
    out.push_back({"statsButton", 64, 64, paintStatsButton});
    out.push_back({"switchOn", 96, 48, [](Ctx& c) { paintSwitch(c, true); }});
    out.push_back({"switchOff", 96, 48, [](Ctx& c) { paintSwitch(c, false); }});
    out.push_back({"buttonDim", 220, 70,
                   [](Ctx& c) { drawGlossyBody(c, 4, 3, 212, 60, 30, 0x4A5566, 0x1E2430); }, BUTTON_FRAME});
    out.push_back({"rowFocus", 800, 64, paintRowFocus});
    out.push_back({"cardFocus", 124, 164, paintCardFocus});
    out.push_back({"trickPile", 60, 72, paintTrickPile});
    for (auto [name, size] : {std::pair{"ClubGreen", 90}, {"ClubGreenSmall", 44}})
        out.push_back(
            {name, size, size, [](Ctx& c) { paintFourColourSuit(c, Suit::Club, FOUR_COLOUR_CLUB); }});
    for (auto [name, size] : {std::pair{"DiamondBlue", 90}, {"DiamondBlueSmall", 44}})
        out.push_back(
            {name, size, size, [](Ctx& c) { paintFourColourSuit(c, Suit::Diamond, FOUR_COLOUR_DIAMOND); }});
    for (bool down : {false, true}) {
        const std::string end = down ? "PipDown" : "Pip";
        out.push_back({"ClubGreen" + end, PIP_SPRITE_SIZE, PIP_SPRITE_SIZE,
                       [down](Ctx& c) { paintPip(c, Suit::Club, down, &FOUR_COLOUR_CLUB); }});
        out.push_back({"DiamondBlue" + end, PIP_SPRITE_SIZE, PIP_SPRITE_SIZE,
                       [down](Ctx& c) { paintPip(c, Suit::Diamond, down, &FOUR_COLOUR_DIAMOND); }});
    }
}

}  // namespace art::detail
