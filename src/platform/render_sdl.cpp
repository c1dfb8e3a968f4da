#include "platform/render_sdl.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine.h"
#include "platform/frame_diff.h"
#include "platform/frame_loop.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/text_shaping.h"
#include "platform/ui.h"
#include "platform/warp.h"
#include "platform/window_manager.h"
#include "platform/x11_frame.h"

namespace platform {

namespace {

// Text above this many pixels is drawn from a smaller texture, scaled up.
constexpr int MAX_TEXT_PX = 320;
constexpr size_t TEXT_CACHE_ENTRIES = 512;
// How often (frames) textures of sprites that no longer exist are released.
constexpr uint64_t SWEEP_FRAMES = 120;
// How many drawn frames a scaled copy of a texture outlives its last use, when nothing on screen
// is drawn from it.
constexpr uint64_t SCALED_KEEP_FRAMES = 30;
constexpr uint64_t SCALED_SWEEP_FRAMES = 15;
// At most this much memory holds the pictures of groups (cards), and one goes this many drawn
// frames after its last use.
constexpr size_t COMPOSITE_BYTES = size_t(3) << 20;
constexpr uint64_t COMPOSITE_KEEP_FRAMES = 240;
// How long a sprite's texture outlives the last time anything showed it.
constexpr double IDLE_TEXTURE_SECONDS = 10.0;
// How many drawn frames a copy of a turned picture outlives its last use.
constexpr uint64_t WARP_KEEP_FRAMES = 120;
constexpr size_t WARP_CACHE_BYTES = TURNED_PICTURE_BYTES;
// A turned picture drawn again with the same transform within this many drawn frames is kept.
constexpr uint64_t WARP_SEEN_FRAMES = 120;
constexpr uint64_t SEEN_SWEEP_FRAMES = 16;
// Output pixels per texel below which a turned picture is taken from a scaled copy.
constexpr double PRESCALE_BELOW = 0.75;

SDL_Color toColor(glm::vec4 c) {
    auto ch = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// The 2D part of a world matrix: where local x and y go, and the origin.
struct Affine2 {
    glm::vec2 ax, ay, t;
    static Affine2 of(const glm::mat4& m) { return {{m[0].x, m[0].y}, {m[1].x, m[1].y}, {m[3].x, m[3].y}}; }
    glm::vec2 apply(glm::vec2 p) const { return ax * p.x + ay * p.y + t; }
    float det() const { return ax.x * ay.y - ay.x * ax.y; }
    bool axisAligned() const {
        return std::abs(ax.y) < 1e-5f && std::abs(ay.x) < 1e-5f && ax.x > 0.0f && ay.y > 0.0f;
    }
};

// Keep only the inscribed circle, with a soft one-pixel edge.
std::vector<uint8_t> circleMasked(const Sprite& s) {
    std::vector<uint8_t> out = s.pixels();
    const float cx = s.width * 0.5f, cy = s.height * 0.5f;
    const float r = std::min(s.width, s.height) * 0.5f;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            uint8_t& a = out[(static_cast<size_t>(y) * s.width + x) * 4 + 3];
            a = static_cast<uint8_t>(std::lround(a * cover));
        }
    }
    return out;
}

}  // namespace

// Draws the scene tree into one SDL renderer, with its texture and text caches. A frame is
// first collected into a list of quads (what to draw, where, in which order), which FrameDiff
// compares with the last frame; then all of it, or only what lies in the changed rectangles,
// is drawn.
class SceneDrawer {
  public:
    // `target`: the surface a software renderer draws into, which turned pictures are blended onto
    // directly when it is a 32-bit one (none for a GPU renderer).
    SceneDrawer(SDL_Renderer* renderer, const std::string& fontPath, SDL_Surface* target = nullptr)
        : mRenderer(renderer), mFonts(fontPath) {
        SDL_RendererInfo info;
        mCopyEx = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        if (mCopyEx && target && !SDL_MUSTLOCK(target) &&
            (target->format->format == SDL_PIXELFORMAT_ARGB8888 ||
             target->format->format == SDL_PIXELFORMAT_RGB888))
            mTarget = {static_cast<uint32_t*>(target->pixels), target->w, target->h, target->pitch};
    }

    ~SceneDrawer() {
        for (auto& [key, t] : mScaled) SDL_DestroyTexture(t.texture);
        for (auto& [id, t] : mSpriteTextures) SDL_DestroyTexture(t.texture);
        for (auto& e : mTextLru) SDL_DestroyTexture(e.texture);
    }

    // Builds this frame's list of quads for an output of w x h pixels and compares it with the
    // last frame's.
    FrameDiff::Change collect(int w, int h, std::vector<PixelRect>& dirty) {
        mLetterbox = Letterbox::fit(w, h);
        mViewport = {static_cast<int>(std::lround(mLetterbox.offsetX)),
                     static_cast<int>(std::lround(mLetterbox.offsetY)),
                     static_cast<int>(std::lround(DESIGN_WIDTH * mLetterbox.scale)),
                     static_cast<int>(std::lround(DESIGN_HEIGHT * mLetterbox.scale))};
        ++mFrame;
        if (mFrame % SWEEP_FRAMES == 0) sweepSprites();
        if (!mScaled.empty()) sweepScaled();
        sweepWarped();
        mDiff.begin(w, h);
        mDiff.setClock(engine().time());
        const uint64_t stamp = SceneObject::drawStamp();
        mWalked = false;
        if (mIncremental && stamp == mItemsStamp && w == mItemsWidth && h == mItemsHeight) {
            refreshItems();
        } else {
            mWalked = true;
            // Something was made, moved in the tree or the draw order, switched or destroyed: the
            // scene is walked again.
            mItems.clear();
            mSources.clear();
            if (w > 0 && h > 0)
                for (SceneObject* root : Input::drawRoots()) collectObject(root, 0);
            mItemsStamp = stamp;
            mItemsWidth = w;
            mItemsHeight = h;
        }
        if (mWalked) findSubtrees();
        bool regroup = mWalked;
        for (size_t k : mChanged) regroup = regroup || mInSubtree[k];
        if (regroup) {
            findGroups();
        } else {
            // Nothing changed that could be in a group: every group looks as it did.
            for (Group& g : mGroups) g.steady = true;
        }
        if (mFrame % SWEEP_FRAMES == 0) sweepComposites();
        for (const Item& it : mItems)
            if (it.count > 0) mDiff.add(it.key, it.state, it.bounds, it.shape);
        return mDiff.finish(dirty);
    }

    // The same things in the same order as the last frame: each is worked out again only when its
    // object's world transform or its own fields changed.
    void refreshItems() {
        mChanged.clear();
        for (size_t k = 0; k < mSources.size(); ++k) {
            Source& src = mSources[k];
            if (src.obj->worldMatrix() == src.world && sameLook(src.look, *src.comp)) {
                // Its label's picture is in use: the text cache keeps it.
                if (src.hasText) {
                    src.textEntry->usedFrame = mFrame;
                    mTextLru.splice(mTextLru.begin(), mTextLru, src.textEntry);
                }
                continue;
            }
            mChanged.push_back(k);
        }
        for (size_t k : mChanged) makeItem(mSources[k], mItems[k]);
    }

