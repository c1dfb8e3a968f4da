/*
 * Turns the scene's images and texts into flat draw ops that the page's JavaScript paints on the
 * canvas. For each frame collect() fits the letterbox, walks the draw roots and gives the frame
 * diff a fingerprint and bounds for each component that drew something; draw() then sends the ops
 * that touch a changed rectangle, or the whole canvas. The letterbox comes first because ops are
 * in device pixels. Pictures live in the page behind integer handles: sprites stay until a
 * periodic sweep finds them expired, texts in a least-recently-used cache.
 */
#include "platform/web/render_web.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace platform {

namespace {

// Text above this many pixels is drawn from a smaller picture, scaled up (as on the desktop).
constexpr int MAX_TEXT_PX = 320;
// A shadowed text takes two entries, one per colour, unless it is black itself.
constexpr size_t TEXT_CACHE_ENTRIES = 512;
// How often (frames) pictures of sprites that no longer exist are let go.
constexpr uint64_t SWEEP_FRAMES = 120;

// Channels are clamped and rounded: (1, 0.5, 0) gives 0xff8000. Alpha is left out, as it travels
// separately in the op.
int rgbOf(glm::vec4 c) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// The 2D part of a world matrix.
struct Affine2 {
    glm::vec2 ax, ay, t;
    // GLM matrices are column-major: m[0] and m[1] are where the x and y axes go, m[3] is the
    // translation.
    static Affine2 of(const glm::mat4& m) { return {{m[0].x, m[0].y}, {m[1].x, m[1].y}, {m[3].x, m[3].y}}; }
    glm::vec2 apply(glm::vec2 p) const { return ax * p.x + ay * p.y + t; }
    float det() const { return ax.x * ay.y - ay.x * ax.y; }
    // True only for upright, unmirrored transforms; a negative scale fails the last two tests.
    bool axisAligned() const {
        return std::abs(ax.y) < 1e-5f && std::abs(ay.x) < 1e-5f && ax.x > 0.0f && ay.y > 0.0f;
    }
};

}  // namespace

WebRenderer::WebRenderer() = default;

WebRenderer::~WebRenderer() {
    for (auto& [id, s] : mSprites) mindi_handle_release(s.handle);
    for (auto& t : mTextLru) mindi_handle_release(t.handle);
}

FrameDiff::Change WebRenderer::collect(std::vector<PixelRect>& dirty) {
    ++mStats.frames;
    const int w = mindi_canvas_width(), h = mindi_canvas_height();
    mLetterbox = Letterbox::fit(w, h);
    mViewport = {static_cast<int>(std::lround(mLetterbox.offsetX)),
                 static_cast<int>(std::lround(mLetterbox.offsetY)),
                 static_cast<int>(std::lround(DESIGN_WIDTH * mLetterbox.scale)),
                 static_cast<int>(std::lround(DESIGN_HEIGHT * mLetterbox.scale))};
    mOps.clear();
    mDiff.begin(w, h);
    if (w > 0 && h > 0)
        for (SceneObject* root : Input::drawRoots()) collectObject(root, glm::mat4(1.0f), 0);
    mStats.ops = mOps.size();
    // Runs after the walk: sprites drawn in this frame are still owned by their images, so their
    // handles stay.
    if (mStats.frames % SWEEP_FRAMES == 0) sweep();
    return mDiff.finish(dirty);
}

void WebRenderer::render() {
    std::vector<PixelRect> dirty;
    // The changed rectangles are ignored, but the walk is still needed to rebuild mOps and keep
    // the diff up to date.
    collect(dirty);
    draw({}, true);
}

bool WebRenderer::renderIfChanged() {
    std::vector<PixelRect> dirty;
    FrameDiff::Change change = collect(dirty);
    if (change == FrameDiff::Change::None) return false;
    draw(dirty, change == FrameDiff::Change::Full);
    return true;
}

