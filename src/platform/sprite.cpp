/*
 * Makes sprites, with their pixels at hand or behind a loader, and keeps a registry of them by
 * name. A lazy sprite goes from unloaded to loaded in pixels() and back in releasePixels(), both
 * under the sprite's own mutex.
 */
#include "platform/sprite.h"

#include <atomic>

namespace platform {
namespace {
std::map<std::string, SpritePtr>& registry() {
    static std::map<std::string, SpritePtr> r;
    return r;
}
std::atomic<uint64_t> gNextId{1};
}  // namespace

SpritePtr Sprites::make(const std::string& name, int width, int height, std::vector<uint8_t> rgba,
                        float pixelScale) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->width = width;
    s->height = height;
    s->pixelScale = pixelScale > 0 ? pixelScale : 1.0f;
    s->rgba = std::move(rgba);
    s->id = gNextId++;
    return s;
}

SpritePtr Sprites::makeLazy(const std::string& name, int width, int height, float pixelScale,
                            Sprite::Loader load) {
    auto s = std::const_pointer_cast<Sprite>(make(name, width, height, {}, pixelScale));
    s->mLoader = std::move(load);
    return s;
}

const std::vector<uint8_t>& Sprite::pixels() const {
    std::lock_guard<std::mutex> lock(mLoadMutex);
    if (mLoader && !mLoaded) {
        // The loader runs with the mutex held, so threads that ask together wait for one load; a
        // loader must not call pixels() on its own sprite.
        const_cast<Sprite*>(this)->rgba = mLoader();
        mLoaded = true;
    }
    return rgba;
}

bool Sprite::loaded() const {
    std::lock_guard<std::mutex> lock(mLoadMutex);
    return !mLoader || mLoaded;
}

void Sprite::releasePixels() const {
    std::lock_guard<std::mutex> lock(mLoadMutex);
    if (!mLoader || !mLoaded) return;
    // Swapping with a temporary frees the memory, which clear() would keep as capacity.
    std::vector<uint8_t>().swap(const_cast<Sprite*>(this)->rgba);
    mLoaded = false;
}

void Sprites::add(const SpritePtr& sprite) {
    // A sprite of the same name is replaced; holders of the old pointer keep it alive.
    if (sprite) registry()[sprite->name] = sprite;
}

SpritePtr Sprites::get(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

bool Sprites::has(const std::string& name) {
    return registry().count(name) > 0;
}
size_t Sprites::count() {
    return registry().size();
}
void Sprites::clear() {
    registry().clear();
}

}  // namespace platform
