#include "platform/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace platform {
namespace {
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double EPS = 1e-9;
constexpr float PI = 3.14159265358979f;

}  // namespace

// ---- Tween ---------------------------------------------------------------------------------

Tween::Tween(SceneObject* target, double duration)
    : mTarget(target), mHasTarget(target != nullptr), mDuration(duration < 0 ? 0 : duration) {
    mStart = Engine::get().time();
}

Tween& Tween::setOwner(const SceneObject* owner) {
    mOwnerAlive = owner ? owner->aliveToken() : std::weak_ptr<void>{};
    mHasOwner = owner != nullptr;
    return *this;
}

Tween& Tween::setOwner(const Component* owner) {
    mOwnerAlive = owner ? owner->aliveToken() : std::weak_ptr<void>{};
    mHasOwner = owner != nullptr;
    return *this;
}

bool Tween::targetGone() const {
    if (mHasTarget && !mTarget) return true;
    if (mHasOwner && mOwnerAlive.expired()) return true;
    return false;
}

void Tween::kill(bool complete) {
    if (mKilled || mComplete) return;
    if (complete) {
        if (!targetGone()) {
            if (!mStarted) {
                capture();
                mStarted = true;
            }
            bool yoyoBack = mLoopType == LoopType::Yoyo && mLoops > 0 && mLoops % 2 == 0;
            apply(yoyoBack ? 0.0f : 1.0f);
            mComplete = true;
            if (mOnComplete) {
                auto fn = mOnComplete;
                fn();
            }
        }
    }
    mKilled = true;
}

double Tween::totalDuration() const {
    return mLoops < 0 ? INF : mDelay + mDuration * mLoops;
}

bool Tween::goTo(double elapsed) {
    if (mKilled || mComplete) return true;
    if (targetGone()) {
        mKilled = true;
        return true;
    }
    if (elapsed + EPS < mDelay) return false;
    if (!mStarted) {
        mStarted = true;
        capture();
    }
    double t = elapsed - mDelay;
    bool finished = false;
    float progress;
    int loop = 0;
    if (mDuration <= 0.0) {
        finished = true;
        loop = mLoops < 0 ? 0 : mLoops - 1;
        progress = 1.0f;
    } else {
        double loopsDone = std::floor((t + EPS) / mDuration);
        loop = static_cast<int>(loopsDone);
        if (mLoops > 0 && loop >= mLoops) {
            finished = true;
            loop = mLoops - 1;
            progress = 1.0f;
        } else {
            double frac = t - loopsDone * mDuration;
            progress = static_cast<float>(std::clamp(frac / mDuration, 0.0, 1.0));
        }
    }
    if (loop != mLastLoop) {
        // Finish the loop we left before starting the next one, so nothing is skipped.
        bool wasBack = mLoopType == LoopType::Yoyo && (mLastLoop % 2 == 1);
        apply(wasBack ? 0.0f : 1.0f);
        if (mLoopType == LoopType::Restart) resetForLoop();
        mLastLoop = loop;
    }
    bool backwards = mLoopType == LoopType::Yoyo && (loop % 2 == 1);
    float eased = evaluateEase(mEase, backwards ? 1.0f - progress : progress);
    if (mDuration <= 0.0)
        eased = (mLoopType == LoopType::Yoyo && mLoops > 0 && mLoops % 2 == 0) ? 0.0f : 1.0f;
    apply(eased);
    if (finished) {
        mComplete = true;
        if (mOnComplete) {
            auto fn = mOnComplete;  // the callback may drop the last reference to us
            fn();
        }
        return true;
    }
    return false;
}

double Tween::nextEventAfter(double elapsed) const {
    if (mKilled || mComplete) return INF;
    if (elapsed + EPS < mDelay) return mDelay;
    if (mDuration <= 0.0) return mDelay;
    double t = elapsed - mDelay;
    double nextLoopEnd = (std::floor((t + EPS) / mDuration) + 1.0) * mDuration;
    if (mLoops > 0) nextLoopEnd = std::min(nextLoopEnd, mDuration * mLoops);
    return mDelay + nextLoopEnd;
}

bool Tween::animatesAt(double elapsed) const {
    if (mKilled || mComplete || mDuration <= 0.0 || !mAnimates) return false;
    if (elapsed + EPS < mDelay) return false;
    return mLoops < 0 || elapsed < mDelay + mDuration * mLoops;
}

// ---- concrete tweens ------------------------------------------------------------------------

