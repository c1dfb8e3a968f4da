/*
 * Builds one fixed card table from scene objects. Small helpers create a node and hang a picture
 * or a text on it, larger ones compose cards, fans and panels from those, and buildDemoTable
 * places the lot under one root. Positions are local to the parent, so moving, scaling or turning
 * a card carries its corners and pips along. Cards, names and scores are constants and no game
 * rules run. What moves afterwards is the turn glow, which repeats, and a hand card that is
 * tapped.
 */
#include "app/demo_scene.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace app {

using platform::Image;
using platform::SceneObject;
using platform::Text;
using platform::TextAlign;

namespace {

constexpr float PI = 3.14159265f;
const glm::vec4 WHITE{1.0f};
const glm::vec4 GOLD{1.0f, 0.84f, 0.38f, 1.0f};
const glm::vec4 CARD_RED{0.80f, 0.07f, 0.12f, 1.0f};
const glm::vec4 CARD_BLACK{0.10f, 0.10f, 0.13f, 1.0f};

SceneObject* node(const std::string& name, SceneObject* parent, glm::vec2 pos, float scale = 1.0f,
                  float rotZ = 0.0f) {
    // Only buildDemoTable passes a null parent, for the root of the whole table.
    SceneObject* o = SceneObject::create(name, parent);
    o->setLocalPosition({pos, 0.0f});
    o->setLocalScale(glm::vec3(scale));
    o->setLocalEulerAngles({0.0f, 0.0f, rotZ});
    return o;
}

Image* image(SceneObject* o, const std::string& sprite, glm::vec2 size = {0.0f, 0.0f},
             glm::vec4 color = WHITE) {
    auto* img = o->addComponent<Image>();
    img->setSprite(sprite);
    img->mSize = size;
    img->mColor = color;
    return img;
}

Text* label(SceneObject* o, const std::string& s, float size, glm::vec4 color = WHITE,
            TextAlign align = TextAlign::Center, float box = 0.0f, bool shadow = false) {
    auto* t = o->addComponent<Text>();
    t->mText = s;
    t->mFontSize = size;
    t->mColor = color;
    t->mAlign = align;
    t->mBoxWidth = box;
    t->mShadow = shadow;
    return t;
}

// Suit letters as in a card's short name, and the sprite for each.
struct SuitInfo {
    char letter;
    // Used as it stands for the ace's large pip, and with "Small" added for corners and number
    // pips.
    const char* sprite;
    // Picks the ink of the rank text and the R or B ending of a court picture.
    bool red;
};
const SuitInfo SPADE{'S', "Spade", false};
const SuitInfo HEART{'H', "Heart", true};
const SuitInfo CLUB{'C', "Club", false};
const SuitInfo DIAMOND{'D', "Diamond", true};

// The ace counts as 14, above the king, so 2 to 10 are the faces that print as digits.
std::string faceText(int face) {
    switch (face) {
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        case 14:
            return "A";
        default:
            return std::to_string(face);
    }
}

// Pip places of the number cards, in columns of -1/0/1 and rows from 1 (top) to -1.
std::vector<glm::vec2> pipLayout(int face) {
    // Nine and ten have four rows a side at 1, 1/3, -1/3 and -1, evenly 2/3 apart. The ten's two
    // middle pips at 2/3 and -2/3 fall halfway between the outer rows.
    const float t = 1.0f / 3.0f;
    switch (face) {
        case 2:
            return {{0, 1}, {0, -1}};
        case 3:
            return {{0, 1}, {0, 0}, {0, -1}};
        case 4:
            return {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        case 5:
            return {{-1, 1}, {1, 1}, {0, 0}, {-1, -1}, {1, -1}};
        case 6:
            return {{-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}};
        case 7:
            return {{-1, 1}, {1, 1}, {0, 0.5f}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}};
        case 8:
            return {{-1, 1}, {1, 1}, {0, 0.5f}, {-1, 0}, {1, 0}, {0, -0.5f}, {-1, -1}, {1, -1}};
        case 9:
            return {{-1, 1}, {1, 1}, {-1, t}, {1, t}, {0, 0}, {-1, -t}, {1, -t}, {-1, -1}, {1, -1}};
        case 10:
            return {{-1, 1},  {1, 1},  {0, 2 * t},  {-1, t},  {1, t},
                    {-1, -t}, {1, -t}, {0, -2 * t}, {-1, -1}, {1, -1}};
        default:
            // Jack to ace never get here from faceCard, which draws them itself. Another number
            // outside 2 to 10 gives a card without pips.
            return {};
    }
}

// A face-up card in its 200 x 280 frame: face, corner indices, and pips or a picture.
SceneObject* faceCard(SceneObject* parent, const SuitInfo& suit, int face, glm::vec2 pos, float scale,
                      float rotZ) {
    // The name uses the number and not the rank letter: the king of hearts is "H13".
    SceneObject* card = node(fmt::format("{}{}", suit.letter, face), parent, pos, scale, rotZ);
    image(card, "cardFace");
    const glm::vec4 ink = suit.red ? CARD_RED : CARD_BLACK;
    const std::string small = std::string(suit.sprite) + "Small";
    for (int corner = 0; corner < 2; ++corner) {
        // The lower corner is the upper one turned half round, as on a real card.
        SceneObject* idx =
            node(corner == 0 ? "IndexTop" : "IndexBottom", card, {0, 0}, 1.0f, corner * 180.0f);
        // Both corners use the same offsets, because the parent node sits at the card's centre and
        // does the turning: (-76, 104) turned by 180 degrees lands at (76, -104).
        label(node("Rank", idx, {-76, 104}), faceText(face), 42, ink);
        image(node("Suit", idx, {-76, 62}), small, {30, 30});
    }
    if (face >= 11 && face <= 13) {
        static const char* courts[] = {"Jack", "Queen", "King"};
        // The index relies on the 11 to 13 test above. A red 12 gives courts[1] and "R", so
        // "QueenR".
        image(node("Picture", card, {8, -4}), std::string(courts[face - 11]) + (suit.red ? "R" : "B"),
              {120, 160});
    } else if (face == 14) {
        image(node("Pip", card, {4, -4}), suit.sprite, {104, 104});
    } else {
        SceneObject* pips = node("Pips", card, {0, -2});
        // Layout units become card units here: {0, 0.5} lands at (0, 42). Pips below the middle
        // row are turned upside down, while those at 0 stay upright.
        for (glm::vec2 p : pipLayout(face))
            image(node("Pip", pips, {p.x * 36.0f, p.y * 84.0f}, 1.0f, p.y < 0 ? 180.0f : 0.0f), small,
                  {32, 32});
    }
    return card;
}

// Cards on an arc around a pivot: angle 0 points from the pivot along `up`.
struct Fan {
    // Centre of the circle the cards lie on, in the coordinates of the fan's parent node.
    glm::vec2 pivot;
    float radius;
    // Angle between neighbouring cards; a larger step spreads the fan without changing its radius.
    float stepDeg;
    float baseDeg;  // the direction of the middle card, 0 = up, 90 = left
};

// Returns the centre of card i of n and hands its tilt back through rotZ, so that place and tilt
// come from one angle.
glm::vec2 fanPos(const Fan& f, int i, int n, float& rotZ) {
    // Counts from the middle of the fan, so it stays centred for odd and even n. With 13 cards, a
    // step of 3.8 and base 0, card 0 is at 22.8 degrees, card 6 at 0 and card 12 at -22.8, which
    // runs left to right.
    float deg = f.baseDeg + (i - (n - 1) * 0.5f) * -f.stepDeg;
    float rad = deg * PI / 180.0f;
    rotZ = deg;
    // At 0 degrees the direction is (0, 1), at 90 it is (-1, 0). The card is tilted by the same
    // angle, so its top points away from the pivot.
    return f.pivot + f.radius * glm::vec2(-std::sin(rad), std::cos(rad));
}

void backFan(SceneObject* parent, const std::string& name, const Fan& f, int n, float scale) {
    // The seat node stays at the origin, which keeps positions computed from the pivot valid
    // inside it.
    SceneObject* seat = node(name, parent, {0, 0});
    for (int i = 0; i < n; ++i) {
        float rot = 0;
        glm::vec2 p = fanPos(f, i, n, rot);
        image(node(fmt::format("Back{}", i), seat, p, scale, rot), "cardBack");
    }
}

// A seat's panel: avatar in the ring at the left, name and chips at the right.
SceneObject* profile(SceneObject* parent, const std::string& name, const std::string& avatar, glm::vec2 pos,
                     const std::string& chips, bool glow) {
    SceneObject* panel = node("Profile" + name, parent, pos);
    if (glow) {
        SceneObject* g = node("TurnGlow", panel, {-52, 0}, 0.62f);
        image(g, "turnGlow");
        // A slow turn keeps the glow's sparkles moving.
        platform::tween::value(
            0.0f, -360.0f, 12.0,
            [g](float z) {
                // 0 and -360 degrees are the same pose, so a repeat joins without a jump, and the
                // linear ease keeps the speed even across the join.
                g->setLocalEulerAngles({0, 0, z});
            },
            g)
            ->setEase(platform::Ease::Linear)
            .setLoops(-1);
    }
    image(panel, "profilePanel");
    // Shares its centre with the ring and the glow. At 72 inside a ring of 82 it leaves 5 units on
    // each side, and the circle mask cuts off the square corners.
    auto* pic = image(node("Avatar", panel, {-52, 0}), avatar, {72, 72});
    pic->mCircleMask = true;
    image(node("Ring", panel, {-52, 0}), "avatarRing", {82, 82});
    label(node("Name", panel, {40, 13}), name, 23, WHITE, TextAlign::Center, 112, true);
    image(node("Coin", panel, {-2, -17}), "coin", {20, 20});
    label(node("Chips", panel, {55, -17}), chips, 17, GOLD, TextAlign::Left, 84);
    return panel;
}

void scorePanel(SceneObject* parent, const std::string& name, glm::vec2 pos, const std::string& caption,
                const std::string& value) {
    SceneObject* p = node(name, parent, pos);
    image(p, "scorePanel");
    // The caption's box of 122 around -28 ends at 33, which leaves the right end of the panel to
    // the value centred at 54.
    label(node("Caption", p, {-28, 0}), caption, 15, WHITE, TextAlign::Center, 122, true);
    label(node("Value", p, {54, 0}), value, 26, GOLD);
}

}  // namespace

