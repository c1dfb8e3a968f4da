#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// The design space every scene is laid out in: 1280 x 720 units, origin at the centre, y up.
inline constexpr float DESIGN_WIDTH = 1280.0f;
inline constexpr float DESIGN_HEIGHT = 720.0f;

// The smallest window the game opens: the design space at three quarters, where the smallest
// label (15 units) is still drawn 11 pixels high.
inline const glm::ivec2 MIN_WINDOW_SIZE{960, 540};
inline constexpr float SMALLEST_TEXT_PIXELS = 11.0f;

// Where the font comes from when nothing else is said.
inline constexpr const char* DEFAULT_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The font to use: the given path, else $MINDI_FONT, else the system's DejaVu Sans Bold.
std::string resolveFontPath(const std::string& given = "");

// How a window draws. Software: SDL's software renderer on the window's own surface; only the
// rectangles that changed are drawn and sent to the display. Accelerated: SDL's GPU renderer
// (OpenGL and the like); a changed frame is drawn whole.
enum class RendererKind { Software, Accelerated };
// "software" / "accelerated"; false for anything else.
bool parseRendererKind(const std::string& name, RendererKind& out);
const char* rendererKindName(RendererKind kind);

// A back end could not be set up (no font, no window, no memory for the surface).
class RenderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Fits the design space into an output of w x h pixels, keeping its aspect; the rest of the
// output is black bars.
struct Letterbox {
    int outputWidth = 0;
    int outputHeight = 0;
    float scale = 1.0f;  // output pixels per design unit
    float offsetX = 0.0f;
    float offsetY = 0.0f;

    static Letterbox fit(int outputWidth, int outputHeight);
    // Design point (y up) to output pixel (y down), and back.
    glm::vec2 toPixels(glm::vec2 design) const;
    glm::vec2 toDesign(glm::vec2 pixel) const;
    // True when an output pixel lies inside the design area rather than a bar.
    bool inside(glm::vec2 pixel) const;
};

// A point of a window (in window coordinates, which differ from output pixels on high-DPI
// screens) mapped into design units.
glm::vec2 windowToDesign(glm::vec2 windowPoint, glm::ivec2 windowSize, glm::ivec2 outputSize);
glm::vec2 designToWindow(glm::vec2 design, glm::ivec2 windowSize, glm::ivec2 outputSize);

// Draws the loaded scene: the roots in draw order, each active object then its children in
// sibling order, every enabled Image and Text at the object's world transform.
//
// This is the whole drawing interface a back end implements (SDL window, offscreen picture,
// browser canvas). The frame loop calls renderIfChanged() after every engine step; a back end
// compares the frame with the last one it showed (FrameDiff does that for any back end) and
// draws and presents nothing when they are the same.
class Renderer {
  public:
    virtual ~Renderer() = default;
    // Draws and shows one whole frame of the scene as it is now.
    virtual void render() = 0;
    // Draws and shows the frame only if it differs from the last one shown, redrawing as little
    // as the back end can. Returns true when something was shown.
    virtual bool renderIfChanged() {
        render();
        return true;
    }
    // Draws the scene and writes it as a PNG. On failure returns false with a reason.
    virtual bool saveScreenshot(const std::string& path, std::string& error) = 0;
    // Frames shown so far (by render or renderIfChanged).
    uint64_t framesPresented() const { return mPresented; }

  protected:
    uint64_t mPresented = 0;
};

// Headless: draws nothing.
class NullRenderer : public Renderer {
  public:
    void render() override {}
    bool renderIfChanged() override { return false; }
    bool saveScreenshot(const std::string& path, std::string& error) override;
};

}  // namespace platform
