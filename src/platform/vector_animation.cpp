/*
 * Plays keyframed clips on a scene object and its children. A clip is built from tracks and keys,
 * handed over with setClip(), then driven by a tween whose value is the frame number. Each tick
 * goes through apply(), which samples the tracks and writes the results to their targets. Reaching
 * the last frame and calling stop() during a run both end in finish(), which reports through
 * onStopped; a restart or destruction kills the tween without reporting.
 */
#include "platform/vector_animation.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/ui.h"

namespace platform {

ClipTrack& ClipTrack::key(float frame, glm::vec3 value, Ease ease) {
    ClipKey k{frame, value, ease};
    // upper_bound places a key after those with the same frame, so two keys on one frame keep
    // their order of adding and make a jump: the curve arrives at the first and leaves from the
    // second.
    auto at = std::upper_bound(keys.begin(), keys.end(), frame,
                               [](float f, const ClipKey& other) { return f < other.frame; });
    keys.insert(at, k);
    return *this;
}

ClipTrack& VectorClip::track(const std::string& child, ClipChannel channel) {
    tracks.push_back(ClipTrack{child, channel, {}});
    // The reference points into the vector, so add a track's keys before the next track() call,
    // which may reallocate.
    return tracks.back();
}

glm::vec3 VectorClip::sample(const ClipTrack& track, float frame) {
    const auto& keys = track.keys;
    if (keys.empty()) return glm::vec3(0.0f);
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const ClipKey& a = keys[i];
        const ClipKey& b = keys[i + 1];
        if (frame > b.frame) continue;
        const float span = b.frame - a.frame;
        // With keys at frames 10 and 20, frame 15 gives t = 0.5; the earlier key's ease then bends
        // it.
        const float t = span > 0.0f ? (frame - a.frame) / span : 1.0f;
        return a.value + (b.value - a.value) * evaluateEase(a.ease, t);
    }
    return keys.back().value;
}

void VectorAnimation::setClip(VectorClip clip) {
    // Stopping comes first, so onStopped runs while the old clip is still in place.
    if (mPlaying) stop();
    mClip = std::move(clip);
    if (mClip.frameRate <= 0.0f) {
        Log::warning("VectorAnimation: frame rate must be positive; using 30");
        mClip.frameRate = 30.0f;
    }
    if (mClip.lastFrame < 0.0f) mClip.lastFrame = 0.0f;
    // A new clip with as many tracks would otherwise pass apply()'s size check and move the old
    // clip's targets.
    mTargets.clear();
}

void VectorAnimation::play(int fromFrame) {
    SceneObject* self = sceneObject();
    if (!self) return;
    if (mDriver) {
        // Restarting: the old run ends quietly.
        mDriver->kill(false);
        mDriver.reset();
    }
    const float from = std::clamp(static_cast<float>(fromFrame), 0.0f, mClip.lastFrame);
    mPlaying = true;
    ++mTimesPlayed;
    apply(from);
    // Only the remaining frames count: from 15 to 60 at 30 frames per second takes 1.5 seconds.
    const double seconds = (mClip.lastFrame - from) / mClip.frameRate;
    std::weak_ptr<void> alive = aliveToken();
    mDriver = tween::value(
        from, mClip.lastFrame, seconds,
        [this, alive](float frame) {
            if (!alive.expired()) apply(frame);
        },
        self);
    // The frame must advance evenly, since easing is applied per key in sample().
    mDriver->setEase(Ease::Linear);
    mDriver->setOwner(this);
    mDriver->onComplete([this, alive] {
        if (alive.expired()) return;
        apply(mClip.lastFrame);
        finish();
    });
}

void VectorAnimation::stop() {
    if (mDriver) {
        mDriver->kill(false);
        mDriver.reset();
    }
    // Without a run in progress there is nothing to report, so a repeated stop() does not call
    // onStopped again.
    if (mPlaying) finish();
}

void VectorAnimation::gotoFrame(float frame) {
    apply(std::clamp(frame, 0.0f, mClip.lastFrame));
}

void VectorAnimation::onDestroy() {
    if (mDriver) mDriver->kill(false);
    mDriver.reset();
    mPlaying = false;
}

void VectorAnimation::finish() {
    mPlaying = false;
    // State is cleared before the handler runs, so a play() made inside it keeps its new tween.
    mDriver.reset();
    if (onStopped) {
        // The handler may play the clip again; keep our own copy alive while it runs.
        auto handler = onStopped;
        handler(this);
    }
}

void VectorAnimation::apply(float frame) {
    mFrame = frame;
    SceneObject* self = sceneObject();
    if (!self) return;
    // The tracks' objects, looked up by name once for as long as no object is made, renamed,
    // moved in the tree or destroyed.
    if (mTargetsStamp != SceneObject::structureStamp() || mTargets.size() != mClip.tracks.size()) {
        mTargets.clear();
        for (const ClipTrack& t : mClip.tracks)
            mTargets.push_back(t.child.empty() ? self : self->findChild(t.child));
        mTargetsStamp = SceneObject::structureStamp();
    }
    for (size_t i = 0; i < mClip.tracks.size(); ++i) {
        const ClipTrack& t = mClip.tracks[i];
        SceneObject* target = mTargets[i];
        if (!target) {
            // Missing children are cached as null and skipped each frame, but warned about once
            // per name.
            if (std::find(mWarned.begin(), mWarned.end(), t.child) == mWarned.end()) {
                mWarned.push_back(t.child);
                Log::warning("VectorAnimation: " + self->name() + " has no child \"" + t.child + "\"");
            }
            continue;
        }
        const glm::vec3 v = VectorClip::sample(t, frame);
        switch (t.channel) {
            case ClipChannel::Position:
                target->setLocalPosition(v);
                break;
            case ClipChannel::Scale:
                target->setLocalScale(v);
                break;
            case ClipChannel::Rotation:
                target->setLocalEulerAngles(v);
                break;
            case ClipChannel::Alpha: {
                // Alpha uses x alone and leaves the colour channels as they are; an object with
                // both an Image and a Text has both faded.
                const float a = std::clamp(v.x, 0.0f, 1.0f);
                if (auto* img = target->getComponent<Image>()) img->mColor.a = a;
                if (auto* txt = target->getComponent<Text>()) txt->mColor.a = a;
                break;
            }
        }
    }
}

}  // namespace platform
