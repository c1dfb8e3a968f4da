#pragma once
// The browser's drawing back end: the scene tree drawn on a 2D canvas through the page's glue.
// renderIfChanged() draws again only what changed since the last frame (FrameDiff decides), and
// nothing at all when nothing did.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/frame_diff.h"
#include "platform/render.h"
#include "platform/sprite.h"
#include "platform/web/page.h"

namespace platform {

class Image;
class Text;
class SceneObject;

struct WebRenderStats {
    uint64_t frames = 0;        // render() calls
    uint64_t drawnFrames = 0;   // of them, frames that drew anything
    uint64_t fullFrames = 0;    // of them, frames that drew the whole canvas
    size_t ops = 0;             // ops in the last frame's scene
    size_t lastDrawnOps = 0;    // ops sent to the canvas in the last frame that drew
    double lastDirtyShare = 0;  // share of the canvas drawn again in the last frame that drew
    size_t spriteHandles = 0;
    size_t textHandles = 0;
};

class WebRenderer : public Renderer {
  public:
    WebRenderer();
    ~WebRenderer() override;

    // The whole frame.
    void render() override;
    bool renderIfChanged() override;
    // The canvas as the next frame shows it, kept by the page under `name`.
    bool saveScreenshot(const std::string& name, std::string& error) override;
    // The next frame draws everything (resize, a lost canvas, a page shown again).
    void invalidate() { mDiff.invalidate(); }
    const WebRenderStats& stats() const { return mStats; }
    const Letterbox& letterbox() const { return mLetterbox; }

  private:
    struct Op {
        float f[web::DRAW_OP_FLOATS];
    };
    struct SpriteHandle {
        int handle = 0;
        std::weak_ptr<const Sprite> sprite;
    };
    struct TextHandle {
        std::string key;
        int handle = 0;
        int width = 0;
        int height = 0;
        uint64_t serial = 0;  // never reused, unlike the page's handles
    };

    FrameDiff::Change collect(std::vector<PixelRect>& dirty);
    void collectObject(SceneObject* o, const glm::mat4& parent, uint64_t parentStamp);
    void addImage(const Image& img, const glm::mat4& world);
    void addText(const Text& t, const glm::mat4& world);
    void addQuad(web::OpKind kind, int handle, uint64_t serial, const glm::mat4& world, glm::vec2 tl,
                 glm::vec2 size, glm::vec4 color, bool snap);
    void draw(const std::vector<PixelRect>& rects, bool whole);
    int spriteHandle(const SpritePtr& s);
    const TextHandle* textHandle(const std::string& text, int px, int wrapPx, int align, int rgb);
    void sweep();
    void warnOnce(const std::string& line);

    Letterbox mLetterbox;
    PixelRect mViewport;
    FrameDiff mDiff;
    std::vector<Op> mOps;
    uint64_t mItemState = 0;  // fingerprint of the ops of the component being collected
    uint64_t mNextSerial = 1;
    std::unordered_map<uint64_t, SpriteHandle> mSprites;
    std::list<TextHandle> mTextLru;
    std::unordered_map<std::string, std::list<TextHandle>::iterator> mTextIndex;
    std::vector<std::string> mWarned;
    WebRenderStats mStats;
    std::vector<float> mOpBuffer;
};

}  // namespace platform
