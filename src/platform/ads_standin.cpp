/*
 * Plays the part of two ad SDKs, a mediation agent and an engine ad service, filling its ads by a
 * timer and a random draw and drawing them with the game's own sprites. A request sets a Slot
 * loading and requestFill() settles it; a show call empties a ready slot and hands over to
 * present(), whose overlay ends in endShow() with a result for the caller. Both services share one
 * State, reached through st(), so an ad on screen from one blocks the other. Placements may be
 * configured before or after AdService::initialize(): whichever comes second starts their
 * requests.
 */
#include "platform/ads_standin.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "platform/scene_kit.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace platform {
namespace {

// A request takes a slot from Empty to Loading; the timer makes it Ready or, with no fill, Empty
// again; showing it empties it. "Not asked for" and "no fill" therefore look the same.
enum class SlotState { Empty, Loading, Ready };

// One ad that can be requested, filled and shown once.
struct Slot {
    SlotState state = SlotState::Empty;
    uint64_t generation = 0;  // a fresh number on every request, so a stale timer is ignored
};
uint64_t gLastGeneration = 0;  // never reset: a timer from before a reset cannot match

// A service video is a rewarded one; a service interstitial is the skippable ad of a placement
// that pays nothing, shown between screens.
enum class ShowKind { None, Interstitial, MediationVideo, ServiceVideo, ServiceInterstitial };

// AdNetwork::reset() assigns a fresh State over this one, so the default of a new field must also
// be its proper value after a reset.
struct State {
    AdNetworkConfig config;
    bool debug = false;
    std::string appKey;
    std::set<std::string> units;
    Slot banner, interstitial, rewarded;
    // Kept apart from the slot, because the banner may be asked for before it has loaded.
    bool bannerWanted = false;
    bool serviceReady = false;
    bool serviceTestMode = false;
    // Has to be a container whose elements stay put when others are added: requestFill() keeps a
    // pointer to a slot until its timer fires.
    std::map<std::string, Slot> placements;
    ObjectRef root;
    ObjectRef bannerObj;
    ObjectRef overlay;
    // The number of the host whose death may clear this state; see AdNetworkHost::onDestroy().
    int hostEpoch = 0;
    ShowKind showing = ShowKind::None;
    std::function<void(ShowResult)> onEnd;
    std::optional<Random> fills;  // made from config.seed at the first draw
};

State& st() {
    static State s;
    return s;
}

const AdPlacementInfo REWARD_PLACEMENT{"DefaultRewardedVideo", "Virtual Item", 1};

void sdkLog(const std::string& line) {
    if (st().debug) Log::info("mediation: " + line);
}

template <typename... A, typename... V>
void raise(const char* name, const Event<A...>& event, V&&... args) {
    sdkLog(name);
    event.raise(std::forward<V>(args)...);
}

bool reachable() {
    auto& f = st().config.reachable;
    // With no callback configured the network counts as reachable.
    return !f || f();
}

// The lambda takes unsigned char because isxdigit() is undefined for negative values, which a
// plain char above 127 can have.
bool allHex(const std::string& s, size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}
bool allDigits(const std::string& s, size_t n) {
    return s.size() == n &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The root holds the banner and the overlays; when it dies (engine reset) its timers die with
// it, so requests in flight are forgotten and may be made again.
class AdNetworkHost : public Component {
  public:
    explicit AdNetworkHost(int epoch) : mEpoch(epoch) {}
    void onDestroy() override {
        State& s = st();
        // A host that dies late must not clear what its successor has begun. If host 1 is reset,
        // hostEpoch becomes 2 and the next root gets 3, so host 1 matches neither.
        if (s.hostEpoch != mEpoch) return;
        // Slots that are Ready keep their ad, as they wait for no timer. Those left Loading would
        // block requestFill() for good.
        for (Slot* slot : {&s.banner, &s.interstitial, &s.rewarded})
            if (slot->state == SlotState::Loading) slot->state = SlotState::Empty;
        for (auto& [id, slot] : s.placements)
            if (slot.state == SlotState::Loading) slot.state = SlotState::Empty;
        s.showing = ShowKind::None;
        // The callback is dropped without being called, so a show cut off this way reports no
        // result.
        s.onEnd = nullptr;
    }

  private:
    int mEpoch;
};

SceneObject* root() {
    State& s = st();
    if (!s.root) {
        SceneObject* r = SceneObject::create(AdNetwork::ROOT);
        r->dontDestroyOnLoad();
        r->setSortingOrder(AdNetwork::SORTING_ORDER);
        // The number goes up with each new root, which tells its host from all earlier ones.
        r->addComponent<AdNetworkHost>(++s.hostEpoch);
        s.root = r;
    }
    return s.root.get();
}

bool drawFill(bool alwaysFill) {
    // Tested before the rate, so even a test-mode placement gets no fill while the network is
    // unreachable.
    if (!reachable()) return false;
    double rate = alwaysFill ? 1.0 : st().config.fillRate;
    // Rates of 1 and 0 are settled without a draw and so do not advance the seeded sequence. In
    // between, a rate of 0.7 fills on a drawn 0.65 and not on 0.72.
    if (rate >= 1.0) return true;
    if (rate <= 0.0) return false;
    State& s = st();
    if (!s.fills) s.fills.emplace(s.config.seed.value_or(Random::freshSeed()));
    return s.fills->value() < rate;
}

// Starts filling a slot; `done` hears whether it was filled. A slot already loading or loaded
// is left alone.
void requestFill(Slot& slot, std::function<void(bool)> done, bool alwaysFill = false) {
    // Returning here also means `done` is not called: loadBanner() on a loaded banner raises no
    // event.
    if (slot.state != SlotState::Empty) return;
    slot.state = SlotState::Loading;
    uint64_t gen = slot.generation = ++gLastGeneration;
    Slot* sp = &slot;
    tween::delayedCall(
        st().config.loadDelay,
        [sp, gen, done = std::move(done), alwaysFill] {
            // Suppose a banner request has number 5, destroyBanner() then takes 6 and a new load
            // 7. The first timer finds 7 and stops, leaving the newer request to its own timer.
            if (sp->generation != gen || sp->state != SlotState::Loading) return;
            bool filled = drawFill(alwaysFill);
            // Set before `done` runs, because the callbacks rely on it: refreshBanner() looks for
            // Ready, and a new request needs Empty.
            sp->state = filled ? SlotState::Ready : SlotState::Empty;
            done(filled);
        },
        root());
}

// Rewarded videos and placements retry through this; banners and mediation interstitials report
// the failure and wait for the game to load again.
void retryLater(std::function<void()> again) {
    tween::delayedCall(st().config.retryDelay, std::move(again), root());
}

// ---- drawing ----

Image* addImage(SceneObject* parent, const std::string& name, const std::string& sprite, glm::vec2 pos,
                glm::vec2 size = {0, 0}) {
    return kit::image(parent, name, sprite, pos, size);
}

// Every text of the overlay carries a shadow, to read over any ad artwork.
Text* addText(SceneObject* parent, const std::string& name, const std::string& value, float size,
              glm::vec2 pos, glm::vec4 color = {1, 1, 1, 1}) {
    return kit::text(parent, name, value, size, pos, color, TextAlign::Center, 0.0f, true);
}

TapHandler* addButton(SceneObject* parent, const std::string& name, const std::string& sprite,
                      const std::string& caption, glm::vec2 pos, glm::vec2 size,
                      std::function<void()> onTap) {
    // The kit's own caption stays empty, so that the label can be added through addText() and get
    // its shadow.
    TapHandler* h = kit::button(parent, name, sprite, "", pos, size, 26.0f, std::move(onTap));
    if (!caption.empty()) addText(h->sceneObject(), name + "Label", caption, 26, {0, 0});
    return h;
}

// A patch of the ad that takes taps and does nothing with them.
void guard(SceneObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
    auto* h = kit::node(parent, name, pos)->addComponent<TapHandler>();
    h->mHitSize = size;
    h->onTap = [] {};
}

void refreshBanner() {
    State& s = st();
    // Both conditions can change in either order, so this is called after a load settles as well
    // as after display and hide.
    bool visible = s.bannerWanted && s.banner.state == SlotState::Ready;
    if (visible && !s.bannerObj) {
        // The layout is 720 high with its centre at 0, so the bottom edge is at -360; half the
        // strip's 44 puts its centre at -338.
        auto* img = addImage(root(), AdNetwork::BANNER, "bannerStrip", {0, -360 + 22}, {640, 44});
        s.bannerObj = img->sceneObject();
    }
    if (s.bannerObj) s.bannerObj->setActive(visible);
}

void endShow(ShowResult result) {
    State& s = st();
    // Makes ending twice harmless: if a tap and the timer both end the same ad, the first gives
    // the result and the second stops here.
    if (s.showing == ShowKind::None) return;
    if (s.overlay) s.overlay->destroy();
    s.overlay = nullptr;
    s.showing = ShowKind::None;
    // Moved out, and the state cleared, before the call: the callback may start another ad, which
    // is refused while `showing` is set and would store its own onEnd.
    auto onEnd = std::move(s.onEnd);
    s.onEnd = nullptr;
    if (onEnd) onEnd(result);
}

// "0:05", in the player's digits.
std::string timeText(double seconds) {
    // Rounds up, so 4.2 seconds reads as 5 and zero appears only at the end. The small subtraction
    // keeps a float error such as 5.0000001 from showing as 6; negative times give 0.
    int whole = static_cast<int>(std::ceil(std::max(0.0, seconds) - 1e-6));
    const int minutes = whole / 60, rest = whole % 60;
    // The leading zero goes through formatNumber() too, so both digits are in the same script: 65
    // seconds gives 1 and 05.
    const std::string secs = (rest < 10 ? formatNumber(0) : "") + formatNumber(rest);
    return tr("{minutes}:{seconds}", {{"minutes", formatNumber(minutes)}, {"seconds", secs}});
}

void buildOverlay(ShowKind kind) {
    State& s = st();
    auto* overlay = SceneObject::create(AdNetwork::OVERLAY, root());
    s.overlay = overlay;
    // The backdrop swallows taps so nothing of the scene beneath can be pressed.
    addButton(overlay, "AdBackdrop", "dialogBackdrop", "", {0, 0}, {1280, 720}, [] {});
    // Clicks are reported for mediation ads only; on the service's ads the same tap is swallowed.
    std::function<void()> click;
    if (kind == ShowKind::Interstitial)
        click = [] { raise("onInterstitialAdClicked", MediationEvents::onInterstitialAdClicked); };
    else if (kind == ShowKind::MediationVideo)
        click = [] {
            raise("onRewardedVideoAdClicked", MediationEvents::onRewardedVideoAdClicked, REWARD_PLACEMENT);
        };
    else
        click = [] {};
    // The panel is itself a button, so a tap on its bare artwork counts as a click on the ad. The
    // guards below carve out the places where it must not.
    auto* panel = addButton(overlay, "AdPanel", "dialogPanel", "", {0, 10}, {640, 400}, click)->sceneObject();

    bool video = kind == ShowKind::MediationVideo || kind == ShowKind::ServiceVideo;
    bool service = kind == ShowKind::ServiceVideo || kind == ShowKind::ServiceInterstitial;
    std::string badge = (service && s.serviceTestMode) ? tr("TEST AD") : tr("Sponsored");
    addText(panel, "AdBadge", badge, 18, {-178, 136}, {1.0f, 0.85f, 0.35f, 1.0f});
    addText(panel, "AdHeadline", tr("Mindi Gold Rush"), 40, {0, 98});
    SceneObject* middle = nullptr;
    // Runs over -1, 0 and 1, which gives AdCoin0 to AdCoin2 at x = -76, 0 and 76. The middle coin
    // is larger, sits higher, and is kept for the pulse below.
    for (int i = -1; i <= 1; ++i) {
        auto* coin =
            addImage(panel, fmt::format("AdCoin{}", i + 1), "coin", {i * 76.0f, i == 0 ? 30.0f : 18.0f},
                     {i == 0 ? 84.0f : 64.0f, i == 0 ? 84.0f : 64.0f});
        if (i == 0) middle = coin->sceneObject();
    }
    tween::punchScale(middle, {0.18f, 0.18f, 0.0f}, 0.9, 4)->setLoops(-1);
    addText(panel, "AdTagline", video ? tr("Watch to the end for your reward") : tr("Free chips every day!"),
            24, {0, -45});

    // An ad that is no video offers a close button after a countdown and reports Finished; a video
    // has a skip button from the start and a progress bar.
    if (!video) {
        addButton(panel, "AdInstallButton", "buttonGold", tr("INSTALL"), {0, -115}, {200, 64}, click);
        auto* countdown =
            addText(panel, "AdCountdown", timeText(s.config.interstitialSeconds), 20, {180, 136});
        // A tap that just misses the close button (or lands where it will appear) is not a click on
        // the ad; the guard lies under the button, so the button itself still takes its taps.
        guard(panel, AdNetwork::CLOSE_GUARD, {290, 170}, {150, 120});
        auto* close = addButton(panel, AdNetwork::CLOSE_BUTTON, "closeButton", "", {290, 170}, {56, 56},
                                [] { endShow(ShowResult::Finished); });
        // The tap area is a little larger than the 56 unit picture, yet well inside the guard
        // around it.
        close->mHitSize = {64, 64};
        // Hidden until the countdown completes; until then the player has no button to end the ad.
        close->sceneObject()->setActive(false);
        SceneObject* closeObj = close->sceneObject();
        SceneObject* countObj = countdown->sceneObject();
        double secs = s.config.interstitialSeconds;
        // Running from secs to 0 in secs seconds with linear easing makes the value itself the
        // time left. The overlay owns the tween, so it stops before it could touch a destroyed
        // text.
        tween::value(
            static_cast<float>(secs), 0.0f, secs, [countdown](float v) { countdown->setText(timeText(v)); },
            overlay)
            ->setEase(Ease::Linear)
            .onComplete([closeObj, countObj] {
                countObj->setActive(false);
                closeObj->setActive(true);
            });
        return;
    }

    const float trackWidth = 480.0f;
    addImage(panel, "AdProgressTrack", "", {0, -85}, {trackWidth, 14})->mColor = {0.05f, 0.08f, 0.12f, 0.85f};
    auto* fill = addImage(panel, "AdProgressFill", "", {-trackWidth / 2, -85}, {0.0f, 10});
    fill->mColor = {0.95f, 0.71f, 0.19f, 1.0f};
    auto* left = addText(panel, "AdTimeLeft", timeText(s.config.videoSeconds), 20, {-180, -120});
    guard(panel, "AdSkipGuard", {165, -120}, {210, 96});
    // The choice of result matters: Skipped closes a mediation video without a reward, while
    // letting the bar run out gives Finished and earns it.
    addButton(panel, AdNetwork::SKIP_BUTTON, "buttonGold", tr("Skip"), {165, -120}, {140, 50}, [] {
        endShow(ShowResult::Skipped);
    })->mHitSize = {148, 58};
    double secs = s.config.videoSeconds;
    SceneObject* fillObj = fill->sceneObject();
    tween::value(
        0.0f, 1.0f, secs,
        [fill, fillObj, left, trackWidth, secs](float t) {
            // An image grows from its centre, so it has to move as it widens. At t = 0.25 the
            // width is 120 and the centre -240 + 60 = -180, which keeps the left edge at -240.
            float w = trackWidth * t;
            fill->mSize = {w, 10};
            fillObj->setLocalPosition({-trackWidth / 2 + w / 2, -85, 0});
            left->setText(timeText(secs * (1.0 - t)));
        },
        overlay)
        ->setEase(Ease::Linear)
        .onComplete([] { endShow(ShowResult::Finished); });
}

// Shows a full-screen ad. onStart runs when it appears; onEnd once when it ends. In headless runs
// with an automatic result nothing is drawn and both run at once (Failed: only onEnd).
void present(ShowKind kind, std::function<void()> onStart, std::function<void(ShowResult)> onEnd) {
    State& s = st();
    if (s.config.autoResult) {
        // This path leaves `showing` and onEnd untouched, so isShowing() stays false and the
        // callback may show another ad at once.
        ShowResult r = *s.config.autoResult;
        if (r != ShowResult::Failed && onStart) onStart();
        onEnd(r);
        return;
    }
    // Set before onStart, so that its listeners see the ad as showing and can already end it with
    // dismiss().
    s.showing = kind;
    s.onEnd = std::move(onEnd);
    if (onStart) onStart();
    // A listener in onStart may have ended this ad, or ended it and begun another of the same kind
    // that has its overlay already. In both cases there is nothing left to build.
    if (s.showing == kind && !s.overlay) buildOverlay(kind);
}

// Keeps one rewarded video in stock: it runs after init() and after each video that ends, and
// calls itself by timer until a request is filled. The game has no load call of its own for this
// unit.
void requestRewarded() {
    State& s = st();
    if (!s.units.count(MediationAdUnits::REWARDED_VIDEO)) return;
    requestFill(s.rewarded, [](bool filled) {
        if (filled) {
            raise("onRewardedVideoAvailabilityChanged(true)",
                  MediationEvents::onRewardedVideoAvailabilityChanged, true);
        } else {
            sdkLog("rewarded video: no fill, retrying later");
            retryLater(requestRewarded);
        }
    });
}

// Takes the id and looks the slot up afresh, so a retry holds no reference to a slot between
// attempts. An unknown id, or a service not yet initialised, ends the chain quietly.
void requestPlacement(const std::string& id) {
    State& s = st();
    if (!s.serviceReady) return;
    auto it = s.placements.find(id);
    if (it == s.placements.end()) return;
    requestFill(
        it->second,
        [id](bool filled) {
            if (!filled) retryLater([id] { requestPlacement(id); });
        },
        s.serviceTestMode);
}

}  // namespace

// ---- results ----

const char* showResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            return "failed";
        case ShowResult::Skipped:
            return "skipped";
        case ShowResult::Finished:
            return "finished";
    }
    // Reached for a value outside the enum, which a cast could produce.
    return "failed";
}

