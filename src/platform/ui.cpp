/*
 * Works out UI sizes on request, with explicit sizes overriding fallbacks.
 */
#include "platform/ui.h"

#include "platform/engine.h"

namespace platform {

// One positive axis is enough: (50, 0) is returned whole, without the sprite's height.
glm::vec2 Image::size() const {
    if (mSize.x > 0.0f || mSize.y > 0.0f) return mSize;
    if (mSprite) return {mSprite->nominalWidth(), mSprite->nominalHeight()};
    return {0.0f, 0.0f};
}

float Text::shownSize() const {
    return mGrows ? mFontSize * Engine::get().labelScale() : mFontSize;
}

// Without its own size, follows the same object's Image, sprite fallback included.
glm::vec2 TapHandler::hitSize() const {
    if (mHitSize.x > 0.0f || mHitSize.y > 0.0f) return mHitSize;
    if (auto* img = sceneObject() ? sceneObject()->getComponent<Image>() : nullptr) return img->size();
    return {0.0f, 0.0f};
}

}  // namespace platform
