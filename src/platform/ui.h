#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "platform/scene.h"
#include "platform/sprite.h"

namespace platform {

// A picture drawn at the object's transform. Size 0 means the sprite's nominal size.
class Image : public CloneableComponent<Image> {
  public:
    SpritePtr mSprite;
    glm::vec4 mColor{1.0f};  // tint and alpha
    glm::vec2 mSize{0.0f};
    bool mCircleMask = false;  // draw only the inscribed circle (profile pictures)

    void setSprite(const SpritePtr& s) { mSprite = s; }
    void setSprite(const std::string& name) { mSprite = Sprites::get(name); }
    glm::vec2 size() const;
    float alpha() const { return mColor.a; }
    void setAlpha(float a) { mColor.a = a; }
};

enum class TextAlign { Left, Center, Right };

// A text label. mBox is the layout width (0 = as wide as the text); alignment is inside it.
class Text : public CloneableComponent<Text> {
  public:
    std::string mText;
    float mFontSize = 24.0f;
    glm::vec4 mColor{1.0f};
    TextAlign mAlign = TextAlign::Center;
    bool mBold = true;
    float mBoxWidth = 0.0f;
    bool mShadow = false;
    // A label that follows the player's text size (the engine's label scale); headings, button
    // captions and texts fitted to a picture keep their size.
    bool mGrows = false;

    const std::string& text() const { return mText; }
    // The font size it is drawn at.
    float shownSize() const;
    void setText(const std::string& t) { mText = t; }
};

// Receives taps (and drags) on its object. The hit area is mHitSize, or the Image's size.
class TapHandler : public CloneableComponent<TapHandler> {
  public:
    std::function<void()> onTap;
    // Called with the handler's own object. Unlike onTap it survives cloning a template,
    // since it does not need to capture the object.
    std::function<void(SceneObject*)> onTapObject;
    // phase 0 = begin, 1 = move, 2 = end; delta in design units since the last call.
    std::function<void(int phase, glm::vec2 delta)> onDrag;
    // true when the pointer goes down on the object, false when it comes up again (wherever).
    std::function<void(bool down)> onPress;
    glm::vec2 mHitSize{0.0f};
    bool mInteractable = true;

    glm::vec2 hitSize() const;
};

}  // namespace platform