    // Clears to black and draws every quad inside the letterbox, leaving the bars black.
    void drawAll(int w, int h) {
        mQuads = 0;
        SDL_RenderSetClipRect(mRenderer, nullptr);
        bool covered = false;
        size_t first = w > 0 && h > 0 ? firstShown(mViewport, covered) : 0;
        // Black where nothing opaque covers the picture (the bars, or a scene without a backdrop).
        if (!covered || !(mViewport == PixelRect{0, 0, w, h})) {
            SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
            SDL_RenderClear(mRenderer);
        }
        if (w <= 0 || h <= 0) return;
        SDL_Rect clip{mViewport.x, mViewport.y, mViewport.w, mViewport.h};
        SDL_RenderSetClipRect(mRenderer, &clip);
        mClip = mViewport;
        SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);  // plain rectangles
        drawItems(first, mViewport);
        SDL_RenderSetClipRect(mRenderer, nullptr);
    }

    // Draws again only inside the rectangles: each is cleared, then every quad that touches it
    // is drawn clipped to it.
    void drawRects(const std::vector<PixelRect>& rects) {
        mQuads = 0;
        for (const PixelRect& r : rects) {
            PixelRect in = r.intersected(mViewport);
            // The bars outside the picture are black.
            if (!(in == r)) fillBlack(r);
            if (!in.empty()) drawArea(in, 0);
        }
        SDL_RenderSetClipRect(mRenderer, nullptr);
    }

    void fillBlack(const PixelRect& r) {
        SDL_Rect whole{r.x, r.y, r.w, r.h};
        SDL_RenderSetClipRect(mRenderer, &whole);
        SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
        SDL_RenderFillRect(mRenderer, &whole);
    }

    // Draws what shows inside `area` (within the picture). Where the opaque middle of something
    // (a card) covers a good part of it, that part is drawn from that thing up and the rest on
    // its own: what lies beneath the card is not drawn just to be covered again.
    void drawArea(const PixelRect& area, int depth) {
        bool covered = false;
        size_t first = firstShown(area, covered);
        if (!covered && depth < 2) {
            for (size_t k = mItems.size(); k-- > 0;) {
                const PixelRect part = mItems[k].covers.intersected(area);
                if (part.empty() || part.area() * 4 < area.area()) continue;
                drawFrom(part, k);
                // The bands above and below the covered part, then left and right of it.
                const PixelRect rest[4] = {
                    {area.x, area.y, area.w, part.y - area.y},
                    {area.x, part.y + part.h, area.w, area.y + area.h - part.y - part.h},
                    {area.x, part.y, part.x - area.x, part.h},
                    {part.x + part.w, part.y, area.x + area.w - part.x - part.w, part.h}};
                for (const PixelRect& p : rest)
                    if (!p.empty()) drawArea(p, depth + 1);
                return;
            }
        }
        if (!covered) fillBlack(area);
        drawFrom(area, first);
    }

    void drawFrom(const PixelRect& area, size_t first) {
        SDL_Rect clip{area.x, area.y, area.w, area.h};
        SDL_RenderSetClipRect(mRenderer, &clip);
        mClip = area;
        SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
        drawItems(first, area);
    }

    void invalidate() { mDiff.invalidate(); }
    void setIncremental(bool on) {
        mIncremental = on;
        mGrouping = on;
        mItemsWidth = -1;
    }
    void setSubPixelThreshold(float pixels) { mDiff.setSubPixelThreshold(pixels); }
    bool pending() const { return mDiff.pending(); }
    double nextSlowMove() const { return mDiff.nextSlowMove(); }
    bool onlySlowChanges() const { return mDiff.onlySlowChanges(); }
    RenderStats stats() const {
        RenderStats r{mSpriteTextures.size(), mTextLru.size(), mQuads, mWarped.size(), mWarpedBytes};
        for (auto& [id, t] : mSpriteTextures) r.spriteBytes += size_t(t.width) * size_t(t.height) * 4;
        for (auto& [key, t] : mScaled) r.scaledBytes += size_t(key.w) * size_t(key.h) * 4;
        for (const TextTexture& t : mTextLru) r.textBytes += size_t(t.width) * size_t(t.height) * 4;
        r.groups = mGroups.size();
        r.drawables = mSources.size();
        r.remade = mWalked ? mSources.size() : mChanged.size();
        r.groupPictures = mComposites.size();
        r.groupBytes = mCompositeBytes;
        return r;
    }

  private:  // A row's run of wholly opaque texels, [from, to).
    struct Span {
        int from = 0, to = 0;
    };
    using Spans = std::vector<Span>;
    template <typename Alpha>
    static std::shared_ptr<const Spans> opaqueSpans(Alpha&& alpha, int w, int h) {
        auto spans = std::make_shared<Spans>(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            Span best;
            for (int x = 0; x < w;) {
                if (alpha(x, y) != 255) {
                    ++x;
                    continue;
                }
                int e = x;
                while (e < w && alpha(e, y) == 255) ++e;
                if (e - x > best.to - best.from) best = {x, e};
                x = e;
            }
            (*spans)[static_cast<size_t>(y)] = best;
        }
        return spans;
    }
    struct SpriteTexture {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<const Sprite> sprite;
        bool opaque = false;
        uint64_t id = 0;
        int width = 0;
        int height = 0;
        // Texels this far in from every edge are all opaque (-1: no such middle).
        int opaqueInset = -1;
        double shownAt = 0.0;                // engine time it was last seen on screen
        PixelRect ink;                       // the texels that are not wholly clear
        std::shared_ptr<const Spans> spans;  // for a picture with an opaque middle
    };
    struct TextTexture {
        std::string key;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        uint64_t id = 0;
        uint64_t usedFrame = 0;
        PixelRect ink;
    };
    // A texture scaled to one size in pixels, drawn 1:1.
    struct ScaledKey {
        uint64_t id;
        int w, h;
        bool operator==(const ScaledKey& o) const { return id == o.id && w == o.w && h == o.h; }
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const {
            return std::hash<uint64_t>()(k.id * 0x9e3779b97f4a7c15ull ^ (uint64_t(k.w) << 32) ^
                                         uint64_t(k.h));
        }
    };
    struct ScaledTexture {
        SDL_Texture* texture = nullptr;
        uint64_t usedFrame = 0;
        uint64_t madeFrame = 0;
        int opaqueInset = -1;  // as SpriteTexture's, of the scaled pixels
        PixelRect ink;
        std::shared_ptr<const Spans> spans;
    };
    // A turned picture: the texture, its tint, where its texels land and the pixels that covers.
    struct WarpKey {
        uint64_t textureId = 0;
        uint32_t tint = 0;
        PixelAffine affine;
        PixelRect region;
        bool operator==(const WarpKey& o) const {
            return textureId == o.textureId && tint == o.tint && affine.origin == o.affine.origin &&
                   affine.du == o.affine.du && affine.dv == o.affine.dv && region == o.region;
        }
    };
    struct WarpKeyHash {
        size_t operator()(const WarpKey& k) const {
            double d[6] = {k.affine.origin.x, k.affine.origin.y, k.affine.du.x,
                           k.affine.du.y,     k.affine.dv.x,     k.affine.dv.y};
            return static_cast<size_t>(fingerprint(d, sizeof d, k.textureId * 31 + k.tint));
        }
    };
    struct Warped {
        WarpedPicture picture;
        uint64_t lastFrame = 0;
    };
    // One textured (or plain) rectangle of local space: top-left corner and size, y up.
    struct Quad {
        SDL_Texture* texture;
        uint64_t textureId;  // textures are compared by id: a freed one's address comes back
        SDL_Color color;
        SDL_BlendMode blend;
        bool snap;
        Affine2 m;
        glm::vec2 tl, size;
        int textureWidth, textureHeight;
        int opaqueInset = -1;
        PixelRect ink;  // of the texture, in texels
        const Spans* spans = nullptr;
    };
    struct Item {
        Quad quads[2];
        int count = 0;  // 0: draws nothing for now
        PixelRect bounds;
        // The pixels it sets whatever lies beneath (an opaque upright copy); nothing beneath
        // them needs drawing.
        PixelRect covers;
        PixelRect ownCovers;  // as the item alone has them, before a group widens them
        // What FrameDiff is told of it.
        const void* key = nullptr;
        uint64_t state = 0;
        FrameDiff::Shape shape;
    };
    // What decides a drawn component's quads besides its object's world transform.
    struct Look {
        uint64_t spriteId = 0;
        const Sprite* sprite = nullptr;
        glm::vec4 color{0.0f};
        glm::vec2 size{0.0f};
        bool circle = false;
        std::string words;
        float fontSize = 0.0f;
        float box = 0.0f;
        TextAlign align = TextAlign::Center;
        bool bold = false;
        bool shadow = false;
    };
    static void takeLook(Look& l, const Component& c) {
        if (Component::isA<Image>(&c)) {
            const Image& img = static_cast<const Image&>(c);
            l.sprite = img.mSprite.get();
            l.spriteId = img.mSprite ? img.mSprite->id : 0;
            l.color = img.mColor;
            l.size = img.size();
            l.circle = img.mCircleMask;
            return;
        }
        const Text& t = static_cast<const Text&>(c);
        l.words = t.mText;
        l.fontSize = t.shownSize();
        l.color = t.mColor;
        l.box = t.mBoxWidth;
        l.align = t.mAlign;
        l.bold = t.mBold;
        l.shadow = t.mShadow;
    }
    static bool sameLook(const Look& l, const Component& c) {
        if (Component::isA<Image>(&c)) {
            const Image& img = static_cast<const Image&>(c);
            return l.sprite == img.mSprite.get() && l.spriteId == (img.mSprite ? img.mSprite->id : 0) &&
                   l.color == img.mColor && l.size == img.size() && l.circle == img.mCircleMask;
        }
        const Text& t = static_cast<const Text&>(c);
        return l.color == t.mColor && l.fontSize == t.shownSize() && l.box == t.mBoxWidth &&
               l.align == t.mAlign && l.bold == t.mBold && l.shadow == t.mShadow && l.words == t.mText;
    }
    // A drawable component of the last walk, in draw order, beside its item.
    struct Source {
        const Component* comp = nullptr;
        SceneObject* obj = nullptr;
        bool image = false;
        uint64_t stamp = 0;  // its place in the draw order
        glm::mat4 world{1.0f};
        Look look;
        bool hasText = false;
        std::list<TextTexture>::iterator textEntry;
        uint64_t groupKey = 0;  // the look of the group it began last frame
    };

    // How an upright quad is copied by our own blits (as copyEx and ownCopy draw it): from which
    // texture, its own or a scaled copy, to where, and how. False when it is drawn another way.
    struct Blit {
        SDL_Texture* texture = nullptr;
        SDL_Rect d{0, 0, 0, 0};
        enum How { Copy, Straight, Tinted } how = Straight;
        SDL_Color color{255, 255, 255, 255};
        int inset = -1;                // of the texture blitted: texels this far in are all opaque
        PixelRect ink;                 // the frame pixels its texels that are not wholly clear land on
        const Spans* spans = nullptr;  // of the texture blitted
    };
    // How a turned quad is warped (as warped() draws it): from which texture, through which
    // transform, over which pixels.
    struct WarpBlit {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        PixelAffine affine;
        glm::u8vec4 tint{255};
        PixelRect region;  // what it may touch
        PixelRect ink;     // what its texels that are not wholly clear may touch
    };
    // A mark of a group past its picture's runs, upright or turned.
    struct EdgeLayer {
        bool turned = false;
        Blit blit;
        WarpBlit warp;
    };
    // A group of items drawn as one (see findGroups), and the picture of its middle.
    struct Group {
        size_t end;  // one past its last item
        PixelRect whole, middle;
        uint64_t key;  // its look: what it draws and where, relative to its picture
        // Its picture's opaque run on each row, when only upright marks reach past them: the
        // group is then one picture, its runs copied; past them the picture and those marks (a
        // grey veil over the whole card) are blended over the frame pixel by pixel.
        const Spans* spans = nullptr;
        std::vector<EdgeLayer> edges;  // the base first, then the marks that reach past the runs
        // The same look as the frame before: a picture made of it now will serve again. One that
        // changes from frame to frame (a card sliding with a mark that is turned, whose pixels
        // depend on where on the frame it is) is drawn layer by layer until it rests.
        bool steady = false;
    };
    struct Composite {
        std::vector<uint32_t> pixels;  // the middle, row by row
        uint64_t usedFrame = 0;
    };
    // Draws the items from `first` on that touch `area` (the clip set), a group as one.
    void drawItems(size_t first, const PixelRect& area) {
        for (size_t k = first; k < mItems.size(); ++k) {
            if (!mItems[k].bounds.intersects(area)) continue;
            const int g = k < mGroupOf.size() ? mGroupOf[k] : -1;
            if (g >= 0 && mGrouping) {
                drawGroup(mGroups[static_cast<size_t>(g)], k, area);
                k = mGroups[static_cast<size_t>(g)].end - 1;
                continue;
            }
            drawItem(mItems[k]);
        }
    }

    // A group over `area`: its middle copied from the group's picture, its rim drawn layer by
    // layer (there the table shows through the picture's soft edge).
    void drawGroup(const Group& g, size_t first, const PixelRect& area) {
        if (!g.steady && !mComposites.count(g.key)) {
            for (size_t k = first; k < g.end; ++k)
                if (mItems[k].bounds.intersects(area)) drawItem(mItems[k]);
            return;
        }
        if (g.spans) {
            const PixelRect r = g.whole.intersected(area);
            const Composite* c = r.empty() ? nullptr : composite(g, first);
            if (c) {
                drawRuns(g, *c, r);
                return;
            }
        }
        const PixelRect mid = g.middle.intersected(area);
        const Composite* c = mid.empty() ? nullptr : composite(g, first);
        if (!mid.empty() && !c) {
            // No picture to be had: layer by layer, as any other.
            for (size_t k = first; k < g.end; ++k)
                if (mItems[k].bounds.intersects(area)) drawItem(mItems[k]);
            return;
        }
        if (c) {
            SDL_RenderFlush(mRenderer);
            const WarpSource src{c->pixels.data(), g.middle.w, g.middle.h, g.middle.w * 4};
            copyOnto(src, {g.middle.x, g.middle.y}, mid, mTarget);
            ++mQuads;
        }
        const PixelRect& W = g.whole;
        const PixelRect& M = g.middle;
        const PixelRect rim[4] = {{W.x, W.y, W.w, M.y - W.y},
                                  {W.x, M.y + M.h, W.w, W.y + W.h - M.y - M.h},
                                  {W.x, M.y, M.x - W.x, M.h},
                                  {M.x + M.w, M.y, W.x + W.w - M.x - M.w, M.h}};
        for (const PixelRect& r : rim) {
            const PixelRect part = r.intersected(area);
            if (part.empty()) continue;
            setClip(part);
            for (size_t k = first; k < g.end; ++k)
                if (mItems[k].bounds.intersects(part)) drawItem(mItems[k]);
        }
        setClip(area);
    }

    // A group drawn from its picture: on each row its run copied, the rest blended over the frame.
    void drawRuns(const Group& g, const Composite& c, const PixelRect& r) {
        SDL_RenderFlush(mRenderer);
        ++mQuads;
        // Past the runs the base and the marks reaching there are blended texel by texel, from
        // their own textures (the picture holds them blended over nothing there).
        struct Layer {
            const EdgeLayer* edge = nullptr;
            SDL_Texture* texture = nullptr;
            const uint32_t* px = nullptr;
            int pitch = 0;
        };
        Layer layers[8];
        const size_t layered = g.edges.size() > 1 ? std::min<size_t>(g.edges.size(), 8) : 0;
        for (size_t i = 0; i < layered; ++i) {
            void* px = nullptr;
            layers[i].edge = &g.edges[i];
            layers[i].texture = g.edges[i].turned ? g.edges[i].warp.texture : g.edges[i].blit.texture;
            if (SDL_LockTexture(layers[i].texture, nullptr, &px, &layers[i].pitch) == 0)
                layers[i].px = static_cast<const uint32_t*>(px);
        }
        auto layeredPixel = [&](int x, int y, uint32_t d) {
            for (size_t i = 0; i < layered; ++i) {
                if (!layers[i].px) continue;
                if (layers[i].edge->turned) {
                    const WarpBlit& w = layers[i].edge->warp;
                    if (x < w.region.x || y < w.region.y || x >= w.region.x + w.region.w ||
                        y >= w.region.y + w.region.h)
                        continue;
                    const uint32_t p = warpedTexel(
                        WarpSource{layers[i].px, w.width, w.height, layers[i].pitch}, w.affine, w.tint, x, y);
                    if (p) d = overPixel(p, d);
                    continue;
                }
                const Blit& b = layers[i].edge->blit;
                const int u = x - b.d.x, v = y - b.d.y;
                if (u < 0 || v < 0 || u >= b.d.w || v >= b.d.h) continue;
                const uint32_t t = layers[i].px[size_t(v) * size_t(layers[i].pitch / 4) + size_t(u)];
                d = b.how == Blit::Copy ? t
                    : b.how == Blit::Straight
                        ? blendStraight(t, d)
                        : blendTinted(t, d, {b.color.r, b.color.g, b.color.b, b.color.a});
            }
            return d;
        };
        const Spans& spans = *g.spans;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint32_t* src = c.pixels.data() + size_t(y - g.whole.y) * size_t(g.whole.w) - g.whole.x;
            uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(mTarget.pixels) +
                                                        size_t(y) * mTarget.pitch);
            const Span& sp = spans[size_t(y - g.whole.y)];
            const int x0 = r.x, x1 = r.x + r.w;
            const int l = std::clamp(g.whole.x + sp.from, x0, x1), e = std::clamp(g.whole.x + sp.to, l, x1);
            if (layered) {
                for (int x = x0; x < l; ++x) dst[x] = layeredPixel(x, y, dst[x]);
                for (int x = e; x < x1; ++x) dst[x] = layeredPixel(x, y, dst[x]);
            } else {
                if (l > x0) blendStraightRow(src + x0, dst + x0, l - x0);
                if (x1 > e) blendStraightRow(src + e, dst + e, x1 - e);
            }
            if (e > l) std::copy_n(src + l, e - l, dst + l);
        }
        for (size_t i = 0; i < layered; ++i)
            if (layers[i].px) SDL_UnlockTexture(layers[i].texture);
    }

    void setClip(const PixelRect& r) {
        SDL_Rect clip{r.x, r.y, r.w, r.h};
        SDL_RenderSetClipRect(mRenderer, &clip);
        mClip = r;
    }
    bool ownWarp(const Quad& qd, WarpBlit& w) {
        if (!mCopyEx || !mTarget.pixels || !qd.texture || qd.textureWidth <= 0) return false;
        const Affine2& m = qd.m;
        if (glm::length(m.ax) < 1e-6f || glm::length(m.ay) < 1e-6f || m.axisAligned()) return false;
        const PixelAffine exact = pixelAffine(qd);
        w.region = exact.bounds(qd.textureWidth, qd.textureHeight).intersected(mViewport);
        PixelAffine inkAt = exact;
        inkAt.origin += exact.du * double(qd.ink.x) + exact.dv * double(qd.ink.y);
        const PixelRect inkBox = inkAt.bounds(qd.ink.w, qd.ink.h);
        w.ink = PixelRect{inkBox.x - 1, inkBox.y - 1, inkBox.w + 2, inkBox.h + 2}.intersected(w.region);
        w.texture = qd.texture;
        w.width = qd.textureWidth;
        w.height = qd.textureHeight;
        w.affine = exact;
        const double su = glm::length(exact.du), sv = glm::length(exact.dv);
        if (su < PRESCALE_BELOW || sv < PRESCALE_BELOW) {
            const int sw = std::max(1, static_cast<int>(std::lround(su * qd.textureWidth)));
            const int sh = std::max(1, static_cast<int>(std::lround(sv * qd.textureHeight)));
            if (SDL_Texture* scaled = scaledTexture(qd, sw, sh)) {
                w.affine.du *= double(qd.textureWidth) / sw;
                w.affine.dv *= double(qd.textureHeight) / sh;
                w.texture = scaled, w.width = sw, w.height = sh;
            }
        }
        w.tint = {qd.color.r, qd.color.g, qd.color.b, qd.color.a};
        return true;
    }
    void warpInto(const WarpBlit& w, const Pixels32& target, glm::ivec2 origin, const PixelRect& clip) {
        void* px = nullptr;
        int pitch = 0;
        const PixelRect c = w.region.intersected(clip);
        if (c.empty() || SDL_LockTexture(w.texture, nullptr, &px, &pitch) != 0) return;
        warpOnto(WarpSource{static_cast<const uint32_t*>(px), w.width, w.height, pitch}, w.affine, w.tint, c,
                 target, origin);
        SDL_UnlockTexture(w.texture);
    }
    bool ownBlit(const Quad& qd, Blit& b) {
        if (!mCopyEx || !mTarget.pixels || !qd.texture || qd.textureWidth <= 0) return false;
        const Affine2& m = qd.m;
        if (glm::length(m.ax) < 1e-6f || glm::length(m.ay) < 1e-6f || !m.axisAligned()) return false;
        if (!uprightRect(qd, b.d)) return false;
        const bool plain = untinted(qd.color);
        if (!(qd.blend == SDL_BLENDMODE_BLEND || (qd.blend == SDL_BLENDMODE_NONE && plain))) return false;
        b.texture = qd.texture;
        b.inset = qd.opaqueInset;
        PixelRect ink = qd.ink;
        b.spans = qd.spans;
        if (b.d.w != qd.textureWidth || b.d.h != qd.textureHeight) {
            const ScaledTexture* scaled = scaledEntry(qd, b.d.w, b.d.h);
            if (!scaled) return false;
            b.texture = scaled->texture;
            b.inset = scaled->opaqueInset;
            ink = scaled->ink;
            b.spans = scaled->spans.get();
        }
        b.ink = {b.d.x + ink.x, b.d.y + ink.y, ink.w, ink.h};
        b.how = qd.blend == SDL_BLENDMODE_NONE ? Blit::Copy : plain ? Blit::Straight : Blit::Tinted;
        b.color = qd.color;
        return true;
    }
    // Blits onto `target`, whose pixel (0, 0) is the frame's `origin`, inside `clip` (frame pixels).
    void blitInto(const Blit& b, const Pixels32& target, glm::ivec2 origin, const PixelRect& clip) {
        void* px = nullptr;
        int pitch = 0, w = 0, h = 0;
        Uint32 format = 0;
        if (SDL_QueryTexture(b.texture, &format, nullptr, &w, &h) != 0 || w != b.d.w || h != b.d.h ||
            format != SDL_PIXELFORMAT_ARGB8888)
            return;
        if (SDL_LockTexture(b.texture, nullptr, &px, &pitch) != 0) return;
        const WarpSource src{static_cast<const uint32_t*>(px), w, h, pitch};
        const glm::ivec2 at{b.d.x - origin.x, b.d.y - origin.y};
        const PixelRect c{clip.x - origin.x, clip.y - origin.y, clip.w, clip.h};
        if (b.how == Blit::Copy)
            copyOnto(src, at, c, target);
        else if (b.how == Blit::Straight)
            blendStraightOnto(src, at, c, target);
        else
            blendTintedOnto(src, at, {b.color.r, b.color.g, b.color.b, b.color.a}, c, target);
        SDL_UnlockTexture(b.texture);
    }

    // Finds the groups of this frame: an upright picture with an opaque middle, copied 1:1 (a
    // card's face), with what its object and the objects under it draw (the marks on the card),
    // all upright, copied 1:1 and within the picture. Inside the middle such a group's pixels do
    // not depend on what lies beneath (the picture sets them, the marks blend over it), so they
    // are one picture, made once for the group's look and copied.
    // For each item, one past the last item drawn under its object, and whether it is part of
    // such a subtree (the only items a group can hold).
    void findSubtrees() {
        const size_t n = mItems.size();
        mBelowEnd.assign(n, 0);
        mInSubtree.assign(n, false);
        for (size_t k = 0; k < n; ++k) {
            size_t end = k + 1;
            while (end < n && below(mSources[end].obj, mSources[k].obj)) ++end;
            mBelowEnd[k] = end;
            if (end > k + 1)
                for (size_t j = k; j < end; ++j) mInSubtree[j] = true;
        }
    }

    void findGroups() {
        mGroupOf.assign(mItems.size(), -1);
        mGroups.clear();
        if (!mGrouping) return;
        for (size_t k = 0; k < mItems.size(); ++k) {
            Item& base = mItems[k];
            base.covers = base.ownCovers;
            if (base.count != 1 || base.bounds.empty()) continue;
            const size_t end = mBelowEnd[k];
            if (end == k + 1) continue;
            Blit b;
            if (!ownBlit(base.quads[0], b) || b.how != Blit::Straight || b.inset < 0) continue;
            const PixelRect whole{b.d.x, b.d.y, b.d.w, b.d.h};
            const PixelRect middle{b.d.x + b.inset, b.d.y + b.inset, b.d.w - 2 * b.inset,
                                   b.d.h - 2 * b.inset};
            if (middle.empty()) continue;
            uint64_t key = fingerprint(&middle, sizeof middle, 0x5eed);
            bool ok = true;
            auto inside = [&](const PixelRect& r) { return r.empty() || whole.intersected(r) == r; };
            for (size_t j = k; j < end && ok; ++j) {
                const Item& it = mItems[j];
                for (int q = 0; q < it.count && ok; ++q) {
                    // Upright ones by where they sit on the picture; turned ones (a mark drawn
                    // upside down) by where they sit on the frame, as a warp's pixels depend on it.
                    Blit lb;
                    WarpBlit wb;
                    if (ownBlit(it.quads[q], lb)) {
                        ok = inside(lb.ink);
                        const int64_t v[8] = {int64_t(it.quads[q].textureId),
                                              lb.d.x - b.d.x,
                                              lb.d.y - b.d.y,
                                              lb.d.w,
                                              lb.d.h,
                                              int64_t(lb.how),
                                              (int64_t(lb.color.r) << 24) | (int64_t(lb.color.g) << 16) |
                                                  (int64_t(lb.color.b) << 8) | lb.color.a,
                                              int64_t(j - k)};
                        key = fingerprint(v, sizeof v, key);
                    } else if (ownWarp(it.quads[q], wb)) {
                        ok = inside(wb.ink);
                        const double v[9] = {
                            double(it.quads[q].textureId),
                            wb.affine.origin.x,
                            wb.affine.origin.y,
                            wb.affine.du.x,
                            wb.affine.du.y,
                            wb.affine.dv.x,
                            wb.affine.dv.y,
                            double((uint32_t(wb.tint.r) << 24) | (uint32_t(wb.tint.g) << 16) |
                                   (uint32_t(wb.tint.b) << 8) | wb.tint.a),
                            double(j - k)};
                        key = fingerprint(v, sizeof v, key ^ 0x77);
                    } else {
                        ok = false;
                    }
                }
            }
            if (!ok) continue;
            // Marks within the picture's opaque runs, or upright ones past them: one picture.
            const Spans* spans = b.spans && b.spans->size() == size_t(whole.h) ? b.spans : nullptr;
            std::vector<EdgeLayer> edges;
            if (spans) edges.push_back({false, b, {}});
            for (size_t j = k; j < end && spans; ++j) {
                const Item& it = mItems[j];
                for (int q = (j == k ? 1 : 0); q < it.count && spans; ++q) {
                    Blit lb;
                    WarpBlit wb;
                    const bool upright = ownBlit(it.quads[q], lb);
                    const PixelRect ink = upright ? lb.ink : ownWarp(it.quads[q], wb) ? wb.ink : whole;
                    bool within = true;
                    for (int y = ink.y; y < ink.y + ink.h && within; ++y) {
                        const Span& sp = (*spans)[size_t(y - whole.y)];
                        within = ink.x >= whole.x + sp.from && ink.x + ink.w <= whole.x + sp.to;
                    }
                    if (within) continue;
                    if (upright)
                        edges.push_back({false, lb, {}});
                    else if (wb.texture)
                        edges.push_back({true, {}, wb});
                    else
                        spans = nullptr;
                }
            }
            if (spans)
                key ^= 0x5ba45;
            else
                edges.clear();
            const bool steady = mSources[k].groupKey == key;
            mSources[k].groupKey = key;
            mGroupOf[k] = static_cast<int>(mGroups.size());
            mGroups.push_back({end, whole, middle, key, spans, std::move(edges), steady});
            base.covers = middle.intersected(mViewport);
            k = end - 1;
        }
    }
    static bool below(const SceneObject* o, const SceneObject* root) {
        for (; o; o = o->parent())
            if (o == root) return true;
        return false;
    }

    // The group's middle as one picture, made on first use for its look and kept while used.
    const Composite* composite(const Group& g, size_t first) {
        auto it = mComposites.find(g.key);
        if (it != mComposites.end()) {
            it->second.usedFrame = mFrame;
            return &it->second;
        }  // With runs, the whole picture: the base's own texels where it alone is drawn, the marks
        // over it on the runs. Without, the middle, everything drawn over it in turn.
        const PixelRect& over = g.spans ? g.whole : g.middle;
        const size_t bytes = size_t(over.w) * size_t(over.h) * 4;
        if (!makeCompositeRoom(bytes)) return nullptr;
        Composite c;
        c.pixels.assign(bytes / 4, 0);
        c.usedFrame = mFrame;
        const Pixels32 target{c.pixels.data(), over.w, over.h, over.w * 4};
        SDL_RenderFlush(mRenderer);
        for (size_t k = first; k < g.end; ++k) {
            const Item& it = mItems[k];
            for (int q = 0; q < it.count; ++q) {
                if (g.spans && k == first && q == 0) {
                    Blit b;
                    if (!ownBlit(it.quads[0], b)) return nullptr;
                    b.how = Blit::Copy;
                    blitInto(b, target, {over.x, over.y}, over);
                    continue;
                }
                Blit b;
                WarpBlit w;
                if (ownBlit(it.quads[q], b))
                    blitInto(b, target, {over.x, over.y}, over);
                else if (ownWarp(it.quads[q], w))
                    warpInto(w, target, {over.x, over.y}, over);
                else
                    return nullptr;
            }
        }
        mCompositeBytes += bytes;
        return &(mComposites[g.key] = std::move(c));
    }
    bool makeCompositeRoom(size_t bytes) {
        if (bytes > COMPOSITE_BYTES / 4) return false;
        while (mCompositeBytes + bytes > COMPOSITE_BYTES) {
            auto oldest = mComposites.end();
            for (auto it = mComposites.begin(); it != mComposites.end(); ++it)
                if (it->second.usedFrame < mFrame &&
                    (oldest == mComposites.end() || it->second.usedFrame < oldest->second.usedFrame))
                    oldest = it;
            if (oldest == mComposites.end()) return false;
            mCompositeBytes -= oldest->second.pixels.size() * 4;
            mComposites.erase(oldest);
        }
        return true;
    }
    void sweepComposites() {
        for (auto it = mComposites.begin(); it != mComposites.end();) {
            if (it->second.usedFrame + COMPOSITE_KEEP_FRAMES < mFrame) {
                mCompositeBytes -= it->second.pixels.size() * 4;
                it = mComposites.erase(it);
            } else {
                ++it;
            }
        }
    }

    void collectObject(SceneObject* o, uint64_t parentStamp) {
        if (!o->activeSelf() || o->isDestroyed()) return;
        // A move in the draw order of this object or an ancestor redraws the subtree.
        uint64_t stamp = (parentStamp ^ o->orderStamp()) * 0x9e3779b97f4a7c15ull + 1;
        for (auto& c : o->components()) {
            if (c->isDestroyedFlag() || !c->enabled()) continue;
            const bool image = Component::isA<Image>(c.get());
            if (!image && !Component::isA<Text>(c.get())) continue;
            // Everything drawable is listed, what draws nothing for now too (a coin faded out), so
            // a later frame can look at the same list.
            Source& src = mSources.emplace_back();
            src.comp = c.get();
            src.obj = o;
            src.image = image;
            src.stamp = stamp;
            makeItem(src, mItems.emplace_back());
        }
        for (size_t i = 0; i < o->childCount(); ++i) collectObject(o->child(i), stamp);
    }

    // The quads of one drawable component as it is now, and what they were made from.
    void makeItem(Source& src, Item& item) {
        item = Item{};
        // Kept by the object until it or an ancestor moves (the draw roots have no parent).
        const glm::mat4& world = src.obj->worldMatrix();
        src.world = world;
        takeLook(src.look, *src.comp);
        src.hasText = false;
        if (src.image) {
            collectImage(static_cast<const Image&>(*src.comp), world, item);
        } else {
            collectText(static_cast<const Text&>(*src.comp), world, item);
            // The label's picture, which collectText has just put first in the text cache.
            if (item.count > 0 && !mTextLru.empty() && mTextLru.front().texture == item.quads[0].texture) {
                src.textEntry = mTextLru.begin();
                src.hasText = true;
            }
        }
        if (item.count > 0) addItem(src.comp, item, src.stamp);
    }

    void addItem(const void* key, Item& item, uint64_t stamp) {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        uint64_t state = stamp;
        glm::vec2 corners[2][4];
        for (int q = 0; q < item.count; ++q) {
            Quad& qd = item.quads[q];
            glm::vec2 local[4] = {qd.tl, qd.tl + glm::vec2(qd.size.x, 0),
                                  qd.tl + glm::vec2(qd.size.x, -qd.size.y), qd.tl + glm::vec2(0, -qd.size.y)};
            for (int k = 0; k < 4; ++k) {
                glm::vec2 p = mLetterbox.toPixels(qd.m.apply(local[k]));
                corners[q][k] = p;
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            // Everything that decides the quad's pixels, with no padding bytes.
            float f[10] = {qd.m.ax.x, qd.m.ax.y, qd.m.ay.x, qd.m.ay.y, qd.m.t.x,
                           qd.m.t.y,  qd.tl.x,   qd.tl.y,   qd.size.x, qd.size.y};
            uint64_t u[2] = {qd.textureId, (uint64_t(qd.color.r) << 56) | (uint64_t(qd.color.g) << 48) |
                                               (uint64_t(qd.color.b) << 40) | (uint64_t(qd.color.a) << 32) |
                                               (uint64_t(qd.blend) << 8) | (qd.snap ? 1u : 0u)};
            state = fingerprint(f, sizeof f, state);
            state = fingerprint(u, sizeof u, state);
        }
        // Filtering and snapping reach a pixel past the exact corners; keep a margin.
        constexpr int MARGIN = 2;
        if (x1 >= x0 && y1 >= y0 && x1 - x0 < 1e6f && y1 - y0 < 1e6f)
            item.bounds = PixelRect{static_cast<int>(std::floor(x0)) - MARGIN,
                                    static_cast<int>(std::floor(y0)) - MARGIN,
                                    static_cast<int>(std::ceil(x1) - std::floor(x0)) + 2 * MARGIN,
                                    static_cast<int>(std::ceil(y1) - std::floor(y0)) + 2 * MARGIN}
                              .intersected(mViewport);
        if (mDiff.subPixelThreshold() > 0.0f) {
            // Where the corners land, and all the rest, for telling a move too small to see.
            FrameDiff::Shape shape;
            uint64_t look = stamp;
            for (int q = 0; q < item.count; ++q) {
                const Quad& qd = item.quads[q];
                float f[4] = {qd.tl.x, qd.tl.y, qd.size.x, qd.size.y};
                uint64_t u[2] = {qd.textureId, (uint64_t(qd.color.r) << 56) | (uint64_t(qd.color.g) << 48) |
                                                   (uint64_t(qd.color.b) << 40) |
                                                   (uint64_t(qd.color.a) << 32) | (uint64_t(qd.blend) << 8) |
                                                   (qd.snap ? 1u : 0u)};
                look = fingerprint(f, sizeof f, look);
                look = fingerprint(u, sizeof u, look);
                for (int k = 0; k < 4; ++k, ++shape.count) {
                    shape.xy[2 * shape.count] = corners[q][k].x;
                    shape.xy[2 * shape.count + 1] = corners[q][k].y;
                }
            }
            shape.look = look;
            item.shape = shape;
        }
        item.key = key;
        item.state = state;
        SDL_Rect d;
        const Quad& q0 = item.quads[0];
        if (mCopyEx && item.count == 1 && q0.texture && q0.blend == SDL_BLENDMODE_NONE &&
            uprightRect(q0, d)) {
            item.covers = item.ownCovers = PixelRect{d.x, d.y, d.w, d.h}.intersected(mViewport);
        } else if (mCopyEx && mTarget.pixels && item.count == 1 && q0.texture && q0.opaqueInset >= 0 &&
                   q0.blend == SDL_BLENDMODE_BLEND && untinted(q0.color) && uprightRect(q0, d) &&
                   d.w == q0.textureWidth && d.h == q0.textureHeight) {
            // Copied 1:1 by our own blend, its opaque middle sets those pixels whatever lies beneath.
            const int i = q0.opaqueInset;
            item.covers = item.ownCovers =
                PixelRect{d.x + i, d.y + i, d.w - 2 * i, d.h - 2 * i}.intersected(mViewport);
        }
    }

    // The first item to draw inside `area`: the topmost that covers it (nothing beneath shows),
    // else the first. Sets `covered` when one covers it.
    size_t firstShown(const PixelRect& area, bool& covered) const {
        for (size_t k = mItems.size(); k-- > 0;) {
            const PixelRect& c = mItems[k].covers;
            if (!c.empty() && c.intersected(area) == area) {
                covered = true;
                return k;
            }
        }
        covered = false;
        return 0;
    }

    // Whether a rectangle of local space (top-left corner and size, y up) touches the picture,
    // with the margin the bounds of what is drawn have.
    bool onScreen(const Affine2& m, glm::vec2 tl, glm::vec2 size) const {
        const glm::vec2 local[4] = {tl, tl + glm::vec2(size.x, 0), tl + glm::vec2(size.x, -size.y),
                                    tl + glm::vec2(0, -size.y)};
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const glm::vec2& c : local) {
            const glm::vec2 p = mLetterbox.toPixels(m.apply(c));
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        constexpr float MARGIN = 4.0f;
        return x1 + MARGIN >= float(mViewport.x) && y1 + MARGIN >= float(mViewport.y) &&
               x0 - MARGIN <= float(mViewport.x + mViewport.w) &&
               y0 - MARGIN <= float(mViewport.y + mViewport.h);
    }

    void collectImage(const Image& img, const glm::mat4& world, Item& item) {
        glm::vec2 size = img.size();
        if (size.x <= 0.0f || size.y <= 0.0f || img.mColor.a <= 0.0f) return;
        Affine2 m = Affine2::of(world);
        if (std::abs(m.det()) < 1e-8f) return;  // edge-on
        const float hw = size.x * 0.5f, hh = size.y * 0.5f;
        // Wholly outside the picture (a dialog waiting off screen): drawn as nothing, and its
        // sprite is neither read nor uploaded for it.
        if (!onScreen(m, {-hw, hh}, size)) return;
        SDL_Texture* tex = nullptr;
        uint64_t texId = 0;
        int texW = 0, texH = 0, inset = -1;
        PixelRect ink;
        const Spans* spans = nullptr;
        SDL_Color color = toColor(img.mColor);
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        if (img.mSprite) {
            const SpriteTexture* st = spriteTexture(img.mSprite, img.mCircleMask);
            if (!st) return;
            tex = st->texture;
            texId = st->id;
            texW = st->width;
            texH = st->height;
            inset = st->opaqueInset;
            ink = st->ink;
            spans = st->spans.get();
            // Opaque pictures (the felt) are copied, not blended: much cheaper in software.
            if (st->opaque && color.a == 255) blend = SDL_BLENDMODE_NONE;
        }
        // Without a sprite an Image is a plain tinted rectangle (dimmers, bars).
        item.quads[item.count++] = {tex,  texId, color, blend, false, m,    {-hw, hh},
                                    size, texW,  texH,  inset, ink,   spans};
    }

    // How a label is laid out at the letterbox's scale: the font's size in pixels, the local
    // units of one of them, and the width it wraps at (0: one line). False when too small to draw.
    struct TextPlacement {
        int px = 0;
        float unitsPerPx = 1.0f;
        int wrapPx = 0;
        // The top-left corner of a texture of w x h pixels, in the label's local units (y up).
        glm::vec2 corner(const Text& t, int w, int h) const {
            float lw = w * unitsPerPx, lh = h * unitsPerPx;
            float box = t.mBoxWidth > 0.0f ? t.mBoxWidth : lw;
            float x0 = t.mAlign == TextAlign::Left    ? -box * 0.5f
                       : t.mAlign == TextAlign::Right ? box * 0.5f - lw
                                                      : -lw * 0.5f;
            return {x0, lh * 0.5f};
        }
    };
    static bool placeText(const Text& t, const Affine2& m, float letterboxScale, TextPlacement& out) {
        if (t.mText.empty() || t.mColor.a <= 0.0f || t.shownSize() <= 0.0f) return false;
        if (std::abs(m.det()) < 1e-8f) return false;
        float sy = glm::length(m.ay);
        float pxPerUnit = sy * letterboxScale;
        float want = t.shownSize() * pxPerUnit;
        if (want < 1.0f) return false;
        out.px = std::min(MAX_TEXT_PX, static_cast<int>(std::lround(want)));
        // Local units per texture pixel: 1:1 with the output unless the size was capped.
        out.unitsPerPx = out.px == std::lround(want) ? 1.0f / pxPerUnit : t.shownSize() / out.px;
        out.wrapPx = t.mBoxWidth > 0.0f ? std::max(1, static_cast<int>(t.mBoxWidth / out.unitsPerPx)) : 0;
        return true;
    }

  public:
    // Where the letters of a label fall in an output of w x h pixels: the box round every
    // pixel the font inks, in design units. False when the label draws nothing.
    bool textInk(const Text& t, const glm::mat4& world, int w, int h, glm::vec2& lo, glm::vec2& hi) {
        const Affine2 m = Affine2::of(world);
        TextPlacement place;
        if (!placeText(t, m, Letterbox::fit(w, h).scale, place)) return false;
        SDL_Surface* surf = mFonts.render(t.mText, place.px, t.mBold, place.wrapPx, t.mAlign);
        if (!surf) return false;
        SDL_Surface* argb = surf->format->format == SDL_PIXELFORMAT_ARGB8888
                                ? surf
                                : SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
        int x0 = surf->w, y0 = surf->h, x1 = -1, y1 = -1;
        if (argb) {
            for (int y = 0; y < argb->h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(argb->pixels) + static_cast<ptrdiff_t>(y) * argb->pitch);
                for (int x = 0; x < argb->w; ++x)
                    if ((row[x] >> 24) >= 64) {  // a faint fringe is not a letter
                        x0 = std::min(x0, x), y0 = std::min(y0, y);
                        x1 = std::max(x1, x), y1 = std::max(y1, y);
                    }
            }
        }
        const glm::vec2 tl = place.corner(t, surf->w, surf->h);
        if (argb && argb != surf) SDL_FreeSurface(argb);
        SDL_FreeSurface(surf);
        if (x1 < 0) return false;
        const float u = place.unitsPerPx;
        const glm::vec2 local[4] = {tl + glm::vec2(x0 * u, -y0 * u), tl + glm::vec2((x1 + 1) * u, -y0 * u),
                                    tl + glm::vec2(x0 * u, -(y1 + 1) * u),
                                    tl + glm::vec2((x1 + 1) * u, -(y1 + 1) * u)};
        lo = glm::vec2(1e30f), hi = glm::vec2(-1e30f);
        for (const glm::vec2& p : local) {
            const glm::vec2 q = m.apply(p);
            lo = glm::min(lo, q), hi = glm::max(hi, q);
        }
        return true;
    }

  private:
    void collectText(const Text& t, const glm::mat4& world, Item& item) {
        Affine2 m = Affine2::of(world);
        TextPlacement place;
        if (!placeText(t, m, mLetterbox.scale, place)) return;
        const int px = place.px, wrapPx = place.wrapPx;
        const float unitsPerPx = place.unitsPerPx;
        const TextTexture* tex = textTexture(t.mText, px, t.mBold, wrapPx, t.mAlign);
        if (!tex) return;
        float w = tex->width * unitsPerPx, h = tex->height * unitsPerPx;
        const glm::vec2 tl = place.corner(t, tex->width, tex->height);
        const float x0 = tl.x, y0 = tl.y;
        if (t.mShadow) {
            float d = std::max(unitsPerPx * 1.5f, t.shownSize() * 0.06f);
            glm::vec4 sc{0.0f, 0.0f, 0.0f, t.mColor.a * 0.55f};
            item.quads[item.count++] = {
                tex->texture,     tex->id, toColor(sc), SDL_BLENDMODE_BLEND, true, m,
                {x0 + d, y0 - d}, {w, h},  tex->width,  tex->height,         -1,   tex->ink};
        }
        item.quads[item.count++] = {
            tex->texture, tex->id, toColor(t.mColor), SDL_BLENDMODE_BLEND, true, m,
            {x0, y0},     {w, h},  tex->width,        tex->height,         -1,   tex->ink};
    }

    void drawItem(const Item& it) {
        for (int q = 0; q < it.count; ++q) {
            const Quad& qd = it.quads[q];
            if (qd.texture) SDL_SetTextureBlendMode(qd.texture, qd.blend);
            quad(qd);
        }
    }

    // A rectangle of local space given by its top-left corner and size (y up), with the whole
    // texture on it (or a plain colour without one).
    void quad(const Quad& qd) {
        SDL_Texture* tex = qd.texture;
        const Affine2& m = qd.m;
        glm::vec2 tl = qd.tl, size = qd.size;
        SDL_Color color = qd.color;
        bool snap = qd.snap;
        ++mQuads;
        if (mCopyEx && copyEx(qd)) return;
        glm::vec2 p[4] = {mLetterbox.toPixels(m.apply(tl)),
                          mLetterbox.toPixels(m.apply(tl + glm::vec2(size.x, 0))),
                          mLetterbox.toPixels(m.apply(tl + glm::vec2(size.x, -size.y))),
                          mLetterbox.toPixels(m.apply(tl + glm::vec2(0, -size.y)))};
        if (snap && m.axisAligned()) {
            // Whole pixels keep upright text sharp.
            glm::vec2 d = glm::round(p[0]) - p[0];
            for (auto& q : p) q += d;
        }
        if (tex) {
            // The copy path tints through the texture; here the vertex colours do it.
            SDL_SetTextureColorMod(tex, 255, 255, 255);
            SDL_SetTextureAlphaMod(tex, 255);
        }
        static const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = {{p[i].x, p[i].y}, color, {uv[i].x, uv[i].y}};
        static const int idx[6] = {0, 1, 2, 0, 2, 3};
        if (SDL_RenderGeometry(mRenderer, tex, v, 4, idx, 6) != 0)
            warnOnce(fmt::format("render: cannot draw a quad: {}", SDL_GetError()));
    }

    // The software renderer's textured triangles are slow and unfiltered, and its rotate-and-scale
    // copy makes a scaled and a turned copy of the whole picture at every call. Upright pictures
    // are copied (scaled once to their size); turned, flipped or sheared ones are warped straight
    // onto the frame, inside the clip only, or blended from a copy made once while their transform
    // stays. Returns false for what goes as triangles: a turned plain rectangle, or a turned
    // picture on a frame of a kind the warp does not write.
    bool copyEx(const Quad& qd) {
        SDL_Texture* tex = qd.texture;
        const Affine2& m = qd.m;
        SDL_Color color = qd.color;
        if (glm::length(m.ax) < 1e-6f || glm::length(m.ay) < 1e-6f) return true;  // nothing to see
        if (!m.axisAligned()) return tex && mTarget.pixels && qd.textureWidth > 0 ? warped(qd) : false;
        if (!tex) {
            SDL_FRect dst = uprightRectF(qd);
            SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(mRenderer, color.r, color.g, color.b, color.a);
            SDL_RenderFillRectF(mRenderer, &dst);
            return true;
        }
        // An upright copy at another size: the software renderer would scale it anew each time,
        // sampling differently when a clip rectangle cuts it, which leaves seams where only a
        // part of the frame is redrawn. Scaled once to its whole size and copied 1:1 it is the
        // same picture under any clip (the whole-size scale the renderer itself makes).
        SDL_Rect d;
        if (!uprightRect(qd, d)) return true;
        if (qd.textureWidth > 0 && (d.w != qd.textureWidth || d.h != qd.textureHeight))
            if (SDL_Texture* scaled = scaledTexture(qd, d.w, d.h)) tex = scaled;
        if (mTarget.pixels && ownCopy(tex, d, qd.blend, color)) return true;
        SDL_SetTextureBlendMode(tex, qd.blend);
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        if (SDL_RenderCopy(mRenderer, tex, nullptr, &d) != 0)
            warnOnce(fmt::format("render: cannot draw a picture: {}", SDL_GetError()));
        return true;
    }

    static bool untinted(SDL_Color c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

    // An upright picture at its own size, copied or blended (tinted or not) onto the frame here rather
    // than by SDL: the same pixels, without the renderer's cost per call and its per-pixel format
    // conversion when the window's pixels have no alpha. False when it is not such a copy.
    bool ownCopy(SDL_Texture* tex, const SDL_Rect& d, SDL_BlendMode blend, SDL_Color color) {
        const bool plain = untinted(color);
        if (!(blend == SDL_BLENDMODE_BLEND || (blend == SDL_BLENDMODE_NONE && plain))) return false;
        void* px = nullptr;
        int pitch = 0, w = 0, h = 0;
        Uint32 format = 0;
        if (SDL_QueryTexture(tex, &format, nullptr, &w, &h) != 0 || w != d.w || h != d.h ||
            format != SDL_PIXELFORMAT_ARGB8888)
            return false;
        // What was queued before draws first.
        SDL_RenderFlush(mRenderer);
        if (SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) return false;
        const WarpSource src{static_cast<const uint32_t*>(px), w, h, pitch};
        if (blend == SDL_BLENDMODE_NONE)
            copyOnto(src, {d.x, d.y}, mClip, mTarget);
        else if (plain)
            blendStraightOnto(src, {d.x, d.y}, mClip, mTarget);
        else
            blendTintedOnto(src, {d.x, d.y}, {color.r, color.g, color.b, color.a}, mClip, mTarget);
        SDL_UnlockTexture(tex);
        return true;
    }

    // Where an upright quad lands in output pixels, and in whole pixels as it is copied.
    SDL_FRect uprightRectF(const Quad& qd) const {
        const Affine2& m = qd.m;
        const float L = mLetterbox.scale;
        glm::vec2 centre = mLetterbox.toPixels(m.apply(qd.tl + glm::vec2(qd.size.x, -qd.size.y) * 0.5f));
        float w = qd.size.x * m.ax.x * L, h = qd.size.y * m.ay.y * L;
        SDL_FRect dst{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
        if (qd.snap) dst.x = std::round(dst.x), dst.y = std::round(dst.y);
        return dst;
    }
    bool uprightRect(const Quad& qd, SDL_Rect& d) const {
        if (!qd.m.axisAligned()) return false;
        SDL_FRect dst = uprightRectF(qd);
        d = {static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
             static_cast<int>(dst.h)};
        return d.w > 0 && d.h > 0;
    }

    // Where the quad's texels land in output pixels.
    PixelAffine pixelAffine(const Quad& qd) const {
        const Affine2& m = qd.m;
        const double L = mLetterbox.scale;
        // Local units per texel, y up in local space and down in the texture.
        const double sx = double(qd.size.x) / qd.textureWidth, sy = -double(qd.size.y) / qd.textureHeight;
        const glm::dvec2 ax(m.ax), ay(m.ay);
        const glm::dvec2 design0 = ax * double(qd.tl.x) + ay * double(qd.tl.y) + glm::dvec2(m.t);
        PixelAffine a;
        a.origin = {mLetterbox.offsetX + (design0.x + DESIGN_WIDTH * 0.5) * L,
                    mLetterbox.offsetY + (DESIGN_HEIGHT * 0.5 - design0.y) * L};
        a.du = glm::dvec2(ax.x, -ax.y) * (sx * L);
        a.dv = glm::dvec2(ay.x, -ay.y) * (sy * L);
        // A quarter or half turn, or a mirror: on whole pixels it is as sharp as an upright copy.
        auto axisParallel = [](glm::dvec2 d) { return std::abs(d.x) < 1e-6 || std::abs(d.y) < 1e-6; };
        if (axisParallel(a.du) && axisParallel(a.dv)) a.origin = glm::round(a.origin);
        return a;
    }

    bool warped(const Quad& qd) {
        WarpKey key;
        key.textureId = qd.textureId;
        key.affine = pixelAffine(qd);
        key.tint = (uint32_t(qd.color.r) << 24) | (uint32_t(qd.color.g) << 16) | (uint32_t(qd.color.b) << 8) |
                   qd.color.a;
        key.region = key.affine.bounds(qd.textureWidth, qd.textureHeight).intersected(mViewport);
        const PixelRect clip = key.region.intersected(mClip);
        if (clip.empty()) return true;
        // What was queued before draws first.
        SDL_RenderFlush(mRenderer);
        auto it = mWarped.find(key);
        if (it != mWarped.end()) {
            it->second.lastFrame = mFrame;
            blendOnto(it->second.picture, clip, mTarget);
            return true;
        }
        // Made much smaller than its texture, a picture is taken from a copy scaled to the size it
        // shows at (as the upright ones are), so that fine lines do not break up.
        SDL_Texture* from = qd.texture;
        int fromW = qd.textureWidth, fromH = qd.textureHeight;
        PixelAffine affine = key.affine;
        const double su = glm::length(affine.du), sv = glm::length(affine.dv);
        if (su < PRESCALE_BELOW || sv < PRESCALE_BELOW) {
            const int w = std::max(1, static_cast<int>(std::lround(su * fromW)));
            const int h = std::max(1, static_cast<int>(std::lround(sv * fromH)));
            if (SDL_Texture* scaled = scaledTexture(qd, w, h)) {
                affine.du *= double(fromW) / w;
                affine.dv *= double(fromH) / h;
                from = scaled, fromW = w, fromH = h;
            }
        }
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(from, nullptr, &px, &pitch) != 0) return true;
        const WarpSource src{static_cast<const uint32_t*>(px), fromW, fromH, pitch};
        const glm::u8vec4 tint{qd.color.r, qd.color.g, qd.color.b, qd.color.a};
        const size_t bytes = static_cast<size_t>(key.region.area()) * 4;
        auto seen = mWarpSeen.find(key);
        if (seen != mWarpSeen.end() && makeRoom(bytes)) {
            // Drawn a little earlier with the same transform (the frame before, or whenever the
            // area round it was last drawn again): it stays put, so keep a copy.
            mWarpSeen.erase(seen);
            Warped& w = mWarped[key];
            w.picture = warpPicture(src, affine, tint, key.region);
            w.lastFrame = mFrame;
            mWarpedBytes += w.picture.bytes();
            blendOnto(w.picture, clip, mTarget);
        } else {
            warpOnto(src, affine, tint, clip, mTarget);
            mWarpSeen[key] = mFrame;
        }
        SDL_UnlockTexture(from);
        return true;
    }

    // Copies of turned pictures last while they are drawn: they go when unused for a while.
    void sweepWarped() {
        // What moves leaves a key per frame behind: forget those not drawn again soon.
        if (mFrame % SEEN_SWEEP_FRAMES == 0)
            for (auto it = mWarpSeen.begin(); it != mWarpSeen.end();)
                it = it->second + WARP_SEEN_FRAMES < mFrame ? mWarpSeen.erase(it) : std::next(it);
        if (mFrame % SEEN_SWEEP_FRAMES == 0)
            for (auto it = mWarped.begin(); it != mWarped.end();) {
                if (it->second.lastFrame + WARP_KEEP_FRAMES < mFrame)
                    dropWarped(it);
                else
                    ++it;
            }
    }

    // Room for a copy of `bytes` within the memory cap, made by letting go of the copies longest
    // unused (never one drawn in this frame). False when there is none to be had.
    bool makeRoom(size_t bytes) {
        if (bytes > WARP_CACHE_BYTES / 4) return false;  // one picture may take a quarter at most
        while (mWarpedBytes + bytes > WARP_CACHE_BYTES) {
            auto oldest = mWarped.end();
            for (auto it = mWarped.begin(); it != mWarped.end(); ++it)
                if (it->second.lastFrame < mFrame &&
                    (oldest == mWarped.end() || it->second.lastFrame < oldest->second.lastFrame))
                    oldest = it;
            if (oldest == mWarped.end()) return false;
            dropWarped(oldest);
        }
        return true;
    }

    template <typename It>
    void dropWarped(It& it) {
        mWarpedBytes -= it->second.picture.bytes();
        it = mWarped.erase(it);
    }

    // Textures of the software renderer are kept in its surfaces' own channel order, which its
    // fast blitters need (straight RGBA would go through the slow any-format blitter); the
    // pixels come as straight RGBA either way.
    SDL_Texture* makeTexture(const uint8_t* rgba, int w, int h) {
        // Software textures are streaming ones, which the software renderer lets us read back:
        // the scaled copies are made from them, so no second copy of any picture is kept.
        SDL_Texture* tex =
            SDL_CreateTexture(mRenderer, mCopyEx ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32,
                              mCopyEx ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
        if (tex && rgba) fillTexture(tex, rgba, w, h);
        return tex;
    }

    void fillTexture(SDL_Texture* tex, const uint8_t* rgba, int w, int h) {
        if (!mCopyEx) {
            SDL_UpdateTexture(tex, nullptr, rgba, w * 4);
            return;
        }
        // Converted straight into the texture's own memory.
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) return;
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, w * 4, SDL_PIXELFORMAT_ARGB8888, px, pitch);
        SDL_UnlockTexture(tex);
    }

    SDL_Texture* scaledTexture(const Quad& qd, int w, int h) {
        const ScaledTexture* t = scaledEntry(qd, w, h);
        return t ? t->texture : nullptr;
    }

    const ScaledTexture* scaledEntry(const Quad& qd, int w, int h) {
        ScaledKey key{qd.textureId, w, h};
        auto it = mScaled.find(key);
        if (it != mScaled.end()) {
            it->second.usedFrame = mFrame;
            return &it->second;
        }
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(qd.texture, nullptr, &px, &pitch) != 0) return nullptr;
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(px, qd.textureWidth, qd.textureHeight, 32,
                                                               pitch, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Texture* tex = nullptr;
        int inset = -1;
        PixelRect ink{0, 0, w, h};
        std::shared_ptr<const Spans> spans;
        if (from && to && SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0) {
            tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (tex) SDL_UpdateTexture(tex, nullptr, to->pixels, to->pitch);
            auto alpha = [&](int x, int y) {
                return static_cast<const uint32_t*>(to->pixels)[size_t(y) * (to->pitch / 4) + x] >> 24;
            };
            if (tex && qd.opaqueInset >= 0) inset = opaqueInsetOf(alpha, w, h);
            if (tex) ink = inkOf(alpha, w, h);
            if (tex && inset >= 0) spans = opaqueSpans(alpha, w, h);
        }
        SDL_UnlockTexture(qd.texture);
        if (from) SDL_FreeSurface(from);
        if (to) SDL_FreeSurface(to);
        if (!tex) return nullptr;
        mFreshScaled.push_back(key);
        return &(mScaled[key] = {tex, mFrame, mFrame, inset, ink, std::move(spans)});
    }

    // Scaled copies last while something on screen is drawn from them. A scale tween leaves one
    // per step behind: one that nothing shows any more goes at the next frame; one that something
    // still shows stays, drawn or not (a card in the hand is drawn again only when the area round
    // it is).
    void sweepScaled() {
        // Copies made lately: kept once something on screen is drawn from them (or they are used
        // again), dropped at once otherwise.
        bool inUseKnown = false;
        size_t out = 0;
        for (const ScaledKey& key : mFreshScaled) {
            auto it = mScaled.find(key);
            if (it == mScaled.end()) continue;
            ScaledTexture& t = it->second;
            if (t.usedFrame + 1 >= mFrame) {
                mFreshScaled[out++] = key;  // made this frame: looked at next frame
                continue;
            }
            if (t.usedFrame == t.madeFrame) {
                if (!inUseKnown) {
                    scaledInUse(mScaledInUse);
                    inUseKnown = true;
                }
                if (!mScaledInUse.count(key)) {
                    SDL_DestroyTexture(t.texture);
                    mScaled.erase(it);
                    continue;
                }
            }
        }
        mFreshScaled.resize(out);
        // Now and then the others: those nothing has drawn from for a while, and nothing on
        // screen is drawn from, go.
        if (mFrame % SCALED_SWEEP_FRAMES != 0) return;
        for (auto it = mScaled.begin(); it != mScaled.end();) {
            const ScaledTexture& t = it->second;
            if (t.usedFrame + SCALED_KEEP_FRAMES >= mFrame) {
                ++it;
                continue;
            }
            if (!inUseKnown) {
                scaledInUse(mScaledInUse);
                inUseKnown = true;
            }
            if (mScaledInUse.count(it->first)) {
                ++it;
                continue;
            }
            SDL_DestroyTexture(it->second.texture);
            it = mScaled.erase(it);
        }
    }

    // The scaled copies the things on screen are drawn from.
    void scaledInUse(std::unordered_set<ScaledKey, ScaledKeyHash>& out) const {
        out.clear();
        for (const Item& item : mItems)
            for (int q = 0; q < item.count && !item.bounds.empty(); ++q) {
                const Quad& qd = item.quads[q];
                SDL_Rect d;
                if (qd.texture && qd.textureWidth > 0 && uprightRect(qd, d) &&
                    (d.w != qd.textureWidth || d.h != qd.textureHeight))
                    out.insert(ScaledKey{qd.textureId, d.w, d.h});
            }
    }

    const SpriteTexture* spriteTexture(const SpritePtr& s, bool masked) {
        // Masked copies live under the id with the top bit set; ids never get that far.
        uint64_t key = masked ? (s->id | (uint64_t(1) << 63)) : s->id;
        auto it = mSpriteTextures.find(key);
        if (it != mSpriteTextures.end()) return &it->second;
        const std::vector<uint8_t>& px = s->pixels();
        if (s->width <= 0 || s->height <= 0 ||
            px.size() != static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4) {
            warnOnce(fmt::format("render: sprite '{}' has {} bytes for {}x{} pixels; not drawn", s->name,
                                 px.size(), s->width, s->height));
            return nullptr;
        }
        SDL_Texture* tex = makeTexture(nullptr, s->width, s->height);
        if (!tex) {
            warnOnce(
                fmt::format("render: cannot make a texture for sprite '{}': {}", s->name, SDL_GetError()));
            return nullptr;
        }
        bool opaque = !masked;
        for (size_t i = 3; opaque && i < px.size(); i += 4) opaque = px[i] == 255;
        SpriteTexture& st = mSpriteTextures[key];
        st = {tex,
              s,
              opaque,
              ++mTextureIds,
              s->width,
              s->height,
              masked ? -1 : opaqueInset(*s),
              engine().time(),
              PixelRect{0, 0, s->width, s->height},
              nullptr};
        if (!opaque && !masked) {
            auto alpha = [&](int x, int y) { return px[(static_cast<size_t>(y) * s->width + x) * 4 + 3]; };
            st.ink = inkOf(alpha, s->width, s->height);
            if (st.opaqueInset >= 0) st.spans = opaqueSpans(alpha, s->width, s->height);
        }
        if (masked)
            fillTexture(tex, circleMasked(*s).data(), s->width, s->height);
        else
            fillTexture(tex, px.data(), s->width, s->height);
        // The texture holds the picture now; a sprite that can load it again lets its copy go.
        if (mCopyEx) s->releasePixels();
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        return &st;
    }

    // The smallest inset from every edge inside which the picture is wholly opaque (a card with
    // rounded corners: a few texels), or -1 when there is no such middle worth having.
    static int opaqueInset(const Sprite& s) {
        const std::vector<uint8_t>& px = s.pixels();
        const int w = s.width;
        return opaqueInsetOf([&](int x, int y) { return px[(static_cast<size_t>(y) * w + x) * 4 + 3]; },
                             s.width, s.height);
    }
    // The smallest rectangle holding every texel that is not wholly clear.
    template <typename Alpha>
    static PixelRect inkOf(Alpha&& alpha, int w, int h) {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (alpha(x, y) != 0)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return x1 < 0 ? PixelRect{} : PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    PixelRect textInk(SDL_Texture* tex, int w, int h) {
        void* px = nullptr;
        int pitch = 0;
        if (!mCopyEx || SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) return {0, 0, w, h};
        const PixelRect ink = inkOf(
            [&](int x, int y) { return static_cast<const uint32_t*>(px)[size_t(y) * (pitch / 4) + x] >> 24; },
            w, h);
        SDL_UnlockTexture(tex);
        return ink;
    }
    template <typename Alpha>
    static int opaqueInsetOf(Alpha&& alpha, int w, int h) {
        const int most = std::min(w, h) / 4;
        auto ringOpaque = [&](int i) {
            for (int x = i; x < w - i; ++x)
                if (alpha(x, i) != 255 || alpha(x, h - 1 - i) != 255) return false;
            for (int y = i; y < h - i; ++y)
                if (alpha(i, y) != 255 || alpha(w - 1 - i, y) != 255) return false;
            return true;
        };
        // Grown until the ring at the inset is opaque; then every ring further in must be too.
        int inset = 0;
        while (inset <= most && !ringOpaque(inset)) ++inset;
        if (inset > most) return -1;
        for (int i = inset + 1; i < std::min(w, h) / 2; ++i)
            if (!ringOpaque(i)) return -1;
        return inset;
    }

    // Textures of sprites that no longer exist go, and so do those that nothing has shown for
    // IDLE_TEXTURE_SECONDS (another screen's art, a dialog long closed): a sprite shown again is
    // uploaded again (its pixels read again from the art cache).
    void sweepSprites() {
        const double now = engine().time();
        std::unordered_set<uint64_t> shown;
        for (const Item& item : mItems)
            for (int q = 0; q < item.count && !item.bounds.empty(); ++q)
                if (item.quads[q].textureId) shown.insert(item.quads[q].textureId);
        for (auto it = mSpriteTextures.begin(); it != mSpriteTextures.end();) {
            SpriteTexture& t = it->second;
            if (shown.count(t.id)) t.shownAt = now;
            if (t.sprite.expired() || now - t.shownAt > IDLE_TEXTURE_SECONDS) {
                SDL_DestroyTexture(t.texture);
                it = mSpriteTextures.erase(it);
            } else {
                ++it;
            }
        }
    }

    const TextTexture* textTexture(const std::string& text, int px, bool bold, int wrapPx, TextAlign align) {
        // Drawn white and tinted per quad, so the colour is not part of the key. Made in a buffer
        // kept from frame to frame: a label looked up every frame allocates nothing.
        std::string& key = mKeyScratch;
        key.clear();
        auto number = [&key](int v) {
            char buf[16];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
            key.append(buf, end);
            key.push_back('|');
        };
        number(px);
        number(bold ? 1 : 0);
        number(wrapPx);
        number(static_cast<int>(align));
        // Shaped in the language shown (Marathi's letter forms are its own).
        key.append(currentLanguage());
        key.push_back('|');
        key.append(text);
        auto it = mTextIndex.find(key);
        if (it != mTextIndex.end()) {
            mTextLru.splice(mTextLru.begin(), mTextLru, it->second);
            it->second->usedFrame = mFrame;
            return &*it->second;
        }
        SDL_Surface* surf = mFonts.render(text, px, bold, wrapPx, align);
        if (!surf) {
            warnOnce(fmt::format("render: cannot lay out text '{}': {}", text, TTF_GetError()));
            return nullptr;
        }
        int w = surf->w, h = surf->h;
        SDL_Texture* tex = nullptr;
        if (mCopyEx) {
            tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            SDL_Surface* argb = surf->format->format == SDL_PIXELFORMAT_ARGB8888
                                    ? surf
                                    : SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
            if (tex && argb) SDL_UpdateTexture(tex, nullptr, argb->pixels, argb->pitch);
            if (argb && argb != surf) SDL_FreeSurface(argb);
        } else {
            tex = SDL_CreateTextureFromSurface(mRenderer, surf);
        }
        SDL_FreeSurface(surf);
        if (!tex) {
            warnOnce(fmt::format("render: cannot make a texture for text '{}': {}", text, SDL_GetError()));
            return nullptr;
        }
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        mTextLru.push_front({key, tex, w, h, ++mTextureIds, mFrame, textInk(tex, w, h)});
        mTextIndex[key] = mTextLru.begin();
        // Textures of this frame's quads stay until it is drawn, even past the cap.
        while (mTextLru.size() > TEXT_CACHE_ENTRIES && mTextLru.back().usedFrame != mFrame) {
            SDL_DestroyTexture(mTextLru.back().texture);
            mTextIndex.erase(mTextLru.back().key);
            mTextLru.pop_back();
        }
        return &mTextLru.front();
    }

    void warnOnce(const std::string& line) {
        if (mWarned.insert(line).second) Log::warning(line);
    }

    SDL_Renderer* mRenderer;
    bool mCopyEx = false;
    LabelFonts mFonts;
    Letterbox mLetterbox;
    PixelRect mViewport;
    uint64_t mFrame = 0;
    uint64_t mTextureIds = 0;
    size_t mQuads = 0;
    // Groups of this frame (see findGroups): per item, the group it starts, or -1.
    std::vector<int> mGroupOf;
    std::vector<size_t> mBelowEnd;
    std::vector<bool> mInSubtree;
    std::vector<Group> mGroups;
    bool mGrouping = true;
    bool mWalked = false;
    std::unordered_map<uint64_t, Composite> mComposites;
    size_t mCompositeBytes = 0;
    std::vector<Item> mItems;  // one per drawable component, in draw order
    std::vector<Source> mSources;
    std::vector<size_t> mChanged;
    // The scene's draw stamp and the output size the lists were made for.
    bool mIncremental = true;
    uint64_t mItemsStamp = 0;
    int mItemsWidth = -1;
    int mItemsHeight = -1;
    FrameDiff mDiff;
    std::unordered_map<ScaledKey, ScaledTexture, ScaledKeyHash> mScaled;
    std::unordered_set<ScaledKey, ScaledKeyHash> mScaledInUse;  // scratch of sweepScaled
    std::vector<ScaledKey> mFreshScaled;                        // made since the last sweep
    // The frame drawn into (null pixels when the warp cannot write it) and the clip of what is
    // being drawn now.
    Pixels32 mTarget;
    PixelRect mClip;
    std::unordered_map<WarpKey, Warped, WarpKeyHash> mWarped;
    size_t mWarpedBytes = 0;
    // Turned pictures drawn straight onto the frame, and the frame each was drawn in.
    std::unordered_map<WarpKey, uint64_t, WarpKeyHash> mWarpSeen;
    std::unordered_map<uint64_t, SpriteTexture> mSpriteTextures;
    std::list<TextTexture> mTextLru;
    std::unordered_map<std::string, std::list<TextTexture>::iterator> mTextIndex;
    std::set<std::string> mWarned;
    std::string mKeyScratch;
};