std::optional<ShowResult> parseShowResult(const std::string& text) {
    // Compares with the names showResultName() gives, so the two cannot drift apart. The match is
    // exact, including case.
    for (ShowResult r : {ShowResult::Failed, ShowResult::Skipped, ShowResult::Finished})
        if (text == showResultName(r)) return r;
    return std::nullopt;
}

// ---- network ----

const AdNetworkConfig& AdNetwork::config() {
    return st().config;
}

void AdNetwork::configure(AdNetworkConfig config) {
    // NaN and infinity fall back to the default and negative values become 0: a load delay of -2
    // fills without waiting, while NaN gives the usual delay.
    auto clampNonNeg = [](double v, double fallback) {
        return std::isfinite(v) ? std::max(0.0, v) : fallback;
    };
    AdNetworkConfig defaults;
    config.loadDelay = clampNonNeg(config.loadDelay, defaults.loadDelay);
    // The floor of 0.1 seconds keeps a network without fills from being asked again on every
    // frame.
    config.retryDelay = std::max(0.1, clampNonNeg(config.retryDelay, defaults.retryDelay));
    config.fillRate =
        std::isfinite(config.fillRate) ? std::clamp(config.fillRate, 0.0, 1.0) : defaults.fillRate;
    config.interstitialSeconds = clampNonNeg(config.interstitialSeconds, defaults.interstitialSeconds);
    config.videoSeconds = clampNonNeg(config.videoSeconds, defaults.videoSeconds);
    State& s = st();
    s.config = std::move(config);
    // The generator is made anew at the next draw, so configuring the same seed again repeats the
    // same fills.
    s.fills.reset();
    // Known placements keep their slot and any loaded ad, and one missing from the new list is not
    // removed. Only new ids are requested.
    for (const auto& id : s.config.servicePlacements)
        if (!s.placements.count(id)) {
            // Creates the Empty slot; requestPlacement() looks the id up and would return if it
            // were absent.
            s.placements[id];
            requestPlacement(id);
        }
}

