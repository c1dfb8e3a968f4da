/*
 * Carries window settings between runs through the shared preferences store. One function copies
 * stored values into the settings before the window is built, the other writes the current
 * geometry back and saves. Each value passes a type and range check on the way in, and width with
 * height, or x with y, is applied only as a pair.
 */
#include "app/window_memory.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/prefs.h"

namespace app {

namespace {

const std::string X = "window_x";
const std::string Y = "window_y";
const std::string WIDTH = "window_width";
const std::string HEIGHT = "window_height";
const std::string FULLSCREEN = "window_fullscreen";

// The largest window anyone has; beyond it a stored size is nonsense.
constexpr int MAX_SIDE = 16384;

// An int within [lo, hi], or nothing (with a warning when something else is stored).
std::optional<int> readInt(const std::string& key, int lo, int hi) {
    const platform::PrefsStore& store = platform::PrefsStore::instance();
    if (!store.hasKey(key)) return std::nullopt;
    // Two different fallbacks reveal the type: a stored 7 gives 7 and 7, while a text gives 0 and
    // 1.
    bool isInt = store.getInt(key, 0) == store.getInt(key, 1);
    int v = isInt ? store.getInt(key) : 0;
    if (isInt && v >= lo && v <= hi) return v;
    std::string shown = isInt ? std::to_string(v) : fmt::format("the text '{}'", store.getString(key));
    platform::Log::warning(fmt::format("window: stored {} is {}; ignored", key, shown));
    return std::nullopt;
}

}  // namespace

void recallWindow(platform::WindowSettings& settings, bool sizeGiven) {
    std::optional<int> w = readInt(WIDTH, 320, MAX_SIDE), h = readInt(HEIGHT, 180, MAX_SIDE);
    if (!sizeGiven && w && h) {
        settings.width = *w;
        settings.height = *h;
    }
    // Negative positions are valid, as on a monitor left of the main one.
    std::optional<int> x = readInt(X, -MAX_SIDE, MAX_SIDE), y = readInt(Y, -MAX_SIDE, MAX_SIDE);
    if (x && y) {
        settings.hasPosition = true;
        settings.x = *x;
        settings.y = *y;
    }
    if (std::optional<int> full = readInt(FULLSCREEN, 0, 1))
        settings.fullscreen = settings.fullscreen || *full == 1;
}

void rememberWindow(const platform::WindowRenderer::Geometry& g) {
    platform::PrefsStore& store = platform::PrefsStore::instance();
    // An empty size leaves the previously stored size and place untouched.
    if (g.width > 0 && g.height > 0) {
        store.setInt(X, g.x);
        store.setInt(Y, g.y);
        store.setInt(WIDTH, g.width);
        store.setInt(HEIGHT, g.height);
    }
    store.setInt(FULLSCREEN, g.fullscreen ? 1 : 0);
    store.save();
}

}  // namespace app
