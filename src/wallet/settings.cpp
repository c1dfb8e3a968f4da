/*
 * Loads, checks and saves the player's settings. Each entry is checked on its own, so a damaged
 * one falls back without affecting the rest. The old sound entry is read first because it is the
 * fallback for effects and music. SPEEDS is the one list that loading, saving, stepping and the
 * run's own speed are checked against.
 */
#include "wallet/settings.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/prefs.h"

using platform::Log;
using platform::PrefsStore;

namespace settings {

namespace {

// An int entry, as opposed to a text under the same key: only an int gives the same answer
// whatever the default.
bool holdsInt(const PrefsStore& store, const std::string& key) {
    return store.getInt(key, 0) == store.getInt(key, 1);
}

// An on/off entry: 1 or 0. Anything else (a text, 7) is damaged and reads as the fallback.
bool readSwitch(const PrefsStore& store, const std::string& key, bool fallback, bool warn) {
    if (!store.hasKey(key)) return fallback;
    bool isInt = holdsInt(store, key);
    // A text becomes -1, which is neither 1 nor 0, and so takes the damaged path below.
    int v = isInt ? store.getInt(key, -1) : -1;
    if (v == 0 || v == 1) return v == 1;
    if (warn) {
        std::string shown = isInt ? std::to_string(v) : fmt::format("the text '{}'", store.getString(key));
        Log::warning(fmt::format("settings: stored {} is {}, not 1 or 0; using {}", key, shown,
                                 fallback ? "on" : "off"));
    }
    return fallback;
}

// An unlisted speed is not rounded to a neighbour: a stored 160 reads as 100.
int readSpeed(const PrefsStore& store, bool warn) {
    const int fallback = SPEEDS.front();
    if (!store.hasKey(ANIM_SPEED)) return fallback;
    bool isInt = holdsInt(store, ANIM_SPEED);
    int v = isInt ? store.getInt(ANIM_SPEED, -1) : -1;
    if (isInt && std::find(SPEEDS.begin(), SPEEDS.end(), v) != SPEEDS.end()) return v;
    if (warn) {
        std::string shown =
            isInt ? std::to_string(v) : fmt::format("the text '{}'", store.getString(ANIM_SPEED));
        Log::warning(fmt::format("settings: stored {} is {}, not one of 100, 150, 200, 300; using {}",
                                 ANIM_SPEED, shown, fallback));
    }
    return fallback;
}

}  // namespace

namespace {
// 0 means no speed is set for this run; it can serve as the mark because it is not in SPEEDS.
int gRunSpeed = 0;
}  // namespace

void setRunSpeed(int percent) {
    // An unlisted value clears an earlier one instead of keeping it: 150 and then 125 leaves 0.
    gRunSpeed = std::find(SPEEDS.begin(), SPEEDS.end(), percent) != SPEEDS.end() ? percent : 0;
}

Settings load(bool warn) {
    const PrefsStore& store = PrefsStore::instance();
    Settings s;
    // The old single setting: a missing key reads as on, any value but 1 as off.
    const bool sound = store.getInt(SOUND, 1) == 1;
    // With only "sound" stored as 0, effects and music are both off; adding "music" as 1 brings
    // back the music alone.
    s.effects = readSwitch(store, SOUND_EFFECTS, sound, warn);
    s.music = readSwitch(store, MUSIC, sound, warn);
    s.speedPercent = readSpeed(store, warn);
    // Comes after readSpeed(), so a damaged stored speed is still warned about when the run has
    // its own.
    if (gRunSpeed) s.speedPercent = gRunSpeed;
    s.fourColourDeck = readSwitch(store, FOUR_COLOUR_DECK, false, warn);
    return s;
}

bool save(const Settings& s) {
    PrefsStore& store = PrefsStore::instance();
    store.setInt(SOUND, s.effects ? 1 : 0);
    store.setInt(SOUND_EFFECTS, s.effects ? 1 : 0);
    store.setInt(MUSIC, s.music ? 1 : 0);
    // An unlisted speed is written as 100, so that the next load does not find a damaged entry.
    int speed = std::find(SPEEDS.begin(), SPEEDS.end(), s.speedPercent) != SPEEDS.end() ? s.speedPercent
                                                                                        : SPEEDS.front();
    store.setInt(ANIM_SPEED, speed);
    store.setInt(FOUR_COLOUR_DECK, s.fourColourDeck ? 1 : 0);
    return store.save();
}

std::string speedLabel(int percent) {
    return fmt::format("{:g}\u00d7", percent / 100.0);
}

// An unlisted percent counts as the first position, so 120 with step +1 gives 150. The size of the
// step matters here: +2 from 100 gives 200, and +1 from 300 stays at 300.
int stepSpeed(int percent, int step) {
    auto it = std::find(SPEEDS.begin(), SPEEDS.end(), percent);
    int i = it == SPEEDS.end() ? 0 : static_cast<int>(it - SPEEDS.begin());
    i = std::clamp(i + step, 0, static_cast<int>(SPEEDS.size()) - 1);
    return SPEEDS[static_cast<size_t>(i)];
}

}  // namespace settings