// Listeners are cleared along with the state, so whoever wants events afterwards must subscribe
// again, and both services must be initialised again.
void AdNetwork::reset() {
    State& s = st();
    if (s.root) s.root->destroy();
    int epoch = s.hostEpoch + 1;  // the dying host must not touch the new state
    s = State{};
    s.hostEpoch = epoch;
    MediationEvents::clearAll();
}

bool AdNetwork::isShowing() {
    return st().showing != ShowKind::None;
}

bool AdNetwork::bannerVisible() {
    return st().bannerObj && st().bannerObj->activeSelf();
}

// Counts as a skip, so a rewarded video closed this way earns nothing. With no ad on screen it
// does nothing.
void AdNetwork::dismiss() {
    endShow(ShowResult::Skipped);
}

// ---- mediation SDK ----

MediationAgent& MediationAgent::getAgent() {
    static MediationAgent agent;
    return agent;
}

void MediationAgent::init(const std::string& appKey, const std::vector<std::string>& adUnits) {
    State& s = st();
    if (!allHex(appKey, 8)) {
        Log::error("mediation: init refused: the application key must be 8 hexadecimal characters");
        return;
    }
    // Further calls with the same key are welcome and add their units to those already
    // initialised.
    if (!s.appKey.empty() && s.appKey != appKey) {
        Log::warning("mediation: already initialised with another application key; keeping the first");
        return;
    }
    s.appKey = appKey;
    for (const auto& unit : adUnits) {
        if (unit != MediationAdUnits::BANNER && unit != MediationAdUnits::INTERSTITIAL &&
            unit != MediationAdUnits::REWARDED_VIDEO) {
            Log::warning(fmt::format("mediation: unknown ad unit '{}'", unit));
            continue;
        }
        if (s.units.insert(unit).second) sdkLog(fmt::format("init {}", unit));
    }
    // Rewarded videos load from here on their own, while banners and interstitials wait for their
    // load calls. It does nothing if that unit was not named or its slot is already in use.
    requestRewarded();
}

