#pragma once
// Small helpers for building scenes in code: an object at a place, with an image, a label or a
// button on it. Sizes given here hold even when the art is not loaded.
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "platform/scene.h"
#include "platform/ui.h"

namespace platform::kit {

SceneObject* node(SceneObject* parent, const std::string& name, glm::vec2 pos = {0, 0});
// An image of a named sprite; size 0 = the sprite's nominal size.
Image* image(SceneObject* parent, const std::string& name, const std::string& sprite, glm::vec2 pos = {0, 0},
             glm::vec2 size = {0, 0});
Text* text(SceneObject* parent, const std::string& name, const std::string& value, float size,
           glm::vec2 pos = {0, 0}, glm::vec4 color = {1, 1, 1, 1}, TextAlign align = TextAlign::Center,
           float boxWidth = 0.0f, bool shadow = false);
// A button: an image with an optional caption and a tap handler whose hit area is the image.
TapHandler* button(SceneObject* parent, const std::string& name, const std::string& sprite,
                   const std::string& caption, glm::vec2 pos, glm::vec2 size = {0, 0}, float fontSize = 28.0f,
                   std::function<void()> onTap = {});

glm::vec4 rgb(int hex, float alpha = 1.0f);

// The colours of the game's labels on its dark panels: headings, text and quieter lines.
inline const glm::vec4 GOLD = rgb(0xFFD36A);
inline const glm::vec4 CREAM = rgb(0xFFF4D6);
inline const glm::vec4 SOFT = rgb(0xE8DCC0);

}  // namespace platform::kit
