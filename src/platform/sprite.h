#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Pixels of one picture. rgba is straight (not premultiplied) RGBA8888, top row first.
// pixelScale says how many pixels make one design unit, so a sprite drawn at twice the
// resolution still has the same nominal size.
struct Sprite {
    std::string name;
    int width = 0;
    int height = 0;
    float pixelScale = 1.0f;
    std::vector<uint8_t> rgba;
    uint64_t id = 0;  // unique per sprite, for back-end texture caches

    float nominalWidth() const { return width / pixelScale; }
    float nominalHeight() const { return height / pixelScale; }
};
using SpritePtr = std::shared_ptr<const Sprite>;

// Sprites by name, shared by the scenes.
class Sprites {
  public:
    static SpritePtr make(const std::string& name, int width, int height, std::vector<uint8_t> rgba,
                          float pixelScale = 1.0f);
    static void add(const SpritePtr& sprite);
    static SpritePtr get(const std::string& name);  // nullptr when unknown
    static bool has(const std::string& name);
    static size_t count();
    static void clear();
};

}  // namespace platform