bool MediationAgent::isInitialized(const std::string& adUnit) const {
    return st().units.count(adUnit) > 0;
}

void MediationAgent::setAdaptersDebug(bool on) {
    st().debug = on;
}

void MediationAgent::loadBanner(BannerSize, BannerPosition) {
    State& s = st();
    sdkLog("loadBanner");
    if (!s.units.count(MediationAdUnits::BANNER)) {
        raise("onBannerAdLoadFailed", MediationEvents::onBannerAdLoadFailed,
              AdError{508, "banner not initialised"});
        return;
    }
    requestFill(s.banner, [](bool filled) {
        if (filled)
            raise("onBannerAdLoaded", MediationEvents::onBannerAdLoaded);
        else
            raise("onBannerAdLoadFailed", MediationEvents::onBannerAdLoadFailed, AdError{509, "no fill"});
        // A banner wanted before it was loaded appears here. It runs after the event, so a
        // listener may still call hideBanner() first.
        refreshBanner();
    });
}

void MediationAgent::displayBanner() {
    st().bannerWanted = true;
    refreshBanner();
}

void MediationAgent::hideBanner() {
    st().bannerWanted = false;
    refreshBanner();
}

void MediationAgent::destroyBanner() {
    State& s = st();
    s.banner.state = SlotState::Empty;
    // A fresh number makes the timer of a load in flight stale, so a destroyed banner does not
    // come back.
    s.banner.generation = ++gLastGeneration;
    s.bannerWanted = false;
    if (s.bannerObj) s.bannerObj->destroy();
    s.bannerObj = nullptr;
}