// Sends the ops that touch a changed rectangle; the page clears each rectangle and draws them in it.
void WebRenderer::draw(const std::vector<PixelRect>& rects, bool whole) {
    const int w = mLetterbox.outputWidth, h = mLetterbox.outputHeight;
    if (w <= 0 || h <= 0) return;
    std::vector<PixelRect> areas = whole ? std::vector<PixelRect>{PixelRect{0, 0, w, h}} : rects;
    std::vector<float> rectFloats;
    double drawn = 0;
    for (const PixelRect& r : areas) {
        rectFloats.insert(rectFloats.end(), {float(r.x), float(r.y), float(r.w), float(r.h)});
        drawn += static_cast<double>(r.area());
    }
    mOpBuffer.clear();
    size_t sent = 0;
    for (const Op& op : mOps) {
        // The op stores its bounds as left, top, right, bottom; PixelRect wants a position and a
        // size.
        const PixelRect b{int(op.f[10]), int(op.f[11]), int(op.f[12] - op.f[10]), int(op.f[13] - op.f[11])};
        bool touches = false;
        for (const PixelRect& r : areas) touches = touches || b.intersects(r);
        if (!touches) continue;
        mOpBuffer.insert(mOpBuffer.end(), op.f, op.f + web::DRAW_OP_FLOATS);
        ++sent;
    }
    const float areaBox[4] = {mLetterbox.offsetX, mLetterbox.offsetY, DESIGN_WIDTH * mLetterbox.scale,
                              DESIGN_HEIGHT * mLetterbox.scale};
    mindi_draw(areaBox, rectFloats.data(), static_cast<int>(areas.size()), mOpBuffer.data(),
               static_cast<int>(sent));
    ++mPresented;
    ++mStats.drawnFrames;
    if (whole) ++mStats.fullFrames;
    mStats.lastDrawnOps = sent;
    mStats.lastDirtyShare = drawn / (static_cast<double>(w) * h);
    mStats.spriteHandles = mSprites.size();
    mStats.textHandles = mTextLru.size();
}

bool WebRenderer::saveScreenshot(const std::string& name, std::string& error) {
    // Draws in full first, so the canvas kept is the scene as it is now.
    render();
    if (mindi_canvas_width() <= 0 || mindi_canvas_height() <= 0) {
        error = fmt::format("cannot keep '{}': the canvas has no size", name);
        return false;
    }
    mindi_screenshot(name.c_str());
    return true;
}

// Depth first, an object's components before its children, so children are drawn over their
// parent.
void WebRenderer::collectObject(SceneObject* o, const glm::mat4& parent, uint64_t parentStamp) {
    if (!o->activeSelf() || o->isDestroyed()) return;
    glm::mat4 world = parent * o->localMatrix();
    // A move in the draw order of this object or an ancestor redraws the subtree.
    const uint64_t stamp = (parentStamp ^ o->orderStamp()) * 0x9e3779b97f4a7c15ull + 1;
    for (auto& c : o->components()) {
        if (c->isDestroyedFlag() || !c->enabled()) continue;
        const size_t first = mOps.size();
        // The fingerprint starts from the draw-order stamp; addQuad folds each op it keeps into
        // it.
        mItemState = stamp;
        if (auto* img = dynamic_cast<Image*>(c.get()))
            addImage(*img, world);
        else if (auto* txt = dynamic_cast<Text*>(c.get()))
            addText(*txt, world);
        if (mOps.size() == first) continue;
        // One item may have several ops, such as a text and its shadow, so the diff gets the box
        // around them.
        PixelRect bounds;
        for (size_t i = first; i < mOps.size(); ++i) {
            const float* f = mOps[i].f;
            bounds = bounds.united({int(f[10]), int(f[11]), int(f[12] - f[10]), int(f[13] - f[11])});
        }
        mDiff.add(c.get(), mItemState, bounds.intersected(mViewport));
    }
    for (size_t i = 0; i < o->childCount(); ++i) collectObject(o->child(i), world, stamp);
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
    // The quad is centred on the object, with y up: a 100 x 40 image has its top left corner at
    // (-50, 20).
    addQuad(kind, handle, img.mSprite ? img.mSprite->id : 0, world, {-size.x * 0.5f, size.y * 0.5f}, size,
            img.mColor, false);
}

