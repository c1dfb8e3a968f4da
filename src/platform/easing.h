#pragma once
#include <string>

namespace platform {

// The standard Penner easing curves.
enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
constexpr int EASE_COUNT = static_cast<int>(Ease::InOutBounce) + 1;

// t in [0, 1]; every curve gives 0 at 0 and 1 at 1.
float evaluateEase(Ease ease, float t);
const char* easeName(Ease ease);
bool easeFromName(const std::string& name, Ease* out);

}  // namespace platform
