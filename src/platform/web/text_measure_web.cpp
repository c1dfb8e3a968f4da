// Labels measured in the browser: laid out by the page as it draws them (mindi_web.js).
#include <algorithm>
#include <cmath>

#include "platform/language.h"
#include "platform/text_measure.h"
#include "platform/web/page.h"

namespace platform {

glm::vec2 measureLabel(const std::string& text, float fontSize, bool bold, float boxWidth, float scale) {
    (void)bold;  // the page draws every label bold
    if (text.empty() || fontSize <= 0.0f) return {0.0f, 0.0f};
    scale = std::max(scale, 0.05f);
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    // Design units a pixel, as the renderer places the letters (their size rounded to a pixel).
    const float unitsPerPx = 1.0f / scale;
    const int wrap = boxWidth > 0.0f ? std::max(1, static_cast<int>(boxWidth / unitsPerPx)) : 0;
    int handle = mindi_text_make(text.c_str(), px, wrap, 0, 0xffffff, currentLanguage().c_str());
    if (!handle) return {text.size() * fontSize * 0.6f, fontSize * 1.2f};
    glm::vec2 size{static_cast<float>(mindi_text_width(handle)),
                   static_cast<float>(mindi_text_height(handle))};
    mindi_handle_release(handle);
    return size * unitsPerPx;
}

glm::vec2 measureLabelAtAnySize(const std::string& text, float fontSize, bool bold, float boxWidth) {
    glm::vec2 most{0.0f};
    for (float scale : {1.0f, 0.75f, 0.625f})
        most = glm::max(most, measureLabel(text, fontSize, bold, boxWidth, scale));
    return most;
}

}  // namespace platform
