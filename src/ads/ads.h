#pragma once
// The game's ad placements: a banner at the bottom, interstitials between screens and rewarded
// videos that pay chips. Each component is single for the run and lives on its own object that
// survives scene loads; other code finds them by a search of the loaded scenes.
#include <cstdint>
#include <string>

#include "ads/ad_settings.h"
#include "platform/ads_standin.h"
#include "platform/engine.h"
#include "platform/routine.h"

class AdBanner : public platform::Component {
  public:
    static inline AdBanner* myInstance = nullptr;

    std::string mAppKey = ads::adSettings().mediationAppKey;
    // A banner has loaded since the last load failure.
    bool Isshow = false;

    void awake() override;
    void onDestroy() override;

    void LoadBanner();
    void ShowBanner();
    void Show();
    void HideBanner();
    void DestroyBanner();
    void CheckBanner();
    platform::TimedRoutine showBannerRoutine();

    void onBannerAdLoaded();
    void onBannerAdLoadFailed(const platform::AdError& error);

  private:
    bool mSubscribed = false;
};

class AdInterstitial : public platform::Component {
  public:
    static inline AdInterstitial* myInstance = nullptr;

    std::string mAppKey = ads::adSettings().mediationAppKey;
    bool Isloaded = false;

    void awake() override;
    void start() override;
    void onDestroy() override;

    // The deployment's caps (ads::AdSettings); none by default.
    int mEveryMatches = ads::adSettings().interstitialEveryMatches;
    double mEveryMinutes = ads::adSettings().interstitialEveryMinutes;
    double mResultDelay = ads::adSettings().resultInterstitialDelaySeconds;

    void init();
    void LoadInterstitialButtonClicked();
    // Shows an interstitial, or the engine's "video" placement when none is ready; nothing when
    // a cap says one was shown too recently.
    void ShowInst();
    // A result opened: a match was played. Asks for an interstitial after the result's delay,
    // if a result is still on the screen then.
    void askAfterResult();

    void onInterstitialAdOpened();
    void onInterstitialAdClosed();

    int matchesPlayed() const { return mMatches; }

  private:
    platform::TimedRoutine askLater(double seconds);
    // Why no interstitial may show now ("" when one may).
    std::string capped() const;

    bool mSubscribed = false;
    int mMatches = 0;
    bool mShownOnce = false;
    int mMatchesAtShow = 0;
    double mTimeAtShow = 0.0;
};

class AdRewarded : public platform::Component {
  public:
    static constexpr int64_t REWARD_CHIPS = 500;
    static inline const std::string TRY_AGAIN = "tryagain";

    static inline AdRewarded* instance = nullptr;
    static inline int Noads = 0;

    std::string RewardType;
    std::string mAppKey = ads::adSettings().mediationAppKey;
    std::string gameId = ads::adSettings().gameId;
    bool testMode = ads::adSettings().testMode;
    std::string videoPlacementId = ads::adSettings().videoPlacementId;
    std::string rewardPlacementId = ads::adSettings().rewardPlacementId;

    void awake() override;
    void start() override;
    void onDestroy() override;

    void init();
    void ShowVideoAds(const std::string& rt);
    void ShowVideoAd();
    void RewardAd();
    void Inter();
    void HandleShowResult(platform::ShowResult result);
    // Pays the reward of the kind being shown: 500 chips for "tryagain", nothing for any other.
    void RewerdNew();

    void onRewardedVideoAdRewarded(const platform::AdPlacementInfo& placement);
    void onRewardedVideoAdClosed();

  private:
    // "+500 chips" beside the wallet that was paid, or why nothing was.
    void tellPlayer(bool paid);

    bool mSubscribed = false;
    bool mAsked = false;  // a video the player asked for is on its way or showing
    bool mPaid = false;   // and it has paid
};

namespace ads {
// The guard and set-up every initialisation starts with: false (and the log line
// "Error. Check internet connection!") without a network; false when no key is set.
bool initMediation(const std::string& appKey, const char* adUnit);
}  // namespace ads

// Creates the ad objects once for the run, from <data dir>/settings.json, and wires the hooks
// through which the title screen, the result dialogs and the game scene ask for ads.
void installAds();
void installAds(const ads::AdSettings& settings);
