#include "match/table_pace.h"

#include "platform/ads_standin.h"
#include "platform/engine.h"

bool TablePace::heldBehindAd() {
    return platform::AdNetwork::isShowing();
}

double TablePace::tableTime() const {
    return platform::engine().time() - mStart - mHeld;
}

void TablePace::start(double speed, bool (*isTableOwner)(const platform::Component*),
                      std::function<bool()> alsoHeld) {
    mClock.setScale(speed);
    mStart = platform::engine().time();
    mHeld = 0.0;
    // The engine keeps the hold after this table has gone (until another sets its own): it asks
    // the table's reason only while the table is there.
    mAlsoHeld = std::make_shared<std::function<bool()>>(std::move(alsoHeld));
    std::weak_ptr<std::function<bool()>> reason = mAlsoHeld;
    auto heldNow = [reason] {
        if (heldBehindAd()) return true;
        const auto r = reason.lock();
        return r && *r && (*r)();
    };
    // The table's routines wait while an ad shows...
    platform::engine().setHold(
        [heldNow, isTableOwner](const platform::Component* owner) {
            return heldNow() && isTableOwner(owner);
        },
        heldNow);
    // ...and its clock stands still over the same frames: the hook runs where the engine puts the
    // held waits off, at the start of a frame, for the step just past.
    mHook = platform::engine().addFrameHook([this] {
        if (held()) mHeld += platform::engine().deltaTime();
        return false;
    });
}

void TablePace::stop() {
    if (mHook) platform::engine().removeFrameHook(mHook);
    mHook = 0;
    mAlsoHeld.reset();
}