void MediationAgent::loadInterstitial() {
    State& s = st();
    sdkLog("loadInterstitial");
    if (!s.units.count(MediationAdUnits::INTERSTITIAL)) {
        raise("onInterstitialAdLoadFailed", MediationEvents::onInterstitialAdLoadFailed,
              AdError{508, "interstitial not initialised"});
        return;
    }
    requestFill(s.interstitial, [](bool filled) {
        if (filled)
            raise("onInterstitialAdReady", MediationEvents::onInterstitialAdReady);
        else
            raise("onInterstitialAdLoadFailed", MediationEvents::onInterstitialAdLoadFailed,
                  AdError{509, "no fill"});
    });
}

bool MediationAgent::isInterstitialReady() const {
    return st().interstitial.state == SlotState::Ready;
}

void MediationAgent::showInterstitial() {
    State& s = st();
    // A refused show leaves the slot as it was, so an ad that was ready can still be shown later.
    if (s.interstitial.state != SlotState::Ready || s.showing != ShowKind::None) {
        raise("onInterstitialAdShowFailed", MediationEvents::onInterstitialAdShowFailed,
              AdError{509, "no ad to show"});
        return;
    }
    // Emptied before the ad appears, since each fill is good for one showing. The next one needs a
    // new loadInterstitial().
    s.interstitial.state = SlotState::Empty;
    present(
        ShowKind::Interstitial,
        [] {
            raise("onInterstitialAdOpened", MediationEvents::onInterstitialAdOpened);
            raise("onInterstitialAdShowSucceeded", MediationEvents::onInterstitialAdShowSucceeded);
        },
        [](ShowResult r) {
            if (r == ShowResult::Failed)
                raise("onInterstitialAdShowFailed", MediationEvents::onInterstitialAdShowFailed,
                      AdError{520, "show failed"});
            else
                raise("onInterstitialAdClosed", MediationEvents::onInterstitialAdClosed);
        });
}

