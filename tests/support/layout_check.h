#pragma once
// Checks a screen as it is drawn now, for any test that lays one out (every scene, every dialog,
// every language, every window size):
//   - no text or control overlaps another one (a label on its own button is part of it);
//   - no text is covered by a picture drawn after it (a badge's rim over a word, a card over a
//     name);
//   - every text and control sits inside the panel or button it is placed on: inside the inner
//     edge of the panel's frame and clear of its corner ornaments; an item whose centre lies
//     outside that edge sits on the frame itself (a close cross) and must stay on the panel;
//   - nothing is cut by the edge of the screen;
//   - every text is drawn at least platform::SMALLEST_TEXT_PIXELS high (its font's size).
// Texts are measured by their inked pixels, as the renderer draws them at its picture's size, so
// a label that wraps into another line at a small window is caught there. What lies under a
// picture that covers the whole screen (a dialog's backdrop) is not looked at, nor is anything
// wholly off the screen (a dialog waiting above it). Each layer of the scene (a root object: the
// screen, its dialogs) is checked on its own: a dialog drawn over the screen covers what lies
// under it on purpose.
//
//   platform::OffscreenRenderer r(1280, 720);
//   EXPECT_EQ(layout::report(layout::faults(r)), "");
//
// The panels' frames come from the art (art::contentFrame), so the real art must be loaded
// (app::loadArtSprites).
#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "art/art.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace layout {

struct Options {
    // Texts and controls left out with everything under them (a hand of cards fanned on purpose).
    // Their pictures still count as covering what they are drawn over.
    std::function<bool(const platform::SceneObject*)> skip;
    // Pairs of items that may overlap.
    std::function<bool(const platform::SceneObject*, const platform::SceneObject*)> mayOverlap;
    // How far (design units) an item may reach over another, or past an edge, before it counts.
    float tolerance = 1.0f;
    // The smallest font a text may be drawn at, in the picture's pixels.
    float smallestTextPixels = platform::SMALLEST_TEXT_PIXELS;
};

struct Box {
    glm::vec2 lo{0.0f}, hi{0.0f};
    bool empty() const { return hi.x <= lo.x || hi.y <= lo.y; }
    Box intersected(const Box& o) const { return {glm::max(lo, o.lo), glm::min(hi, o.hi)}; }
    // Reaches more than `tolerance` into the other in both directions.
    bool overlaps(const Box& o, float tolerance) const {
        Box i = intersected(o);
        return i.hi.x - i.lo.x > tolerance && i.hi.y - i.lo.y > tolerance;
    }
    bool inside(const Box& o, float tolerance) const {
        return lo.x >= o.lo.x - tolerance && lo.y >= o.lo.y - tolerance && hi.x <= o.hi.x + tolerance &&
               hi.y <= o.hi.y + tolerance;
    }
    glm::vec2 centre() const { return (lo + hi) * 0.5f; }
};

