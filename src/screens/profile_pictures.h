#pragma once
// The player's avatar pictures and the one the player chose, read the same way by the title and
// the table.
#include <optional>
#include <vector>

#include "platform/sprite.h"

namespace platform {
class PrefsStore;
}

namespace profile_pictures {

// "Pick01" ... "Pick06", in the order the choice is stored by.
std::vector<platform::SpritePtr> all();
// The stored choice ("profile") when it names one of `count` pictures. One out of range is logged
// (the screen keeps `keeping`) and reads as none.
std::optional<int> stored(platform::PrefsStore& store, size_t count, const char* keeping);

}  // namespace profile_pictures