bool MediationAgent::isRewardedVideoAvailable() const {
    return st().rewarded.state == SlotState::Ready;
}

void MediationAgent::showRewardedVideo() {
    State& s = st();
    if (s.rewarded.state != SlotState::Ready || s.showing != ShowKind::None) {
        raise("onRewardedVideoAdShowFailed", MediationEvents::onRewardedVideoAdShowFailed,
              AdError{509, "no ad to show"});
        return;
    }
    s.rewarded.state = SlotState::Empty;
    // Raised before the ad opens, so a button that offers the reward can be turned off before the
    // video covers it.
    raise("onRewardedVideoAvailabilityChanged(false)", MediationEvents::onRewardedVideoAvailabilityChanged,
          false);
    present(
        ShowKind::MediationVideo,
        [] {
            raise("onRewardedVideoAdOpened", MediationEvents::onRewardedVideoAdOpened);
            raise("onRewardedVideoAdStarted", MediationEvents::onRewardedVideoAdStarted);
        },
        [](ShowResult r) {
            if (r == ShowResult::Failed) {
                raise("onRewardedVideoAdShowFailed", MediationEvents::onRewardedVideoAdShowFailed,
                      AdError{520, "show failed"});
            } else {
                // Listeners hear Ended, Rewarded and Closed in that order after a full view, and
                // just Closed after a skip. Code that waits for Closed therefore already knows
                // whether the reward came.
                if (r == ShowResult::Finished) {
                    raise("onRewardedVideoAdEnded", MediationEvents::onRewardedVideoAdEnded);
                    raise("onRewardedVideoAdRewarded", MediationEvents::onRewardedVideoAdRewarded,
                          REWARD_PLACEMENT);
                }
                raise("onRewardedVideoAdClosed", MediationEvents::onRewardedVideoAdClosed);
            }
            // Also after a failed show, because the slot was emptied before the attempt.
            requestRewarded();
        });
}