namespace detail {

using platform::SceneObject;

struct Item {
    const SceneObject* object = nullptr;
    const SceneObject* layer = nullptr;  // the root it is drawn under
    float pixels = 0.0f;                 // a text's font size as drawn
    std::string what;                    // "text 'Name'" or "control 'Name'"
    Box box;
    size_t order = 0;  // place in the draw order
    bool text = false;
};

struct Picture {
    const SceneObject* object = nullptr;
    const SceneObject* layer = nullptr;
    const platform::Image* image = nullptr;
    size_t order = 0;
};

// The box round a local rectangle (centred on the object) in design units.
inline Box worldBox(const SceneObject* o, glm::vec2 lo, glm::vec2 hi) {
    const glm::mat4& m = o->worldMatrix();
    Box b{glm::vec2(1e30f), glm::vec2(-1e30f)};
    for (glm::vec2 p : {lo, hi, glm::vec2(lo.x, hi.y), glm::vec2(hi.x, lo.y)}) {
        glm::vec4 w = m * glm::vec4(p, 0.0f, 1.0f);
        b.lo = glm::min(b.lo, glm::vec2(w));
        b.hi = glm::max(b.hi, glm::vec2(w));
    }
    return b;
}

inline bool isAncestor(const SceneObject* a, const SceneObject* of) {
    for (const SceneObject* p = of ? of->parent() : nullptr; p; p = p->parent())
        if (p == a) return true;
    return false;
}

inline bool related(const SceneObject* a, const SceneObject* b) {
    return a == b || isAncestor(a, b) || isAncestor(b, a);
}

inline bool upright(const SceneObject* o) {
    const glm::mat4& m = o->worldMatrix();
    return std::abs(m[0].y) < 1e-4f && std::abs(m[1].x) < 1e-4f && m[0].x > 0.0f && m[1].y > 0.0f;
}

// How opaque the picture is at a design point (0 outside it).
inline float alphaAt(const Picture& p, glm::vec2 at) {
    const glm::vec2 size = p.image->size();
    if (size.x <= 0.0f || size.y <= 0.0f) return 0.0f;
    glm::vec4 local = p.object->worldInverse() * glm::vec4(at, 0.0f, 1.0f);
    float u = (local.x + size.x * 0.5f) / size.x, v = (size.y * 0.5f - local.y) / size.y;
    if (u < 0.0f || u >= 1.0f || v < 0.0f || v >= 1.0f) return 0.0f;
    if (p.image->mCircleMask) {
        glm::vec2 d{u - 0.5f, v - 0.5f};
        if (glm::dot(d, d) > 0.25f) return 0.0f;
    }
    float a = p.image->mColor.a;
    const platform::Sprite* s = p.image->mSprite.get();
    if (!s) return a;  // a plain rectangle
    const std::vector<uint8_t>& px = s->pixels();
    if (s->width <= 0 || s->height <= 0 || px.size() < static_cast<size_t>(s->width) * s->height * 4)
        return 0.0f;
    int x = std::min(s->width - 1, static_cast<int>(u * s->width));
    int y = std::min(s->height - 1, static_cast<int>(v * s->height));
    return a * px[(static_cast<size_t>(y) * s->width + x) * 4 + 3] / 255.0f;
}

// The design points of `area` (one a unit) that the picture hides.
inline int coveredPoints(const Picture& p, const Box& area) {
    int n = 0;
    for (float y = std::floor(area.lo.y) + 0.5f; y < area.hi.y; y += 1.0f)
        for (float x = std::floor(area.lo.x) + 0.5f; x < area.hi.x; x += 1.0f)
            if (x > area.lo.x && y > area.lo.y && alphaAt(p, {x, y}) >= 0.5f) ++n;
    return n;
}

// Whether a box (design units) reaches a corner ornament of an upright framed picture drawn at
// `k` times its nominal size: worked out in the sprite's own units, where the ornament's arc is
// round.
inline bool runsIntoCorner(const SceneObject* panel, const art::Frame& f, glm::vec2 k, const Box& box,
                           float tol) {
    const glm::mat4& inv = panel->worldInverse();
    glm::vec2 a = glm::vec2(inv * glm::vec4(box.lo, 0.0f, 1.0f)) / k;
    glm::vec2 b = glm::vec2(inv * glm::vec4(box.hi, 0.0f, 1.0f)) / k;
    const Box in{glm::min(a, b) + glm::vec2(tol) / k, glm::max(a, b) - glm::vec2(tol) / k};
    if (in.empty()) return false;
    const glm::vec2 half{panel->getComponent<platform::Image>()->mSprite->nominalWidth() / 2,
                         panel->getComponent<platform::Image>()->mSprite->nominalHeight() / 2};
    const glm::vec2 lo{-half.x + f.left, -half.y + f.bottom}, hi{half.x - f.right, half.y - f.top};
    for (glm::vec2 corner : {lo, hi, glm::vec2(lo.x, hi.y), glm::vec2(hi.x, lo.y)}) {
        const glm::vec2 inward = glm::sign(-corner);
        const glm::vec2 far = corner + inward * f.corner;  // the square's inner corner
        const Box square{glm::min(corner, far), glm::max(corner, far)};
        const Box part = in.intersected(square);
        if (part.empty()) continue;
        // The point of the part nearest the panel's corner is the farthest from the clear middle.
        glm::vec2 p{inward.x > 0 ? part.lo.x : part.hi.x, inward.y > 0 ? part.lo.y : part.hi.y};
        if (glm::length(p - far) > f.cornerClear) return true;
    }
    return false;
}

struct Scan {
    std::vector<Item> items;
    std::vector<Picture> pictures;
    std::vector<const SceneObject*> controls;  // objects with a tap handler (containers too)
    size_t coverFrom = 0;                      // draw order of the last picture over the whole screen
};

inline bool screenCover(const SceneObject* o, const platform::Image& img) {
    if (img.mColor.a <= 0.0f || !upright(o)) return false;
    glm::vec2 s = img.size();
    Box b = worldBox(o, -s * 0.5f, s * 0.5f);
    return b.lo.x <= -platform::DESIGN_WIDTH / 2 + 1 && b.lo.y <= -platform::DESIGN_HEIGHT / 2 + 1 &&
           b.hi.x >= platform::DESIGN_WIDTH / 2 - 1 && b.hi.y >= platform::DESIGN_HEIGHT / 2 - 1;
}

inline void scanObject(SceneObject* o, const SceneObject* layer, bool skipped, platform::OffscreenRenderer& r,
                       const Options& opt, size_t& order, Scan& out) {
    if (!o->activeSelf() || o->isDestroyed()) return;
    skipped = skipped || (opt.skip && opt.skip(o));
    for (auto& c : o->components()) {
        if (c->isDestroyedFlag() || !c->enabled()) continue;
        if (auto* img = dynamic_cast<const platform::Image*>(c.get())) {
            if (img->mColor.a <= 0.0f) continue;
            out.pictures.push_back({o, layer, img, order});
            if (screenCover(o, *img)) out.coverFrom = order;
            ++order;
        } else if (auto* t = dynamic_cast<const platform::Text*>(c.get())) {
            glm::vec2 lo, hi;
            if (!skipped && r.textInk(*t, o->worldMatrix(), lo, hi)) {
                const glm::mat4& m = o->worldMatrix();
                const float pixels = t->mFontSize * glm::length(glm::vec2(m[1])) *
                                     platform::Letterbox::fit(r.width(), r.height()).scale;
                out.items.push_back({o, layer, pixels, "text '" + o->name() + "'", {lo, hi}, order, true});
            }
            ++order;
        } else if (auto* h = dynamic_cast<const platform::TapHandler*>(c.get())) {
            glm::vec2 s = h->hitSize();
            if (!h->mInteractable || s.x <= 0.0f || s.y <= 0.0f) continue;
            if (!h->onTap && !h->onTapObject && !h->onDrag && !h->onPress) continue;
            out.controls.push_back(o);
            if (!skipped)
                out.items.push_back({o, layer, 0.0f, "control '" + o->name() + "'",
                                     worldBox(o, -s * 0.5f, s * 0.5f), order, false});
        }
    }
    for (size_t i = 0; i < o->childCount(); ++i) scanObject(o->child(i), layer, skipped, r, opt, order, out);
}

}  // namespace detail

