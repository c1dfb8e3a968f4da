// The table's pace: the player's animation speed, and the table standing still behind a
// full-screen ad.
#include <fmt/format.h>

#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/ads_standin.h"
#include "platform/log.h"
#include "platform/vector_animation.h"
#include "wallet/settings.h"

bool GameManager::heldBehindAd() {
    return platform::AdNetwork::isShowing();
}

double GameManager::tableTime() const {
    return platform::engine().time() - mPaceStart - mHeldSeconds;
}

void GameManager::startPace() {
    mSpeed = settings::load().speed();
    if (mSpeed != 1.0)
        platform::Log::info(
            fmt::format("table speed: {}", settings::speedLabel(settings::load().speedPercent)));
    if (mSpeed != 1.0) {
        // The ten animations play faster with the rest of the table.
        for (SceneObject* a : {mOurMindiAnimation, mTheirMindiAnimation, mTheirMindiTextAnimation,
                               mOurMindiCotAnimation, mTheirMindiCotAnimation}) {
            auto* clip = a ? a->getComponent<platform::VectorAnimation>() : nullptr;
            if (!clip) continue;
            platform::VectorClip faster = clip->clip();
            faster.frameRate = static_cast<float>(faster.frameRate * mSpeed);
            clip->setClip(std::move(faster));
        }
    }
    mPaceStart = platform::engine().time();
    mHeldSeconds = 0.0;
    // The table's routines, and those of the seat that plays itself, wait while an ad shows.
    platform::engine().setHold(
        [](const platform::Component* owner) {
            return heldBehindAd() &&
                   (dynamic_cast<const GameManager*>(owner) || dynamic_cast<const AutoPlayer*>(owner));
        },
        heldBehindAd);
    // Its clock stands still over the same frames: the hook runs where the engine puts the
    // held waits off, at the start of a frame, for the step just past.
    mPaceHook = platform::engine().addFrameHook([this] {
        if (heldBehindAd()) mHeldSeconds += platform::engine().deltaTime();
        return false;
    });
}

void GameManager::stopPace() {
    if (mPaceHook) platform::engine().removeFrameHook(mPaceHook);
    mPaceHook = 0;
}
