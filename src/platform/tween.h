#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <limits>
#include <memory>
#include <vector>

#include "platform/easing.h"
#include "platform/scene.h"

namespace platform {

enum class LoopType { Restart, Yoyo };

// One movement over time. Tweens start playing when created and die with their target
// object (and with their owner, when one is set) without calling their completion callback.
class Tween : public std::enable_shared_from_this<Tween> {
  public:
    virtual ~Tween() = default;

    Tween& setEase(Ease e) {
        mEase = e;
        return *this;
    }
    Tween& setDelay(double d) {
        mDelay = d < 0 ? 0 : d;
        return *this;
    }
    // loops = -1 repeats for ever.
    Tween& setLoops(int loops, LoopType type = LoopType::Restart) {
        mLoops = loops == 0 ? 1 : loops;
        mLoopType = type;
        return *this;
    }
    // End value is taken as an offset from the start value.
    Tween& setRelative(bool on = true) {
        mRelative = on;
        return *this;
    }
    Tween& onComplete(std::function<void()> fn) {
        mOnComplete = std::move(fn);
        return *this;
    }
    // The callback's owner: when it is destroyed, the tween dies too.
    Tween& setOwner(const SceneObject* owner);
    Tween& setOwner(const Component* owner);

    void kill(bool complete = false);
    bool isActive() const { return !mKilled && !mComplete; }
    bool isComplete() const { return mComplete; }
    double duration() const { return mDuration; }
    double delay() const { return mDelay; }
    Ease ease() const { return mEase; }
    SceneObject* target() const { return mTarget.get(); }

    // Drives the tween to `elapsed` seconds after its start. Returns true once it is over.
    bool goTo(double elapsed);
    // The next moment (in elapsed seconds) after `elapsed` at which something happens.
    virtual double nextEventAfter(double elapsed) const;
    // True while the tween moves something from frame to frame at `elapsed` (past its delay,
    // before its end); a pure timer never does. The window draws every frame only then.
    virtual bool animatesAt(double elapsed) const;
    double totalDuration() const;

  protected:
    friend class Sequence;
    friend class TweenManager;
    Tween(SceneObject* target, double duration);
    virtual void capture() {}
    virtual void apply(float eased) { (void)eased; }
    virtual bool targetGone() const;
    virtual void resetForLoop() {}

    ObjectRef mTarget;
    bool mHasTarget = false;
    std::weak_ptr<void> mOwnerAlive;
    bool mHasOwner = false;
    double mStart = 0.0;
    double mDuration = 0.0;
    double mDelay = 0.0;
    int mLoops = 1;
    LoopType mLoopType = LoopType::Restart;
    Ease mEase = Ease::OutQuad;
    bool mRelative = false;
    bool mStarted = false;
    bool mComplete = false;
    bool mKilled = false;
    bool mInSequence = false;
    bool mRemoved = false;  // taken out of the manager (into a sequence)
    bool mAnimates = true;  // false for a timer that only calls back
    int mLastLoop = 0;
    std::function<void()> mOnComplete;
};
using TweenPtr = std::shared_ptr<Tween>;

// Tweens placed on a timeline; the sequence plays them as one tween.
class Sequence : public Tween {
  public:
    Sequence();
    Sequence& append(const TweenPtr& t);
    Sequence& join(const TweenPtr& t);  // starts with the previously appended tween
    Sequence& insert(double at, const TweenPtr& t);
    Sequence& appendInterval(double seconds);
    Sequence& appendCallback(std::function<void()> fn);
    Sequence& insertCallback(double at, std::function<void()> fn);
    double nextEventAfter(double elapsed) const override;

  protected:
    void capture() override {}
    void apply(float eased) override;
    bool targetGone() const override { return false; }
    void resetForLoop() override;
    bool animatesAt(double elapsed) const override;

  private:
    struct Entry {
        double at = 0.0;
        TweenPtr tween;              // or
        std::function<void()> call;  // a callback
        bool called = false;
    };
    std::vector<Entry> mEntries;
    double mLastAppendAt = 0.0;
};
using SequencePtr = std::shared_ptr<Sequence>;

// Runs the tweens in place: tweens that callbacks start during update() join after it (as they
// would have on the next frame), and tweens killed, finished or taken into a sequence are only
// marked, then swept out once the pass is over, so nothing is copied per frame.
class TweenManager {
  public:
    void add(const TweenPtr& t);
    void remove(Tween* t);
    void update(double now);
    void killAll();
    void killTweensOf(const SceneObject* target, bool complete = false);
    size_t activeCount() const;
    double nextEventTime() const;  // absolute engine time, or infinity
    // Whether any tween moves something at engine time `now` (see Tween::animatesAt).
    bool animating(double now) const;

  private:
    void sweep();
    std::vector<TweenPtr> mTweens;
    std::vector<TweenPtr> mAdded;  // started during update()
    bool mUpdating = false;
    bool mNeedSweep = false;
};

// Factories. World variants work in world space; the others in the parent's space.
namespace tween {
TweenPtr moveLocal(SceneObject* obj, glm::vec3 to, double duration);
TweenPtr move(SceneObject* obj, glm::vec3 worldTo, double duration);
TweenPtr moveLocalX(SceneObject* obj, float x, double duration);
TweenPtr moveLocalY(SceneObject* obj, float y, double duration);
TweenPtr rotateLocal(SceneObject* obj, glm::vec3 euler, double duration);
TweenPtr rotate(SceneObject* obj, glm::vec3 worldEuler, double duration);
TweenPtr scale(SceneObject* obj, glm::vec3 to, double duration);
inline TweenPtr scale(SceneObject* obj, float to, double duration) {
    return scale(obj, glm::vec3(to), duration);
}
// A brief bounce of the scale towards start + punch and back, ending at the start scale.
TweenPtr punchScale(SceneObject* obj, glm::vec3 punch, double duration, int vibrato = 10,
                    float elasticity = 1.0f);
TweenPtr punchPosition(SceneObject* obj, glm::vec3 punch, double duration, int vibrato = 10,
                       float elasticity = 1.0f);
TweenPtr punchRotation(SceneObject* obj, glm::vec3 punch, double duration, int vibrato = 10,
                       float elasticity = 1.0f);
// A free value; bind a target so it dies with it.
TweenPtr value(float from, float to, double duration, std::function<void(float)> setter,
               SceneObject* target = nullptr);
// A timer that only calls back.
TweenPtr delayedCall(double seconds, std::function<void()> fn, SceneObject* target = nullptr);
SequencePtr sequence();
void kill(const SceneObject* target, bool complete = false);
// Shortest signed difference from a to b in degrees, in (-180, 180].
float shortestAngle(float from, float to);
}  // namespace tween

}  // namespace platform
