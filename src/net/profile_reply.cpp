// The profile service's replies read as plain values: no scene, no network, so the rules for
// outside text can be tested (and fuzzed) on their own.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "net/profile_service.h"
#include "platform/json.h"

namespace {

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
    for (const auto& e : profiles.at("player"))
        out.push_back({textOf(e, "id"), textOf(e, "name"), textOf(e, "avatarUrl")});
    return out;
}

std::string pictureUrl122(const std::string& avatarUrl) {
    return avatarUrl.substr(0, avatarUrl.find('?')) + "?width=122&height=122";
}

std::string shortName(const std::string& name, int threshold) {
    if (threshold < 1) return name;
    // Counted in characters, not bytes: a cut inside a UTF-8 sequence would leave broken text.
    int chars = 0;
    size_t cut = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (chars == threshold - 1) cut = i;
        ++chars;
    }
    if (chars <= threshold) return name;
    return name.substr(0, cut) + "...";
}
