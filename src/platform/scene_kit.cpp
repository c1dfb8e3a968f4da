/*
 * Builds scene objects in code in layers: node places an object under its parent, image and text
 * each add one component to a fresh node, and button puts an image, an optional label and a tap
 * handler together.
 */
#include "platform/scene_kit.h"

namespace platform::kit {

SceneObject* node(SceneObject* parent, const std::string& name, glm::vec2 pos) {
    auto* o = SceneObject::create(name, parent);
    o->setLocalPosition({pos.x, pos.y, 0.0f});
    return o;
}

Image* image(SceneObject* parent, const std::string& name, const std::string& sprite, glm::vec2 pos,
             glm::vec2 size) {
    auto* img = node(parent, name, pos)->addComponent<Image>();
    img->setSprite(sprite);
    img->mSize = size;
    return img;
}

Text* text(SceneObject* parent, const std::string& name, const std::string& value, float size, glm::vec2 pos,
           glm::vec4 color, TextAlign align, float boxWidth, bool shadow) {
    auto* t = node(parent, name, pos)->addComponent<Text>();
    t->mText = value;
    t->mFontSize = size;
    t->mColor = color;
    t->mAlign = align;
    t->mBoxWidth = boxWidth;
    t->mShadow = shadow;
    return t;
}

TapHandler* button(SceneObject* parent, const std::string& name, const std::string& sprite,
                   const std::string& caption, glm::vec2 pos, glm::vec2 size, float fontSize,
                   std::function<void()> onTap) {
    auto* img = image(parent, name, sprite, pos, size);
    SceneObject* o = img->sceneObject();
    // The label is a child of the image's object at offset 0, so it follows the button when that
    // moves; an empty caption creates no object.
    if (!caption.empty())
        text(o, name + "Label", caption, fontSize, {0, 0}, {1, 1, 1, 1}, TextAlign::Center, 0, true);
    auto* h = o->addComponent<TapHandler>();
    // Without a size and without art the button still needs something to tap.
    if (size.x <= 0) h->mHitSize = img->size().x > 0 ? img->size() : glm::vec2(220, 70);
    h->onTap = std::move(onTap);
    return h;
}

// Takes 0xRRGGBB and masks off higher bits: 0xFFD36A splits into 255, 211 and 106, giving 1.0,
// 0.827 and 0.416.
glm::vec4 rgb(int hex, float alpha) {
    return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f, alpha};
}

}  // namespace platform::kit
