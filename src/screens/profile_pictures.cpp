/*
 * Loads the avatar sprites by numbered name and checks the stored choice against the caller's
 * picture count.
 */
#include "screens/profile_pictures.h"

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/prefs.h"

namespace profile_pictures {

namespace {
constexpr int COUNT = 6;
constexpr const char* KEY = "profile";
}  // namespace

std::vector<platform::SpritePtr> all() {
    std::vector<platform::SpritePtr> out;
    // Names start at 1 but stored indices at 0, so index 0 is "Pick01".
    for (int i = 1; i <= COUNT; ++i) out.push_back(platform::Sprites::get(fmt::format("Pick0{}", i)));
    return out;
}

// A missing key reads as none without a warning; only an index outside 0 to count - 1 is logged.
std::optional<int> stored(platform::PrefsStore& store, size_t count, const char* keeping) {
    if (!store.hasKey(KEY)) return std::nullopt;
    const int index = store.getInt(KEY, 0);
    if (index >= 0 && index < static_cast<int>(count)) return index;
    platform::Log::warning(
        fmt::format("stored profile picture {} is out of range; keeping {}", index, keeping));
    return std::nullopt;
}

}  // namespace profile_pictures
