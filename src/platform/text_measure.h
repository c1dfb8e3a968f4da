#pragma once
// The size a label takes at the design size (one pixel a design unit), as the drawing back end
// in use lays it out: its wrapped lines in its font, in whatever script it is written. Scenes that
// stack wrapped texts (the help's paragraphs) place them by it rather than by counting letters,
// which says nothing of a Devanagari or Gujarati line.
#include <glm/glm.hpp>
#include <string>

namespace platform {

// Width and height in design units of `text` at fontSize, wrapped at boxWidth (0: only at line
// breaks), drawn at `scale` output pixels a design unit (its letters at the whole pixel size that
// gives, so a small window may wrap a line more). An empty text measures 0 x 0.
glm::vec2 measureLabel(const std::string& text, float fontSize, bool bold, float boxWidth,
                       float scale = 1.0f);
// The largest of those sizes over the window sizes the game is laid out for (1280 x 720 down to
// 800 x 450): what a scene leaves room for.
glm::vec2 measureLabelAtAnySize(const std::string& text, float fontSize, bool bold, float boxWidth);

}  // namespace platform