namespace {

bool readPixels(SDL_Renderer* r, int w, int h, std::vector<uint8_t>& out) {
    out.assign(static_cast<size_t>(w) * h * 4, 0);
    return SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4) == 0;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        error = fmt::format("cannot save '{}': no picture to save", path);
        return false;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = fmt::format("cannot save '{}': {}", path, SDL_GetError());
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = fmt::format("cannot save '{}': {}", path, IMG_GetError());
        return false;
    }
    return true;
}

// ---- offscreen ------------------------------------------------------------------------------

OffscreenRenderer::OffscreenRenderer(int width, int height, const std::string& fontPath)
    : mWidth(width), mHeight(height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw RenderError(fmt::format("cannot draw a {}x{} picture", width, height));
    mSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!mSurface)
        throw RenderError(fmt::format("cannot make a {}x{} surface: {}", width, height, SDL_GetError()));
    mRenderer = SDL_CreateSoftwareRenderer(mSurface);
    if (!mRenderer) {
        SDL_FreeSurface(mSurface);
        throw RenderError(fmt::format("cannot start the software renderer: {}", SDL_GetError()));
    }
    try {
        mDrawer = std::make_unique<SceneDrawer>(mRenderer, fontPath, mSurface);
    } catch (...) {
        SDL_DestroyRenderer(mRenderer);
        SDL_FreeSurface(mSurface);
        throw;
    }
}

