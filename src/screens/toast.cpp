#include "screens/toast.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/scene_kit.h"
#include "platform/tween.h"
#include "platform/ui.h"

using platform::SceneObject;
namespace kit = platform::kit;

SceneObject* showToast(const std::string& text) {
    // The last one gives way at once.
    if (SceneObject* old = platform::engine().findObject("Toast", true)) old->destroy();
    SceneObject* toast = kit::node(nullptr, "Toast", {0, 205});
    toast->setSortingOrder(50);
    auto* back = kit::image(toast, "ToastBack", "notePanel", {0, 0}, {260, 54});
    auto* label =
        kit::text(toast, "ToastText", text, 24, {0, 1}, kit::CREAM, platform::TextAlign::Center, 0, true);
    label->mGrows = true;
    // A long word, or a larger text size, widens the plate with it.
    const float wide =
        24.0f * 0.62f * static_cast<float>(text.size()) * platform::engine().labelScale() + 60.0f;
    back->mSize.x = std::max(back->mSize.x, wide);
    back->mSize.y *= std::max(1.0f, platform::engine().labelScale());
    platform::tween::value(
        1.0f, 0.0f, TOAST_FADE_SECONDS,
        [label, back](float a) {
            label->mColor.a = a;
            back->mColor.a = a;
        },
        toast)
        ->setDelay(TOAST_SECONDS)
        .onComplete([toast] { toast->destroy(); });
    return toast;
}
