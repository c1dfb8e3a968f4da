#include <fmt/format.h>

#include "ads/ads.h"
#include "match/game_manager.h"
#include "platform/log.h"
#include "screens/title_scene_script.h"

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
        mSubscribed = true;
    }
}

void AdRewarded::ShowVideoAds(const std::string& rt) {
    RewardType = rt;
    ShowVideoAd();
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
    if (!AdService::isReady(videoPlacementId)) return;
    auto content = AdService::getPlacementContent(videoPlacementId);
    if (content && content->canShow()) content->show();
}

void AdRewarded::HandleShowResult(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            Log::error("Video failed to show");
            break;
        case ShowResult::Skipped:
            Log::warning("The player skipped the video - DO NOT REWARD!");
            break;
        case ShowResult::Finished:
            RewerdNew();
            break;
    }
}

void AdRewarded::RewerdNew() {
    if (RewardType != TRY_AGAIN) return;
    if (auto* title = platform::engine().findComponent<Kx_TitleSceneScript>()) {
        title->add();
        return;
    }
    // Earned at the table: the table's wallet is the one its next save writes, so it must hear of
    // the reward, or the stored chips would be overwritten again.
    GameManager* table = GameManager::current;
    if (table && !table->isDestroyedFlag()) {
        table->mChips += REWARD_CHIPS;
        if (table->mCoinText) table->mCoinText->setText(std::to_string(table->mChips));
        Log::info(fmt::format("reward: {} chips to the table, mChips: {}", REWARD_CHIPS, table->mChips));
        table->saveProgress();
    }
}

void AdRewarded::onRewardedVideoAdRewarded(const platform::AdPlacementInfo&) {
    RewerdNew();
}