// Events are cleared one by one, so a new event has to be added here or its listeners would
// survive AdNetwork::reset().
void MediationEvents::clearAll() {
    onBannerAdLoaded.clear();
    onBannerAdLoadFailed.clear();
    onBannerAdClicked.clear();
    onBannerAdScreenPresented.clear();
    onBannerAdScreenDismissed.clear();
    onBannerAdLeftApplication.clear();
    onInterstitialAdReady.clear();
    onInterstitialAdLoadFailed.clear();
    onInterstitialAdShowSucceeded.clear();
    onInterstitialAdShowFailed.clear();
    onInterstitialAdClicked.clear();
    onInterstitialAdOpened.clear();
    onInterstitialAdClosed.clear();
    onInterstitialAdRewarded.clear();
    onRewardedVideoAvailabilityChanged.clear();
    onRewardedVideoAdOpened.clear();
    onRewardedVideoAdClosed.clear();
    onRewardedVideoAdStarted.clear();
    onRewardedVideoAdEnded.clear();
    onRewardedVideoAdRewarded.clear();
    onRewardedVideoAdShowFailed.clear();
    onRewardedVideoAdClicked.clear();
}

// ---- engine ad service ----

bool PlacementContent::canShow() const {
    return AdService::isReady(mPlacementId) && st().showing == ShowKind::None;
}

