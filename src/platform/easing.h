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
// The same, with the curves most tweens use worked out in line (a frame works thousands).
inline float evaluateEaseInline(Ease ease, float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        default:
            return evaluateEase(ease, t);
    }
}
const char* easeName(Ease ease);
bool easeFromName(const std::string& name, Ease* out);

}  // namespace platform
