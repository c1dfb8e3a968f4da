/*
 * Reads the ad settings from the "ads" object of settings.json and holds the set in use for the
 * program. loadAdSettings reads the file and parseAdSettings checks it field by field through
 * Reader, starting from the defaults, so a bad value costs only its own field. Neither changes the
 * shared settings: the caller passes the result to setAdSettings, and adSettings then returns it.
 * networkConfig turns a set into the form the ad network takes.
 */
#include "ads/ad_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"

using nlohmann::json;
using platform::Log;

namespace ads {
namespace {

AdSettings gSettings;

// The predicates take unsigned char because the cctype functions are undefined for negative char
// values.
bool isAppKey(const std::string& s) {
    return s.size() == 8 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool isGameId(const std::string& s) {
    return s.size() == 7 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Placement ids are names on the ad service: plain letters, digits, '_' and '-'.
bool isPlacementId(const std::string& s) {
    // Empty is refused, so a settings file cannot blank out a placement id.
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '-';
    });
}

// Each reading method leaves its output untouched when the key is missing or the value is bad, so
// the default already stored there stands. It keeps references to the JSON object and the source
// name, and both must outlive it.
class Reader {
  public:
    Reader(const json& obj, const std::string& source) : mObj(obj), mSource(source) {}

    void text(const char* key, std::string& out, bool (*valid)(const std::string&), const char* form) {
        const json* v = find(key);
        if (!v) return;
        if (!v->is_string() || !valid(v->get<std::string>())) return bad(key, form);
        out = v->get<std::string>();
    }
    void flag(const char* key, bool& out) {
        const json* v = find(key);
        if (!v) return;
        if (!v->is_boolean()) return bad(key, "true or false");
        out = v->get<bool>();
    }
    void number(const char* key, double& out, double lo, double hi) {
        const json* v = find(key);
        if (!v) return;
        // The type is tested first, since get would throw on a string, for instance. The finite
        // test is needed because NaN compares false with both limits and would pass them. Both
        // limits are allowed values.
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo ||
            v->get<double>() > hi)
            return bad(key, fmt::format("a number from {} to {}", lo, hi));
        out = v->get<double>();
    }
    void count(const char* key, int& out, int lo, int hi) {
        const json* v = find(key);
        if (!v) return;
        // The range is checked on 64 bits before narrowing, so 4294967297 is refused instead of
        // turning into 1. A value written as 5.0 is refused too, as it is not stored as an
        // integer.
        if (!v->is_number_integer() || v->get<int64_t>() < lo || v->get<int64_t>() > hi)
            return bad(key, fmt::format("a whole number from {} to {}", lo, hi));
        out = static_cast<int>(v->get<int64_t>());
    }
    void result(const char* key, std::optional<platform::ShowResult>& out) {
        const json* v = find(key);
        // An explicit null is accepted without a warning and counts as leaving the key out.
        if (!v || v->is_null()) return;
        auto r = v->is_string() ? platform::parseShowResult(v->get<std::string>()) : std::nullopt;
        if (!r) return bad(key, "\"failed\", \"skipped\", \"finished\" or null");
        out = r;
    }

  private:
    // The pointer refers into mObj, so nothing is copied; null means the key is absent.
    const json* find(const char* key) const {
        auto it = mObj.find(key);
        return it == mObj.end() ? nullptr : &*it;
    }
    void bad(const char* key, const std::string& form) const {
        Log::warning(fmt::format("{}: ads.{} must be {}; using the default", mSource, key, form));
    }

    const json& mObj;
    const std::string& mSource;
};

}  // namespace

platform::AdNetworkConfig AdSettings::networkConfig() const {
    platform::AdNetworkConfig c;
    c.fillRate = fillRate;
    c.loadDelay = loadDelaySeconds;
    c.interstitialSeconds = interstitialSeconds;
    c.videoSeconds = videoSeconds;
    c.autoResult = autoResult;
    c.servicePlacements = {videoPlacementId};
    // When both ids are equal, the placement is listed once as a service placement and still
    // appears as rewarded.
    if (rewardPlacementId != videoPlacementId) c.servicePlacements.push_back(rewardPlacementId);
    c.rewardedPlacements = {rewardPlacementId};
    return c;
}

// A document that is not an object, or an "ads" that is not one, gives a warning and all defaults;
// a missing "ads" gives the defaults silently. With fillRate 1.5 and loadDelaySeconds 3, only
// fillRate is warned about and keeps its default, while the delay becomes 3.
AdSettings parseAdSettings(const std::string& text, const std::string& source) {
    AdSettings s;
    json doc = platform::parseJson(text);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::warning(fmt::format("{}: not a JSON object; using the default ad settings", source));
        return s;
    }
    auto it = doc.find("ads");
    if (it == doc.end()) return s;
    if (!it->is_object()) {
        Log::warning(fmt::format("{}: \"ads\" must be an object; using the default ad settings", source));
        return s;
    }
    Reader r(*it, source);
    r.text("mediationAppKey", s.mediationAppKey, isAppKey, "8 hexadecimal characters");
    r.text("gameId", s.gameId, isGameId, "7 decimal digits");
    r.flag("testMode", s.testMode);
    r.text("videoPlacementId", s.videoPlacementId, isPlacementId,
           "a placement name (letters, digits, _ and -)");
    r.text("rewardPlacementId", s.rewardPlacementId, isPlacementId,
           "a placement name (letters, digits, _ and -)");
    r.number("fillRate", s.fillRate, 0.0, 1.0);
    r.number("loadDelaySeconds", s.loadDelaySeconds, 0.0, 600.0);
    r.number("interstitialSeconds", s.interstitialSeconds, 0.0, 600.0);
    r.number("videoSeconds", s.videoSeconds, 0.0, 600.0);
    r.result("autoResult", s.autoResult);
    r.count("interstitialEveryMatches", s.interstitialEveryMatches, 0, 1000);
    r.number("interstitialEveryMinutes", s.interstitialEveryMinutes, 0.0, 1440.0);
    r.number("resultInterstitialDelaySeconds", s.resultInterstitialDelaySeconds, 0.0, 60.0);
    return s;
}

AdSettings loadAdSettings(const std::string& path) {
    std::error_code ec;
    // A missing file is normal and gives the defaults without a warning. The error code form keeps
    // a failed check from throwing; it too counts as missing.
    if (!std::filesystem::exists(path, ec)) return AdSettings{};
    // Only a regular file of a sane size: a FIFO in its place would hang the start.
    std::string text, why;
    if (!platform::readRegularFile(path, platform::PrefsStore::MAX_FILE_BYTES, text, why)) {
        Log::warning(fmt::format("{}: cannot be read ({}); using the default ad settings", path, why));
        return AdSettings{};
    }
    return parseAdSettings(text, path);
}

std::string settingsPath(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / "settings.json").string();
}

// Returns a reference to the shared set, so a caller that keeps it sees the values change after
// setAdSettings.
const AdSettings& adSettings() {
    return gSettings;
}

void setAdSettings(const AdSettings& settings) {
    gSettings = settings;
}

}  // namespace ads
