#include "screens/toast.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/scene_kit.h"
#include "platform/text_measure.h"
#include "platform/tween.h"
#include "platform/ui.h"

using platform::SceneObject;
namespace kit = platform::kit;

namespace {

struct Look {
    const char* name;
    float y;
    float textSize;
    double seconds;
};

SceneObject* showNotice(const Look& look, const std::string& text) {
    // The last one gives way at once, a banner to a toast too: they share the place over the trick.
    for (const char* name : {"Toast", "Banner"})
        if (SceneObject* old = platform::engine().findObject(name, true)) old->destroy();
    SceneObject* notice = kit::node(nullptr, look.name, {0, look.y});
    notice->setSortingOrder(50);
    const float scale = platform::engine().labelScale();
    // A long word, or a larger text size, widens the plate with it (an estimate of the letters).
    const float width =
        std::max(260.0f, look.textSize * 0.62f * static_cast<float>(text.size()) * scale + 60.0f);
    auto* back = kit::image(notice, std::string(look.name) + "Back", "notePanel", {0, 0},
                            {std::min(width, 1200.0f), (look.textSize + 30.0f) * std::max(1.0f, scale)});
    auto* label = kit::text(back->sceneObject(), std::string(look.name) + "Text", text, look.textSize, {0, 1},
                            kit::CREAM, platform::TextAlign::Center, 0, true);
    label->mGrows = true;
    platform::tween::value(
        1.0f, 0.0f, TOAST_FADE_SECONDS,
        [label, back](float a) {
            label->mColor.a = a;
            back->mColor.a = a;
        },
        notice)
        ->setDelay(look.seconds)
        .onComplete([notice] { notice->destroy(); });
    return notice;
}

}  // namespace

SceneObject* showToast(const std::string& text) {
    return showNotice({"Toast", 205, 24, TOAST_SECONDS}, text);
}

SceneObject* showBanner(const std::string& text) {
    // Between the partner's seat and its card on the table.
    return showNotice({"Banner", 205, 24, BANNER_SECONDS}, text);
}
