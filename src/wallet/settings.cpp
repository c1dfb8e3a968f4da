/*
 * Reads and writes the look and sound choices in the preferences store. load turns each entry into
 * a usable value, putting a fallback in place of a missing or damaged one without changing the
 * store. save checks the numeric choices against the same lists before writing them, and the step
 * functions move along those lists. The old sound entry ties the two directions together: load
 * uses it as the fallback for effects and music, and save rewrites it from the effects.
 */
#include "wallet/settings.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/catalogue.h"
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
    // A text becomes -1, which is neither 0 nor 1, and so ends at the fallback.
    int v = isInt ? store.getInt(key, -1) : -1;
    if (v == 0 || v == 1) return v == 1;
    if (warn) {
        std::string shown = isInt ? std::to_string(v) : fmt::format("the text '{}'", store.getString(key));
        Log::warning(fmt::format("settings: stored {} is {}, not 1 or 0; using {}", key, shown,
                                 fallback ? "on" : "off"));
    }
    return fallback;
}

// An entry that must be one of a few numbers; anything else reads as the first of them.
template <size_t N>
int readChoice(const PrefsStore& store, const std::string& key, const std::array<int, N>& choices,
               bool warn) {
    const int fallback = choices.front();
    if (!store.hasKey(key)) return fallback;
    bool isInt = holdsInt(store, key);
    int v = isInt ? store.getInt(key, -1) : -1;
    // Testing isInt as well keeps the -1 of a text from passing as a choice, whatever the list
    // holds.
    if (isInt && std::find(choices.begin(), choices.end(), v) != choices.end()) return v;
    if (warn) {
        std::string shown = isInt ? std::to_string(v) : fmt::format("the text '{}'", store.getString(key));
        std::string allowed;
        for (int c : choices) allowed += (allowed.empty() ? "" : ", ") + std::to_string(c);
        Log::warning(
            fmt::format("settings: stored {} is {}, not one of {}; using {}", key, shown, allowed, fallback));
    }
    return fallback;
}

// Keeps save from storing a value that load would reject: a speed of 120 is written as 100.
template <size_t N>
int oneOf(int v, const std::array<int, N>& choices) {
    return std::find(choices.begin(), choices.end(), v) != choices.end() ? v : choices.front();
}

template <size_t N>
int step(int v, int by, const std::array<int, N>& choices) {
    auto it = std::find(choices.begin(), choices.end(), v);
    // A value off the list counts as the first entry before the step is added, so a speed of 120
    // stepped by +1 gives 150. Unlike stepLevel, the size of the step counts: +2 from 100 gives
    // 200.
    int i = it == choices.end() ? 0 : static_cast<int>(it - choices.begin());
    i = std::clamp(i + by, 0, static_cast<int>(N) - 1);
    return choices[static_cast<size_t>(i)];
}

}  // namespace

Settings load(bool warn) {
    const PrefsStore& store = PrefsStore::instance();
    Settings s;
    // The old single setting: a missing key reads as on, any value but 1 as off.
    const bool sound = store.getInt(SOUND, 1) == 1;
    // Effects and music fall back separately: with sound at 0 and only music stored, as 1, effects
    // are off and music is on.
    s.effects = readSwitch(store, SOUND_EFFECTS, sound, warn);
    s.music = readSwitch(store, MUSIC, sound, warn);
    s.speedPercent = readChoice(store, ANIM_SPEED, SPEEDS, warn);
    s.fourColourDeck = readSwitch(store, FOUR_COLOUR_DECK, false, warn);
    s.textPercent = readChoice(store, TEXT_SIZE, TEXT_SIZES, warn);
    // readChoice returns 0, 1 or 2 here, the values of the enum, so the cast gives a named pause.
    s.trickPause = static_cast<TrickPause>(readChoice(store, TRICK_PAUSE, TRICK_PAUSES, warn));
    return s;
}

bool save(const Settings& s) {
    PrefsStore& store = PrefsStore::instance();
    // With effects off and music on this stores 0, so it is the separate music entry that brings
    // the music back on the next load.
    store.setInt(SOUND, s.effects ? 1 : 0);
    store.setInt(SOUND_EFFECTS, s.effects ? 1 : 0);
    store.setInt(MUSIC, s.music ? 1 : 0);
    store.setInt(ANIM_SPEED, oneOf(s.speedPercent, SPEEDS));
    store.setInt(FOUR_COLOUR_DECK, s.fourColourDeck ? 1 : 0);
    store.setInt(TEXT_SIZE, oneOf(s.textPercent, TEXT_SIZES));
    store.setInt(TRICK_PAUSE, oneOf(static_cast<int>(s.trickPause), TRICK_PAUSES));
    return store.save();
}

std::string speedLabel(int percent) {
    return fmt::format("{:g}\u00d7", percent / 100.0);
}

int stepSpeed(int percent, int by) {
    return step(percent, by, SPEEDS);
}

std::string trickPauseLabel(TrickPause pause) {
    switch (pause) {
        case TrickPause::OneSecond:
            return platform::tr("1 second");
        case TrickPause::UntilTap:
            return platform::tr("Until a tap");
        case TrickPause::AsNow:
            break;
    }
    // Reached for AsNow and for a value outside the enum, so there is a label in either case.
    return platform::tr("As now");
}

std::string textSizeLabel(int percent) {
    return fmt::format("{} %", percent);
}

int stepTextSize(int percent, int by) {
    return step(percent, by, TEXT_SIZES);
}

}  // namespace settings
