#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Pixels of one picture. rgba is straight (not premultiplied) RGBA8888, top row first.
// pixelScale says how many pixels make one design unit, so a sprite drawn at twice the
// resolution still has the same nominal size.
// A sprite made with a loader has its size at once and its pixels on first use (drawn or read
// from a cache only when something shows it); read them through pixels().
struct Sprite {
    using Loader = std::function<std::vector<uint8_t>()>;

    std::string name;
    int width = 0;
    int height = 0;
    float pixelScale = 1.0f;
    std::vector<uint8_t> rgba;  // straight away, or once pixels() ran the loader
    uint64_t id = 0;            // unique per sprite, for back-end texture caches

    float nominalWidth() const { return width / pixelScale; }
    float nominalHeight() const { return height / pixelScale; }
    // The pixels, loading them first if need be (safe from any thread).
    const std::vector<uint8_t>& pixels() const;
    bool loaded() const;
    // Lets the pixels go when the sprite can load them again (a back end that copied them into a
    // texture calls it); pixels() brings them back.
    void releasePixels() const;

  private:
    friend class Sprites;
    mutable std::mutex mLoadMutex;
    mutable Loader mLoader;
    mutable bool mLoaded = false;
};
using SpritePtr = std::shared_ptr<const Sprite>;

// Sprites by name, shared by the scenes.
class Sprites {
  public:
    static SpritePtr make(const std::string& name, int width, int height, std::vector<uint8_t> rgba,
                          float pixelScale = 1.0f);
    // A sprite whose pixels `load` gives on first use (width x height straight RGBA; anything
    // else is drawn as nothing, with the renderer's warning).
    static SpritePtr makeLazy(const std::string& name, int width, int height, float pixelScale,
                              Sprite::Loader load);
    static void add(const SpritePtr& sprite);
    static SpritePtr get(const std::string& name);  // nullptr when unknown
    static bool has(const std::string& name);
    static size_t count();
    static void clear();
};

}  // namespace platform
