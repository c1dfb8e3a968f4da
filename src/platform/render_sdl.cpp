#include "platform/render_sdl.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace platform {

namespace {

// Text above this many pixels is drawn from a smaller texture, scaled up.
constexpr int MAX_TEXT_PX = 320;
constexpr size_t TEXT_CACHE_ENTRIES = 512;
// How often (frames) textures of sprites that no longer exist are released.
constexpr uint64_t SWEEP_FRAMES = 120;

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
    std::vector<uint8_t> out = s.rgba;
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

// Draws the scene tree into one SDL renderer, with its texture and text caches.
class SceneDrawer {
  public:
    SceneDrawer(SDL_Renderer* renderer, const std::string& fontPath) : mRenderer(renderer) {
        SDL_RendererInfo info;
        mCopyEx = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        if (TTF_Init() != 0)
            throw RenderError(fmt::format("cannot start the font library: {}", TTF_GetError()));
        mTtf = true;
        mBoldPath = fontPath;
        // Open once now so a bad path fails at start-up, not on the first label.
        if (!font(24, true))
            throw RenderError(fmt::format("cannot open font '{}': {}", fontPath, TTF_GetError()));
        mRegularPath = fontPath;
        const std::string tag = "-Bold.ttf";
        if (fontPath.size() > tag.size() &&
            fontPath.compare(fontPath.size() - tag.size(), tag.size(), tag) == 0) {
            std::string regular = fontPath.substr(0, fontPath.size() - tag.size()) + ".ttf";
            std::error_code ec;
            if (std::filesystem::exists(regular, ec)) mRegularPath = regular;
        }
    }

    ~SceneDrawer() {
        for (auto& [id, t] : mSpriteTextures) SDL_DestroyTexture(t.texture);
        for (auto& e : mTextLru) SDL_DestroyTexture(e.texture);
        for (auto& [key, f] : mFonts)
            if (f) TTF_CloseFont(f);
        if (mTtf) TTF_Quit();
    }

    void draw(const Letterbox& lb) {
        mLetterbox = lb;
        mQuads = 0;
        ++mFrame;
        SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);  // plain rectangles
        for (SceneObject* root : Input::drawRoots()) drawObject(root, glm::mat4(1.0f));
        if (mFrame % SWEEP_FRAMES == 0) sweepSprites();
    }

    RenderStats stats() const { return {mSpriteTextures.size(), mTextLru.size(), mQuads}; }

  private:
    struct SpriteTexture {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<const Sprite> sprite;
        bool opaque = false;
    };
    struct TextTexture {
        std::string key;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };

    void drawObject(SceneObject* o, const glm::mat4& parent) {
        if (!o->activeSelf() || o->isDestroyed()) return;
        glm::mat4 world = parent * o->localMatrix();
        for (auto& c : o->components()) {
            if (c->isDestroyedFlag() || !c->enabled()) continue;
            if (auto* img = dynamic_cast<Image*>(c.get()))
                drawImage(*img, world);
            else if (auto* txt = dynamic_cast<Text*>(c.get()))
                drawText(*txt, world);
        }
        for (size_t i = 0; i < o->childCount(); ++i) drawObject(o->child(i), world);
    }

