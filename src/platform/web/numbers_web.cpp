// Numbers in the browser, through its Intl (the desktop's go through ICU; both follow CLDR).
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "platform/language.h"
#include "platform/numbers.h"
#include "platform/web/page.h"

namespace platform {

std::string formatNumberIn(const std::string& language, int64_t value, NumberStyle style) {
    const std::string decimal = std::to_string(value);
    char out[96];
    const char* lang = findLanguage(language) ? language.c_str() : SOURCE_LANGUAGE;
    if (!mindi_format_number(lang, decimal.c_str(), style == NumberStyle::Grouped ? 1 : 0, out, sizeof out))
        return decimal;
    return out;
}

std::string formatDecimalIn(const std::string& language, double value, int maxFractionDigits) {
    // Plain decimal with enough digits; the browser rounds it to maxFractionDigits.
    const std::string decimal = fmt::format("{:.{}f}", value, std::clamp(maxFractionDigits, 0, 6));
    char out[96];
    const char* lang = findLanguage(language) ? language.c_str() : SOURCE_LANGUAGE;
    if (!mindi_format_number(lang, decimal.c_str(), 0, out, sizeof out)) return decimal;
    return out;
}

std::string formatDecimal(double value, int maxFractionDigits) {
    return formatDecimalIn(currentLanguage(), value, maxFractionDigits);
}

std::string formatNumber(int64_t value, NumberStyle style) {
    return formatNumberIn(currentLanguage(), value, style);
}

}  // namespace platform
