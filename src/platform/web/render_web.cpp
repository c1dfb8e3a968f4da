#include "platform/web/render_web.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace platform {

namespace {

// Text above this many pixels is drawn from a smaller picture, scaled up (as on the desktop).
constexpr int MAX_TEXT_PX = 320;
constexpr size_t TEXT_CACHE_ENTRIES = 512;
// How often (frames) pictures of sprites that no longer exist are let go.
constexpr uint64_t SWEEP_FRAMES = 120;
// Past this share of the canvas one full frame is cheaper than several clipped ones.
constexpr double FULL_FRAME_SHARE = 0.6;
// Changed ops past this count are not worth sorting into rectangles: one box holds them.
constexpr size_t MAX_BOXES_TO_MERGE = 96;

int rgbOf(glm::vec4 c) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// The 2D part of a world matrix.
struct Affine2 {
    glm::vec2 ax, ay, t;
    static Affine2 of(const glm::mat4& m) { return {{m[0].x, m[0].y}, {m[1].x, m[1].y}, {m[3].x, m[3].y}}; }
    glm::vec2 apply(glm::vec2 p) const { return ax * p.x + ay * p.y + t; }
    float det() const { return ax.x * ay.y - ay.x * ax.y; }
    bool axisAligned() const {
        return std::abs(ax.y) < 1e-5f && std::abs(ay.x) < 1e-5f && ax.x > 0.0f && ay.y > 0.0f;
    }
};

// Boxes are x0, y0, x1, y1.
float area(const glm::vec4& b) {
    return std::max(0.0f, b.z - b.x) * std::max(0.0f, b.w - b.y);
}
glm::vec4 unite(const glm::vec4& a, const glm::vec4& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

}  // namespace

bool WebRenderer::Op::operator==(const Op& o) const {
    return std::memcmp(f, o.f, sizeof f) == 0;
}

WebRenderer::WebRenderer() = default;

WebRenderer::~WebRenderer() {
    for (auto& [id, s] : mSprites) mindi_handle_release(s.handle);
    for (auto& t : mTextLru) mindi_handle_release(t.handle);
}

void WebRenderer::render() {
    ++mStats.frames;
    const int w = mindi_canvas_width(), h = mindi_canvas_height();
    Letterbox lb = Letterbox::fit(w, h);
    if (lb.outputWidth != mLetterbox.outputWidth || lb.outputHeight != mLetterbox.outputHeight) mFull = true;
    mLetterbox = lb;
    mOps.clear();
    if (w > 0 && h > 0)
        for (SceneObject* root : Input::drawRoots()) collect(root, glm::mat4(1.0f));
    mStats.ops = mOps.size();
    if (mStats.frames % SWEEP_FRAMES == 0) sweep();
    if (w <= 0 || h <= 0) return;

    std::vector<glm::vec4> rects;
    if (!mFull) {
        rects = dirtyRects();
        if (rects.empty()) return;  // the canvas already shows this frame
        double share = 0;
        for (const glm::vec4& r : rects) share += area(r);
        share /= static_cast<double>(w) * h;
        if (share > FULL_FRAME_SHARE) mFull = true;
    }
    if (mFull) rects = {glm::vec4(0, 0, w, h)};

    // Send the ops that touch a changed rectangle, each rectangle as x, y, width, height.
    std::vector<float> rectFloats;
    double drawnArea = 0;
    for (const glm::vec4& r : rects) {
        rectFloats.insert(rectFloats.end(), {r.x, r.y, r.z - r.x, r.w - r.y});
        drawnArea += area(r);
    }
    mOpBuffer.clear();
    size_t sent = 0;
    for (const Op& op : mOps) {
        const glm::vec4 b{op.f[10], op.f[11], op.f[12], op.f[13]};
        bool touches = false;
        for (const glm::vec4& r : rects)
            touches = touches || (b.x < r.z && b.z > r.x && b.y < r.w && b.w > r.y);
        if (!touches) continue;
        mOpBuffer.insert(mOpBuffer.end(), op.f, op.f + web::DRAW_OP_FLOATS);
        ++sent;
    }
    const float areaBox[4] = {lb.offsetX, lb.offsetY, DESIGN_WIDTH * lb.scale, DESIGN_HEIGHT * lb.scale};
    mindi_draw(areaBox, rectFloats.data(), static_cast<int>(rects.size()), mOpBuffer.data(),
               static_cast<int>(sent));
    ++mStats.drawnFrames;
    if (mFull) ++mStats.fullFrames;
    mStats.lastDrawnOps = sent;
    mStats.lastDirtyShare = drawnArea / (static_cast<double>(w) * h);
    mStats.spriteHandles = mSprites.size();
    mStats.textHandles = mTextLru.size();
    mFull = false;
    mShown.swap(mOps);
}

bool WebRenderer::saveScreenshot(const std::string& name, std::string& error) {
    render();
    if (mindi_canvas_width() <= 0 || mindi_canvas_height() <= 0) {
        error = fmt::format("cannot keep '{}': the canvas has no size", name);
        return false;
    }
    mindi_screenshot(name.c_str());
    return true;
}

void WebRenderer::collect(SceneObject* o, const glm::mat4& parent) {
    if (!o->activeSelf() || o->isDestroyed()) return;
    glm::mat4 world = parent * o->localMatrix();
    for (auto& c : o->components()) {
        if (c->isDestroyedFlag() || !c->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(c.get()))
            addImage(*img, world);
        else if (auto* txt = dynamic_cast<Text*>(c.get()))
            addText(*txt, world);
    }
    for (size_t i = 0; i < o->childCount(); ++i) collect(o->child(i), world);
}

void WebRenderer::addImage(const Image& img, const glm::mat4& world) {
    glm::vec2 size = img.size();
    if (size.x <= 0.0f || size.y <= 0.0f || img.mColor.a <= 0.0f) return;
    int handle = 0;
    web::OpKind kind = web::OpKind::Rect;
    if (img.mSprite) {
        handle = spriteHandle(img.mSprite);
        if (handle == 0) return;
        kind = img.mCircleMask ? web::OpKind::MaskedSprite : web::OpKind::Sprite;
    }
    addQuad(kind, handle, world, {-size.x * 0.5f, size.y * 0.5f}, size, img.mColor, false);
}

void WebRenderer::addText(const Text& t, const glm::mat4& world) {
    if (t.mText.empty() || t.mColor.a <= 0.0f || t.mFontSize <= 0.0f) return;
    Affine2 m = Affine2::of(world);
    if (std::abs(m.det()) < 1e-8f) return;
    const float pxPerUnit = glm::length(m.ay) * mLetterbox.scale;
    const float want = t.mFontSize * pxPerUnit;
    if (want < 1.0f) return;
    const int px = std::min(MAX_TEXT_PX, static_cast<int>(std::lround(want)));
    // Local units per picture pixel: 1:1 with the canvas unless the size was capped.
    const float unitsPerPx = px == std::lround(want) ? 1.0f / pxPerUnit : t.mFontSize / px;
    const int wrapPx = t.mBoxWidth > 0.0f ? std::max(1, static_cast<int>(t.mBoxWidth / unitsPerPx)) : 0;
    const int align = t.mAlign == TextAlign::Left ? 0 : t.mAlign == TextAlign::Right ? 2 : 1;
    const TextHandle* tex = textHandle(t.mText, px, wrapPx, align, rgbOf(t.mColor));
    if (!tex) return;
    const float w = tex->width * unitsPerPx, h = tex->height * unitsPerPx;
    const float box = t.mBoxWidth > 0.0f ? t.mBoxWidth : w;
    const float x0 = align == 0 ? -box * 0.5f : align == 2 ? box * 0.5f - w : -w * 0.5f;
    const float y0 = h * 0.5f;
    if (t.mShadow) {
        const float d = std::max(unitsPerPx * 1.5f, t.mFontSize * 0.06f);
        if (const TextHandle* shadow = textHandle(t.mText, px, wrapPx, align, 0))
            addQuad(web::OpKind::Text, shadow->handle, world, {x0 + d, y0 - d}, {w, h},
                    {0.0f, 0.0f, 0.0f, t.mColor.a * 0.55f}, true);
        tex = textHandle(t.mText, px, wrapPx, align, rgbOf(t.mColor));  // the shadow may have evicted it
        if (!tex) return;
    }
    addQuad(web::OpKind::Text, tex->handle, world, {x0, y0}, {w, h}, t.mColor, true);
}

void WebRenderer::addQuad(web::OpKind kind, int handle, const glm::mat4& world, glm::vec2 tl, glm::vec2 size,
                          glm::vec4 color, bool snap) {
    Affine2 m = Affine2::of(world);
    if (std::abs(m.det()) < 1e-8f) return;  // edge-on
    glm::vec2 p0 = mLetterbox.toPixels(m.apply(tl));
    glm::vec2 p1 = mLetterbox.toPixels(m.apply(tl + glm::vec2(size.x, 0)));
    glm::vec2 p3 = mLetterbox.toPixels(m.apply(tl + glm::vec2(0, -size.y)));
    if (snap && m.axisAligned()) {
        // Whole pixels keep upright text sharp.
        glm::vec2 d = glm::round(p0) - p0;
        p0 += d, p1 += d, p3 += d;
    }
    const glm::vec2 p2 = p1 + (p3 - p0);
    Op op;
    op.f[0] = static_cast<float>(kind);
    op.f[1] = static_cast<float>(handle);
    op.f[2] = static_cast<float>(rgbOf(color));
    op.f[3] = std::clamp(color.a, 0.0f, 1.0f);
    op.f[4] = p1.x - p0.x, op.f[5] = p1.y - p0.y;
    op.f[6] = p3.x - p0.x, op.f[7] = p3.y - p0.y;
    op.f[8] = p0.x, op.f[9] = p0.y;
    // Bounds, a pixel wider for the smoothed edge.
    op.f[10] = std::floor(std::min({p0.x, p1.x, p2.x, p3.x})) - 1.0f;
    op.f[11] = std::floor(std::min({p0.y, p1.y, p2.y, p3.y})) - 1.0f;
    op.f[12] = std::ceil(std::max({p0.x, p1.x, p2.x, p3.x})) + 1.0f;
    op.f[13] = std::ceil(std::max({p0.y, p1.y, p2.y, p3.y})) + 1.0f;
    const float W = static_cast<float>(mLetterbox.outputWidth),
                H = static_cast<float>(mLetterbox.outputHeight);
    if (op.f[12] <= 0 || op.f[13] <= 0 || op.f[10] >= W || op.f[11] >= H) return;  // off the canvas
    mOps.push_back(op);
}

int WebRenderer::spriteHandle(const SpritePtr& s) {
    auto it = mSprites.find(s->id);
    if (it != mSprites.end()) return it->second.handle;
    int handle = 0;
    if (s->rgba.empty()) {
        handle = mindi_sprite_atlas(s->name.c_str());
        if (handle == 0)
            warnOnce(fmt::format("render: sprite '{}' is not in the baked art; not drawn", s->name));
    } else if (s->width > 0 && s->height > 0 &&
               s->rgba.size() == static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4) {
        handle = mindi_sprite_pixels(s->rgba.data(), s->width, s->height);
    } else {
        warnOnce(fmt::format("render: sprite '{}' has {} bytes for {}x{} pixels; not drawn", s->name,
                             s->rgba.size(), s->width, s->height));
    }
    // A failed sprite is remembered too, so it is reported once and not asked for every frame.
    mSprites[s->id] = {handle, s};
    return handle;
}

const WebRenderer::TextHandle* WebRenderer::textHandle(const std::string& text, int px, int wrapPx, int align,
                                                       int rgb) {
    std::string key = fmt::format("{}|{}|{}|{:06x}|{}", px, wrapPx, align, rgb, text);
    auto it = mTextIndex.find(key);
    if (it != mTextIndex.end()) {
        mTextLru.splice(mTextLru.begin(), mTextLru, it->second);
        return &*it->second;
    }
    int handle = mindi_text_make(text.c_str(), px, wrapPx, align, rgb);
    if (handle == 0) {
        warnOnce(fmt::format("render: cannot lay out text '{}'", text));
        return nullptr;
    }
    mTextLru.push_front({key, handle, mindi_text_width(handle), mindi_text_height(handle)});
    mTextIndex[key] = mTextLru.begin();
    while (mTextLru.size() > TEXT_CACHE_ENTRIES) {
        mindi_handle_release(mTextLru.back().handle);
        mTextIndex.erase(mTextLru.back().key);
        mTextLru.pop_back();
    }
    return &mTextLru.front();
}

void WebRenderer::sweep() {
    for (auto it = mSprites.begin(); it != mSprites.end();) {
        if (it->second.sprite.expired()) {
            if (it->second.handle) mindi_handle_release(it->second.handle);
            it = mSprites.erase(it);
        } else {
            ++it;
        }
    }
}

// The ops that differ between the canvas and this frame lie between the longest common start
// and end of the two lists; every pixel outside their boxes is drawn by the same ops in the same
// order in both, so it is already right.
std::vector<glm::vec4> WebRenderer::dirtyRects() {
    const std::vector<Op>& a = mShown;
    const std::vector<Op>& b = mOps;
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    if (head == a.size() && head == b.size()) return {};
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::vector<glm::vec4> boxes;
    for (const std::vector<Op>* list : {&a, &b})
        for (size_t i = head; i < list->size() - tail; ++i) {
            const Op& op = (*list)[i];
            boxes.emplace_back(op.f[10], op.f[11], op.f[12], op.f[13]);
        }
    const float W = static_cast<float>(mLetterbox.outputWidth),
                H = static_cast<float>(mLetterbox.outputHeight);
    for (glm::vec4& r : boxes)
        r = {std::max(0.0f, r.x), std::max(0.0f, r.y), std::min(W, r.z), std::min(H, r.w)};
    if (boxes.size() > MAX_BOXES_TO_MERGE) {
        glm::vec4 all = boxes[0];
        for (const glm::vec4& r : boxes) all = unite(all, r);
        return {all};
    }
    // Boxes whose union covers no more than the two do become one; then, while there are too many,
    // the pair that adds the least area is merged.
    auto cost = [&](size_t i, size_t j) {
        return area(unite(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size();) {
                if (cost(i, j) <= 0.0f) {
                    boxes[i] = unite(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<long>(j));
                    merged = true;
                } else {
                    ++j;
                }
            }
    }
    while (boxes.size() > MAX_DIRTY_RECTS) {
        size_t bi = 0, bj = 1;
        float best = INFINITY;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                if (float c = cost(i, j); c < best) best = c, bi = i, bj = j;
        boxes[bi] = unite(boxes[bi], boxes[bj]);
        boxes.erase(boxes.begin() + static_cast<long>(bj));
    }
    return boxes;
}

void WebRenderer::warnOnce(const std::string& line) {
    if (std::find(mWarned.begin(), mWarned.end(), line) != mWarned.end()) return;
    mWarned.push_back(line);
    Log::warning(line);
}

}  // namespace platform
