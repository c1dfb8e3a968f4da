/*
 * Keeps one banner ad alive across scene loads and shows it at the bottom of the screen.
 * LoadBanner sets up mediation and the event handlers, and showBannerRoutine does the actual
 * loading and displaying. The load events set Isshow, which CheckBanner reads to decide whether to
 * try again.
 */
#include "ads/ads.h"
#include "cards/constants.h"
#include "platform/log.h"

using platform::AdError;
using platform::MediationAgent;
using platform::MediationEvents;

namespace {
platform::SceneObject* rootOf(platform::SceneObject* o) {
    while (o->parent()) o = o->parent();
    return o;
}
}  // namespace

void AdBanner::awake() {
    // One banner for the run: a scene that brings another one does not load a second banner.
    if (!platform::claimSingleInstance(this, myInstance)) return;
    // Handlers are subscribed before the routine asks for a banner, so the outcome of that load
    // reaches Isshow.
    LoadBanner();
    rootOf(sceneObject())->dontDestroyOnLoad();
    startRoutine(showBannerRoutine());
}

// A second banner that lost the claim in awake has no subscription and is not myInstance, so
// destroying it leaves the first one's state alone.
void AdBanner::onDestroy() {
    if (mSubscribed) {
        MediationEvents::onBannerAdLoaded.unsubscribe(this, &AdBanner::onBannerAdLoaded);
        MediationEvents::onBannerAdLoadFailed.unsubscribe(this, &AdBanner::onBannerAdLoadFailed);
        mSubscribed = false;
    }
    if (myInstance == this) myInstance = nullptr;
}

void AdBanner::LoadBanner() {
    if (!ads::initMediation(mAppKey, platform::MediationAdUnits::BANNER)) return;
    // Subscribed once: a second load must not add a second set of handlers.
    if (!mSubscribed) {
        MediationEvents::onBannerAdLoaded.subscribe(this, &AdBanner::onBannerAdLoaded);
        MediationEvents::onBannerAdLoadFailed.subscribe(this, &AdBanner::onBannerAdLoadFailed);
        mSubscribed = true;
    }
}

platform::TimedRoutine AdBanner::showBannerRoutine() {
    if (mAppKey.empty()) co_return;  // the banner is off in the settings
    if (!Constants::isNetworkReachable()) {
        platform::Log::info("Error. Check internet connection!");
        co_return;
    }
    // Display is asked for 0.4 seconds after the load; the wait suspends only this routine.
    MediationAgent::getAgent().loadBanner(platform::BannerSize::Banner, platform::BannerPosition::Bottom);
    co_await platform::waitSeconds(0.4);
    MediationAgent::getAgent().displayBanner();
}

void AdBanner::ShowBanner() {
    startRoutine(showBannerRoutine());
}

void AdBanner::Show() {
    MediationAgent::getAgent().displayBanner();
}

void AdBanner::HideBanner() {
    MediationAgent::getAgent().hideBanner();
}

void AdBanner::DestroyBanner() {
    MediationAgent::getAgent().destroyBanner();
}

void AdBanner::CheckBanner() {
    if (Isshow) return;
    LoadBanner();
    startRoutine(showBannerRoutine());
}

void AdBanner::onBannerAdLoaded() {
    Isshow = true;
}

void AdBanner::onBannerAdLoadFailed(const AdError&) {
    Isshow = false;
}