void PlacementContent::show(std::function<void(ShowResult)> onFinish) {
    // A show that cannot start reports Failed at once, before this call returns.
    if (!canShow()) {
        if (onFinish) onFinish(ShowResult::Failed);
        return;
    }
    st().placements[mPlacementId].state = SlotState::Empty;
    // Copied because the callback may run after this PlacementContent is gone.
    std::string id = mPlacementId;
    const auto& rewarded = st().config.rewardedPlacements;
    // A ready placement that is not listed as rewarded is shown as an interstitial with a close
    // button.
    bool isRewarded = std::find(rewarded.begin(), rewarded.end(), id) != rewarded.end();
    present(isRewarded ? ShowKind::ServiceVideo : ShowKind::ServiceInterstitial, {},
            [id, onFinish = std::move(onFinish)](ShowResult r) {
                // The caller hears the result before the refill is requested, so the placement is
                // not ready again yet inside onFinish.
                if (onFinish) onFinish(r);
                requestPlacement(id);
            });
}

void AdService::initialize(const std::string& gameId, bool testMode) {
    State& s = st();
    if (!allDigits(gameId, 7)) {
        Log::error("ad service: initialise refused: the game id must be 7 decimal digits");
        return;
    }
    // A repeated call keeps the first test mode, even if it asks for the other.
    if (s.serviceReady) return;
    s.serviceReady = true;
    s.serviceTestMode = testMode;
    // Placements configured before this call have waited Empty until now. requestPlacement() adds
    // no entries, so the map can be walked meanwhile.
    for (auto& [id, slot] : s.placements) requestPlacement(id);
}

bool AdService::isInitialized() {
    return st().serviceReady;
}

bool AdService::testMode() {
    return st().serviceTestMode;
}

bool AdService::isReady(const std::string& placementId) {
    State& s = st();
    if (!s.serviceReady) return false;
    auto it = s.placements.find(placementId);
    return it != s.placements.end() && it->second.state == SlotState::Ready;
}

// Null means the service is not initialised or the id is unknown. A returned object need not have
// an ad yet: it holds just the id, and canShow() reads the shared slot each time.
std::shared_ptr<PlacementContent> AdService::getPlacementContent(const std::string& placementId) {
    State& s = st();
    if (!s.serviceReady || !s.placements.count(placementId)) return nullptr;
    return std::make_shared<PlacementContent>(placementId);
}

}  // namespace platform
