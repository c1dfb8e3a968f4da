// The deployment's settings file: whatever it holds, reading it never crashes; every ad setting
// read is of its stated form or the default; a server address read from it is either refused or
// one that requests can use.
#include "app/settings_file.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ads/ad_settings.h"
#include "cards/constants.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    ads::AdSettings s = ads::parseAdSettings(text, "settings.json");
    FUZZ_CHECK(s.mediationAppKey.empty() || s.mediationAppKey.size() == 8);
    for (char c : s.mediationAppKey) FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)));
    FUZZ_CHECK(s.gameId.empty() || s.gameId.size() == 7);
    for (char c : s.gameId) FUZZ_CHECK(std::isdigit(static_cast<unsigned char>(c)));
    FUZZ_CHECK(!s.videoPlacementId.empty() && s.videoPlacementId.size() <= 64);
    FUZZ_CHECK(!s.rewardPlacementId.empty() && s.rewardPlacementId.size() <= 64);
    FUZZ_CHECK(s.fillRate >= 0.0 && s.fillRate <= 1.0);
    FUZZ_CHECK(s.loadDelaySeconds >= 0.0 && s.loadDelaySeconds <= 600.0);
    platform::AdNetworkConfig net = s.networkConfig();
    FUZZ_CHECK(!net.servicePlacements.empty());

    const std::string url = app::serverUrlSetting(text, "settings.json");
    std::string full;
    if (!url.empty() && url.size() <= app::MAX_SERVER_URL_LENGTH && Constants::serverUrlFrom(url, full)) {
        // What the start accepts, requests can use; what it refuses says why.
        // Only blanks name no service at all (as if the setting were missing).
        const bool blank = url.find_first_not_of(" \t\r\n") == std::string::npos;
        FUZZ_CHECK(full.empty() == blank);
        if (blank) return 0;
        const std::string why = app::serverUrlProblem(full);
        FUZZ_CHECK(why.empty() || why.find('\n') == std::string::npos);
        const std::string path = "/webserver/Vantor_Server.php";
        FUZZ_CHECK(full.size() >= path.size() &&
                   full.compare(full.size() - path.size(), path.size(), path) == 0);
    }
    return 0;
}
