// Numbers on the desktop, through ICU (the browser's are in web/numbers_web.cpp).
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/language.h"
#include "platform/log.h"
#include "platform/numbers.h"

namespace platform {

namespace {

using icu::number::LocalizedNumberFormatter;
using icu::number::NumberFormatter;

// Made once per language and style; ICU's formatters are built to be kept and reused.
const LocalizedNumberFormatter* formatter(const std::string& language, NumberStyle style) {
    // Entries stay until the program ends, and std::map does not move its nodes, so a pointer
    // handed out stays valid while other languages and styles are added.
    static std::map<std::pair<std::string, NumberStyle>, LocalizedNumberFormatter> made;
    auto key = std::make_pair(language, style);
    auto it = made.find(key);
    if (it != made.end()) return &it->second;
    // An unknown code gets an entry under its own key, holding an English formatter.
    icu::Locale locale(findLanguage(language) ? language.c_str() : SOURCE_LANGUAGE);
    LocalizedNumberFormatter f = NumberFormatter::withLocale(locale).grouping(
        style == NumberStyle::Grouped ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
    return &made.emplace(key, std::move(f)).first->second;
}

}  // namespace

std::string formatNumberIn(const std::string& language, int64_t value, NumberStyle style) {
    UErrorCode status = U_ZERO_ERROR;
    // One status goes through both calls: ICU does nothing more once it holds a failure, so the
    // single check below covers both.
    icu::UnicodeString text = formatter(language, style)->formatInt(value, status).toString(status);
    if (U_FAILURE(status)) {
        // Never a blank where a number belongs.
        static bool warned = false;
        if (!warned) Log::warning(std::string("numbers: ICU cannot format a number: ") + u_errorName(status));
        warned = true;
        // Plain digits, without grouping whatever the style: 1200 gives "1200".
        return std::to_string(value);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Builds its formatter at each call, because the cache above is keyed by language and style and
// knows nothing of precision. In English with two digits, 1.5 stays "1.5" and 1.257 becomes
// "1.26". The digit count is clamped to 0..6, so -1 gives no fraction and 9 gives at most six
// digits.
std::string formatDecimalIn(const std::string& language, double value, int maxFractionDigits) {
    icu::Locale locale(findLanguage(language) ? language.c_str() : SOURCE_LANGUAGE);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text =
        NumberFormatter::withLocale(locale)
            .grouping(UNUM_GROUPING_OFF)
            .precision(icu::number::Precision::maxFraction(std::clamp(maxFractionDigits, 0, 6)))
            .formatDouble(value, status)
            .toString(status);
    if (U_FAILURE(status)) return std::to_string(value);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatDecimal(double value, int maxFractionDigits) {
    return formatDecimalIn(currentLanguage(), value, maxFractionDigits);
}

std::string formatNumber(int64_t value, NumberStyle style) {
    return formatNumberIn(currentLanguage(), value, style);
}

}  // namespace platform