OffscreenRenderer::~OffscreenRenderer() {
    mDrawer.reset();  // its textures belong to the renderer
    SDL_DestroyRenderer(mRenderer);
    SDL_FreeSurface(mSurface);
}

void OffscreenRenderer::render() {
    std::vector<PixelRect> dirty;
    mDrawer->collect(mWidth, mHeight, dirty);
    mDrawer->drawAll(mWidth, mHeight);
    SDL_RenderFlush(mRenderer);
    mDrawn.assign(1, PixelRect{0, 0, mWidth, mHeight});
    ++mPresented;
}

bool OffscreenRenderer::renderIfChanged() {
    switch (mDrawer->collect(mWidth, mHeight, mDrawn)) {
        case FrameDiff::Change::None:
            mDrawn.clear();
            return false;
        case FrameDiff::Change::Full:
            mDrawer->drawAll(mWidth, mHeight);
            mDrawn.assign(1, PixelRect{0, 0, mWidth, mHeight});
            break;
        case FrameDiff::Change::Partial:
            mDrawer->drawRects(mDrawn);
            break;
    }
    SDL_RenderFlush(mRenderer);
    ++mPresented;
    return true;
}

bool OffscreenRenderer::saveScreenshot(const std::string& path, std::string& error) {
    render();
    return writePng(path, mWidth, mHeight, pixels(), error);
}

