// The profile service's replies read as plain values: no scene, no network, so the rules for
// outside text can be tested (and fuzzed) on their own.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/profile_service.h"
#include "platform/json.h"
#include "platform/log.h"

namespace {

// The code point of the UTF-8 sequence at text[i] and its length; a stray byte counts as one.
size_t codePointAt(std::string_view text, size_t i, uint32_t* cp) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > text.size()) n = 1;
    uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) {
            *cp = c;
            return 1;
        }
        v = (v << 6) | (cc & 0x3F);
    }
    *cp = v;
    return n;
}

struct Range {
    uint32_t first, last;
};

// Marks drawn on the letter before them, and characters that draw nothing.
constexpr Range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x0900, 0x0903}, {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963},   {0x0981, 0x0983},
    {0x09BC, 0x09D7}, {0x0A01, 0x0A03}, {0x0A3C, 0x0A51}, {0x0A81, 0x0A83},   {0x0ABC, 0x0ACD},
    {0x0AE2, 0x0AE3}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B57}, {0x0BBE, 0x0BCD},   {0x0C00, 0x0C04},
    {0x0C3E, 0x0C56}, {0x0C81, 0x0C83}, {0x0CBC, 0x0CD6}, {0x0D00, 0x0D03},   {0x0D3E, 0x0D4D},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},   {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};
// East Asian wide and full-width letters, and the emoji blocks.
constexpr Range WIDE[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

bool inRanges(uint32_t cp, const Range* begin, const Range* end) {
    for (const Range* r = begin; r != end; ++r)
        if (cp >= r->first && cp <= r->last) return true;
    return false;
}

int columnsOf(uint32_t cp) {
    if (inRanges(cp, std::begin(ZERO_WIDTH), std::end(ZERO_WIDTH))) return 0;
    if (inRanges(cp, std::begin(WIDE), std::end(WIDE))) return 2;
    return 1;
}

std::string textOf(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key)) return "";
    const auto& v = obj.at(key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    return "";
}
}  // namespace

std::vector<ProfileEntry> parseProfiles(const std::string& reply, bool* wellFormed) {
    std::vector<ProfileEntry> out;
    if (wellFormed) *wellFormed = false;
    // Nested beyond any real reply: refused before a document is built.
    auto doc = platform::parseJson(reply);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("Profiles")) return out;
    const auto& profiles = doc.at("Profiles");
    if (!profiles.is_object() || !profiles.contains("player") || !profiles.at("player").is_array())
        return out;
    if (wellFormed) *wellFormed = true;
    for (const auto& e : profiles.at("player")) {
        const std::string sent = textOf(e, "name");
        bool cut = false;
        std::string name = capName(sent, &cut);
        if (cut)
            platform::Log::warning(
                fmt::format("profile: a name of {} columns is too long; shown as '{}' ({})",
                            displayColumns(sent), name, platform::Log::excerpt(sent, 48)));
        out.push_back({textOf(e, "id"), std::move(name), textOf(e, "avatarUrl")});
    }
    return out;
}

int displayColumns(std::string_view text) {
    int columns = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        i += codePointAt(text, i, &cp);
        columns += columnsOf(cp);
    }
    return columns;
}

std::string capName(std::string_view name, bool* cut) {
    if (cut) *cut = false;
    if (name.size() <= MAX_NAME_BYTES && displayColumns(name) <= MAX_NAME_COLUMNS) return std::string(name);
    if (cut) *cut = true;
    // Room for the "..." that says there was more.
    const int columnRoom = MAX_NAME_COLUMNS - 3;
    const size_t byteRoom = MAX_NAME_BYTES - 3;
    int columns = 0;
    size_t keep = 0;
    for (size_t i = 0; i < name.size();) {
        uint32_t cp = 0;
        const size_t n = codePointAt(name, i, &cp);
        const int w = columnsOf(cp);
        // A mark stays with its letter; a letter that does not fit ends the name.
        if (i + n > byteRoom || (w > 0 && columns + w > columnRoom)) break;
        columns += w;
        i += n;
        keep = i;
    }
    return std::string(name.substr(0, keep)) + "...";
}

std::string pictureUrl122(const std::string& avatarUrl) {
    return avatarUrl.substr(0, avatarUrl.find('?')) + "?width=122&height=122";
}

namespace {

// The code point of UTF-8 text at `at` (a bad sequence reads as its first byte).
char32_t codePointAt(const std::string& s, size_t at) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = n ? c & (0x3F >> n) : c;
    for (int k = 1; k <= n && at + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return cp;
}

// A sign that belongs to the letter before it (a vowel sign, virama, nukta, a joiner, an accent):
// a name is never cut just before one, nor just after a virama, which joins the next letter.
bool belongsToPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0900 && c <= 0x0903) ||
           (c >= 0x093A && c <= 0x094F && c != 0x093D) || (c >= 0x0951 && c <= 0x0957) ||
           (c >= 0x0962 && c <= 0x0963) || (c >= 0x0A81 && c <= 0x0A83) || c == 0x0ABC ||
           (c >= 0x0ABE && c <= 0x0ACD) || (c >= 0x0AE2 && c <= 0x0AE3) || c == 0x200C || c == 0x200D;
}

bool isVirama(char32_t c) {
    return c == 0x094D || c == 0x0ACD;
}

}  // namespace

std::string shortName(const std::string& name, int threshold) {
    if (threshold < 1) return name;
    // Counted in characters, not bytes: a cut inside a UTF-8 sequence would leave broken text.
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80)
            starts.push_back(i);  // not a continuation byte
    if (static_cast<int>(starts.size()) <= threshold) return name;
    // Where a letter ends: a Devanagari or Gujarati letter keeps its signs and conjuncts.
    size_t keep = static_cast<size_t>(threshold - 1);
    while (keep > 1 && (belongsToPrevious(codePointAt(name, starts[keep])) ||
                        isVirama(codePointAt(name, starts[keep - 1]))))
        --keep;
    return name.substr(0, starts[keep]) + "...";
}
