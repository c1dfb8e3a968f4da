#include <fmt/format.h>

#include "ads/ads.h"
#include "platform/log.h"
#include "screens/result_dialogs.h"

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

std::string AdInterstitial::capped() const {
    if (!mShownOnce) return "";
    if (mEveryMatches > 0 && mMatches - mMatchesAtShow < mEveryMatches)
        return fmt::format("one per {} matches", mEveryMatches);
    if (mEveryMinutes > 0.0 && platform::engine().time() - mTimeAtShow < mEveryMinutes * 60.0)
        return fmt::format("one per {:g} minutes", mEveryMinutes);
    return "";
}

void AdInterstitial::ShowInst() {
    const std::string cap = capped();
    if (!cap.empty()) {
        platform::Log::info("ads: no interstitial now: " + cap);
        return;
    }
    auto& agent = MediationAgent::getAgent();
    const bool ready = agent.isInterstitialReady();
    if (ready) {
        agent.showInterstitial();
    } else {
        if (auto* rewarded = platform::engine().findComponent<AdRewarded>()) rewarded->Inter();
        init();
    }
    // Counted only when something showed: an ask that found nothing ready uses up no cap.
    if (ready || platform::AdNetwork::isShowing()) {
        mShownOnce = true;
        mMatchesAtShow = mMatches;
        mTimeAtShow = platform::engine().time();
    }
}

void AdInterstitial::askAfterResult() {
    ++mMatches;
    if (mResultDelay <= 0.0) {
        ShowInst();
        return;
    }
    startRoutine(askLater(mResultDelay));
}

platform::TimedRoutine AdInterstitial::askLater(double seconds) {
    co_await platform::waitSeconds(seconds);
    // The result has been read; once it is closed, the next deal is under way: no ad over it.
    for (const Kx_ResultDialog* d : platform::engine().findComponents<Kx_ResultDialog>())
        if (d->isShowing) {
            ShowInst();
            co_return;
        }
    platform::Log::info("ads: no interstitial now: the result was closed first");
}

void AdInterstitial::onInterstitialAdOpened() {
    platform::Log::info("interstitial ad opened");
}

void AdInterstitial::onInterstitialAdClosed() {
    LoadInterstitialButtonClicked();
}