std::vector<uint8_t> OffscreenRenderer::pixels() const {
    std::vector<uint8_t> out;
    if (!readPixels(mRenderer, mWidth, mHeight, out)) out.assign(out.size(), 0);
    return out;
}

glm::u8vec4 OffscreenRenderer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return {0, 0, 0, 0};
    uint8_t p[4] = {0, 0, 0, 0};
    SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(mRenderer, &r, SDL_PIXELFORMAT_RGBA32, p, 4);
    return {p[0], p[1], p[2], p[3]};
}

bool OffscreenRenderer::textInk(const Text& text, const glm::mat4& world, glm::vec2& lo, glm::vec2& hi) {
    return mDrawer->textInk(text, world, mWidth, mHeight, lo, hi);
}

RenderStats OffscreenRenderer::stats() const {
    return mDrawer->stats();
}

void OffscreenRenderer::setIncrementalCollect(bool on) {
    mDrawer->setIncremental(on);
}

// ---- window ---------------------------------------------------------------------------------

namespace {

void setWindowIcon(SDL_Window* window, int size, const std::vector<uint8_t>& rgba) {
    if (size <= 0 || rgba.size() != static_cast<size_t>(size) * size * 4) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), size, size, 32,
                                                           size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

}  // namespace

namespace {

// The window's first place: the size asked for, shrunk to fit the display it lands on, at the
// remembered spot when that is still on a display, else centred.
SDL_Rect windowPlace(const WindowSettings& s) {
    // Never smaller than the game can be read at, unless the display itself is.
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(MIN_WINDOW_SIZE.x, s.width),
                   std::max(MIN_WINDOW_SIZE.y, s.height)};
    int display = 0;
    if (s.hasPosition) {
        SDL_Rect wanted{s.x, s.y, place.w, place.h};
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect b, overlap;
            // At least a good grip of the window must be on the display.
            if (SDL_GetDisplayBounds(i, &b) == 0 && SDL_IntersectRect(&wanted, &b, &overlap) &&
                overlap.w >= 100 && overlap.h >= 60) {
                place.x = s.x;
                place.y = s.y;
                display = i;
                break;
            }
        }
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        place.w = std::min(place.w, bounds.w);
        place.h = std::min(place.h, bounds.h);
    }
    return place;
}

}  // namespace