namespace {

enum class Channel { LocalPos, WorldPos, LocalRot, WorldRot, Scale };

class VecTween : public Tween {
  public:
    VecTween(SceneObject* obj, Channel ch, glm::vec3 to, double d, glm::bvec3 axes = glm::bvec3(true))
        : Tween(obj, d), mChannel(ch), mTo(to), mAxes(axes) {}

  protected:
    glm::vec3 read() const {
        SceneObject* o = mTarget.get();
        switch (mChannel) {
            case Channel::LocalPos:
                return o->localPosition();
            case Channel::WorldPos:
                return o->worldPosition();
            case Channel::LocalRot:
                return o->localEulerAngles();
            case Channel::WorldRot:
                return o->worldEulerAngles();
            case Channel::Scale:
                return o->localScale();
        }
        return {};
    }
    void write(glm::vec3 v) const {
        SceneObject* o = mTarget.get();
        switch (mChannel) {
            case Channel::LocalPos:
                o->setLocalPosition(v);
                break;
            case Channel::WorldPos:
                o->setWorldPosition(v);
                break;
            case Channel::LocalRot:
                o->setLocalEulerAngles(v);
                break;
            case Channel::WorldRot:
                o->setWorldEulerAngles(v);
                break;
            case Channel::Scale:
                o->setLocalScale(v);
                break;
        }
    }
    void capture() override {
        mFrom = read();
        glm::vec3 to = mRelative ? mFrom + mTo : mTo;
        for (int i = 0; i < 3; ++i)
            if (!mAxes[i]) to[i] = mFrom[i];
        mEnd = to;
        bool rot = mChannel == Channel::LocalRot || mChannel == Channel::WorldRot;
        if (rot && !mRelative) {
            // Absolute angles, reached the shortest way round on each axis.
            for (int i = 0; i < 3; ++i) mDelta[i] = tween::shortestAngle(mFrom[i], mEnd[i]);
        } else {
            mDelta = mEnd - mFrom;
        }
    }
    void apply(float e) override {
        if (e >= 1.0f) {
            write(mEnd);
            return;
        }
        write(mFrom + mDelta * e);
    }

    Channel mChannel;
    glm::vec3 mTo;
    glm::bvec3 mAxes;
    glm::vec3 mFrom{0.0f}, mEnd{0.0f}, mDelta{0.0f};
};

class PunchTween : public Tween {
  public:
    PunchTween(SceneObject* obj, Channel ch, glm::vec3 punch, double d, int vibrato, float elasticity)
        : Tween(obj, d),
          mChannel(ch),
          mPunch(punch),
          mVibrato(std::max(0, vibrato)),
          mElasticity(std::clamp(elasticity, 0.0f, 1.0f)) {
        mEase = Ease::Linear;
    }

  protected:
    void capture() override {
        SceneObject* o = mTarget.get();
        mFrom = mChannel == Channel::Scale      ? o->localScale()
                : mChannel == Channel::LocalRot ? o->localEulerAngles()
                                                : o->localPosition();
    }
    void apply(float t) override {
        glm::vec3 v = mFrom;
        if (t < 1.0f) {
            // Decaying oscillation: out towards the punch, then back past the start by the
            // elasticity on every return swing, vibrato times.
            float s = std::sin(PI * static_cast<float>(mVibrato + 1) * t);
            float amp = (1.0f - t);
            if (s < 0) amp *= mElasticity;
            v = mFrom + mPunch * (s * amp);
        }
        SceneObject* o = mTarget.get();
        if (mChannel == Channel::Scale)
            o->setLocalScale(v);
        else if (mChannel == Channel::LocalRot)
            o->setLocalEulerAngles(v);
        else
            o->setLocalPosition(v);
    }

    Channel mChannel;
    glm::vec3 mPunch;
    int mVibrato;
    float mElasticity;
    glm::vec3 mFrom{0.0f};
};

class FloatTween : public Tween {
  public:
    FloatTween(float from, float to, double d, std::function<void(float)> setter, SceneObject* target)
        : Tween(target, d), mFrom(from), mTo(to), mSetter(std::move(setter)) {}

  protected:
    void apply(float e) override {
        if (mSetter) mSetter(mFrom + (mTo - mFrom) * e);
    }
    float mFrom, mTo;
    std::function<void(float)> mSetter;
};

class CallTween : public Tween {
  public:
    CallTween(double d, SceneObject* target) : Tween(target, d) {
        mEase = Ease::Linear;
        mAnimates = false;
    }
};

template <typename T>
std::shared_ptr<T> registered(std::shared_ptr<T> t) {
    Engine::get().tweens().add(t);
    return t;
}

}  // namespace