inline std::vector<std::string> faults(platform::OffscreenRenderer& renderer, const Options& options = {}) {
    using detail::Item;
    using platform::SceneObject;
    detail::Scan scan;
    size_t order = 0;
    for (SceneObject* root : platform::Input::drawRoots())
        detail::scanObject(root, root, false, renderer, options, order, scan);
    const float tol = options.tolerance;
    const Box screen{{-platform::DESIGN_WIDTH / 2, -platform::DESIGN_HEIGHT / 2},
                     {platform::DESIGN_WIDTH / 2, platform::DESIGN_HEIGHT / 2}};

    // What shows: drawn over the last full-screen picture, and on the screen at all. A tap
    // handler round other controls is a panel catching taps, not a control of its own.
    std::vector<Item> shown;
    for (const Item& it : scan.items) {
        if (it.order < scan.coverFrom || !it.box.overlaps(screen, 0.0f)) continue;
        if (!it.text && std::any_of(scan.controls.begin(), scan.controls.end(),
                                    [&](const SceneObject* c) { return detail::isAncestor(it.object, c); }))
            continue;
        if (!it.text && screen.inside(it.box, 1.0f)) continue;  // catches every tap on the screen
        shown.push_back(it);
    }

    std::vector<std::string> out;
    for (const Item& it : shown)
        if (!it.box.inside(screen, tol)) out.push_back(it.what + " is cut by the edge of the screen");
    for (const Item& it : shown)
        if (it.text && it.pixels + 0.01f < options.smallestTextPixels)
            out.push_back(it.what + " is too small to read: " +
                          std::to_string(static_cast<int>(std::lround(it.pixels))) + " pixels");

    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Item &a = shown[i], &b = shown[j];
            if (a.layer != b.layer || detail::related(a.object, b.object) || !a.box.overlaps(b.box, tol))
                continue;
            if (options.mayOverlap && options.mayOverlap(a.object, b.object)) continue;
            out.push_back(a.what + " overlaps " + b.what);
        }

    for (const Item& it : shown) {
        if (!it.text) continue;
        for (const detail::Picture& p : scan.pictures) {
            if (p.order <= it.order || p.object == it.object || p.layer != it.layer) continue;
            const glm::mat4& m = p.object->worldMatrix();
            if (std::abs(m[0].x * m[1].y - m[1].x * m[0].y) < 1e-6f) continue;  // edge-on, or shrunk away
            glm::vec2 s = p.image->size();
            Box area = detail::worldBox(p.object, -s * 0.5f, s * 0.5f).intersected(it.box);
            if (area.empty()) continue;
            if (detail::coveredPoints(p, area) > static_cast<int>(tol * 2))
                out.push_back(it.what + " is covered by '" + p.object->name() + "'");
        }
    }

    // The panel or button each item is placed on: the nearest framed picture above it.
    for (const Item& it : shown) {
        for (const SceneObject* up = it.object->parent(); up; up = up->parent()) {
            const auto* img = up->getComponent<platform::Image>();
            if (!img || !img->mSprite) continue;
            std::optional<art::Frame> frame = art::contentFrame(img->mSprite->name);
            if (!frame) continue;
            if (!detail::upright(up)) break;
            const glm::vec2 size = img->size();
            const glm::vec2 k{size.x / img->mSprite->nominalWidth(), size.y / img->mSprite->nominalHeight()};
            const glm::vec2 lo{-size.x / 2 + frame->left * k.x, -size.y / 2 + frame->bottom * k.y};
            const glm::vec2 hi{size.x / 2 - frame->right * k.x, size.y / 2 - frame->top * k.y};
            const Box whole = detail::worldBox(up, -size * 0.5f, size * 0.5f);
            const Box inner = detail::worldBox(up, lo, hi);
            const std::string on = " '" + up->name() + "'";
            const glm::vec2 c = it.box.centre();
            const bool content = c.x > inner.lo.x && c.x < inner.hi.x && c.y > inner.lo.y && c.y < inner.hi.y;
            if (!it.box.inside(content ? inner : whole, tol)) {
                out.push_back(it.what + " leaves its panel" + on);
            } else if (content && frame->corner > 0.0f &&
                       detail::runsIntoCorner(up, *frame, k, it.box, tol)) {
                out.push_back(it.what + " runs into a corner ornament of" + on);
            }
            break;
        }
    }
    return out;
}

// One fault a line, or "" when there are none.
inline std::string report(const std::vector<std::string>& faults) {
    std::string out;
    for (const std::string& f : faults) out += f + "\n";
    return out;
}

}  // namespace layout
