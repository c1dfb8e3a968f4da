#include "scenes/scene_kit.h"

namespace scenekit {

platform::SceneObject* node(platform::SceneObject* parent, const std::string& name, glm::vec2 pos) {
    auto* o = platform::SceneObject::create(name, parent);
    o->setLocalPosition({pos.x, pos.y, 0.0f});
    return o;
}

platform::Image* image(platform::SceneObject* parent, const std::string& name, const std::string& sprite,
                       glm::vec2 pos, glm::vec2 size) {
    auto* o = node(parent, name, pos);
    auto* img = o->addComponent<platform::Image>();
    img->setSprite(sprite);
    img->mSize = size;
    return img;
}

platform::Text* text(platform::SceneObject* parent, const std::string& name, const std::string& value,
                     float size, glm::vec2 pos, glm::vec4 color, platform::TextAlign align) {
    auto* o = node(parent, name, pos);
    auto* t = o->addComponent<platform::Text>();
    t->mText = value;
    t->mFontSize = size;
    t->mColor = color;
    t->mAlign = align;
    return t;
}

platform::TapHandler* button(platform::SceneObject* parent, const std::string& name,
                             const std::string& sprite, const std::string& caption, glm::vec2 pos,
                             glm::vec2 size, float fontSize) {
    auto* img = image(parent, name, sprite, pos, size);
    auto* o = img->sceneObject();
    if (!caption.empty()) {
        auto* t = text(o, name + "Label", caption, fontSize, {0, 0});
        t->mShadow = true;
    }
    auto* h = o->addComponent<platform::TapHandler>();
    if (size.x <= 0) h->mHitSize = img->size().x > 0 ? img->size() : glm::vec2(220, 70);
    return h;
}

glm::vec4 rgb(int hex, float alpha) {
    return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f, alpha};
}

}  // namespace scenekit
