#pragma once
// Small helpers for building scenes in code.
#include <glm/glm.hpp>
#include <string>

#include "platform/scene.h"
#include "platform/ui.h"

namespace scenekit {

platform::SceneObject* node(platform::SceneObject* parent, const std::string& name, glm::vec2 pos = {0, 0});
// An image of a named sprite; size 0 = the sprite's nominal size.
platform::Image* image(platform::SceneObject* parent, const std::string& name, const std::string& sprite,
                       glm::vec2 pos = {0, 0}, glm::vec2 size = {0, 0});
platform::Text* text(platform::SceneObject* parent, const std::string& name, const std::string& value,
                     float size, glm::vec2 pos = {0, 0}, glm::vec4 color = {1, 1, 1, 1},
                     platform::TextAlign align = platform::TextAlign::Center);
// A button: an image with a caption and a tap handler.
platform::TapHandler* button(platform::SceneObject* parent, const std::string& name,
                             const std::string& sprite, const std::string& caption, glm::vec2 pos,
                             glm::vec2 size = {0, 0}, float fontSize = 28.0f);

glm::vec4 rgb(int hex, float alpha = 1.0f);

}  // namespace scenekit