// ---- Sequence -------------------------------------------------------------------------------

Sequence::Sequence() : Tween(nullptr, 0.0) {
    mEase = Ease::Linear;
}

Sequence& Sequence::insert(double at, const TweenPtr& t) {
    if (!t) return *this;
    Engine::get().tweens().remove(t.get());
    t->mInSequence = true;
    mEntries.push_back(Entry{at, t, nullptr, false});
    mDuration = std::max(mDuration, at + t->totalDuration());
    return *this;
}

Sequence& Sequence::append(const TweenPtr& t) {
    double at = mDuration;
    mLastAppendAt = at;
    return insert(at, t);
}

Sequence& Sequence::join(const TweenPtr& t) {
    return insert(mLastAppendAt, t);
}

Sequence& Sequence::appendInterval(double seconds) {
    mDuration += std::max(0.0, seconds);
    return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
    return insertCallback(mDuration, std::move(fn));
}

Sequence& Sequence::insertCallback(double at, std::function<void()> fn) {
    mEntries.push_back(Entry{at, nullptr, std::move(fn), false});
    mDuration = std::max(mDuration, at);
    return *this;
}

void Sequence::resetForLoop() {
    for (auto& en : mEntries) {
        en.called = false;
        if (en.tween) {
            en.tween->mComplete = false;
            en.tween->mKilled = false;
            en.tween->mLastLoop = 0;
        }
    }
}

void Sequence::apply(float e) {
    double local = static_cast<double>(e) * mDuration;
    if (e >= 1.0f) local = mDuration;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        Entry& en = mEntries[i];
        if (en.tween) {
            if (local + EPS >= en.at) en.tween->goTo(local - en.at);
        } else if (!en.called && local + EPS >= en.at) {
            en.called = true;
            auto fn = en.call;
            if (fn) fn();
        }
    }
}

bool Sequence::animatesAt(double elapsed) const {
    if (mKilled || mComplete || elapsed + EPS < mDelay) return false;
    double local = elapsed - mDelay;
    if (mDuration > 0.0) {
        if (mLoops > 0 && local >= mDuration * mLoops) return false;
        double loop = std::floor(local / mDuration);
        local -= loop * mDuration;
        if (mLoopType == LoopType::Yoyo && std::fmod(loop, 2.0) == 1.0) local = mDuration - local;
    }
    for (auto& en : mEntries)
        if (en.tween && local + EPS >= en.at && en.tween->animatesAt(local - en.at)) return true;
    return false;
}

double Sequence::nextEventAfter(double elapsed) const {
    double next = Tween::nextEventAfter(elapsed);
    if (mKilled || mComplete) return next;
    double local = elapsed - mDelay;
    for (auto& en : mEntries) {
        if (en.tween) {
            if (local + EPS < en.at)
                next = std::min(next, mDelay + en.at);
            else
                next = std::min(next, mDelay + en.at + en.tween->nextEventAfter(local - en.at));
        } else if (!en.called) {
            next = std::min(next, mDelay + en.at);
        }
    }
    return next;
}

// ---- manager ------------------------------------------------------------------------------

void TweenManager::add(const TweenPtr& t) {
    t->mRemoved = false;
    (mUpdating ? mAdded : mTweens).push_back(t);
}

void TweenManager::remove(Tween* t) {
    t->mRemoved = true;
    mNeedSweep = true;
    if (!mUpdating) sweep();
}

void TweenManager::sweep() {
    mNeedSweep = false;
    auto gone = [](const TweenPtr& p) { return p->mKilled || p->mComplete || p->mRemoved; };
    mTweens.erase(std::remove_if(mTweens.begin(), mTweens.end(), gone), mTweens.end());
    mAdded.erase(std::remove_if(mAdded.begin(), mAdded.end(), gone), mAdded.end());
}

void TweenManager::update(double now) {
    if (mTweens.empty()) return;
    mUpdating = true;
    // By index: callbacks may add tweens (they wait in mAdded) or kill and remove them (marked).
    const size_t n = mTweens.size();
    for (size_t i = 0; i < n; ++i) {
        Tween* t = mTweens[i].get();
        if (t->mKilled || t->mComplete || t->mRemoved) {
            mNeedSweep = true;
            continue;
        }
        // Keep it alive through its own callback, which may drop the last other reference.
        if (t->goTo(now - t->mStart)) mNeedSweep = true;
    }
    mUpdating = false;
    if (mNeedSweep) sweep();
    if (!mAdded.empty()) {
        mTweens.insert(mTweens.end(), std::make_move_iterator(mAdded.begin()), std::make_move_iterator(mAdded.end()));
        mAdded.clear();
    }
}

