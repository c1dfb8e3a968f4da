/*
 * Converts between the centred, y-up design space and output pixels or window coordinates, and
 * holds small helpers for the font path, renderer names and the headless back end. Letterbox::fit
 * computes one scale and two offsets, which the other Letterbox methods then apply. The window
 * functions build a fresh Letterbox on each call, so they keep no state when a window is resized.
 */
#include "platform/render.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

std::string resolveFontPath(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* env = std::getenv("MINDI_FONT"); env && *env) return env;
    return DEFAULT_FONT_PATH;
}

Letterbox Letterbox::fit(int outputWidth, int outputHeight) {
    Letterbox lb;
    lb.outputWidth = std::max(0, outputWidth);
    lb.outputHeight = std::max(0, outputHeight);
    if (lb.outputWidth == 0 || lb.outputHeight == 0) {
        // A minimised window: keep a usable mapping rather than dividing by zero later.
        lb.scale = 1.0f;
        return lb;
    }
    // The tighter axis sets the scale and the other gets the bars. An output of 1920 x 1200 gives
    // min(1.5, 1.67) = 1.5, offsetX 0 and offsetY 60.
    lb.scale = std::min(lb.outputWidth / DESIGN_WIDTH, lb.outputHeight / DESIGN_HEIGHT);
    lb.offsetX = (lb.outputWidth - DESIGN_WIDTH * lb.scale) * 0.5f;
    lb.offsetY = (lb.outputHeight - DESIGN_HEIGHT * lb.scale) * 0.5f;
    return lb;
}

// With that 1920 x 1200 output the design origin lands on pixel (960, 600). The y term is
// subtracted because pixels count downwards.
glm::vec2 Letterbox::toPixels(glm::vec2 d) const {
    return {offsetX + (d.x + DESIGN_WIDTH * 0.5f) * scale, offsetY + (DESIGN_HEIGHT * 0.5f - d.y) * scale};
}

glm::vec2 Letterbox::toDesign(glm::vec2 p) const {
    return {(p.x - offsetX) / scale - DESIGN_WIDTH * 0.5f, DESIGN_HEIGHT * 0.5f - (p.y - offsetY) / scale};
}

// The left and top edges belong to the area, the right and bottom ones do not.
bool Letterbox::inside(glm::vec2 p) const {
    return p.x >= offsetX && p.y >= offsetY && p.x < offsetX + DESIGN_WIDTH * scale &&
           p.y < offsetY + DESIGN_HEIGHT * scale;
}

namespace {
glm::vec2 pixelsPerWindowUnit(glm::ivec2 windowSize, glm::ivec2 outputSize) {
    // A window without a size would mean dividing by zero, so units and pixels are taken as equal.
    if (windowSize.x <= 0 || windowSize.y <= 0) return {1.0f, 1.0f};
    return {float(outputSize.x) / float(windowSize.x), float(outputSize.y) / float(windowSize.y)};
}
}  // namespace

glm::vec2 windowToDesign(glm::vec2 windowPoint, glm::ivec2 windowSize, glm::ivec2 outputSize) {
    return Letterbox::fit(outputSize.x, outputSize.y)
        .toDesign(windowPoint * pixelsPerWindowUnit(windowSize, outputSize));
}

glm::vec2 designToWindow(glm::vec2 design, glm::ivec2 windowSize, glm::ivec2 outputSize) {
    // Divides by the same factor that windowToDesign multiplies by, so the two undo each other up
    // to rounding.
    return Letterbox::fit(outputSize.x, outputSize.y).toPixels(design) /
           pixelsPerWindowUnit(windowSize, outputSize);
}

bool parseRendererKind(const std::string& name, RendererKind& out) {
    if (name == "software") {
        out = RendererKind::Software;
        return true;
    }
    if (name == "accelerated") {
        out = RendererKind::Accelerated;
        return true;
    }
    return false;
}

const char* rendererKindName(RendererKind kind) {
    return kind == RendererKind::Software ? "software" : "accelerated";
}

bool NullRenderer::saveScreenshot(const std::string& path, std::string& error) {
    error = "cannot save '" + path + "': the headless back end draws nothing";
    return false;
}

}  // namespace platform
