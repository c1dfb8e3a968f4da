/*
 * Puts the ad system in place for a run and links it to the rest of the game. Installation stores
 * the settings, configures the ad network, creates the missing ad components, then hands callbacks
 * to the wallet, the result dialogs, the title screen and the input layer. Those callbacks look
 * their component up at each call and do nothing when none is found, so callers hold no pointer to
 * it.
 */
#include "ads/ads.h"

#include <filesystem>

#include "cards/constants.h"
#include "cards/run_session.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "screens/result_dialogs.h"
#include "screens/title_scene_script.h"
#include "wallet/wallet.h"

using platform::Log;
using platform::MediationAgent;

namespace {

// The wallet is given this object's address, so it has to outlive installAds.
wallet::RewardVideoService gRewardService;

template <typename T>
void ensureSingle(T* instance, const char* name) {
    // Makes a repeated install harmless to live components: one that exists is kept, with the
    // settings it copied when it was built.
    if (instance) return;
    platform::SceneObject::create(name)->addComponent<T>();
}

void showInterstitial() {
    if (auto* inter = platform::engine().findComponent<AdInterstitial>()) inter->ShowInst();
}

void showInterstitialAfterResult() {
    if (auto* inter = platform::engine().findComponent<AdInterstitial>()) inter->askAfterResult();
}

void showRewardedVideo(const std::string& rewardType) {
    if (auto* rewarded = platform::engine().findComponent<AdRewarded>()) rewarded->ShowVideoAds(rewardType);
}

}  // namespace

namespace ads {

bool initMediation(const std::string& appKey, const char* adUnit) {
    // Without a key the mediation ads are off (said once, when they were installed): a line about the
    // connection would only suggest they were trying.
    if (appKey.empty()) return false;
    if (!Constants::isNetworkReachable()) {
        Log::info("Error. Check internet connection!");
        return false;
    }
    auto& agent = MediationAgent::getAgent();
    agent.init(appKey, {adUnit});
    agent.setAdaptersDebug(true);
    // True means the set-up calls were made, not that an ad is ready.
    return true;
}

}  // namespace ads

void installAds() {
    auto& prefs = platform::PrefsStore::instance();
    // The settings file sits beside the preferences file: preferences at /data/run1/prefs give the
    // directory /data/run1.
    std::string dir = prefs.path().empty() ? platform::PrefsStore::defaultDataDir()
                                           : std::filesystem::path(prefs.path()).parent_path().string();
    installAds(ads::loadAdSettings(ads::settingsPath(dir)));
}

void installAds(const ads::AdSettings& settings) {
    // Must come before the components are created, since their field initialisers copy from
    // adSettings().
    ads::setAdSettings(settings);
    platform::AdNetworkConfig config = settings.networkConfig();
    config.reachable = [] { return Constants::isNetworkReachable(); };
    // A seeded run derives the network's seed from its own; otherwise the configured one stays.
    if (const std::optional<uint64_t>& seed = Kx_RunSession::config().seed)
        config.seed = platform::Random::streamSeed(*seed, "ads");
    platform::AdNetwork::configure(config);
    if (settings.mediationAppKey.empty())
        Log::warning(
            "ads: no mediation application key in the settings; banner, interstitial and "
            "rewarded video of the mediation network are off");
    if (settings.gameId.empty())
        Log::warning("ads: no game id in the settings; the engine's ad service is off");

    ensureSingle(AdBanner::myInstance, "AdBanner");
    ensureSingle(AdInterstitial::myInstance, "AdInterstitial");
    ensureSingle(AdRewarded::instance, "AdRewarded");

    gRewardService.show = showRewardedVideo;
    wallet::setRewardVideoService(&gRewardService);
    Kx_ResultDialog::showInterstitial = showInterstitialAfterResult;
    Kx_TitleSceneScript::showInterstitial = showInterstitial;
    // The back key closes a full-screen ad (a video counts as skipped) before any scene sees it.
    platform::Input::setBackInterceptor([] {
        // False passes the key on to the scene.
        if (!platform::AdNetwork::isShowing()) return false;
        platform::AdNetwork::dismiss();
        return true;
    });
    // Nor do the game's keys reach a scene behind a full-screen ad.
    platform::Keys::setBlocker([] { return platform::AdNetwork::isShowing(); });
}