namespace {

// SIGINT and SIGTERM, which SDL turns into a quit event the next time it reads its input: noted
// here too (SDL's handler still runs), so a loop that reads input only when some came still ends.
volatile sig_atomic_t gQuitSignal = 0;
struct sigaction gSdlAction[2];
constexpr int QUIT_SIGNALS[2] = {SIGINT, SIGTERM};

void noteQuitSignal(int sig) {
    gQuitSignal = 1;
    for (int i = 0; i < 2; ++i)
        if (QUIT_SIGNALS[i] == sig && gSdlAction[i].sa_handler != SIG_DFL &&
            gSdlAction[i].sa_handler != SIG_IGN)
            gSdlAction[i].sa_handler(sig);
}

void watchQuitSignals() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < 2; ++i) {
        struct sigaction ours {};
        if (sigaction(QUIT_SIGNALS[i], nullptr, &gSdlAction[i]) != 0) continue;
        // Only over SDL's plain handler; a handler of someone else's is left alone.
        if ((gSdlAction[i].sa_flags & SA_SIGINFO) || gSdlAction[i].sa_handler == SIG_IGN) continue;
        ours.sa_handler = noteQuitSignal;
        sigemptyset(&ours.sa_mask);
        sigaction(QUIT_SIGNALS[i], &ours, nullptr);
    }
}

}  // namespace