void WebRenderer::addText(const Text& t, const glm::mat4& world) {
    if (t.mText.empty() || t.mColor.a <= 0.0f || t.shownSize() <= 0.0f) return;
    Affine2 m = Affine2::of(world);
    if (std::abs(m.det()) < 1e-8f) return;
    // Text is sized by the vertical scale alone; the horizontal scale only stretches the finished
    // picture.
    const float pxPerUnit = glm::length(m.ay) * mLetterbox.scale;
    const float want = t.shownSize() * pxPerUnit;
    if (want < 1.0f) return;
    // With a shown size of 40 at 10 pixels per unit, want is 400 and px is capped at 320;
    // unitsPerPx is then 40 / 320 = 0.125 instead of 0.1, which stretches the picture to the full
    // size.
    const int px = std::min(MAX_TEXT_PX, static_cast<int>(std::lround(want)));
    // Local units per picture pixel: 1:1 with the canvas unless the size was capped.
    const float unitsPerPx = px == std::lround(want) ? 1.0f / pxPerUnit : t.shownSize() / px;
    // At least 1, because 0 tells the page not to wrap.
    const int wrapPx = t.mBoxWidth > 0.0f ? std::max(1, static_cast<int>(t.mBoxWidth / unitsPerPx)) : 0;
    const int align = t.mAlign == TextAlign::Left ? 0 : t.mAlign == TextAlign::Right ? 2 : 1;
    // The colour is part of the picture but alpha is not, so a fading text keeps using one picture
    // while a colour change makes another.
    const TextHandle* tex = textHandle(t.mText, px, wrapPx, align, rgbOf(t.mColor));
    if (!tex) return;
    const float w = tex->width * unitsPerPx, h = tex->height * unitsPerPx;
    const float box = t.mBoxWidth > 0.0f ? t.mBoxWidth : w;
    // The left edge, with the box centred on the object: for a box of 200 and a text 120 wide,
    // left gives -100, right -20 and centre -60.
    const float x0 = align == 0 ? -box * 0.5f : align == 2 ? box * 0.5f - w : -w * 0.5f;
    const float y0 = h * 0.5f;
    if (t.mShadow) {
        // The shadow falls right and down by 6% of the text size, but by at least 1.5 picture
        // pixels so that it shows on small text.
        const float d = std::max(unitsPerPx * 1.5f, t.shownSize() * 0.06f);
        if (const TextHandle* shadow = textHandle(t.mText, px, wrapPx, align, 0))
            addQuad(web::OpKind::Text, shadow->handle, shadow->serial, world, {x0 + d, y0 - d}, {w, h},
                    {0.0f, 0.0f, 0.0f, t.mColor.a * 0.55f}, true);
        tex = textHandle(t.mText, px, wrapPx, align, rgbOf(t.mColor));  // the shadow may have evicted it
        if (!tex) return;
    }
    addQuad(web::OpKind::Text, tex->handle, tex->serial, world, {x0, y0}, {w, h}, t.mColor, true);
}

// tl is the quad's top left corner in local units, y up. p0, p1 and p3 are the top left, top right
// and bottom left corners on the canvas; p2 follows because an affine transform keeps a
// parallelogram.
void WebRenderer::addQuad(web::OpKind kind, int handle, uint64_t serial, const glm::mat4& world, glm::vec2 tl,
                          glm::vec2 size, glm::vec4 color, bool snap) {
    Affine2 m = Affine2::of(world);
    if (std::abs(m.det()) < 1e-8f) return;  // edge-on
    glm::vec2 p0 = mLetterbox.toPixels(m.apply(tl));
    glm::vec2 p1 = mLetterbox.toPixels(m.apply(tl + glm::vec2(size.x, 0)));
    glm::vec2 p3 = mLetterbox.toPixels(m.apply(tl + glm::vec2(0, -size.y)));
    if (snap && m.axisAligned()) {
        // Whole pixels keep upright text sharp.
        glm::vec2 d = glm::round(p0) - p0;
        // The three corners move by the same amount, so the size doesn't change: a p0.x of 10.4
        // moves them 0.4 to the left.
        p0 += d, p1 += d, p3 += d;
    }
    const glm::vec2 p2 = p1 + (p3 - p0);
    Op op;
    op.f[0] = static_cast<float>(kind);
    op.f[1] = static_cast<float>(handle);
    op.f[2] = static_cast<float>(rgbOf(color));
    op.f[3] = std::clamp(color.a, 0.0f, 1.0f);
    // The canvas transform: (1, 0) of the unit square goes to p1, (0, 1) to p3, and (0, 0) to p0.
    op.f[4] = p1.x - p0.x, op.f[5] = p1.y - p0.y;
    op.f[6] = p3.x - p0.x, op.f[7] = p3.y - p0.y;
    op.f[8] = p0.x, op.f[9] = p0.y;
    // Bounds, two pixels wider: smoothing and snapping reach past the exact corners.
    op.f[10] = std::floor(std::min({p0.x, p1.x, p2.x, p3.x})) - 2.0f;
    op.f[11] = std::floor(std::min({p0.y, p1.y, p2.y, p3.y})) - 2.0f;
    op.f[12] = std::ceil(std::max({p0.x, p1.x, p2.x, p3.x})) + 2.0f;
    op.f[13] = std::ceil(std::max({p0.y, p1.y, p2.y, p3.y})) + 2.0f;
    const float W = static_cast<float>(mLetterbox.outputWidth),
                H = static_cast<float>(mLetterbox.outputHeight);
    // Leaves before the fingerprint and mOps are touched, so something moving about off the canvas
    // causes no redraw.
    if (op.f[12] <= 0 || op.f[13] <= 0 || op.f[10] >= W || op.f[11] >= H) return;  // off the canvas
    // What decides the pixels: the op (the page's handles come back after release, so the
    // picture is named by its own serial too).
    mItemState = fingerprint(op.f, sizeof op.f, mItemState);
    // Chained onto the state so far, so a change in one of a component's quads changes the whole
    // item.
    mItemState = fingerprint(&serial, sizeof serial, mItemState);
    mOps.push_back(op);
}