void buildDemoTable() {
    // The root is at the origin and unscaled, so the numbers below are table coordinates with (0,
    // 0) in the middle.
    SceneObject* root = node("DemoTable", nullptr, {0, 0});
    image(node("Table", root, {0, 0}), "table");

    // Scores of the two teams, told from our side.
    scorePanel(root, "OurTens", {-520, 306}, "OUR TENS", "1");
    scorePanel(root, "OurHands", {-520, 244}, "OUR HANDS", "3");
    // The other team's panels mirror ours at x 520, with the same two rows 62 units apart.
    scorePanel(root, "TheirTens", {520, 306}, "THEIR TENS", "0");
    scorePanel(root, "TheirHands", {520, 244}, "THEIR HANDS", "2");

    // The other three seats: partner at the top, opponents at the sides.
    backFan(root, "TopCards", {{0, 680}, 390, 2.6f, 180}, 9, 0.34f);
    // Side pivots lie far outside the table and the cards reach inward from them. Base -90 points
    // right, so the left seat's middle card is at -935 + 390 = -545, and the right seat mirrors it
    // at 545.
    backFan(root, "LeftCards", {{-935, -10}, 390, 2.6f, -90}, 9, 0.32f);
    backFan(root, "RightCards", {{935, -10}, 390, 2.6f, 90}, 9, 0.32f);
    profile(root, "Thomas", "Pick03", {-265, 296}, "7,450", false);
    profile(root, "Lily", "Pick02", {-505, 168}, "12,800", false);
    profile(root, "Robert", "Pick04", {505, 168}, "4,300", false);
    profile(root, "You", "Pick01", {-470, -290}, "10,000", true);

    // The trick in play: three cards down, waiting for ours.
    SceneObject* trick = node("Trick", root, {0, 0});
    // The cards lie to the left, top and right of the centre, which leaves the bottom place open.
    faceCard(trick, HEART, 10, {-104, 8}, 0.5f, 9);
    faceCard(trick, HEART, 13, {0, 92}, 0.5f, -4);
    faceCard(trick, SPADE, 6, {104, 14}, 0.5f, -11);

    // Stake in the pot.
    SceneObject* pot = node("Pot", root, {-300, -40});
    image(pot, "pot");
    label(node("Stake", pot, {0, -56}), "1,000", 22, GOLD, TextAlign::Center, 0, true);

    // Trump indicator.
    SceneObject* trump = node("Trump", root, {520, -220});
    image(trump, "trumpIndicator");
    image(node("Suit", trump, {0, 0}), "Spade", {58, 58});
    image(node("Label", trump, {0, -78}), "trumpLabel");

    // Our hand, fanned, in suit order. A tap lifts or lowers a card.
    struct C {
        const SuitInfo* suit;
        int face;
    };
    const C hand[] = {{&SPADE, 14},   {&SPADE, 13},  {&SPADE, 10}, {&SPADE, 7}, {&HEART, 12},
                      {&HEART, 9},    {&HEART, 5},   {&CLUB, 11},  {&CLUB, 10}, {&CLUB, 4},
                      {&DIAMOND, 14}, {&DIAMOND, 8}, {&DIAMOND, 3}};
    SceneObject* handObj = node("Hand", root, {0, 0});
    // The pivot is far below the table: the middle card is centred at (0, -255) and the first one
    // at about (-194, -294).
    const Fan fan{{0, -755}, 500, 3.8f, 0};
    // Taken from the array, so adding or removing a card recentres the fan by itself.
    const int n = static_cast<int>(std::size(hand));
    for (int i = 0; i < n; ++i) {
        float rot = 0;
        glm::vec2 p = fanPos(fan, i, n, rot);
        SceneObject* card = faceCard(handObj, *hand[i].suit, hand[i].face, p, 0.55f, rot);
        auto* tap = card->addComponent<platform::TapHandler>();
        // The same 200 x 280 frame that faceCard lays a card out in, before the 0.55 scale.
        tap->mHitSize = {200, 280};
        // Each handler keeps its own lifted flag, which is why the lambda is mutable. The resting
        // place is stored too: starting from the current position would let a card drift when
        // tapped in the middle of a move.
        tap->onTap = [card, rot, base = p, lifted = false]() mutable {
            lifted = !lifted;
            float rad = rot * PI / 180.0f;
            glm::vec2 up{-std::sin(rad), std::cos(rad)};
            // The lift follows the card's own tilt and not the screen. The first card, at 22.8
            // degrees, moves by about (-13, 31).
            glm::vec2 to = lifted ? base + up * 34.0f : base;
            platform::tween::moveLocal(card, {to, 0.0f}, 0.15);
        };
    }
}

}  // namespace app