WindowRenderer::WindowRenderer(const WindowSettings& settings)
    : mFontPath(settings.fontPath), mKind(settings.renderer), mOwnFrame(settings.sharedFrame) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"))
        throw RenderError("cannot open a window: no display (use --screenshot or --headless)");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw RenderError(fmt::format("cannot open a window: {}", SDL_GetError()));
    // Without a display SDL may settle for an invisible window; say so instead of running blind.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
        !(asked && std::string(asked) == driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw RenderError("cannot open a window: no display (use --screenshot or --headless)");
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Rect place = windowPlace(settings);
    mWindow = SDL_CreateWindow(settings.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!mWindow) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw RenderError("cannot open a window: " + why);
    }
    setWindowIcon(mWindow, settings.iconSize, settings.iconRgba);
    mX11 = X11Connection(mWindow);
    if (mX11.fd() >= 0) watchQuitSignals();
    // Dragged smaller, the labels would shrink past reading.
    SDL_SetWindowMinimumSize(mWindow, std::min(MIN_WINDOW_SIZE.x, place.w),
                             std::min(MIN_WINDOW_SIZE.y, place.h));
    if (mKind == RendererKind::Accelerated) {
        mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!mRenderer) {
            Log::info(
                fmt::format("render: no accelerated renderer ({}); drawing in software", SDL_GetError()));
            mKind = RendererKind::Software;
        }
    }
    if (mKind == RendererKind::Software && !ensureTarget()) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw RenderError("cannot start a renderer: " + why);
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(mRenderer, &info) == 0) {
        mVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        Log::info(fmt::format("render: {} renderer{}", info.name, mVsync ? " with vsync" : ""));
    }
    noteWindowedPlace();
    // Full screen comes after the window is there, the same way as F11, so it works with or
    // without a window manager.
    if (settings.fullscreen) toggleFullscreen();
    if (mDrawer) return;
    try {
        mDrawer = std::make_unique<SceneDrawer>(mRenderer, mFontPath, mSurface);
        mDrawer->setSubPixelThreshold(SMALLEST_SHOWN_MOVE);
    } catch (...) {
        SDL_DestroyRenderer(mRenderer);
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw;
    }
}

WindowRenderer::~WindowRenderer() {
    releaseTarget();
    SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void WindowRenderer::releaseTarget() {
    mDrawer.reset();  // its textures belong to the renderer
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    mRenderer = nullptr;
    mSurface = nullptr;
    mFrame.reset();
}

// The software renderer draws straight into the window's surface, which SDL replaces when the
// window changes size; the renderer and its textures go with the old one.
bool WindowRenderer::ensureTarget() {
    if (mKind != RendererKind::Software) return mRenderer != nullptr;
    if (mRenderer && !mSurfaceStale) return true;
    bool hadDrawer = mDrawer != nullptr;
    releaseTarget();
    mSurfaceStale = false;
    // Left to itself SDL may back the window surface with a GL texture, which on a machine
    // without a GPU means Mesa's software rasteriser on every core for each present. Plain
    // shared-memory images are what a software renderer wants.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = nullptr;
    if (mOwnFrame) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(mWindow, &w, &h);
        mFrame = std::make_unique<X11Frame>(mWindow, w, h);
        if (mFrame->ok())
            surface = mFrame->surface();
        else
            mFrame.reset();
    }
    if (!surface) surface = SDL_GetWindowSurface(mWindow);
    if (!surface) return false;
    mRenderer = SDL_CreateSoftwareRenderer(surface);
    if (!mRenderer) return false;
    mSurface = surface;
    if (hadDrawer) {
        try {
            mDrawer = std::make_unique<SceneDrawer>(mRenderer, mFontPath, mSurface);
            mDrawer->setSubPixelThreshold(SMALLEST_SHOWN_MOVE);
        } catch (const RenderError& e) {
            Log::warning(fmt::format("render: {}", e.what()));
            return false;
        }
    }
    return true;
}

