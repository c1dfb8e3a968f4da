/*
 * Checks the path from SDL window events to what the game sees as input. The first tests cover the
 * arithmetic that fits the design space into a window and turns window points into design
 * coordinates and back. The rest build SDL events by hand, pass them to routeSdlEvent with a
 * window size and a pixel size, then step the engine one frame and look at the taps, hover
 * position or pressed keys. That step matters: a routed event shows its effect in the frame after
 * it, while the return value says at once whether the event was used.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"

using namespace platform;

namespace {

// The scale is the smaller of width / 1280 and height / 720, and the space left over is split into
// two equal bars. For 1000 x 1000 that is 1000 / 1280 = 0.78125, a picture 562.5 high and bars of
// (1000 - 562.5) / 2 = 218.75. An empty window gets scale 1 and no bars, so nothing divides by
// zero later.
TEST(Letterbox, FitsTheDesignSpaceKeepingItsShape) {
    struct Case {
        int w, h;
        float scale, offX, offY;
    };
    const Case cases[] = {
        {1280, 720, 1.0f, 0, 0},   {1920, 1080, 1.5f, 0, 0}, {1000, 1000, 0.78125f, 0, 218.75f},
        {2000, 720, 1.0f, 360, 0}, {640, 720, 0.5f, 0, 180}, {0, 0, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Letterbox lb = Letterbox::fit(c.w, c.h);
        EXPECT_FLOAT_EQ(lb.scale, c.scale);
        EXPECT_FLOAT_EQ(lb.offsetX, c.offX);
        EXPECT_FLOAT_EQ(lb.offsetY, c.offY);
        // At 0 x 0 the scale is 1, so the bottom right corner would land on 1280, 720 and not on
        // the window's own corner; the checks below make no sense there.
        if (c.w == 0) continue;
        // Corners of the design space land on the corners of the picture inside the bars.
        glm::vec2 tl = lb.toPixels({-640, 360});
        // Design coordinates have their origin in the centre with y up, while pixels start at the
        // top left with y down, hence the swapped sign of y.
        glm::vec2 br = lb.toPixels({640, -360});
        EXPECT_FLOAT_EQ(tl.x, c.offX);
        EXPECT_FLOAT_EQ(tl.y, c.offY);
        EXPECT_FLOAT_EQ(br.x, c.w - c.offX);
        EXPECT_FLOAT_EQ(br.y, c.h - c.offY);
        for (glm::vec2 d : {glm::vec2(0, 0), glm::vec2(-123.5f, 77.25f), glm::vec2(600, -300)}) {
            glm::vec2 back = lb.toDesign(lb.toPixels(d));
            EXPECT_NEAR(back.x, d.x, 1e-3);
            EXPECT_NEAR(back.y, d.y, 1e-3);
        }
        EXPECT_TRUE(lb.inside(lb.toPixels({0, 0})));
        // Probes the middle of the top bar, which belongs to the window but not to the picture.
        if (c.offY > 0) {
            EXPECT_FALSE(lb.inside({c.w / 2.0f, c.offY / 2.0f}));
        }
        if (c.offX > 0) {
            EXPECT_FALSE(lb.inside({c.offX / 2.0f, c.h / 2.0f}));
        }
    }
}

// Events come in window points but the letterbox is measured in pixels, so both sizes are needed.
// Here point 320, 180 is pixel 640, 360, the centre of the picture and so the design origin.
TEST(Letterbox, WindowPointsAccountForHighDpi) {
    // A 640 x 360 window drawn with 1280 x 720 pixels (a 2x screen).
    glm::ivec2 win{640, 360}, out{1280, 720};
    EXPECT_EQ(windowToDesign({320, 180}, win, out), glm::vec2(0, 0));
    EXPECT_EQ(windowToDesign({0, 0}, win, out), glm::vec2(-640, 360));
    EXPECT_EQ(windowToDesign({640, 360}, win, out), glm::vec2(640, -360));
    // Letterboxed as well: 800 x 800 window, 1600 x 1600 pixels.
    glm::ivec2 win2{800, 800}, out2{1600, 1600};
    glm::vec2 p = designToWindow({100, -50}, win2, out2);
    glm::vec2 back = windowToDesign(p, win2, out2);
    EXPECT_NEAR(back.x, 100, 1e-3);
    EXPECT_NEAR(back.y, -50, 1e-3);
    // In points the picture is 800 wide and 800 * 720 / 1280 = 450 high, so its top edge lies (800
    // - 450) / 2 = 175 points down.
    EXPECT_NEAR(designToWindow({0, 360}, win2, out2).y, (800 - 450) / 2.0f, 1e-3);
}

// Fixture for the event tests. GoogleTest makes a new one for each test, so mTapped starts empty,
// but the engine is shared by the whole process and has to be reset around every test.
class WindowInput : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::reset();
        Input::install();
    }
    void TearDown() override { Engine::reset(); }

    SceneObject* card(const std::string& name, glm::vec2 pos, float rotZ) {
        SceneObject* o = SceneObject::create(name);
        o->setLocalPosition({pos, 0});
        o->setLocalEulerAngles({0, 0, rotZ});
        auto* img = o->addComponent<Image>();
        img->mSize = {110, 154};
        auto* tap = o->addComponent<TapHandler>();
        // The callback keeps a pointer to the fixture, so it must not run once the test is over;
        // the name is copied because the argument dies with this call.
        tap->onTap = [this, name] { mTapped.push_back(name); };
        return o;
    }

    // SDL_Event is a union, so only the member that fits the type is filled. The cast drops the
    // fraction of a point, which moves a place by less than one point in each direction.
    static SDL_Event mouse(Uint32 type, glm::vec2 at, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = button;
        e.button.x = static_cast<Sint32>(at.x);
        e.button.y = static_cast<Sint32>(at.y);
        return e;
    }

    // SDL gives touch positions as fractions of the window from 0 to 1, not as points, and tells
    // fingers apart by their id.
    static SDL_Event finger(Uint32 type, glm::vec2 fraction, SDL_FingerID id) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = fraction.x;
        e.tfinger.y = fraction.y;
        return e;
    }

    static SDL_Event key(SDL_Keycode k, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        return e;
    }

    std::vector<std::string> mTapped;
    // A letterboxed, high-DPI window: 900 x 900 points, 1800 x 1800 pixels.
    const glm::ivec2 WIN{900, 900};
    const glm::ivec2 OUT{1800, 1800};
};

// The cards are 110 wide with centres 40 apart, so they overlap, and the one created later is
// expected on top. Press and release both come before the step, so a click that fits inside one
// frame must still count.
TEST_F(WindowInput, ClickOnOverlappingCardsReachesTheTopOne) {
    card("Under", {0, -280}, 8);
    card("Over", {40, -284}, 3);
    glm::vec2 at = designToWindow({20, -282}, WIN, OUT);  // where both cards lie
    EXPECT_TRUE(routeSdlEvent(mouse(SDL_MOUSEBUTTONDOWN, at), WIN, OUT));
    EXPECT_TRUE(routeSdlEvent(mouse(SDL_MOUSEBUTTONUP, at), WIN, OUT));
    engine().step(1.0 / 60);
    EXPECT_EQ(mTapped, std::vector<std::string>{"Over"});

    // Only the bottom card is under its far left edge.
    mTapped.clear();
    // Under reaches about 55 to the left of its centre at 0, Over only to about 40 - 55 = -15, so
    // x = -45 hits Under alone.
    glm::vec2 left = designToWindow({-45, -280}, WIN, OUT);
    routeSdlEvent(mouse(SDL_MOUSEBUTTONDOWN, left), WIN, OUT);
    routeSdlEvent(mouse(SDL_MOUSEBUTTONUP, left), WIN, OUT);
    engine().step(1.0 / 60);
    EXPECT_EQ(mTapped, std::vector<std::string>{"Under"});
}

TEST_F(WindowInput, PressAndReleaseOnDifferentObjectsIsNoTap) {
    card("A", {-300, 0}, 0);
    card("B", {300, 0}, 0);
    routeSdlEvent(mouse(SDL_MOUSEBUTTONDOWN, designToWindow({-300, 0}, WIN, OUT)), WIN, OUT);
    routeSdlEvent(mouse(SDL_MOUSEBUTTONUP, designToWindow({300, 0}, WIN, OUT)), WIN, OUT);
    engine().step(1.0 / 60);
    EXPECT_TRUE(mTapped.empty());
}

TEST_F(WindowInput, TouchTapsOnceAndItsMouseEchoIsIgnored) {
    card("Card", {0, 0}, 0);
    glm::vec2 at = designToWindow({0, 0}, WIN, OUT);
    // The window's centre, 450 of 900 points, becomes the fraction 0.5.
    glm::vec2 frac = at / glm::vec2(WIN);
    EXPECT_TRUE(routeSdlEvent(finger(SDL_FINGERDOWN, frac, 7), WIN, OUT));
    // SDL repeats a touch as mouse events; they must not tap a second time.
    EXPECT_FALSE(routeSdlEvent(mouse(SDL_MOUSEBUTTONDOWN, at, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), WIN, OUT));
    EXPECT_FALSE(routeSdlEvent(finger(SDL_FINGERDOWN, frac, 8), WIN, OUT));  // a second finger
    // Finger 7 began the touch, so its release completes the tap although finger 8 came down in
    // between.
    EXPECT_TRUE(routeSdlEvent(finger(SDL_FINGERUP, frac, 7), WIN, OUT));
    EXPECT_FALSE(routeSdlEvent(mouse(SDL_MOUSEBUTTONUP, at, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), WIN, OUT));
    engine().step(1.0 / 60);
    EXPECT_EQ(mTapped, std::vector<std::string>{"Card"});
}

TEST_F(WindowInput, RightButtonDoesNotTap) {
    card("Card", {0, 0}, 0);
    glm::vec2 at = designToWindow({0, 0}, WIN, OUT);
    EXPECT_FALSE(routeSdlEvent(mouse(SDL_MOUSEBUTTONDOWN, at, SDL_BUTTON_RIGHT), WIN, OUT));
    EXPECT_FALSE(routeSdlEvent(mouse(SDL_MOUSEBUTTONUP, at, SDL_BUTTON_RIGHT), WIN, OUT));
    engine().step(1.0 / 60);
    EXPECT_TRUE(mTapped.empty());
}

// A mouse with no button down hovers: its place is kept for the frame after, until it presses or
// leaves the window; a touch never hovers.
TEST_F(WindowInput, AMouseHoversUntilItPressesOrLeaves) {
    glm::vec2 at = designToWindow({100, -50}, WIN, OUT);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    // The button state stays zero from the initialisation, so this is a move with nothing held
    // down.
    move.motion.x = static_cast<Sint32>(at.x);
    move.motion.y = static_cast<Sint32>(at.y);
    EXPECT_TRUE(routeSdlEvent(move, WIN, OUT));
    EXPECT_FALSE(Input::hoverPosition()) << "not before the next frame";
    engine().step(1.0 / 60);
    ASSERT_TRUE(Input::hoverPosition());
    // The tolerance covers the cut to whole points: x is 520.3 points, sent as 520, which reads
    // back as about 99.6.
    EXPECT_NEAR(Input::hoverPosition()->x, 100.0f, 1.0f);
    EXPECT_NEAR(Input::hoverPosition()->y, -50.0f, 1.0f);
    EXPECT_TRUE(mTapped.empty()) << "hovering taps nothing";
    EXPECT_TRUE(routeSdlEvent(mouse(SDL_MOUSEBUTTONDOWN, at), WIN, OUT));
    engine().step(1.0 / 60);
    EXPECT_FALSE(Input::hoverPosition()) << "pressed: no longer hovering";
    EXPECT_TRUE(routeSdlEvent(mouse(SDL_MOUSEBUTTONUP, at), WIN, OUT));
    // The same move is sent again after the release, so hovering is checked from a fresh motion
    // event.
    EXPECT_TRUE(routeSdlEvent(move, WIN, OUT));
    engine().step(1.0 / 60);
    EXPECT_TRUE(Input::hoverPosition());
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    EXPECT_TRUE(routeSdlEvent(leave, WIN, OUT));
    engine().step(1.0 / 60);
    EXPECT_FALSE(Input::hoverPosition()) << "off the window";
    move.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(routeSdlEvent(move, WIN, OUT)) << "a touch's echo";
}

TEST_F(WindowInput, EscapeAndAndroidBackAreTheBackKey) {
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        EXPECT_TRUE(routeSdlEvent(key(k), WIN, OUT));
        engine().step(1.0 / 60);
        EXPECT_TRUE(Input::backPressed());
        // The second step shows that the press lasts one frame, and it leaves the state clear for
        // the next key in the loop.
        engine().step(1.0 / 60);
        EXPECT_FALSE(Input::backPressed());
    }
    EXPECT_FALSE(routeSdlEvent(key(SDLK_q), WIN, OUT)) << "a key the game does not use";
}

TEST_F(WindowInput, GameKeysArePressedForTheFrameAfterThem) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        Key key;
    };
    // Several SDL keys may stand for one game key. The question mark is listed twice because some
    // layouts report it as Shift with the slash key and others as a key of its own.
    const Case cases[] = {
        {SDLK_LEFT, KMOD_NONE, Key::Left},     {SDLK_RIGHT, KMOD_NONE, Key::Right},
        {SDLK_UP, KMOD_NONE, Key::Up},         {SDLK_DOWN, KMOD_NONE, Key::Down},
        {SDLK_RETURN, KMOD_NONE, Key::Enter},  {SDLK_KP_ENTER, KMOD_NONE, Key::Enter},
        {SDLK_SPACE, KMOD_NONE, Key::Space},   {SDLK_h, KMOD_NONE, Key::H},
        {SDLK_l, KMOD_NONE, Key::L},           {SDLK_m, KMOD_NONE, Key::M},
        {SDLK_s, KMOD_NONE, Key::S},           {SDLK_t, KMOD_NONE, Key::T},
        {SDLK_F1, KMOD_NONE, Key::Help},       {SDLK_SLASH, KMOD_LSHIFT, Key::Help},
        {SDLK_QUESTION, KMOD_NONE, Key::Help}, {SDLK_n, KMOD_LCTRL, Key::NewMatch},
    };
    EXPECT_FALSE(routeSdlEvent(key(SDLK_n), WIN, OUT)) << "N alone is no key of the game";
    EXPECT_FALSE(routeSdlEvent(key(SDLK_h, KMOD_LCTRL), WIN, OUT)) << "nor is Ctrl with another letter";
    for (auto [sym, mod, k] : cases) {
        SCOPED_TRACE(Keys::name(k));
        EXPECT_TRUE(routeSdlEvent(key(sym, mod), WIN, OUT));
        EXPECT_FALSE(Keys::pressed(k)) << "not before the next frame";
        engine().step(1.0 / 60);
        EXPECT_TRUE(Keys::pressed(k));
        EXPECT_FALSE(Input::backPressed());
        engine().step(1.0 / 60);
        EXPECT_FALSE(Keys::pressed(k)) << "one frame only";
    }
    // A held key repeats; a repeat is not a second press.
    SDL_Event repeat = key(SDLK_SPACE);
    repeat.key.repeat = 1;
    EXPECT_FALSE(routeSdlEvent(repeat, WIN, OUT));
}

TEST_F(WindowInput, KeysWaitWhileSomethingCoversTheScenes) {
    bool covered = true;
    // The blocker reads the local flag by reference, so changing the flag is enough to cover or
    // uncover the scenes without setting it again.
    Keys::setBlocker([&] { return covered; });
    Keys::press(Key::Enter);
    Keys::press(Key::F11);
    engine().step(1.0 / 60);
    EXPECT_FALSE(Keys::pressed(Key::Enter)) << "nothing reaches the table behind a full-screen ad";
    EXPECT_TRUE(Keys::pressed(Key::F11)) << "the window's own key always works";
    covered = false;
    Keys::press(Key::Enter);
    engine().step(1.0 / 60);
    EXPECT_TRUE(Keys::pressed(Key::Enter));
    // The blocker refers to a local variable, so it has to be removed before this function
    // returns.
    Keys::setBlocker({});
}

}  // namespace