    void drawImage(const Image& img, const glm::mat4& world) {
        glm::vec2 size = img.size();
        if (size.x <= 0.0f || size.y <= 0.0f || img.mColor.a <= 0.0f) return;
        Affine2 m = Affine2::of(world);
        if (std::abs(m.det()) < 1e-8f) return;  // edge-on
        SDL_Texture* tex = nullptr;
        SDL_Color color = toColor(img.mColor);
        if (img.mSprite) {
            const SpriteTexture* st = spriteTexture(img.mSprite, img.mCircleMask);
            if (!st) return;
            tex = st->texture;
            // Opaque pictures (the felt) are copied, not blended: much cheaper in software.
            SDL_SetTextureBlendMode(tex,
                                    st->opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        }
        // Without a sprite an Image is a plain tinted rectangle (dimmers, bars).
        float hw = size.x * 0.5f, hh = size.y * 0.5f;
        quad(tex, m, {-hw, hh}, size, color, false);
    }

    void drawText(const Text& t, const glm::mat4& world) {
        if (t.mText.empty() || t.mColor.a <= 0.0f || t.mFontSize <= 0.0f) return;
        Affine2 m = Affine2::of(world);
        if (std::abs(m.det()) < 1e-8f) return;
        float sy = glm::length(m.ay);
        float pxPerUnit = sy * mLetterbox.scale;
        float want = t.mFontSize * pxPerUnit;
        if (want < 1.0f) return;
        int px = std::min(MAX_TEXT_PX, static_cast<int>(std::lround(want)));
        // Local units per texture pixel: 1:1 with the output unless the size was capped.
        float unitsPerPx = px == std::lround(want) ? 1.0f / pxPerUnit : t.mFontSize / px;
        int wrapPx = t.mBoxWidth > 0.0f ? std::max(1, static_cast<int>(t.mBoxWidth / unitsPerPx)) : 0;
        const TextTexture* tex = textTexture(t.mText, px, t.mBold, wrapPx, t.mAlign);
        if (!tex) return;
        float w = tex->width * unitsPerPx, h = tex->height * unitsPerPx;
        float box = t.mBoxWidth > 0.0f ? t.mBoxWidth : w;
        float x0 = t.mAlign == TextAlign::Left    ? -box * 0.5f
                   : t.mAlign == TextAlign::Right ? box * 0.5f - w
                                                  : -w * 0.5f;
        float y0 = h * 0.5f;
        if (t.mShadow) {
            float d = std::max(unitsPerPx * 1.5f, t.mFontSize * 0.06f);
            glm::vec4 sc{0.0f, 0.0f, 0.0f, t.mColor.a * 0.55f};
            quad(tex->texture, m, {x0 + d, y0 - d}, {w, h}, toColor(sc), true);
        }
        quad(tex->texture, m, {x0, y0}, {w, h}, toColor(t.mColor), true);
    }

    // A rectangle of local space given by its top-left corner and size (y up), with the whole
    // texture on it (or a plain colour without one).
    void quad(SDL_Texture* tex, const Affine2& m, glm::vec2 tl, glm::vec2 size, SDL_Color color, bool snap) {
        ++mQuads;
        if (mCopyEx && copyEx(tex, m, tl, size, color, snap)) return;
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

    // The software renderer's textured triangles are slow and unfiltered; a transform that is a
    // rotation with (possibly unequal) scales of the two axes, which covers every card turn and
    // flip, goes through its rotate-and-scale copy instead. Returns false for a shear.
    bool copyEx(SDL_Texture* tex, const Affine2& m, glm::vec2 tl, glm::vec2 size, SDL_Color color,
                bool snap) {
        float lx = glm::length(m.ax), ly = glm::length(m.ay);
        if (lx < 1e-6f || ly < 1e-6f || std::abs(glm::dot(m.ax, m.ay)) > 1e-3f * lx * ly) return false;
        const float L = mLetterbox.scale;
        glm::vec2 centre = mLetterbox.toPixels(m.apply(tl + glm::vec2(size.x, -size.y) * 0.5f));
        float w = size.x * lx * L, h = size.y * ly * L;
        // Screen directions (y down) of the picture's up and right.
        glm::vec2 up = glm::vec2(m.ay.x, -m.ay.y) / ly;
        glm::vec2 right = glm::vec2(m.ax.x, -m.ax.y) / lx;
        double angle = std::atan2(up.x, -up.y) * 180.0 / 3.14159265358979;
        glm::vec2 rotRight{static_cast<float>(std::cos(angle * 3.14159265358979 / 180.0)),
                           static_cast<float>(std::sin(angle * 3.14159265358979 / 180.0))};
        SDL_RendererFlip flip = glm::dot(right, rotRight) < 0 ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
        SDL_FRect dst{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
        if (std::abs(angle) < 1e-3 && flip == SDL_FLIP_NONE) {
            angle = 0.0;
            if (snap) dst.x = std::round(dst.x), dst.y = std::round(dst.y);
        }
        if (!tex) {
            if (angle != 0.0) return false;  // a turned plain rectangle goes as triangles
            SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(mRenderer, color.r, color.g, color.b, color.a);
            SDL_RenderFillRectF(mRenderer, &dst);
            return true;
        }
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        if (SDL_RenderCopyExF(mRenderer, tex, nullptr, &dst, angle, nullptr, flip) != 0)
            warnOnce(fmt::format("render: cannot draw a picture: {}", SDL_GetError()));
        return true;
    }

    const SpriteTexture* spriteTexture(const SpritePtr& s, bool masked) {
        // Masked copies live under the id with the top bit set; ids never get that far.
        uint64_t key = masked ? (s->id | (uint64_t(1) << 63)) : s->id;
        auto it = mSpriteTextures.find(key);
        if (it != mSpriteTextures.end()) return &it->second;
        if (s->width <= 0 || s->height <= 0 ||
            s->rgba.size() != static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4) {
            warnOnce(fmt::format("render: sprite '{}' has {} bytes for {}x{} pixels; not drawn", s->name,
                                 s->rgba.size(), s->width, s->height));
            return nullptr;
        }
        SDL_Texture* tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                             s->width, s->height);
        if (!tex) {
            warnOnce(
                fmt::format("render: cannot make a texture for sprite '{}': {}", s->name, SDL_GetError()));
            return nullptr;
        }
        bool opaque = !masked;
        for (size_t i = 3; opaque && i < s->rgba.size(); i += 4) opaque = s->rgba[i] == 255;
        if (masked) {
            std::vector<uint8_t> px = circleMasked(*s);
            SDL_UpdateTexture(tex, nullptr, px.data(), s->width * 4);
        } else {
            SDL_UpdateTexture(tex, nullptr, s->rgba.data(), s->width * 4);
        }
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        return &(mSpriteTextures[key] = {tex, s, opaque});
    }

    void sweepSprites() {
        for (auto it = mSpriteTextures.begin(); it != mSpriteTextures.end();) {
            if (it->second.sprite.expired()) {
                SDL_DestroyTexture(it->second.texture);
                it = mSpriteTextures.erase(it);
            } else {
                ++it;
            }
        }
    }

    TTF_Font* font(int px, bool bold) {
        auto key = std::make_pair(px, bold);
        auto it = mFonts.find(key);
        if (it != mFonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont((bold ? mBoldPath : mRegularPath).c_str(), px);
        if (!f && !bold) f = TTF_OpenFont(mBoldPath.c_str(), px);
        if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        mFonts[key] = f;
        return f;
    }

    const TextTexture* textTexture(const std::string& text, int px, bool bold, int wrapPx, TextAlign align) {
        // Drawn white and tinted per quad, so the colour is not part of the key.
        std::string key =
            fmt::format("{}|{}|{}|{}|{}", px, bold ? 1 : 0, wrapPx, static_cast<int>(align), text);
        auto it = mTextIndex.find(key);
        if (it != mTextIndex.end()) {
            mTextLru.splice(mTextLru.begin(), mTextLru, it->second);
            return &*it->second;
        }
        TTF_Font* f = font(px, bold);
        if (!f) {
            warnOnce(fmt::format("render: cannot open the font at {} px: {}", px, TTF_GetError()));
            return nullptr;
        }
        TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                               : TTF_WRAPPED_ALIGN_CENTER);
        SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                           static_cast<Uint32>(wrapPx));
        if (!surf) {
            warnOnce(fmt::format("render: cannot lay out text '{}': {}", text, TTF_GetError()));
            return nullptr;
        }
        SDL_Texture* tex = SDL_CreateTextureFromSurface(mRenderer, surf);
        int w = surf->w, h = surf->h;
        SDL_FreeSurface(surf);
        if (!tex) {
            warnOnce(fmt::format("render: cannot make a texture for text '{}': {}", text, SDL_GetError()));
            return nullptr;
        }
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        mTextLru.push_front({key, tex, w, h});
        mTextIndex[key] = mTextLru.begin();
        while (mTextLru.size() > TEXT_CACHE_ENTRIES) {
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
    bool mTtf = false;
    std::string mBoldPath;
    std::string mRegularPath;
    Letterbox mLetterbox;
    uint64_t mFrame = 0;
    size_t mQuads = 0;
    std::unordered_map<uint64_t, SpriteTexture> mSpriteTextures;
    std::map<std::pair<int, bool>, TTF_Font*> mFonts;
    std::list<TextTexture> mTextLru;
    std::unordered_map<std::string, std::list<TextTexture>::iterator> mTextIndex;
    std::set<std::string> mWarned;
};

namespace {

// Clears to black, draws the scene inside the letterbox, leaves the bars black.
void drawFrame(SDL_Renderer* r, SceneDrawer& drawer, int w, int h) {
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    Letterbox lb = Letterbox::fit(w, h);
    if (w <= 0 || h <= 0) return;
    SDL_Rect clip{static_cast<int>(std::lround(lb.offsetX)), static_cast<int>(std::lround(lb.offsetY)),
                  static_cast<int>(std::lround(DESIGN_WIDTH * lb.scale)),
                  static_cast<int>(std::lround(DESIGN_HEIGHT * lb.scale))};
    SDL_RenderSetClipRect(r, &clip);
    drawer.draw(lb);
    SDL_RenderSetClipRect(r, nullptr);
}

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
        mDrawer = std::make_unique<SceneDrawer>(mRenderer, fontPath);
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
    drawFrame(mRenderer, *mDrawer, mWidth, mHeight);
    SDL_RenderFlush(mRenderer);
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

RenderStats OffscreenRenderer::stats() const {
    return mDrawer->stats();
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

WindowRenderer::WindowRenderer(const WindowSettings& settings) {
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
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    mWindow = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               settings.width, settings.height, flags);
    if (!mWindow) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw RenderError("cannot open a window: " + why);
    }
    setWindowIcon(mWindow, settings.iconSize, settings.iconRgba);
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!mRenderer) {
        Log::info(fmt::format("render: no accelerated renderer ({}); drawing in software", SDL_GetError()));
        mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!mRenderer) {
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
    try {
        mDrawer = std::make_unique<SceneDrawer>(mRenderer, settings.fontPath);
    } catch (...) {
        SDL_DestroyRenderer(mRenderer);
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw;
    }
}

WindowRenderer::~WindowRenderer() {
    mDrawer.reset();
    SDL_DestroyRenderer(mRenderer);
    SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 WindowRenderer::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    return {w, h};
}

glm::ivec2 WindowRenderer::outputSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(mRenderer, &w, &h);
    return {w, h};
}

void WindowRenderer::draw() {
    glm::ivec2 out = outputSize();
    drawFrame(mRenderer, *mDrawer, out.x, out.y);
}

void WindowRenderer::render() {
    draw();
    SDL_RenderPresent(mRenderer);
}

bool WindowRenderer::saveScreenshot(const std::string& path, std::string& error) {
    // Read the back buffer before presenting it; after a present its contents are undefined.
    draw();
    glm::ivec2 out = outputSize();
    std::vector<uint8_t> px;
    bool ok = readPixels(mRenderer, out.x, out.y, px);
    SDL_RenderPresent(mRenderer);
    if (!ok) {
        error = fmt::format("cannot save '{}': {}", path, SDL_GetError());
        return false;
    }
    return writePng(path, out.x, out.y, px, error);
}

void WindowRenderer::toggleFullscreen() {
    bool full = (SDL_GetWindowFlags(mWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    if (SDL_SetWindowFullscreen(mWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        Log::warning(fmt::format("render: cannot change fullscreen: {}", SDL_GetError()));
}

void WindowRenderer::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            engine().quit();
        } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
            toggleFullscreen();
        } else {
            routeSdlEvent(e, windowSize(), outputSize());
        }
    }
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
std::optional<Key> keyOf(SDL_Keycode sym) {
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
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) return false;
            Input::pointerMove(map(float(e.motion.x), float(e.motion.y)));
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
            if (std::optional<Key> k = keyOf(e.key.keysym.sym)) {
                Keys::press(*k);
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace platform
