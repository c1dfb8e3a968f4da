#include "ads/ads.h"
#include "platform/log.h"

using platform::MediationAgent;
using platform::MediationEvents;

void AdInterstitial::awake() {
    // One interstitial controller for the run, kept across scene loads. It is marked here rather
    // than at scene start so that a scene load before its first frame cannot take it away.
    if (!platform::claimSingleInstance(this, myInstance)) return;
    platform::SceneObject* root = sceneObject();
    while (root->parent()) root = root->parent();
    root->dontDestroyOnLoad();
}

void AdInterstitial::start() {
    init();
}

void AdInterstitial::onDestroy() {
    if (mSubscribed) {
        MediationEvents::onInterstitialAdOpened.unsubscribe(this, &AdInterstitial::onInterstitialAdOpened);
        MediationEvents::onInterstitialAdClosed.unsubscribe(this, &AdInterstitial::onInterstitialAdClosed);
        mSubscribed = false;
    }
    if (myInstance == this) myInstance = nullptr;
}

void AdInterstitial::init() {
    if (!ads::initMediation(mAppKey, platform::MediationAdUnits::INTERSTITIAL)) return;
    LoadInterstitialButtonClicked();
    // init runs again after every show that found nothing ready; the handlers stay single.
    if (!mSubscribed) {
        MediationEvents::onInterstitialAdOpened.subscribe(this, &AdInterstitial::onInterstitialAdOpened);
        MediationEvents::onInterstitialAdClosed.subscribe(this, &AdInterstitial::onInterstitialAdClosed);
        mSubscribed = true;
    }
}

void AdInterstitial::LoadInterstitialButtonClicked() {
    MediationAgent::getAgent().loadInterstitial();
}

void AdInterstitial::ShowInst() {
    auto& agent = MediationAgent::getAgent();
    if (agent.isInterstitialReady()) {
        agent.showInterstitial();
        return;
    }
    if (auto* rewarded = platform::engine().findComponent<AdRewarded>()) rewarded->Inter();
    init();
}

void AdInterstitial::onInterstitialAdOpened() {
    platform::Log::info("interstitial ad opened");
}

void AdInterstitial::onInterstitialAdClosed() {
    LoadInterstitialButtonClicked();
}