int WebRenderer::spriteHandle(const SpritePtr& s) {
    auto it = mSprites.find(s->id);
    if (it != mSprites.end()) return it->second.handle;
    int handle = 0;
    // Pictures made in the page (downloaded avatars, lazily drawn ones) have pixels; the baked
    // sprites are in the page's atlas, by name.
    const std::vector<uint8_t>& pixels = s->pixels();
    if (pixels.empty()) {
        handle = mindi_sprite_atlas(s->name.c_str());
        if (handle == 0)
            warnOnce(fmt::format("render: sprite '{}' is not in the baked art; not drawn", s->name));
    } else if (s->width > 0 && s->height > 0 &&
               pixels.size() == static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4) {
        handle = mindi_sprite_pixels(pixels.data(), s->width, s->height);
        // Later frames find the handle in mSprites by the sprite's id and don't come back to the
        // pixels.
        s->releasePixels();  // the page holds them now
    } else {
        warnOnce(fmt::format("render: sprite '{}' has {} bytes for {}x{} pixels; not drawn", s->name,
                             pixels.size(), s->width, s->height));
    }
    // A failed sprite is remembered too, so it is reported once and not asked for every frame.
    mSprites[s->id] = {handle, s};
    return handle;
}

// The pointer leads into mTextLru and is good only until that entry is evicted, which a later call
// may do. Null means the page could not lay out the text.
const WebRenderer::TextHandle* WebRenderer::textHandle(const std::string& text, int px, int wrapPx, int align,
                                                       int rgb) {
    // Shaped in the language shown (Marathi's letter forms are its own).
    std::string key = fmt::format("{}|{}|{}|{:06x}|{}|{}", px, wrapPx, align, rgb, currentLanguage(), text);
    auto it = mTextIndex.find(key);
    if (it != mTextIndex.end()) {
        // Moves the entry to the front as the most recently used; splicing a list keeps its
        // iterators valid, so mTextIndex needs no change.
        mTextLru.splice(mTextLru.begin(), mTextLru, it->second);
        return &*it->second;
    }
    int handle = mindi_text_make(text.c_str(), px, wrapPx, align, rgb, currentLanguage().c_str());
    // A failure isn't cached: the page is asked again next time, but the warning is given once.
    if (handle == 0) {
        warnOnce(fmt::format("render: cannot lay out text '{}'", text));
        return nullptr;
    }
    // A new serial for each picture made, so a handle number the page gives out again still
    // changes the fingerprint.
    mTextLru.push_front({key, handle, mindi_text_width(handle), mindi_text_height(handle), mNextSerial++});
    mTextIndex[key] = mTextLru.begin();
    while (mTextLru.size() > TEXT_CACHE_ENTRIES) {
        mindi_handle_release(mTextLru.back().handle);
        // The index entry goes first, since its key is read from the list entry that pop_back()
        // destroys.
        mTextIndex.erase(mTextLru.back().key);
        mTextLru.pop_back();
    }
    return &mTextLru.front();
}

// mSprites refers to sprites weakly, so the cache doesn't keep them alive; an expired one only
// leaves a handle to give back. Failed sprites have handle 0 and nothing to release.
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

void WebRenderer::warnOnce(const std::string& line) {
    // Compares the whole line, so the same problem with another sprite or text is still reported.
    if (std::find(mWarned.begin(), mWarned.end(), line) != mWarned.end()) return;
    mWarned.push_back(line);
    Log::warning(line);
}

}  // namespace platform
