#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame_diff.h"
#include "platform/render.h"
#include "platform/window_manager.h"

namespace platform {

class SceneDrawer;
class X11Frame;
class Text;

// At most this much memory holds copies of turned pictures that stay still.
inline constexpr size_t TURNED_PICTURE_BYTES = size_t(4) << 20;

// Counters of the texture caches, for tests and benchmarks.
struct RenderStats {
    size_t spriteTextures = 0;
    size_t textTextures = 0;
    size_t quads = 0;           // drawn in the last frame
    size_t turnedPictures = 0;  // copies of turned pictures kept for drawing again
    size_t turnedBytes = 0;
    size_t spriteBytes = 0;  // pixels held by the textures of sprites, scaled copies and labels
    size_t scaledBytes = 0;
    size_t textBytes = 0;
    size_t groups = 0;  // things drawn from one picture in the last frame (cards), and those pictures
    size_t groupPictures = 0;
    size_t groupBytes = 0;
    size_t drawables = 0;  // images and labels the last frame looked at, and those worked out again
    size_t remade = 0;
};

// Draws into an SDL software renderer on a memory surface: no window, no video subsystem,
// identical pixels on every run. Used for --screenshot and tests.
class OffscreenRenderer : public Renderer {
  public:
    // Throws RenderError when the surface or the font cannot be had.
    OffscreenRenderer(int width, int height, const std::string& fontPath = resolveFontPath());
    ~OffscreenRenderer() override;

    void render() override;
    // Redraws only the changed rectangles (the same pixels as a whole redraw).
    bool renderIfChanged() override;
    bool saveScreenshot(const std::string& path, std::string& error) override;
    // The rectangles the last renderIfChanged drew, or one covering the picture for a whole
    // frame; empty when nothing changed.
    const std::vector<PixelRect>& lastDrawnRects() const { return mDrawn; }

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // The last frame as straight RGBA, top row first.
    std::vector<uint8_t> pixels() const;
    // One pixel of the last frame as RGBA.
    glm::u8vec4 pixel(int x, int y) const;
    RenderStats stats() const;
    // Where the letters of a label at this world transform fall in this picture: the box round
    // every pixel the font inks, in design units. False when the label draws nothing.
    bool textInk(const Text& text, const glm::mat4& world, glm::vec2& lo, glm::vec2& hi);
    // The economical ways of drawing, on by default: while nothing is made, moved in the tree,
    // switched or destroyed, a frame looks only at the things it drew last time (off: it walks the
    // whole scene every frame); a card and the marks on it are copied from one picture of the card
    // (off: drawn layer by layer). The pictures are the same either way.
    void setIncrementalCollect(bool on);

  private:
    int mWidth;
    int mHeight;
    SDL_Surface* mSurface = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    std::unique_ptr<SceneDrawer> mDrawer;
    std::vector<PixelRect> mDrawn;
};

struct WindowSettings {
    std::string title = "Mindi";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    // Where the window's top left goes (a remembered place); unset, or off every display: centred.
    bool hasPosition = false;
    int x = 0;
    int y = 0;
    std::string fontPath = resolveFontPath();
    RendererKind renderer = RendererKind::Software;
    // Software drawing on X: into a picture shared with the X server, shown without waiting for it
    // (off: SDL's window surface, which waits for the server after every frame).
    bool sharedFrame = true;
    // The window's icon: iconSize x iconSize straight RGBA pixels; none when empty.
    int iconSize = 0;
    std::vector<uint8_t> iconRgba;
};

// A window shows a move once it adds up to this many pixels at some corner of what moved, or
// when it stops: a slow spin is not drawn and presented again for every fraction of a pixel.
inline constexpr float SMALLEST_SHOWN_MOVE = 1.0f;

// A resizable, high-DPI aware SDL window. Input events go to Input in design units.
class WindowRenderer : public Renderer {
  public:
    // Throws RenderError when no window or renderer can be created.
    explicit WindowRenderer(const WindowSettings& settings);
    ~WindowRenderer() override;

    void render() override;  // draws and presents
    bool renderIfChanged() override;
    bool saveScreenshot(const std::string& path, std::string& error) override;
    // Something moved by less than SMALLEST_SHOWN_MOVE that the window does not show yet: the
    // loop must step again soon, as if the frame had been drawn.
    bool pending() const;
    // When the window must next look at the scene for the slow movers (things whose small moves it
    // holds until they add up to SMALLEST_SHOWN_MOVE) to have moved that much, when the last frame
    // changed nothing else; REST_FOR_EVER when there are none or something else changed. Engine time.
    double nextSlowMove() const;

    // Reads pending window events: pointer and back key to Input, close to engine().quit(),
    // F11 to fullscreen.
    void pollEvents();
    // Sleeps until an event comes or `seconds` pass (negative: no limit), then reads every
    // pending event as pollEvents does. Returns true when an event came.
    bool waitEvents(double seconds);
    void toggleFullscreen();
    // size x size straight RGBA pixels; nothing when they do not add up.
    void setIcon(int size, const std::vector<uint8_t>& rgba);
    // The name the desktop shows for the window (its title bar, the task switcher).
    void setTitle(const std::string& title);
    bool isFullscreen() const;
    // The window's place and size when not full screen (while full screen: where it will return
    // to), for the next start.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool fullscreen = false;
    };
    Geometry geometry() const;
    bool vsync() const { return mVsync; }
    RendererKind kind() const { return mKind; }
    glm::ivec2 windowSize() const;
    glm::ivec2 outputSize() const;

  private:
    void handleEvent(const SDL_Event& e);
    bool waitEventsWithSdl(double seconds);
    static bool takeQuitSignal();
    void noteWindowedPlace();
    bool ensureTarget();  // software: a renderer on the window's current surface
    void releaseTarget();
    void drawWhole();
    void present(const std::vector<PixelRect>* rects);
    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    SDL_Surface* mSurface = nullptr;  // the window's, which a software renderer draws into
    std::unique_ptr<SceneDrawer> mDrawer;
    std::string mFontPath;
    RendererKind mKind = RendererKind::Software;
    bool mSurfaceStale = false;
    bool mVsync = false;
    // Full screen without a window manager: a borderless window over the display, made by hand.
    bool mManualFullscreen = false;
    SDL_Rect mWindowed{0, 0, 0, 0};  // the inside of the window, as SDL places it
    // The window manager's frame round it: a window asked for at (x, y) has its frame there.
    int mFrameLeft = 0, mFrameTop = 0;
    // On X the loop sleeps on the display's connection itself; SDL reads it when input came, and at
    // least this often.
    static constexpr Uint64 READ_AT_LEAST_EVERY_MS = 5000;
    // Rests up to this long are slept on the clock alone: the next frame is that close.
    static constexpr double SHORT_REST = 0.05;
    X11Connection mX11;
    Uint64 mLastRead = 0;
    bool mOwnFrame = true;
    std::unique_ptr<X11Frame> mFrame;
};

// Sends one SDL event to Input (pointer, touch, back key). Returns true when it was used.
// Window coordinates are mapped through the letterbox of an output of outputSize pixels.
bool routeSdlEvent(const SDL_Event& event, glm::ivec2 windowSize, glm::ivec2 outputSize);

// Writes RGBA pixels (top row first) as a PNG; false with a reason on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace platform
