#pragma once
// The advertising settings of a deployment, read from the game's settings file
// (<data dir>/settings.json, object "ads"). Nothing here is built in but the stated defaults.
#include <optional>
#include <string>

#include "platform/ads_standin.h"

namespace ads {

struct AdSettings {
    std::string mediationAppKey;  // 8 hexadecimal characters; empty: mediation ads are off
    std::string gameId;           // 7 decimal digits; empty: the engine's ad service is off
    bool testMode = false;
    std::string videoPlacementId = "video";
    std::string rewardPlacementId = "rewardedVideo";

    // Caps a deployment may put on the interstitials, for an ad network that asks for them; 0
    // (the default) is no cap, and every ask shows one when it is ready.
    int interstitialEveryMatches = 0;           // at most one per this many matches played
    double interstitialEveryMinutes = 0.0;      // at most one per this many minutes
    double resultInterstitialDelaySeconds = 0;  // a result asks this long after it opens

    // How the stand-in network behaves.
    double fillRate = 0.9;
    double loadDelaySeconds = 1.5;
    double interstitialSeconds = 5.0;
    double videoSeconds = 15.0;
    // Headless runs: every show ends at once with this result.
    std::optional<platform::ShowResult> autoResult;

    // The network's behaviour from these settings, serving both placements.
    platform::AdNetworkConfig networkConfig() const;
};

// Reads the "ads" object of a settings text. A text that is not JSON, or a field of the wrong
// form, is logged as a warning naming `source`, and the default is kept.
AdSettings parseAdSettings(const std::string& text, const std::string& source);
// A missing file gives the defaults; an unreadable or malformed one a warning and the defaults.
AdSettings loadAdSettings(const std::string& path);
std::string settingsPath(const std::string& dataDir);

// The settings in force (what installAds read); components take their fields from here.
const AdSettings& adSettings();
void setAdSettings(const AdSettings& settings);

}  // namespace ads
