/*
 * Keeps the chosen levels of the computer seats as names in the preferences store. Loading, saving
 * and stepping look each name up in the list built from ai::LEVELS, and a name that is not on it
 * gives way to the first one. Loading leaves a damaged entry in the store; saving replaces it.
 */
#include "wallet/level_settings.h"

#include <fmt/format.h>

#include <algorithm>

#include "ai/levels.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/prefs.h"

using platform::Log;
using platform::PrefsStore;

namespace settings {

const std::vector<std::string>& levelNames() {
    // Built on the first call and kept for the rest of the run, so callers may hold the returned
    // reference.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (ai::Level l : ai::LEVELS) out.push_back(ai::levelName(l));
        return out;
    }();
    return names;
}

std::string levelSummary(const std::string& name) {
    std::optional<ai::Level> l = ai::parseLevel(name);
    // Parsing alone is not enough: the name must also equal the level's own spelling, or the
    // summary is empty.
    return l && ai::levelName(*l) == name ? ai::levelSummary(*l) : "";
}

namespace {

int indexOf(const std::string& name) {
    const std::vector<std::string>& names = levelNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// "Classic, Strong or Expert".
std::string offered() {
    const std::vector<std::string>& names = levelNames();
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

std::string readLevel(const PrefsStore& store, const std::string& key, bool warn) {
    if (!store.hasKey(key)) return levelNames().front();
    // An int under the key reads the same whatever the default; a text does not.
    const bool isInt = store.getInt(key, 0) == store.getInt(key, 1);
    const std::string text = isInt ? std::string() : store.getString(key);
    if (!isInt && indexOf(text) >= 0) return text;
    if (warn) {
        // A damaged text is cut to its first 40 bytes and escaped, so that a long entry cannot
        // fill the log.
        const std::string shown = isInt ? fmt::format("the number {}", store.getInt(key, 0))
                                        : fmt::format("'{}'", Log::escapeControl(text.substr(0, 40)));
        Log::warning(fmt::format("settings: stored {} is {}, not {}; using {}", key, shown, offered(),
                                 levelNames().front()));
    }
    return levelNames().front();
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
    store.setString(LEVEL_OPPONENTS,
                    indexOf(levels.opponents) >= 0 ? levels.opponents : levelNames().front());
    store.setString(LEVEL_PARTNER, indexOf(levels.partner) >= 0 ? levels.partner : levelNames().front());
    // Both keys are set before this single save, so the pair is written together.
    return store.save();
}

std::string stepLevel(const std::string& name, int step) {
    const std::vector<std::string>& names = levelNames();
    const int i = indexOf(name);
    if (i < 0) return names.front();
    const int n = static_cast<int>(names.size());
    // Only the sign of step counts. From the last of three names, +5 becomes +1, and index 3 is
    // clamped back to 2, the same name.
    return names[static_cast<size_t>(std::clamp(i + (step > 0 ? 1 : step < 0 ? -1 : 0), 0, n - 1))];
}

std::string levelsLabel(const Levels& levels) {
    // The names are translated for display here; the lookups and the store use them untranslated.
    return platform::tr(
        "Opponents: {opponents}  ·  Partner: {partner}",
        {{"opponents", platform::tr(levels.opponents)}, {"partner", platform::tr(levels.partner)}});
}

}  // namespace settings
