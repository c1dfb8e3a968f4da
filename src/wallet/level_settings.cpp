/*
 * Reads, writes and steps the two stored level names. All three go through indexOf(), and a name
 * it does not find is replaced by the first one on offer, so callers get and store only listed
 * names.
 */
#include "wallet/level_settings.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/prefs.h"

using platform::Log;
using platform::PrefsStore;

namespace settings {

namespace {

// The match is exact, so "strong" in lower case gives -1.
int indexOf(const std::string& name) {
    for (size_t i = 0; i < LEVEL_NAMES.size(); ++i)
        if (LEVEL_NAMES[i] == name) return static_cast<int>(i);
    return -1;
}

std::string readLevel(const PrefsStore& store, const std::string& key, bool warn) {
    if (!store.hasKey(key)) return LEVEL_NAMES[0];
    // An int under the key reads the same whatever the default; a text does not.
    const bool isInt = store.getInt(key, 0) == store.getInt(key, 1);
    // A stored number 7 answers 7 to both defaults and is not read as text; a stored text answers
    // 0 and then 1.
    const std::string text = isInt ? std::string() : store.getString(key);
    if (!isInt && indexOf(text) >= 0) return text;
    if (warn) {
        // At most 40 bytes of a damaged text are shown, with control characters escaped, to keep
        // the log line short and readable.
        const std::string shown = isInt ? fmt::format("the number {}", store.getInt(key, 0))
                                        : fmt::format("'{}'", Log::escapeControl(text.substr(0, 40)));
        Log::warning(fmt::format("settings: stored {} is {}, not Classic, Strong or Expert; using Classic",
                                 key, shown));
    }
    return LEVEL_NAMES[0];
}

}  // namespace

Levels loadLevels(bool warn) {
    const PrefsStore& store = PrefsStore::instance();
    Levels l;
    l.opponents = readLevel(store, LEVEL_OPPONENTS, warn);
    l.partner = readLevel(store, LEVEL_PARTNER, warn);
    return l;
}

bool saveLevels(const Levels& levels) {
    PrefsStore& store = PrefsStore::instance();
    // Only names on offer are written.
    store.setString(LEVEL_OPPONENTS, indexOf(levels.opponents) >= 0 ? levels.opponents : LEVEL_NAMES[0]);
    store.setString(LEVEL_PARTNER, indexOf(levels.partner) >= 0 ? levels.partner : LEVEL_NAMES[0]);
    return store.save();
}

// Only the sign of the step counts: 5 from Classic gives Strong. From Expert, +1 is clamped back
// to Expert, and an unknown name gives Classic in either direction.
std::string stepLevel(const std::string& name, int step) {
    const int i = indexOf(name);
    if (i < 0) return LEVEL_NAMES[0];
    const int n = static_cast<int>(LEVEL_NAMES.size());
    return LEVEL_NAMES[static_cast<size_t>(std::clamp(i + (step > 0 ? 1 : step < 0 ? -1 : 0), 0, n - 1))];
}

std::string levelsLabel(const Levels& levels) {
    return fmt::format("Opponents: {}  \u00b7  Partner: {}", levels.opponents, levels.partner);
}

}  // namespace settings
