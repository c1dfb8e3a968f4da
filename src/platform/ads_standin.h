#pragma once
// Our stand-in for the two advertising platforms the game talks to: an ad-mediation SDK (banner,
// interstitial, rewarded video) and the engine's own ad service (placements with a finish
// callback). Requests are filled after a short delay on the engine clock, with a fill rate, and the
// ads are drawn for real: a banner strip at the bottom and full-screen overlays in a root that is
// drawn over every scene and survives scene loads. Everything runs on the frame-loop thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"

namespace platform {

// How a shown video ended (engine ad service).
enum class ShowResult { Failed, Skipped, Finished };
const char* showResultName(ShowResult result);
// "failed", "skipped", "finished"; nothing for any other text.
std::optional<ShowResult> parseShowResult(const std::string& text);

// How the stand-in network behaves. Set by the game from its settings.
struct AdNetworkConfig {
    double loadDelay = 1.5;            // seconds from a request to its fill (or no-fill)
    double retryDelay = 10.0;          // self-loading ads ask again this long after a no-fill
    double fillRate = 0.9;             // chance that a request is filled, 0..1
    double interstitialSeconds = 5.0;  // countdown before the close button shows
    double videoSeconds = 15.0;        // length of a video
    // Headless runs: every show ends at once with this result, drawing nothing.
    std::optional<ShowResult> autoResult;
    // The placements the engine's ad service serves (its dashboard, for us).
    std::vector<std::string> servicePlacements;
    // Those of them that are rewarded videos, shown only when the player asks for a reward; the
    // others are skippable ads between screens and look like an interstitial.
    std::vector<std::string> rewardedPlacements;
    // Network reachability; unset counts as reachable.
    std::function<bool()> reachable;
    // Whether a request is filled is drawn from a stream of the stand-in's own, from this seed
    // (the run's, for a seeded run); none: a fresh one.
    std::optional<uint64_t> seed;
};

class AdNetwork {
  public:
    static const AdNetworkConfig& config();
    // Takes effect for requests made from now on. Out-of-range numbers are clamped.
    static void configure(AdNetworkConfig config);
    // A fresh process: nothing initialised or loaded, no handlers, default config (tests).
    static void reset();

    // A full-screen ad is on screen.
    static bool isShowing();
    static bool bannerVisible();
    // Ends the full-screen ad on screen as if the player had pressed close or Skip (tests, back key).
    static void dismiss();

    // Names of the overlay's objects, for scripts and tests.
    static constexpr const char* ROOT = "AdNetwork";
    static constexpr const char* BANNER = "AdBannerStrip";
    static constexpr const char* OVERLAY = "AdOverlay";
    static constexpr const char* CLOSE_BUTTON = "AdCloseButton";
    static constexpr const char* SKIP_BUTTON = "AdSkipButton";
    // Around the close and Skip buttons: a tap that misses them by a little is no ad click.
    static constexpr const char* CLOSE_GUARD = "AdCloseGuard";
    // The least a close or Skip target measures each way (design units, pixels at 1280 x 720).
    static constexpr float MIN_CLOSE_TARGET = 44.0f;
    static constexpr int SORTING_ORDER = 100;
};

// ---- mediation SDK ----

struct MediationAdUnits {
    static constexpr const char* BANNER = "banner";
    static constexpr const char* INTERSTITIAL = "interstitial";
    static constexpr const char* REWARDED_VIDEO = "rewardedvideo";
};

enum class BannerSize { Banner };  // the standard 320 x 50 banner, drawn full width
enum class BannerPosition { Top, Bottom };

struct AdError {
    int code = 0;
    std::string description;
};

struct AdPlacementInfo {
    std::string placementName;
    std::string rewardName;
    int rewardAmount = 0;
};

class MediationAgent {
  public:
    static MediationAgent& getAgent();

    // The key is 8 hexadecimal characters; a bad key is logged and nothing is initialised.
    // Initialising again adds the new ad units. A rewarded-video unit starts loading by itself.
    void init(const std::string& appKey, const std::vector<std::string>& adUnits);
    bool isInitialized(const std::string& adUnit) const;
    // Logs every call and event of the SDK.
    void setAdaptersDebug(bool on);

    void loadBanner(BannerSize size, BannerPosition position);
    void displayBanner();
    void hideBanner();
    void destroyBanner();

    void loadInterstitial();
    bool isInterstitialReady() const;
    void showInterstitial();

    bool isRewardedVideoAvailable() const;
    void showRewardedVideo();
};

// Class-wide SDK events.
struct MediationEvents {
    static inline Event<> onBannerAdLoaded;
    static inline Event<const AdError&> onBannerAdLoadFailed;
    static inline Event<> onBannerAdClicked;
    static inline Event<> onBannerAdScreenPresented;
    static inline Event<> onBannerAdScreenDismissed;
    static inline Event<> onBannerAdLeftApplication;

    static inline Event<> onInterstitialAdReady;
    static inline Event<const AdError&> onInterstitialAdLoadFailed;
    static inline Event<> onInterstitialAdShowSucceeded;
    static inline Event<const AdError&> onInterstitialAdShowFailed;
    static inline Event<> onInterstitialAdClicked;
    static inline Event<> onInterstitialAdOpened;
    static inline Event<> onInterstitialAdClosed;
    static inline Event<> onInterstitialAdRewarded;

    static inline Event<bool> onRewardedVideoAvailabilityChanged;
    static inline Event<> onRewardedVideoAdOpened;
    static inline Event<> onRewardedVideoAdClosed;
    static inline Event<> onRewardedVideoAdStarted;
    static inline Event<> onRewardedVideoAdEnded;
    static inline Event<const AdPlacementInfo&> onRewardedVideoAdRewarded;
    static inline Event<const AdError&> onRewardedVideoAdShowFailed;
    static inline Event<const AdPlacementInfo&> onRewardedVideoAdClicked;

    static void clearAll();
};

// ---- engine ad service ----

// What a placement holds right now. Only a ready video can be shown.
class PlacementContent {
  public:
    explicit PlacementContent(std::string placementId) : mPlacementId(std::move(placementId)) {}
    const std::string& placementId() const { return mPlacementId; }
    bool canShow() const;
    // Shows the video; onFinish (optional) gets how it ended. Showing content that cannot be shown
    // reports Failed.
    void show(std::function<void(ShowResult)> onFinish = {});

  private:
    std::string mPlacementId;
};

class AdService {
  public:
    // The game id is 7 decimal digits; a bad id is logged and nothing is initialised. Once
    // initialised, every served placement starts loading.
    static void initialize(const std::string& gameId, bool testMode);
    static bool isInitialized();
    static bool testMode();
    static bool isReady(const std::string& placementId);
    // Null for a placement the service does not serve.
    static std::shared_ptr<PlacementContent> getPlacementContent(const std::string& placementId);
};

}  // namespace platform
