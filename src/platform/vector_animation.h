#pragma once
// A stand-in for a vector-animation player: a keyframed clip that moves, scales, turns and fades
// the children of its object. The clip runs on the engine clock through a tween, so the frame
// loop (and fast mode) knows when it ends and never skips past its stop.
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/easing.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace platform {

enum class ClipChannel { Position, Scale, Rotation, Alpha };

// One key: the value at a frame, and the curve from this key to the next.
struct ClipKey {
    float frame = 0.0f;
    glm::vec3 value{0.0f};  // Position: local xyz; Scale: xyz; Rotation: Euler degrees; Alpha: x
    Ease ease = Ease::Linear;
};

// The keys of one property of one child ("" = the animation's own object; "a/b" walks down).
struct ClipTrack {
    std::string child;
    ClipChannel channel = ClipChannel::Position;
    std::vector<ClipKey> keys;  // sorted by frame

    ClipTrack& key(float frame, glm::vec3 value, Ease ease = Ease::Linear);
    ClipTrack& key(float frame, float value, Ease ease = Ease::Linear) {
        return key(frame, glm::vec3(value), ease);
    }
};

struct VectorClip {
    float frameRate = 30.0f;
    float lastFrame = 60.0f;  // the clip stops here
    std::vector<ClipTrack> tracks;

    ClipTrack& track(const std::string& child, ClipChannel channel);
    double duration() const { return frameRate > 0.0f ? lastFrame / frameRate : 0.0; }
    // The value of a track at a frame: held before the first and after the last key.
    static glm::vec3 sample(const ClipTrack& track, float frame);
};

class VectorAnimation : public Component {
  public:
    // Called once each time the clip stops, at its end or by stop().
    std::function<void(VectorAnimation*)> onStopped;

    void setClip(VectorClip clip);
    const VectorClip& clip() const { return mClip; }
    float frameRate() const { return mClip.frameRate; }

    // Plays from a frame (clamped to the clip) to its last frame. Playing again restarts it.
    void play(int fromFrame = 0);
    void stop();
    bool isPlaying() const { return mPlaying; }
    float currentFrame() const { return mFrame; }
    // Shows one frame without playing.
    void gotoFrame(float frame);
    int timesPlayed() const { return mTimesPlayed; }

    void onDestroy() override;

  private:
    void apply(float frame);
    void finish();

    VectorClip mClip;
    TweenPtr mDriver;
    float mFrame = 0.0f;
    bool mPlaying = false;
    int mTimesPlayed = 0;
    std::vector<std::string> mWarned;
    std::vector<SceneObject*> mTargets;  // each track's object, as found at mTargetsStamp
    uint64_t mTargetsStamp = 0;
};

}  // namespace platform
