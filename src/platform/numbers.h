#pragma once
// Numbers as the player's language writes them: its digits and, where asked, its grouping
// (English 100,000; Hindi, Gujarati and Marathi 1,00,000; Marathi in Devanagari digits). The
// desktop asks ICU, the browser its Intl; both follow CLDR, so the two agree.
#include <cstdint>
#include <string>

namespace platform {

enum class NumberStyle {
    Plain,    // "10500": counts, and the wallet where it is always shown
    Grouped,  // "100,000" (en), "1,00,000" (hi, gu), "१,००,०००" (mr): chips right after a result
};

// In the active language (language.h).
std::string formatNumber(int64_t value, NumberStyle style = NumberStyle::Plain);
// In a given language (a code of supportedLanguages()); an unknown code formats as English.
std::string formatNumberIn(const std::string& language, int64_t value, NumberStyle style);
// A number with a fraction ("1.5"), at most maxFractionDigits after the point, no grouping.
std::string formatDecimal(double value, int maxFractionDigits);
std::string formatDecimalIn(const std::string& language, double value, int maxFractionDigits);

}  // namespace platform