void TweenManager::killAll() {
    mTweens.clear();
    mAdded.clear();
}

void TweenManager::killTweensOf(const SceneObject* target, bool complete) {
    // Marked, not erased: a completion callback may start or kill tweens meanwhile.
    bool was = mUpdating;
    mUpdating = true;
    for (size_t i = 0; i < mTweens.size(); ++i) {
        Tween* t = mTweens[i].get();
        if (!t->mRemoved && t->mTarget.get() == target) t->kill(complete);
    }
    for (size_t i = 0; i < mAdded.size(); ++i) {
        Tween* t = mAdded[i].get();
        if (!t->mRemoved && t->mTarget.get() == target) t->kill(complete);
    }
    mUpdating = was;
    mNeedSweep = true;
    if (!mUpdating) {
        sweep();
        if (!mAdded.empty()) {
            mTweens.insert(mTweens.end(), std::make_move_iterator(mAdded.begin()),
                           std::make_move_iterator(mAdded.end()));
            mAdded.clear();
        }
    }
}

size_t TweenManager::activeCount() const {
    size_t n = 0;
    for (auto& t : mTweens) n += !(t->mKilled || t->mComplete || t->mRemoved);
    for (auto& t : mAdded) n += !(t->mKilled || t->mComplete || t->mRemoved);
    return n;
}

bool TweenManager::animating(double now) const {
    for (auto* list : {&mTweens, &mAdded})
        for (auto& t : *list)
            if (!t->mKilled && !t->mComplete && !t->mRemoved && t->animatesAt(now - t->mStart)) return true;
    return false;
}

double TweenManager::nextEventTime() const {
    double next = INF;
    const double now = Engine::get().time();
    for (auto* list : {&mTweens, &mAdded})
        for (auto& t : *list) {
            if (t->mKilled || t->mComplete || t->mRemoved) continue;
            double e = t->nextEventAfter(now - t->mStart);
            next = std::min(next, t->mStart + e);
        }
    return next;
}

// ---- factories ----------------------------------------------------------------------------

namespace tween {

float shortestAngle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

TweenPtr moveLocal(SceneObject* obj, glm::vec3 to, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::LocalPos, to, d));
}
TweenPtr move(SceneObject* obj, glm::vec3 to, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::WorldPos, to, d));
}
TweenPtr moveLocalX(SceneObject* obj, float x, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::LocalPos, glm::vec3(x, 0, 0), d,
                                                 glm::bvec3(true, false, false)));
}
TweenPtr moveLocalY(SceneObject* obj, float y, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::LocalPos, glm::vec3(0, y, 0), d,
                                                 glm::bvec3(false, true, false)));
}
TweenPtr rotateLocal(SceneObject* obj, glm::vec3 e, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::LocalRot, e, d));
}
TweenPtr rotate(SceneObject* obj, glm::vec3 e, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::WorldRot, e, d));
}
TweenPtr scale(SceneObject* obj, glm::vec3 to, double d) {
    return registered(std::make_shared<VecTween>(obj, Channel::Scale, to, d));
}
TweenPtr punchScale(SceneObject* obj, glm::vec3 punch, double d, int vibrato, float elasticity) {
    return registered(std::make_shared<PunchTween>(obj, Channel::Scale, punch, d, vibrato, elasticity));
}
TweenPtr punchPosition(SceneObject* obj, glm::vec3 punch, double d, int vibrato, float elasticity) {
    return registered(std::make_shared<PunchTween>(obj, Channel::LocalPos, punch, d, vibrato, elasticity));
}
TweenPtr punchRotation(SceneObject* obj, glm::vec3 punch, double d, int vibrato, float elasticity) {
    return registered(std::make_shared<PunchTween>(obj, Channel::LocalRot, punch, d, vibrato, elasticity));
}
TweenPtr value(float from, float to, double d, std::function<void(float)> setter, SceneObject* target) {
    return registered(std::make_shared<FloatTween>(from, to, d, std::move(setter), target));
}
TweenPtr delayedCall(double seconds, std::function<void()> fn, SceneObject* target) {
    auto t = std::make_shared<CallTween>(seconds, target);
    t->onComplete(std::move(fn));
    return registered(t);
}
SequencePtr sequence() {
    return registered(std::make_shared<Sequence>());
}
void kill(const SceneObject* target, bool complete) {
    Engine::get().tweens().killTweensOf(target, complete);
}

}  // namespace tween
}  // namespace platform