glm::ivec2 WindowRenderer::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    return {w, h};
}

glm::ivec2 WindowRenderer::outputSize() const {
    int w = 0, h = 0;
    if (mKind == RendererKind::Software)
        SDL_GetWindowSizeInPixels(mWindow, &w, &h);
    else
        SDL_GetRendererOutputSize(mRenderer, &w, &h);
    return {w, h};
}

void WindowRenderer::present(const std::vector<PixelRect>* rects) {
    ++mPresented;
    if (mKind == RendererKind::Accelerated) {
        SDL_RenderPresent(mRenderer);
        return;
    }
    SDL_RenderFlush(mRenderer);
    if (mFrame) {
        mFrame->present(rects ? rects->data() : nullptr, rects ? static_cast<int>(rects->size()) : 0);
        return;
    }
    if (!rects) {
        SDL_UpdateWindowSurface(mWindow);
        return;
    }
    SDL_Rect r[FrameDiff::MAX_RECTS];
    int n = 0;
    for (const PixelRect& p : *rects)
        if (n < static_cast<int>(FrameDiff::MAX_RECTS)) r[n++] = {p.x, p.y, p.w, p.h};
    SDL_UpdateWindowSurfaceRects(mWindow, r, n);
}

bool WindowRenderer::pending() const {
    return mDrawer && mDrawer->pending();
}

double WindowRenderer::nextSlowMove() const {
    return mDrawer && mDrawer->onlySlowChanges() ? mDrawer->nextSlowMove() : REST_FOR_EVER;
}

void WindowRenderer::drawWhole() {
    if (mFrame) mFrame->awaitCopied();
    glm::ivec2 out = outputSize();
    std::vector<PixelRect> dirty;
    // Everything as it is now, small moves too.
    mDrawer->invalidate();
    mDrawer->collect(out.x, out.y, dirty);
    mDrawer->drawAll(out.x, out.y);
}

void WindowRenderer::render() {
    if (!ensureTarget() || !mDrawer) return;
    drawWhole();
    present(nullptr);
}

bool WindowRenderer::renderIfChanged() {
    if (!ensureTarget() || !mDrawer) return false;
    glm::ivec2 out = outputSize();
    std::vector<PixelRect> dirty;
    FrameDiff::Change change = mDrawer->collect(out.x, out.y, dirty);
    if (change == FrameDiff::Change::None) return false;
    if (mFrame) mFrame->awaitCopied();
    // A GPU back buffer holds nothing useful after a present: a changed frame is drawn whole.
    if (change == FrameDiff::Change::Full || mKind == RendererKind::Accelerated) {
        mDrawer->drawAll(out.x, out.y);
        present(nullptr);
    } else {
        mDrawer->drawRects(dirty);
        present(&dirty);
    }
    return true;
}

bool WindowRenderer::saveScreenshot(const std::string& path, std::string& error) {
    if (!ensureTarget() || !mDrawer) {
        error = fmt::format("cannot save '{}': {}", path, SDL_GetError());
        return false;
    }
    // Read the back buffer before presenting it; after a present its contents are undefined.
    drawWhole();
    glm::ivec2 out = outputSize();
    std::vector<uint8_t> px;
    bool ok = readPixels(mRenderer, out.x, out.y, px);
    present(nullptr);
    if (!ok) {
        error = fmt::format("cannot save '{}': {}", path, SDL_GetError());
        return false;
    }
    return writePng(path, out.x, out.y, px, error);
}

void WindowRenderer::setIcon(int size, const std::vector<uint8_t>& rgba) {
    setWindowIcon(mWindow, size, rgba);
}

void WindowRenderer::setTitle(const std::string& title) {
    SDL_SetWindowTitle(mWindow, title.c_str());
}

bool WindowRenderer::isFullscreen() const {
    return mManualFullscreen ||
           (SDL_GetWindowFlags(mWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

WindowRenderer::Geometry WindowRenderer::geometry() const {
    // Where to ask for the window next time: its frame's corner, so it does not creep down and
    // right by the frame at every start.
    return {mWindowed.x - mFrameLeft, mWindowed.y - mFrameTop, mWindowed.w, mWindowed.h, isFullscreen()};
}

void WindowRenderer::noteWindowedPlace() {
    SDL_GetWindowPosition(mWindow, &mWindowed.x, &mWindowed.y);
    SDL_GetWindowSize(mWindow, &mWindowed.w, &mWindowed.h);
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(mWindow, &top, &left, nullptr, nullptr) == 0) {
        mFrameTop = top;
        mFrameLeft = left;
    }
}

void WindowRenderer::toggleFullscreen() {
    if (mManualFullscreen) {
        SDL_SetWindowBordered(mWindow, SDL_TRUE);
        SDL_SetWindowPosition(mWindow, mWindowed.x, mWindowed.y);
        SDL_SetWindowSize(mWindow, mWindowed.w, mWindowed.h);
        mManualFullscreen = false;
    } else if (isFullscreen()) {
        if (SDL_SetWindowFullscreen(mWindow, 0) != 0)
            Log::warning(fmt::format("render: cannot change fullscreen: {}", SDL_GetError()));
    } else if (windowManagerRunning(mWindow)) {
        if (SDL_SetWindowFullscreen(mWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            Log::warning(fmt::format("render: cannot change fullscreen: {}", SDL_GetError()));
    } else {
        // Nobody would grant the request: cover the display with the window ourselves.
        SDL_Rect display;
        int index = SDL_GetWindowDisplayIndex(mWindow);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) {
            Log::warning(fmt::format("render: cannot change fullscreen: {}", SDL_GetError()));
            return;
        }
        SDL_SetWindowBordered(mWindow, SDL_FALSE);
        SDL_SetWindowPosition(mWindow, display.x, display.y);
        SDL_SetWindowSize(mWindow, display.w, display.h);
        mManualFullscreen = true;
    }
    // Whatever the window manager does, the next frame is drawn whole for the new size.
    mSurfaceStale = true;
    if (mDrawer) mDrawer->invalidate();
}

void WindowRenderer::handleEvent(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        engine().quit();
    } else if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) mSurfaceStale = true;
        // The place to come back to from full screen, and to open at next time.
        if ((e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
            !isFullscreen())
            noteWindowedPlace();
        // Uncovered or resized: what is on screen can no longer be trusted.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
            if (mDrawer) mDrawer->invalidate();
        routeSdlEvent(e, windowSize(), outputSize());  // the pointer leaving the window
    } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
        toggleFullscreen();
    } else {
        routeSdlEvent(e, windowSize(), outputSize());
    }
}

void WindowRenderer::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
}

bool WindowRenderer::waitEvents(double seconds) {
    if (mX11.fd() < 0) return waitEventsWithSdl(seconds);
    SDL_Event e;
    bool got = false;
    auto takeQueued = [&] {
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            handleEvent(e);
            got = true;
        }
    };
    // What SDL holds already (the last reading left it, or the game pushed it) is taken at once.
    takeQueued();
    if (got) return true;
    // SDL's own wait reads the display a dozen times at every wake-up, whether anything came or not;
    // here the loop sleeps by itself and SDL reads the display only when something has come. SDL
    // still reads it now and then with nothing to read: it keeps the screen saver off that way.
    const Uint64 readDue = mLastRead + READ_AT_LEAST_EVERY_MS;
    if (seconds >= 0 && seconds <= SHORT_REST) {
        // Frames come one after another: input waits for the next one, so the sleep is on the
        // clock alone, and neither a click nor the server's word on the last frame breaks it.
        if (seconds > 0) {
            const auto ns = static_cast<long long>(std::ceil(seconds * 1e6)) * 1000;
            timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            // A signal ends it early, and is looked at below.
            nanosleep(&t, nullptr);
        }
        if (mFrame) mFrame->takeCompletions();
        // SDL turns SIGINT and SIGTERM into a quit when it next reads.
        if (mX11.queued(!mFrame) == 0 && SDL_GetTicks64() < readDue && !takeQuitSignal()) return false;
    } else {
        // A longer rest, until input or something due. The server's word that it has copied the
        // last frame comes within a moment: taken first, it does not break the rest.
        if (mFrame) mFrame->awaitCopied();
        const Uint64 now = SDL_GetTicks64();
        if (mX11.queued(true) == 0 && now < readDue) {
            double ms = seconds < 0 ? double(readDue - now) : std::ceil(std::min(seconds, 3600.0) * 1000.0);
            ms = std::min(ms, double(readDue - now));
            pollfd p{mX11.fd(), POLLIN, 0};
            // Interrupted by a signal (SIGTERM), SDL turns it into a quit when it next reads.
            const int ready = poll(&p, 1, static_cast<int>(ms));
            if (ready == 0 && SDL_GetTicks64() < readDue && !takeQuitSignal()) return false;
        }
    }
    SDL_PumpEvents();
    mLastRead = SDL_GetTicks64();
    takeQueued();
    return got;
}

bool WindowRenderer::waitEventsWithSdl(double seconds) {
    SDL_Event e;
    int got;
    if (seconds < 0) {
        got = SDL_WaitEvent(&e);
    } else {
        // Round up, so a wake-up is never early by a fraction of a millisecond.
        got = SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000.0)));
    }
    if (got) handleEvent(e);
    // The wait has just read what the display sent; take the rest of it from SDL's queue without
    // asking the display again.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handleEvent(e);
    return got != 0;
}

bool WindowRenderer::takeQuitSignal() {
    if (!gQuitSignal) return false;
    gQuitSignal = 0;
    return true;
}

// ---- events ---------------------------------------------------------------------------------

namespace {
// One finger drives the pointer; others are ignored until it lifts.
struct TouchState {
    bool down = false;
    SDL_FingerID finger = 0;
};
TouchState gTouch;

// The game's keys; F11 is the window's own (pollEvents).
std::optional<Key> keyOf(SDL_Keycode sym, Uint16 mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    if (ctrl) return sym == SDLK_n ? std::optional<Key>(Key::NewMatch) : std::nullopt;
    if (sym == SDLK_F1 || sym == SDLK_QUESTION || (sym == SDLK_SLASH && (mod & KMOD_SHIFT))) return Key::Help;
    switch (sym) {
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_h:
            return Key::H;
        case SDLK_l:
            return Key::L;
        case SDLK_m:
            return Key::M;
        case SDLK_s:
            return Key::S;
        case SDLK_t:
            return Key::T;
        default:
            return std::nullopt;
    }
}
}  // namespace

bool routeSdlEvent(const SDL_Event& e, glm::ivec2 windowSize, glm::ivec2 outputSize) {
    auto map = [&](float x, float y) { return windowToDesign({x, y}, windowSize, outputSize); };
    // Touch positions come as fractions of the window.
    auto mapFinger = [&](const SDL_TouchFingerEvent& f) {
        return map(f.x * static_cast<float>(windowSize.x), f.y * static_cast<float>(windowSize.y));
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as mouse events; the finger events below handle those.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            Input::pointerDown(map(float(e.button.x), float(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            // A mouse with no button down only hovers (a card lifts under it).
            if (!(e.motion.state & SDL_BUTTON_LMASK)) {
                Input::pointerHover(map(float(e.motion.x), float(e.motion.y)));
                return true;
            }
            Input::pointerMove(map(float(e.motion.x), float(e.motion.y)));
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event != SDL_WINDOWEVENT_LEAVE) return false;
            Input::pointerLeave();
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            Input::pointerUp(map(float(e.button.x), float(e.button.y)));
            return true;
        case SDL_FINGERDOWN:
            if (gTouch.down) return false;
            gTouch = {true, e.tfinger.fingerId};
            Input::pointerDown(mapFinger(e.tfinger));
            return true;
        case SDL_FINGERMOTION:
            if (!gTouch.down || e.tfinger.fingerId != gTouch.finger) return false;
            Input::pointerMove(mapFinger(e.tfinger));
            return true;
        case SDL_FINGERUP:
            if (!gTouch.down || e.tfinger.fingerId != gTouch.finger) return false;
            gTouch.down = false;
            Input::pointerUp(mapFinger(e.tfinger));
            return true;
        case SDL_KEYDOWN:
            if (e.key.repeat) return false;
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                Input::pressBack();
                return true;
            }
            if (std::optional<Key> k = keyOf(e.key.keysym.sym, e.key.keysym.mod)) {
                Keys::press(*k);
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace platform
