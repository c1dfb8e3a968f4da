/*
 * Builds small scenes, renders them into memory and compares the pixels with values worked out by
 * hand: position, draw order, transforms, tints, masks, text and letterboxing. The fixture's
 * helpers put objects into the global scene, and render() finds them there without being handed
 * them, so a scene must be built before the call and rendered again after a change. Pixels are
 * then read singly through at(), by row through span(), or from the whole buffer. Engine and
 * Sprites hold state shared by the process, so the fixture clears both around each test, and loops
 * over cases reset the engine themselves. The last two tests need no scene and cover finding and
 * opening the font.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"

using namespace platform;

namespace {

// Design (x, y) lands on output pixel (640 + x, 360 - y) in a 1280 x 720 picture.
class RenderPixels : public ::testing::Test {
  protected:
    // Clearing here as well as in TearDown means a test does not depend on what ran before it in
    // the same process.
    void SetUp() override {
        Engine::reset();
        Sprites::clear();
        mOut = std::make_unique<OffscreenRenderer>(1280, 720);
    }
    // The renderer is released first, while the scene and the sprites it drew still exist.
    void TearDown() override {
        mOut.reset();
        Engine::reset();
        Sprites::clear();
    }

    // Makes a one-colour sprite from RGBA bytes and registers it under its name. A 20 x 20 sprite
    // needs 20 * 20 * 4 = 1600 bytes; a buffer of another length is what the malformed sprite test
    // uses.
    static SpritePtr solid(const std::string& name, int w, int h, glm::u8vec4 c) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4)
            px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
        SpritePtr s = Sprites::make(name, w, h, std::move(px));
        Sprites::add(s);
        return s;
    }

    // A null parent makes a root object. The position is relative to the parent, so a child at (0,
    // 100) under a parent at (-200, 0) is looked for at (-200, 100). No size is set here: the
    // tests count on the image being as large as its sprite, one unit per texel.
    static SceneObject* sprite(const std::string& name, SceneObject* parent, glm::vec2 pos,
                               const SpritePtr& s) {
        SceneObject* o = SceneObject::create(name, parent);
        o->setLocalPosition({pos, 0});
        o->addComponent<Image>()->setSprite(s);
        return o;
    }

    // Design y grows upwards and pixel rows grow downwards, hence the minus: (100, 50) reads
    // column 740, row 310. The casts drop fractions, so pass whole coordinates.
    glm::u8vec4 at(glm::vec2 design) {
        return mOut->pixel(static_cast<int>(640 + design.x), static_cast<int>(360 - design.y));
    }

    // Columns of row y whose pixel passes pred: first and last, or -1.
    template <typename P>
    std::pair<int, int> span(int y, P pred) {
        // Here y is an output row counted from the top, not a design y. Gaps between the first and
        // last match go unnoticed, so last - first + 1 is a width only for an unbroken run.
        std::vector<uint8_t> px = mOut->pixels();
        int first = -1, last = -1;
        for (int x = 0; x < 1280; ++x) {
            // Rows follow each other without padding, four bytes to a pixel: column 730 of row 310
            // starts at byte (310 * 1280 + 730) * 4 = 1590120.
            const uint8_t* p = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
            if (pred(glm::u8vec4(p[0], p[1], p[2], p[3]))) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return {first, last};
    }

    // The margins accept slightly blended edge pixels. Alpha is ignored, here and in isBlack.
    static bool isRed(glm::u8vec4 p) { return p.r > 200 && p.g < 40 && p.b < 40; }
    static bool isBlack(glm::u8vec4 p) { return p.r < 8 && p.g < 8 && p.b < 8; }

    std::unique_ptr<OffscreenRenderer> mOut;
    // Comparing with these through EXPECT_EQ is stricter than isRed: each channel must match
    // exactly, and alpha must come out as 255.
    const glm::u8vec4 RED{255, 0, 0, 255};
    const glm::u8vec4 GREEN{0, 255, 0, 255};
    const glm::u8vec4 BLUE{0, 0, 255, 255};
};

TEST_F(RenderPixels, SpriteIsDrawnCentredOnItsObject) {
    sprite("Red", nullptr, {100, 50}, solid("red", 20, 20, RED));
    mOut->render();
    EXPECT_TRUE(isRed(at({100, 50})));
    // 20 units wide, centred on x = 100: columns 730..749 of row 310.
    auto [first, last] = span(310, isRed);
    EXPECT_EQ(first, 730);
    EXPECT_EQ(last, 749);
    // The sprite reaches from y = 40 to y = 60, so y = 65 lies just above it.
    EXPECT_TRUE(isBlack(at({100, 65})));
    EXPECT_TRUE(isBlack(at({0, 0})));
}

// Two ways of hiding: deactivating an object takes its whole subtree with it, while disabling an
// Image stops that one component from drawing.
TEST_F(RenderPixels, InactiveObjectsAndDisabledImagesDrawNothing) {
    SpritePtr red = solid("red", 40, 40, RED);
    SceneObject* parent = sprite("Parent", nullptr, {-200, 0}, red);
    sprite("Child", parent, {0, 100}, red);
    parent->setActive(false);
    SceneObject* off = sprite("Off", nullptr, {200, 0}, red);
    off->getComponent<Image>()->setEnabled(false);
    mOut->render();
    EXPECT_TRUE(isBlack(at({-200, 0})));
    EXPECT_TRUE(isBlack(at({-200, 100})));
    EXPECT_TRUE(isBlack(at({200, 0})));

    // Reactivating the parent is enough to bring the child back, since the child itself was never
    // switched off.
    parent->setActive(true);
    mOut->render();
    EXPECT_TRUE(isRed(at({-200, 0})));
    EXPECT_TRUE(isRed(at({-200, 100})));
}

TEST_F(RenderPixels, ChildrenDrawOverParentsAndLaterSiblingsOverEarlier) {
    // Along x the parent covers -50..50, the first child -10..30 and the second 10..50. The probes
    // at -40, 0 and 20 therefore meet one, two and three layers.
    SceneObject* parent = sprite("Parent", nullptr, {0, 0}, solid("red", 100, 100, RED));
    sprite("First", parent, {10, 0}, solid("blue", 40, 40, BLUE));
    sprite("Second", parent, {30, 0}, solid("green", 40, 40, GREEN));
    mOut->render();
    EXPECT_EQ(at({-40, 0}), RED);
    EXPECT_EQ(at({0, 0}), BLUE);    // only the first child covers x = 0
    EXPECT_EQ(at({20, 0}), GREEN);  // both children: the later one wins
    // Moving the first child to the end puts it on top.
    parent->findChild("First")->setAsLastSibling();
    mOut->render();
    EXPECT_EQ(at({20, 0}), BLUE);
}

// The table is created after the dialog and would cover it if creation order decided. The sorting
// order of 10 has to outrank that.
TEST_F(RenderPixels, HigherSortingOrderRootsDrawOnTop) {
    SceneObject* dialog = sprite("Dialog", nullptr, {0, 0}, solid("green", 40, 40, GREEN));
    sprite("Table", nullptr, {0, 0}, solid("red", 40, 40, RED));
    dialog->setSortingOrder(10);
    mOut->render();
    EXPECT_EQ(at({0, 0}), GREEN);
}

TEST_F(RenderPixels, TransformsOfTheTree) {
    struct Case {
        const char* what;
        // The scale goes on the parent and the rotation on the child, so a case can show that both
        // levels of the tree are combined.
        glm::vec3 parentScale;
        glm::vec3 euler;
        int expectWidth;
        int expectHeight;
    };
    // The expected sizes assume a flat projection without perspective. A turn about y shrinks the
    // width by the cosine: cos 60 = 0.5, so 100 becomes 50. At 90 degrees about x the height
    // becomes 0 and nothing is drawn.
    const Case cases[] = {
        {"plain", {1, 1, 1}, {0, 0, 0}, 100, 20},
        {"parent scale doubles", {2, 2, 1}, {0, 0, 0}, 200, 40},
        {"quarter turn about z", {1, 1, 1}, {0, 0, 90}, 20, 100},
        {"60 degrees about y halves the width", {1, 1, 1}, {0, 60, 0}, 50, 20},
        {"90 degrees about x is edge-on", {1, 1, 1}, {90, 0, 0}, 0, 0},
    };
    SpritePtr bar = solid("bar", 100, 20, RED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's tree, which would otherwise be drawn too. The sprite survives
        // because bar still holds it.
        Engine::reset();
        SceneObject* parent = SceneObject::create("Parent");
        parent->setLocalScale(c.parentScale);
        SceneObject* o = sprite("Bar", parent, {0, 0}, bar);
        o->setLocalEulerAngles(c.euler);
        mOut->render();
        auto [x0, x1] = span(360, isRed);
        // When no pixel is red both ends are -1, and the plain formula would give -1 + 1 + 1 = 1
        // instead of 0.
        int width = x0 < 0 ? 0 : x1 - x0 + 1;
        int height = 0;
        std::vector<uint8_t> px = mOut->pixels();
        // Counts red pixels down column 640, which runs through the bar's centre and so meets its
        // full height in the upright cases.
        for (int y = 0; y < 720; ++y)
            if (isRed({px[(y * 1280 + 640) * 4], px[(y * 1280 + 640) * 4 + 1], px[(y * 1280 + 640) * 4 + 2],
                       255}))
                ++height;
        // One pixel of slack, because a turned edge may or may not claim the pixel it crosses.
        EXPECT_NEAR(width, c.expectWidth, 1);
        EXPECT_NEAR(height, c.expectHeight, 1);
    }
}

TEST_F(RenderPixels, TurnsAndFlipsKeepTheirOrientation) {
    // Left half red, right half blue.
    std::vector<uint8_t> px(100 * 20 * 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = &px[(y * 100 + x) * 4];
            p[0] = x < 50 ? 255 : 0, p[1] = 0, p[2] = x < 50 ? 0 : 255, p[3] = 255;
        }
    // This sprite is not registered; the Image is given the pointer directly.
    SpritePtr halves = Sprites::make("halves", 100, 20, std::move(px));
    struct Case {
        const char* what;
        glm::vec3 euler;
        glm::vec2 redAt, blueAt;
    };
    // Positive turns about z are counter-clockwise with y up, so the red end at (-30, 0) moves to
    // (0, -30) after 90 degrees. At 150 degrees about y the cosine is -0.87: the bar is mirrored
    // and reaches about 43 units each way, so the probes at 30 still hit it.
    const Case cases[] = {
        {"plain", {0, 0, 0}, {-30, 0}, {30, 0}},
        {"quarter turn about z (counter-clockwise)", {0, 0, 90}, {0, -30}, {0, 30}},
        {"half turn about z", {0, 0, 180}, {30, 0}, {-30, 0}},
        {"flipped about y shows it mirrored", {0, 180, 0}, {30, 0}, {-30, 0}},
        {"150 degrees about y: mirrored and narrower", {0, 150, 0}, {30, 0}, {-30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::reset();
        sprite("Bar", nullptr, {0, 0}, halves)->setLocalEulerAngles(c.euler);
        mOut->render();
        EXPECT_TRUE(isRed(at(c.redAt)));
        glm::u8vec4 b = at(c.blueAt);
        EXPECT_TRUE(b.b > 200 && b.r < 40);
    }
}

TEST_F(RenderPixels, ShearedTransformsCoverTheRightArea) {
    // A turned child under a parent stretched along x is sheared; it still covers
    // |det| x its own area, centred where it should be.
    SceneObject* parent = SceneObject::create("Stretch");
    parent->setLocalPosition({100, 50, 0});
    parent->setLocalScale({2, 1, 1});
    sprite("Bar", parent, {0, 0}, solid("red", 100, 20, RED))->setLocalEulerAngles({0, 0, 45});
    mOut->render();
    std::vector<uint8_t> px = mOut->pixels();
    int area = 0;
    // Each red pixel adds one, as the bool converts to 1.
    for (size_t i = 0; i < px.size(); i += 4) area += isRed({px[i], px[i + 1], px[i + 2], px[i + 3]});
    // The rotation has determinant 1 and the stretch 2, so 100 x 20 = 2000 units of area become
    // 4000 pixels. The 5% tolerance of 200 pixels allows for blended edges that isRed rejects.
    EXPECT_NEAR(area, 2 * 100 * 20, 2 * 100 * 20 * 0.05);
    EXPECT_TRUE(isRed(at({100, 50})));
}

TEST_F(RenderPixels, ColourTintsAndAlphaBlends) {
    SpritePtr white = solid("white", 40, 40, {255, 255, 255, 255});
    SceneObject* half = sprite("Half", nullptr, {-100, 0}, white);
    // The tint multiplies the white texels to pure red, and alpha 0.5 over the black background
    // leaves about 255 * 0.5 = 128.
    half->getComponent<Image>()->mColor = {1, 0, 0, 0.5f};
    SceneObject* green = sprite("Green", nullptr, {100, 0}, white);
    green->getComponent<Image>()->mColor = {0, 1, 0, 1};
    // An Image without a sprite is a plain rectangle of its colour.
    SceneObject* plain = SceneObject::create("Plain");
    plain->setLocalPosition({0, 200, 0});
    auto* rect = plain->addComponent<Image>();
    // There is no sprite to supply a size here, so it is set by hand.
    rect->mSize = {30, 30};
    rect->mColor = {0, 0, 1, 1};
    mOut->render();
    glm::u8vec4 h = at({-100, 0});
    EXPECT_NEAR(h.r, 128, 2);
    EXPECT_EQ(h.g, 0);
    EXPECT_EQ(at({100, 0}), GREEN);
    EXPECT_EQ(at({0, 200}), BLUE);
}

TEST_F(RenderPixels, CircleMaskKeepsOnlyTheInscribedCircle) {
    SceneObject* o = sprite("Avatar", nullptr, {0, 0}, solid("red", 100, 100, RED));
    // The circle has radius 50. The point (45, 0) lies inside it, while (45, 45) is about 64 from
    // the centre and must be cut away.
    o->getComponent<Image>()->mCircleMask = true;
    mOut->render();
    EXPECT_TRUE(isRed(at({0, 0})));
    EXPECT_TRUE(isRed(at({45, 0})));
    EXPECT_TRUE(isBlack(at({45, 45})));  // corner of the square, outside the circle
    EXPECT_TRUE(isBlack(at({-45, -45})));
}

TEST_F(RenderPixels, TextIsDrawnInItsColourWhereItsAlignmentPutsIt) {
    struct Case {
        TextAlign align;
        int expectFirst;  // -1: do not check
        int expectLast;
    };
    // A 400-wide box centred at x = 0 spans columns 440..840.
    const Case cases[] = {
        {TextAlign::Left, 440, -1}, {TextAlign::Right, -1, 840}, {TextAlign::Center, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        Engine::reset();
        SceneObject* o = SceneObject::create("Label");
        auto* t = o->addComponent<Text>();
        t->mText = "HHHH";
        t->mFontSize = 40;
        t->mColor = {1, 0, 0, 1};
        t->mBoxWidth = 400;
        t->mAlign = c.align;
        mOut->render();
        auto [first, last] = span(360, isRed);
        ASSERT_GE(first, 0) << "no red text on the middle row";
        // The bounds are loose because glyph widths depend on the font in use.
        EXPECT_GT(last - first, 60);  // four capitals at 40 px
        EXPECT_LT(last - first, 140);
        if (c.expectFirst >= 0) {
            EXPECT_NEAR(first, c.expectFirst, 5);
        }
        if (c.expectLast >= 0) {
            EXPECT_NEAR(last, c.expectLast, 5);
        }
        if (c.align == TextAlign::Center) {
            // The midpoint of the red columns must fall on column 640, which is design x = 0.
            EXPECT_NEAR((first + last) / 2.0, 640, 4);
        }
        // Nothing red far above or below a 40 unit label.
        EXPECT_LT(span(360 - 40, isRed).first, 0);
        EXPECT_LT(span(360 + 40, isRed).first, 0);
    }
}

TEST_F(RenderPixels, TextScalesWithItsObjectAndHasAShadow) {
    SceneObject* o = SceneObject::create("Label");
    o->setLocalScale({2, 2, 1});
    auto* t = o->addComponent<Text>();
    t->mText = "HHHH";
    t->mFontSize = 20;
    t->mColor = {1, 0, 0, 1};
    t->mShadow = true;
    mOut->render();
    auto [first, last] = span(360, isRed);
    ASSERT_GE(first, 0);
    EXPECT_GT(last - first, 60);  // 20 units at scale 2 draws like 40
    // The shadow sits below and to the right of the glyphs: dark but not black there.
    bool shadow = false;
    std::vector<uint8_t> px = mOut->pixels();
    for (int y = 360; y < 400 && !shadow; ++y)
        for (int x = first; x <= last + 4 && !shadow; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * 1280 + x) * 4];
            shadow = p[0] == 0 && p[3] == 255 && y > 375;
        }
    EXPECT_TRUE(shadow);
}

TEST_F(RenderPixels, MalformedSpriteIsSkippedWithAWarning) {
    LogCapture log;
    // A 50 x 50 sprite needs 10000 bytes and gets 10, so it cannot be drawn without reading past
    // its buffer.
    auto bad = Sprites::make("broken", 50, 50, std::vector<uint8_t>(10, 255));
    SceneObject* o = SceneObject::create("Broken");
    o->addComponent<Image>()->setSprite(bad);
    mOut->render();
    EXPECT_TRUE(isBlack(at({0, 0})));
    EXPECT_EQ(log.withPrefix("render: sprite 'broken'").size(), 1u);
    mOut->render();  // said once, not every frame
    EXPECT_EQ(log.withPrefix("render: sprite 'broken'").size(), 1u);
}

TEST_F(RenderPixels, TextCacheStaysBounded) {
    SceneObject* o = SceneObject::create("Counter");
    auto* t = o->addComponent<Text>();
    t->mFontSize = 12;
    for (int i = 0; i < 700; ++i) {
        // A new string for each frame forces a new text texture each time, 700 in total.
        t->mText = std::to_string(i);
        mOut->render();
    }
    // The upper limit shows that old textures are dropped. The lower one shows that the cache
    // still keeps a useful number rather than being emptied each frame.
    EXPECT_LE(mOut->stats().textTextures, 512u);
    EXPECT_GT(mOut->stats().textTextures, 100u);
}

TEST_F(RenderPixels, LetterboxKeepsBarsBlack) {
    // The scene is global, so a second renderer of another shape can draw it without any setup.
    OffscreenRenderer square(1000, 1000);
    // A white rectangle larger than the design space is clipped to it.
    SceneObject* o = SceneObject::create("Wash");
    auto* img = o->addComponent<Image>();
    img->mSize = {2000, 2000};
    img->mColor = {1, 1, 1, 1};
    square.render();
    // 1280 x 720 scaled to 1000 x 562.5, centred: rows 219..780 are the picture.
    EXPECT_EQ(square.pixel(500, 100), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(square.pixel(500, 900), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(square.pixel(500, 500), glm::u8vec4(255, 255, 255, 255));
    // Column 0 is already white: the scale is limited by the width, so there are bars above and
    // below but none at the sides.
    EXPECT_EQ(square.pixel(0, 230), glm::u8vec4(255, 255, 255, 255));
}

TEST_F(RenderPixels, SameSceneGivesTheSamePixels) {
    sprite("A", nullptr, {13, 7}, solid("red", 31, 17, RED))->setLocalEulerAngles({0, 20, 33});
    auto* t = SceneObject::create("T")->addComponent<Text>();
    t->mText = "Mindi 10";
    mOut->render();
    std::vector<uint8_t> first = mOut->pixels();
    // A separate renderer starts without anything the first one has cached, and must still produce
    // identical bytes from the unchanged scene.
    OffscreenRenderer other(1280, 720);
    other.render();
    EXPECT_EQ(first, other.pixels());
}

TEST(RenderFont, MissingFontIsAClearError) {
    try {
        OffscreenRenderer r(64, 64, "/no/such/font.ttf");
        // Reached only if the constructor does not throw.
        FAIL() << "expected a RenderError";
    } catch (const RenderError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open font '/no/such/font.ttf'"), std::string::npos)
            << e.what();
    }
}

TEST(RenderFont, FontPathComesFromFlagThenEnvironmentThenSystem) {
    const char* old = std::getenv("MINDI_FONT");
    // Copied before the environment changes, because the pointer from getenv may not stay valid
    // after setenv or unsetenv.
    std::string saved = old ? old : "";
    setenv("MINDI_FONT", "/env/font.ttf", 1);
    EXPECT_EQ(resolveFontPath("/flag/font.ttf"), "/flag/font.ttf");
    EXPECT_EQ(resolveFontPath(), "/env/font.ttf");
    unsetenv("MINDI_FONT");
    EXPECT_EQ(resolveFontPath(), DEFAULT_FONT_PATH);
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (old) setenv("MINDI_FONT", saved.c_str(), 1);
}

}  // namespace
