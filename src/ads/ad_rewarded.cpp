#include <fmt/format.h>

#include "ads/ads.h"
#include "platform/log.h"
#include "screens/reward_note.h"
#include "screens/title_scene_script.h"
#include "wallet/wallet.h"

using platform::AdService;
using platform::Log;
using platform::MediationAgent;
using platform::MediationEvents;
using platform::ShowResult;

void AdRewarded::awake() {
    // Single for the run like the other two: a second controller would pay each reward again.
    if (!platform::claimSingleInstance(this, instance)) return;
    platform::SceneObject* root = sceneObject();
    while (root->parent()) root = root->parent();
    root->dontDestroyOnLoad();
}

void AdRewarded::start() {
    init();
    if (!gameId.empty()) AdService::initialize(gameId, testMode);
}

void AdRewarded::onDestroy() {
    if (mSubscribed) {
        MediationEvents::onRewardedVideoAdRewarded.unsubscribe(this, &AdRewarded::onRewardedVideoAdRewarded);
        MediationEvents::onRewardedVideoAdClosed.unsubscribe(this, &AdRewarded::onRewardedVideoAdClosed);
        mSubscribed = false;
    }
    if (instance == this) instance = nullptr;
}

void AdRewarded::init() {
    if (!ads::initMediation(mAppKey, platform::MediationAdUnits::REWARDED_VIDEO)) return;
    // init runs again after every show that found nothing ready; a second subscription would pay
    // each reward twice.
    if (!mSubscribed) {
        MediationEvents::onRewardedVideoAdRewarded.subscribe(this, &AdRewarded::onRewardedVideoAdRewarded);
        MediationEvents::onRewardedVideoAdClosed.subscribe(this, &AdRewarded::onRewardedVideoAdClosed);
        mSubscribed = true;
    }
}

void AdRewarded::ShowVideoAds(const std::string& rt) {
    RewardType = rt;
    // The player asked: whatever comes of this video is told in a word beside the wallet.
    mAsked = true;
    mPaid = false;
    ShowVideoAd();
}

void AdRewarded::tellPlayer(bool paid) {
    const platform::SceneObject* label = nullptr;
    if (auto* title = platform::engine().findComponent<Kx_TitleSceneScript>())
        label = title->mCoinText ? title->mCoinText->sceneObject() : nullptr;
    else
        label = wallet::tableWalletLabel();
    showRewardNote(platform::tr(paid ? REWARD_PAID_NOTE : REWARD_SKIPPED_NOTE), paid, label);
}

void AdRewarded::onRewardedVideoAdClosed() {
    // A mediation video pays before it closes; closed without pay, it was skipped.
    if (mAsked && !mPaid) tellPlayer(false);
    mAsked = false;
}

void AdRewarded::ShowVideoAd() {
    auto& agent = MediationAgent::getAgent();
    if (agent.isRewardedVideoAvailable()) {
        agent.showRewardedVideo();
        return;
    }
    RewardAd();
    init();
}

void AdRewarded::RewardAd() {
    if (!AdService::isReady(rewardPlacementId)) return;
    auto content = AdService::getPlacementContent(rewardPlacementId);
    if (!content || !content->canShow()) return;
    std::weak_ptr<void> alive = aliveToken();
    content->show([this, alive](ShowResult result) {
        if (!alive.expired()) HandleShowResult(result);
    });
}

void AdRewarded::Inter() {
    // Between screens only the skippable placement may show: a rewarded video is the player's to
    // ask for.
    if (videoPlacementId == rewardPlacementId) return;
    if (!AdService::isReady(videoPlacementId)) return;
    auto content = AdService::getPlacementContent(videoPlacementId);
    if (content && content->canShow()) content->show();
}

void AdRewarded::HandleShowResult(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            Log::error("Video failed to show");
            mAsked = false;
            break;
        case ShowResult::Skipped:
            Log::warning("The player skipped the video - DO NOT REWARD!");
            if (mAsked) tellPlayer(false);
            mAsked = false;
            break;
        case ShowResult::Finished:
            RewerdNew();
            break;
    }
}

void AdRewarded::RewerdNew() {
    if (RewardType != TRY_AGAIN) return;
    mPaid = true;
    mAsked = false;
    if (auto* title = platform::engine().findComponent<Kx_TitleSceneScript>()) {
        title->add();
        tellPlayer(true);
        return;
    }
    // Earned at the table: the table's wallet takes it.
    if (wallet::creditTableReward(REWARD_CHIPS)) tellPlayer(true);
}

void AdRewarded::onRewardedVideoAdRewarded(const platform::AdPlacementInfo&) {
    RewerdNew();
}
