/*
 * Turns a tween's progress t into an eased value with one closed formula per curve, and converts
 * curves to and from text names. evaluateEase settles the two ends first, so the formulas see only
 * values between 0 and 1, and then picks the formula by a switch. The power helpers and outBounce
 * are shared pieces of those formulas, and the mirrored variants call them with 1 - t or with t
 * doubled. Nothing here keeps state, so calls may come in any order.
 */
#include "platform/easing.h"

#include <cmath>

namespace platform {
namespace {

constexpr float PI = 3.14159265358979f;

// x squared: the same float std::pow(x, 2.0f) gives, for every float, without the library call.
inline float sq(float x) {
    // A plain product also takes the negative arguments that the Back curves pass, such as t - 1.
    return x * x;
}
// Higher whole powers, worked in double (whose rounding is far below a float's unit) and then
// rounded to float: the nearest float to the exact power nearly always (std::pow's float answer
// may be a unit off), and a few multiplications instead of a library call.
inline float cube(float x) {
    const double d = x;
    return static_cast<float>(d * d * d);
}
inline float pow4(float x) {
    const double d = static_cast<double>(x) * x;
    return static_cast<float>(d * d);
}
inline float pow5(float x) {
    const double d = x;
    const double d2 = d * d;
    return static_cast<float>(d2 * d2 * d);
}

// Four parabolas of equal steepness, each shifted to its own centre and lifted so that neighbours
// meet at 1. Since n1 is d1 squared, the first reaches exactly 1 at t = 1 / 2.75.
float outBounce(float t) {
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1.0f / d1) return n1 * t * t;
    if (t < 2.0f / d1) {
        // For t = 0.5 the shift leaves about -0.04545, whose scaled square is 0.015625, so the
        // result is 0.765625.
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

// Indexed by the enum's numeric value, so the order must match Ease exactly. A curve added there
// without a name here would leave a null entry.
const char* NAMES[EASE_COUNT] = {
    "Linear",    "InSine",     "OutSine",     "InOutSine", "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic",  "InQuart",   "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",      "OutExpo",   "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InBack",     "OutBack",     "InOutBack", "InElastic", "OutElastic", "InOutElastic",
    "InBounce",  "OutBounce",  "InOutBounce",
};

}  // namespace

float evaluateEase(Ease ease, float t) {
    // The ends are answered exactly because some formulas miss them: InExpo at 0 would give 2^-10,
    // about 0.001. Beyond 1 the InCirc root would be taken of a negative number.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    // c3 - c1 is 1, which makes InBack end at 1. On the way it leaves the 0 to 1 range: at t = 0.5
    // it gives about -0.088.
    const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.0f;
    // c4 makes one sine wave last 0.3 of t, and c5 makes it last 0.225.
    const float c4 = (2.0f * PI) / 3.0f, c5 = (2.0f * PI) / 4.5f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - std::cos(t * PI / 2.0f);
        case Ease::OutSine:
            return std::sin(t * PI / 2.0f);
        case Ease::InOutSine:
            return -(std::cos(PI * t) - 1.0f) / 2.0f;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad:
            // The second half mirrors the first and both give 0.5 in the middle: t = 0.25 gives
            // 0.125 and t = 0.75 gives 0.875.
            return t < 0.5f ? 2.0f * t * t : 1.0f - sq(-2.0f * t + 2.0f) / 2.0f;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1.0f - cube(1.0f - t);
        case Ease::InOutCubic:
            return t < 0.5f ? 4.0f * t * t * t : 1.0f - cube(-2.0f * t + 2.0f) / 2.0f;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1.0f - pow4(1.0f - t);
        case Ease::InOutQuart:
            // The factor 8 brings the fourth power of 0.5 up to 0.5, where the second half takes
            // over.
            return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - pow4(-2.0f * t + 2.0f) / 2.0f;
        case Ease::InQuint:
            return t * t * t * t * t;
        case Ease::OutQuint:
            return 1.0f - pow5(1.0f - t);
        case Ease::InOutQuint:
            return t < 0.5f ? 16.0f * t * t * t * t * t : 1.0f - pow5(-2.0f * t + 2.0f) / 2.0f;
        case Ease::InExpo:
            return std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo:
            return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case Ease::InCirc:
            return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - sq(2.0f * t))) / 2.0f
                            : (std::sqrt(1.0f - sq(-2.0f * t + 2.0f)) + 1.0f) / 2.0f;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1.0f + c3 * cube(t - 1.0f) + c1 * sq(t - 1.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (sq(2.0f * t) * ((c2 + 1.0f) * 2.0f * t - c2)) / 2.0f
                            : (sq(2.0f * t - 2.0f) * ((c2 + 1.0f) * (t * 2.0f - 2.0f) + c2) + 2.0f) / 2.0f;
        case Ease::InElastic:
            // The phase offset puts the sine at -1 when t reaches 1, so the curve arrives at 1
            // without a jump.
            return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * c4);
        case Ease::OutElastic:
            return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * c4) + 1.0f;
        case Ease::InOutElastic:
            return t < 0.5f
                       ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) / 2.0f
                       : (std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) / 2.0f +
                             1.0f;
        case Ease::InBounce:
            return 1.0f - outBounce(1.0f - t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            // Each half runs a whole bounce at double speed: t = 0.75 gives (1 + outBounce(0.5)) /
            // 2, about 0.883.
            return t < 0.5f ? (1.0f - outBounce(1.0f - 2.0f * t)) / 2.0f
                            : (1.0f + outBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached only by a value outside the enum, which is treated as linear.
    return t;
}

const char* easeName(Ease ease) {
    // There is no range check, so ease must be one of the enum's values.
    return NAMES[static_cast<int>(ease)];
}

// The match is exact, case included. On failure *out is left as it was, so the caller must test
// the result or set a default first.
bool easeFromName(const std::string& name, Ease* out) {
    for (int i = 0; i < EASE_COUNT; ++i)
        if (name == NAMES[i]) {
            *out = static_cast<Ease>(i);
            return true;
        }
    return false;
}

}  // namespace platform
