#include "match/table_pace.h"

#include "platform/ads_standin.h"
#include "platform/engine.h"

bool TablePace::heldBehindAd() {
    return platform::AdNetwork::isShowing();
}

double TablePace::tableTime() const {
    return platform::engine().time() - mStart - mHeld;
}

void TablePace::start(double speed, bool (*isTableOwner)(const platform::Component*)) {
    mClock.setScale(speed);
    mStart = platform::engine().time();
    mHeld = 0.0;
    // The table's routines wait while an ad shows...
    platform::engine().setHold(
        [isTableOwner](const platform::Component* owner) { return heldBehindAd() && isTableOwner(owner); },
        heldBehindAd);
    // ...and its clock stands still over the same frames: the hook runs where the engine puts the
    // held waits off, at the start of a frame, for the step just past.
    mHook = platform::engine().addFrameHook([this] {
        if (heldBehindAd()) mHeld += platform::engine().deltaTime();
        return false;
    });
}

void TablePace::stop() {
    if (mHook) platform::engine().removeFrameHook(mHook);
    mHook = 0;
}
