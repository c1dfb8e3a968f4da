/*
 * Moves, turns and scales scene objects over time, and runs timed values, delayed calls and
 * sequences of these. Each tween is a slot number naming two records: a hot one in a vector that
 * may move as it grows, and a cold one in blocks that stay put. update() walks the run list, turns
 * the time since a tween's start into eased progress and writes it to the target through apply(),
 * by goTo() or a shorter way with the same result. Tweens that start or end during the pass are
 * only queued or marked, and the lists are put right after it. A slot is reused once it is off the
 * lists, no handle counts on it and no callback is running.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace platform {
namespace {
constexpr double INF = std::numeric_limits<double>::infinity();
// Slack for comparing times in seconds, so that a sum falling a rounding short still counts as
// reached: 0.7 + 0.1 gives 0.7999999999999999, which must end a delay of 0.8.
constexpr double EPS = 1e-9;
constexpr float PI = 3.14159265358979f;

using Kind = TweenManager::Kind;

// Rests on the order of the Kind enum: the kinds up to Scale are those that carry one vector from
// a start to an end. A new kind put before Scale would be captured and applied as one of them.
bool isVec(Kind k) {
    return k <= Kind::Scale;
}
bool isPunch(Kind k) {
    return k == Kind::PunchScale || k == Kind::PunchPos || k == Kind::PunchRot;
}

}  // namespace

TweenManager* TweenManager::sInstance = nullptr;

// The manager built last is the one the handles reach through instance().
TweenManager::TweenManager() {
    sInstance = this;
}

TweenManager::~TweenManager() {
    // Cleared only when no later manager has taken the place, so destroying an old one does not
    // cut off its successor.
    if (sInstance == this) sInstance = nullptr;
}

// ---- slots ----------------------------------------------------------------------------------

uint32_t TweenManager::create(Kind kind, SceneObject* target, double duration) {
    uint32_t id;
    if (!mFree.empty()) {
        // Freed slots are used again, last freed first, before the records grow.
        id = mFree.back();
        mFree.pop_back();
    } else {
        id = static_cast<uint32_t>(mHot.size());
        // This may move all hot records, so a Hot& held across anything that can start a tween is
        // dangling. A Cold& survives, since growth only adds a block.
        mHot.emplace_back();
        if ((id >> BLOCK_BITS) >= mCold.size()) mCold.push_back(std::make_unique<Cold[]>(BLOCK));
    }
    Hot& h = mHot[id];
    h = Hot{};
    h.kind = kind;
    h.target = target;
    // The clock starts at creation, so a delay set afterwards is still counted from here.
    h.start = Engine::get().time();
    h.duration = duration < 0 ? 0 : duration;
    h.flags = ANIMATES;
    if (target) {
        h.flags |= HAS_TARGET;
        // The object counts the slots pointing at it. Wherever a slot drops its target pointer,
        // the count must be taken back, as freeSlot() and the two forget methods do.
        ++target->mTweenRefs;
    }
    // A sequence turns its progress back into seconds, which a curve would distort; a punch has
    // its own decay, and a call shows nothing on the way.
    if (kind == Kind::Call || kind == Kind::Sequence || isPunch(kind))
        h.ease = static_cast<uint8_t>(Ease::Linear);
    // A waiting call changes nothing on screen, so animatesAt() must not report it.
    if (kind == Kind::Call) h.flags &= static_cast<uint16_t>(~ANIMATES);
    Cold& c = cold(id);
    c.refs = 1;  // the handle handed back
    if (kind == Kind::Sequence) c.seq = std::make_unique<SequenceData>();
    listNew(id);
    return id;
}

TweenPtr TweenManager::createVec(Kind kind, SceneObject* target, glm::vec3 to, double duration,
                                 uint8_t axes) {
    uint32_t id = create(kind, target, duration);
    Cold& c = cold(id);
    c.to = to;
    // One bit per axis: 1 is x, 2 is y, 4 is z, so 7 moves all three. capture() reads it.
    c.axes = axes;
    return TweenPtr(id, TweenPtr::Adopt{});
}

TweenPtr TweenManager::createPunch(Kind kind, SceneObject* target, glm::vec3 punch, double duration,
                                   int vibrato, float elasticity) {
    uint32_t id = create(kind, target, duration);
    // Stored now because capture() fills in only the start of a punch, not its delta.
    mHot[id].delta = punch;
    Cold& c = cold(id);
    c.vibrato = std::max(0, vibrato);
    c.elasticity = std::clamp(elasticity, 0.0f, 1.0f);
    return TweenPtr(id, TweenPtr::Adopt{});
}

TweenPtr TweenManager::createValue(float from, float to, double duration, std::function<void(float)> setter,
                                   SceneObject* target) {
    uint32_t id = create(Kind::Value, target, duration);
    Cold& c = cold(id);
    c.valueFrom = from;
    c.valueTo = to;
    c.setter = std::move(setter);
    return TweenPtr(id, TweenPtr::Adopt{});
}

// The wait is the tween's duration and the function its completion, so goTo() calls it on reaching
// the end. If the target goes first, the tween is killed and the function is not called.
TweenPtr TweenManager::createCall(double seconds, std::function<void()> fn, SceneObject* target) {
    uint32_t id = create(Kind::Call, target, seconds);
    cold(id).onComplete = std::move(fn);
    return TweenPtr(id, TweenPtr::Adopt{});
}

SequencePtr TweenManager::createSequence() {
    uint32_t id = create(Kind::Sequence, nullptr, 0.0);
    return SequencePtr(id, SequencePtr::Adopt{});
}

// While a pass runs the id goes to mAdded, because update() holds a raw pointer into mRun that a
// push could invalidate.
void TweenManager::listNew(uint32_t id) {
    Hot& h = mHot[id];
    h.flags = static_cast<uint16_t>((h.flags | LISTED) & ~REMOVED);
    (mUpdating ? mAdded : mRun).push_back(id);
}

void TweenManager::freeSlot(uint32_t id) {
    if (mCallDepth > 0) {
        // A callback of ours is running, maybe this record's own: let it finish first.
        mPendingFree.push_back(id);
        return;
    }
    Hot& h = mHot[id];
    // An id can be queued for freeing more than once. Entering it in mFree twice would give two
    // tweens the same record.
    if (h.flags & FREE) return;
    if (h.target) {
        --h.target->mTweenRefs;
        h.target = nullptr;
    }
    h.flags = FREE;
    // Taken out before they are destroyed: a callback's captures may hold handles, whose release
    // comes back here.
    Cold& c = cold(id);
    std::function<void()> done;
    std::function<void(float)> setter;
    std::unique_ptr<SequenceData> seq;
    if (c.onComplete) done.swap(c.onComplete);
    if (c.setter) setter.swap(c.setter);
    seq.swap(c.seq);
    c.ownerAlive.reset();
    c.to = c.end = glm::vec3(0.0f);
    c.axes = 7;
    c.lastLoop = 0;
    c.vibrato = 0;
    c.elasticity = 1.0f;
    c.valueFrom = c.valueTo = 0.0f;
    c.refs = 0;
    // The slot is fully reset and back in the free list before the three locals are destroyed at
    // the closing brace, so whatever their captures release or start finds the records consistent.
    mFree.push_back(id);
}

// Each queued id is checked again, since a handle or a list may hold it by now. One still listed
// is not lost: sweep() queues it again when it leaves the list. The id is popped first because
// freeSlot() can add to this queue.
void TweenManager::flushFrees() {
    while (!mPendingFree.empty() && mCallDepth == 0) {
        uint32_t id = mPendingFree.back();
        mPendingFree.pop_back();
        Hot& h = mHot[id];
        if (!(h.flags & FREE) && !(h.flags & LISTED) && cold(id).refs == 0) freeSlot(id);
    }
}

// Takes a tween out of the manager's own stepping without ending it, as a sequence does with its
// steps. During a pass it is only marked, and the sweep at the end drops it.
void TweenManager::removeFromRun(uint32_t id) {
    mHot[id].flags |= REMOVED;
    mNeedSweep = true;
    if (!mUpdating) sweep();
}

// Packs both lists in place, keeping their order. A tween that handles still refer to leaves the
// list but keeps its record, so they can go on asking about it.
void TweenManager::sweep() {
    mNeedSweep = false;
    auto compact = [this](std::vector<uint32_t>& list) {
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            uint32_t id = list[i];
            Hot& h = mHot[id];
            if (h.flags & (KILLED | COMPLETE | REMOVED)) {
                // Must be cleared before the flush below, which passes over slots still marked as
                // listed.
                h.flags &= static_cast<uint16_t>(~LISTED);
                if (cold(id).refs == 0) mPendingFree.push_back(id);
            } else {
                list[out++] = id;
            }
        }
        list.resize(out);
    };
    compact(mRun);
    compact(mAdded);
    if (mCallDepth == 0) flushFrees();
}

// Tweens started during a pass join the run list behind the others and get their first step in the
// next update().
void TweenManager::mergeAdded() {
    if (mAdded.empty()) return;
    mRun.insert(mRun.end(), mAdded.begin(), mAdded.end());
    mAdded.clear();
}

// Reads each target to ask whether it is destroyed, so it has to run while the destroyed objects
// are still in memory.
void TweenManager::forgetDestroyedTargets() {
    for (Hot& h : mHot)
        if (h.target && h.target->isDestroyed()) {
            --h.target->mTweenRefs;
            h.target = nullptr;  // HAS_TARGET stays: the tween dies on its next step
        }
}

// Walks every slot rather than the lists, because a step of a sequence or a finished tween kept by
// a handle may point at the object too. HAS_TARGET stays set, so targetGone() ends these tweens.
void TweenManager::forgetTarget(const SceneObject* obj) {
    for (Hot& h : mHot)
        if (h.target == obj) {
            --h.target->mTweenRefs;
            h.target = nullptr;
        }
}

// ---- one tween ----------------------------------------------------------------------------

SceneObject* TweenManager::liveTarget(uint32_t id) const {
    SceneObject* t = mHot[id].target;
    return t && !t->isDestroyed() ? t : nullptr;
}

// FAST promises update() that the start, delta and end are captured and that there is a single
// forward loop of some length. It has to be worked out again whenever one of these conditions
// changes: setLoops(2) on a running move must send it back to goTo().
void TweenManager::refreshFast(uint32_t id) {
    Hot& h = mHot[id];
    const bool fast = (h.flags & (STARTED | YOYO)) == STARTED && isVec(h.kind) && h.loops == 1 &&
                      cold(id).lastLoop == 0 && h.duration > 0.0;
    if (fast)
        h.flags |= FAST;
    else
        h.flags &= static_cast<uint16_t>(~FAST);
}

bool TweenManager::targetGone(uint32_t id) const {
    const Hot& h = mHot[id];
    // A tween made without a target lacks HAS_TARGET, so its null pointer does not count as a lost
    // one.
    if ((h.flags & HAS_TARGET) && (!h.target || h.target->isDestroyed())) return true;
    if ((h.flags & HAS_OWNER) && cold(id).ownerAlive.expired()) return true;
    return false;
}

namespace {

glm::vec3 readChannel(Kind k, const SceneObject* o) {
    switch (k) {
        case Kind::LocalPos:
        case Kind::PunchPos:
            return o->localPosition();
        case Kind::WorldPos:
            return o->worldPosition();
        case Kind::LocalRot:
        case Kind::PunchRot:
            return o->localEulerAngles();
        case Kind::WorldRot:
            return o->worldEulerAngles();
        case Kind::Scale:
        case Kind::PunchScale:
            return o->localScale();
        default:
            return glm::vec3(0.0f);
    }
}

[[gnu::always_inline]] inline void writeChannel(Kind k, SceneObject* o, glm::vec3 v) {
    switch (k) {
        case Kind::LocalPos:
        case Kind::PunchPos:
            o->setLocalPosition(v);
            break;
        case Kind::WorldPos:
            o->setWorldPosition(v);
            break;
        case Kind::LocalRot:
        case Kind::PunchRot:
            o->setLocalEulerAngles(v);
            break;
        case Kind::WorldRot:
            o->setWorldEulerAngles(v);
            break;
        case Kind::Scale:
        case Kind::PunchScale:
            o->setLocalScale(v);
            break;
        default:
            break;
    }
}

}  // namespace

// Runs at the first step, not at creation, so a delayed tween starts from where the object is when
// the delay ends.
void TweenManager::capture(uint32_t id) {
    Hot& h = mHot[id];
    if (!h.target) return;
    if (isVec(h.kind)) {
        Cold& c = cold(id);
        const glm::vec3 from = readChannel(h.kind, h.target);
        glm::vec3 to = (h.flags & RELATIVE) ? from + c.to : c.to;
        // An axis outside the mask ends where it began and is held there: moveLocalY() keeps x and
        // z at their captured values.
        for (int i = 0; i < 3; ++i)
            if (!(c.axes & (1u << i))) to[i] = from[i];
        c.end = to;
        h.from = from;
        const bool rot = h.kind == Kind::LocalRot || h.kind == Kind::WorldRot;
        // From 350 to 10 degrees the delta is 20, not -340. Relative angles skip this, so a
        // relative turn of 360 goes all the way round.
        if (rot && !(h.flags & RELATIVE)) {
            // Absolute angles, reached the shortest way round on each axis.
            for (int i = 0; i < 3; ++i) h.delta[i] = tween::shortestAngle(from[i], to[i]);
        } else {
            h.delta = to - from;
        }
    } else if (isPunch(h.kind)) {
        h.from = readChannel(h.kind, h.target);
    }
}

void TweenManager::apply(uint32_t id, float e) {
    Hot& h = mHot[id];
    const Kind k = h.kind;
    if (isVec(k)) {
        if (!h.target) return;
        // The stored end is written rather than start plus delta, which spares rounding and leaves
        // a turn from 350 to 10 at 10 instead of 370.
        if (e >= 1.0f) {
            writeChannel(k, h.target, cold(id).end);
            return;
        }
        writeChannel(k, h.target, h.from + h.delta * e);
        return;
    }
    switch (k) {
        case Kind::PunchScale:
        case Kind::PunchPos:
        case Kind::PunchRot: {
            if (!h.target) return;
            const Cold& c = cold(id);
            glm::vec3 v = h.from;
            if (e < 1.0f) {
                // Decaying oscillation: out towards the punch, then back past the start by the
                // elasticity on every return swing, vibrato times.
                float s = std::sin(PI * static_cast<float>(c.vibrato + 1) * e);
                // With vibrato 1 and elasticity 0.5, a quarter of the way the sine is 1 and the
                // amplitude 0.75, so the object is at start + 0.75 punch. At three quarters the
                // sine is -1 and the amplitude 0.25 * 0.5, giving start - 0.125 punch. The end is
                // exactly the start.
                float amp = (1.0f - e);
                if (s < 0) amp *= c.elasticity;
                v = h.from + h.delta * (s * amp);
            }
            writeChannel(k, h.target, v);
            return;
        }
        case Kind::Value: {
            Cold& c = cold(id);  // blocks never move: safe while the setter starts tweens
            if (!c.setter) return;
            // Holds back freeing while the setter runs, so a setter that drops the last handle to
            // its own tween does not destroy itself midway.
            UserCall call(*this);
            c.setter(c.valueFrom + (c.valueTo - c.valueFrom) * e);
            return;
        }
        case Kind::Sequence:
            applySequence(id, e);
            return;
        default:
            return;
    }
}

void TweenManager::callComplete(uint32_t id) {
    Cold& c = cold(id);
    if (!c.onComplete) return;
    // Taken out while it runs: the callback may set another one on this very tween.
    std::function<void()> fn = std::move(c.onComplete);
    c.onComplete = nullptr;
    {
        UserCall call(*this);
        fn();
        // Put back for a sequence's next loop, unless the callback set a new one.
        Cold& again = cold(id);
        if (!again.onComplete && !(mHot[id].flags & FREE)) again.onComplete = std::move(fn);
    }
}

// elapsed counts from the tween's start and includes the delay. Returns true once the tween is
// over and can leave the run list, false while it waits or runs. update() passes engine time less
// the start; a sequence passes its own local time less the step's offset.
bool TweenManager::goTo(uint32_t id, double elapsed) {
    Hot* h = &mHot[id];
    if (h->flags & OVER) return true;
    // A tween whose target or owner has gone is killed here, without its completion callback.
    if (targetGone(id)) {
        h->flags |= KILLED;
        return true;
    }
    if (elapsed + EPS < h->delay) return false;
    if (!(h->flags & STARTED)) {
        h->flags |= STARTED;
        capture(id);
        refreshFast(id);
    }
    const double duration = h->duration;
    const int loops = h->loops;
    const bool yoyo = (h->flags & YOYO) != 0;
    double t = elapsed - h->delay;
    bool finished = false;
    float progress;
    int loop = 0;
    // Without a length there is nothing to divide by, so all loops count as done on the first
    // step, endless ones included.
    if (duration <= 0.0) {
        finished = true;
        loop = loops < 0 ? 0 : loops - 1;
        progress = 1.0f;
    } else {
        // With a duration of 0.5, 3 loops and t = 1.2, two loops are done and 0.2 remains, a
        // progress of 0.4. At t = 1.5 the count reaches 3, so it stays on loop 2 at progress 1 and
        // finishes.
        double loopsDone = std::floor((t + EPS) / duration);
        loop = static_cast<int>(loopsDone);
        if (loops > 0 && loop >= loops) {
            finished = true;
            loop = loops - 1;
            progress = 1.0f;
        } else {
            double frac = t - loopsDone * duration;
            // Just before a loop boundary the slack can count the loop as done already, which
            // makes frac slightly negative; the clamp holds it at 0.
            progress = static_cast<float>(std::clamp(frac / duration, 0.0, 1.0));
        }
    }
    if (loop != cold(id).lastLoop) {
        // Finish the loop we left before starting the next one, so nothing is skipped.
        bool wasBack = yoyo && (cold(id).lastLoop % 2 == 1);
        apply(id, wasBack ? 0.0f : 1.0f);
        if (!yoyo && h->kind == Kind::Sequence) resetSequenceForLoop(id);
        // apply() may have run callbacks that started tweens and moved the hot records.
        h = &mHot[id];
        cold(id).lastLoop = loop;
        refreshFast(id);
    }
    float eased;
    if (duration <= 0.0) {
        // An even number of yoyo loops ends where it began: 2 loops go out and come back.
        eased = (yoyo && loops > 0 && loops % 2 == 0) ? 0.0f : 1.0f;
    } else {
        bool backwards = yoyo && (loop % 2 == 1);
        // The way back retraces the same curve, which is why the progress is reversed before
        // easing and not after.
        eased = evaluateEase(static_cast<Ease>(h->ease), backwards ? 1.0f - progress : progress);
    }
    apply(id, eased);
    if (finished) {
        // Set before the callback, so that inside it the tween is already inactive and killing it
        // again does nothing.
        mHot[id].flags |= COMPLETE;
        callComplete(id);
        return true;
    }
    return false;
}

// Without complete the target stays where it is and no completion runs. With it the tween jumps to
// its final value first and then calls back. The record is only marked here; a later sweep takes
// it off the list.
void TweenManager::kill(uint32_t id, bool complete) {
    if (mHot[id].flags & OVER) return;
    if (complete && !targetGone(id)) {
        Hot& h = mHot[id];
        // A tween still waiting has no start or end yet, and apply() needs them.
        if (!(h.flags & STARTED)) {
            capture(id);
            h.flags |= STARTED;
            refreshFast(id);
        }
        bool yoyoBack = (h.flags & YOYO) && h.loops > 0 && h.loops % 2 == 0;
        apply(id, yoyoBack ? 0.0f : 1.0f);
        mHot[id].flags |= COMPLETE;
        callComplete(id);
    }
    mHot[id].flags |= KILLED;
}

double TweenManager::totalDuration(uint32_t id) const {
    const Hot& h = mHot[id];
    return h.loops < 0 ? INF : h.delay + h.duration * h.loops;
}

// The next moment, on the tween's own clock, when something begins or ends. With delay 1, duration
// 2, 3 loops and elapsed 4, t is 3, the second loop ends at 4, and the answer is 5. A tween that
// is over gives infinity.
double TweenManager::nextEventAfter(uint32_t id, double elapsed) const {
    const Hot& h = mHot[id];
    double next;
    if (h.flags & OVER) {
        next = INF;
    } else if (elapsed + EPS < h.delay || h.duration <= 0.0) {
        next = h.delay;
    } else {
        double t = elapsed - h.delay;
        double nextLoopEnd = (std::floor((t + EPS) / h.duration) + 1.0) * h.duration;
        if (h.loops > 0) nextLoopEnd = std::min(nextLoopEnd, h.duration * h.loops);
        next = h.delay + nextLoopEnd;
    }
    if (h.kind != Kind::Sequence || (h.flags & OVER)) return next;
    // A sequence: its steps' own moments too.
    double local = elapsed - h.delay;
    // A step not begun counts by its start, a begun one by its own next event, moved from its
    // clock to this one: an event at 0.5 in a step placed at 2 falls at 2.5 after the delay.
    // Callbacks already run no longer count.
    for (const SequenceEntry& en : cold(id).seq->entries) {
        if (en.tween) {
            if (local + EPS < en.at)
                next = std::min(next, h.delay + en.at);
            else
                next = std::min(next, h.delay + en.at + nextEventAfter(en.tween.id(), local - en.at));
        } else if (!en.called) {
            next = std::min(next, h.delay + en.at);
        }
    }
    return next;
}

// Whether something is being moved at that time, as opposed to waiting. A sequence animates only
// while one of its tweens does, so its intervals and callbacks report false.
bool TweenManager::animatesAt(uint32_t id, double elapsed) const {
    const Hot& h = mHot[id];
    if (h.kind == Kind::Sequence) {
        if ((h.flags & OVER) || elapsed + EPS < h.delay) return false;
        double local = elapsed - h.delay;
        if (h.duration > 0.0) {
            if (h.loops > 0 && local >= h.duration * h.loops) return false;
            double loop = std::floor(local / h.duration);
            local -= loop * h.duration;
            // On the way back the local time is mirrored: in a 4 second yoyo sequence, 5 seconds
            // is 1 second into loop 1 and stands for local time 3.
            if ((h.flags & YOYO) && std::fmod(loop, 2.0) == 1.0) local = h.duration - local;
        }
        for (const SequenceEntry& en : cold(id).seq->entries)
            if (en.tween && local + EPS >= en.at && animatesAt(en.tween.id(), local - en.at)) return true;
        return false;
    }
    if ((h.flags & OVER) || h.duration <= 0.0 || !(h.flags & ANIMATES)) return false;
    if (elapsed + EPS < h.delay) return false;
    return h.loops < 0 || elapsed < h.delay + h.duration * h.loops;
}

// ---- sequences ----------------------------------------------------------------------------

void TweenManager::resetSequenceForLoop(uint32_t id) {
    for (SequenceEntry& en : cold(id).seq->entries) {
        en.called = false;
        if (en.tween) {
            Hot& c = mHot[en.tween.id()];
            // STARTED is left set, so each loop replays from the values captured the first time
            // instead of from where the last loop left the object.
            c.flags &= static_cast<uint16_t>(~(COMPLETE | KILLED));
            cold(en.tween.id()).lastLoop = 0;
        }
    }
}

void TweenManager::applySequence(uint32_t id, float e) {
    const double duration = mHot[id].duration;
    double local = static_cast<double>(e) * duration;
    // The progress is a float and its product may miss the length slightly; at the end the exact
    // length is used, so steps and callbacks placed there are reached.
    if (e >= 1.0f) local = duration;
    SequenceData& s = *cold(id).seq;  // kept alive: freeing waits while callbacks run
    UserCall guard(*this);
    // By index: a callback may append to this very sequence.
    for (size_t i = 0; i < s.entries.size(); ++i) {
        SequenceEntry& en = s.entries[i];
        if (en.tween) {
            // Steps are visited in the order they were inserted, not by time. The offset is copied
            // before goTo(), whose callbacks may grow the list; a step already over returns from
            // it at once.
            const double at = en.at;
            if (local + EPS >= at) goTo(en.tween.id(), local - at);
        } else if (!en.called && local + EPS >= en.at) {
            // Marked before the call, so stepping the sequence again from inside it does not run
            // it twice.
            en.called = true;
            std::function<void()> fn = std::move(en.call);
            en.call = nullptr;
            if (fn) fn();
            // fn may have appended steps and moved the entries, so en can no longer be used. The
            // function is put back for the next loop.
            SequenceEntry& again = s.entries[i];
            if (!again.call) again.call = std::move(fn);
        }
    }
}

// ---- the pass -------------------------------------------------------------------------------

void TweenManager::update(double now) {
    if (mRun.empty()) return;
    mUpdating = true;
    // By index: callbacks may add tweens (they wait in mAdded) or kill and remove them (marked).
    // The run list stays put during the pass (tweens started meanwhile wait in mAdded); the
    // records may move when a callback starts tweens, so they are looked up again after one.
    const uint32_t* run = mRun.data();
    const size_t n = mRun.size();
    Hot* hot = mHot.data();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = run[i];
        Hot& h = hot[id];
        const uint16_t flags = h.flags;
        const double elapsed = now - h.start;
        // Most of a frame's work: a move, turn or scale under way, in its one and only loop, with
        // no owner to ask about. Worked out exactly as goTo() does, without its general cases.
        if ((flags & (FAST | KILLED | COMPLETE | REMOVED)) == FAST) {
            SceneObject* o = h.target;
            // An owner that is gone ends it the general way.
            const bool ownerGone = (flags & HAS_OWNER) && cold(id).ownerAlive.expired();
            // Tweens still in their delay, or whose target or owner is gone, drop through to
            // goTo().
            if (o && !o->isDestroyed() && !ownerGone && !(elapsed + EPS < h.delay)) {
                const double t = elapsed - h.delay;
                const double d = h.duration;  // above 0 on the short way
                // Tweens started together with the same length and curve (a deal, a trick
                // cleared) are at the same point of it: the curve is worked out once for them all
                // (the point was checked to be within the loop when it was kept).
                EaseMemo& memo = mEaseMemo[h.ease];
                if (t == memo.t && d == memo.duration) {
                    const float e = memo.eased;
                    writeChannel(h.kind, o, e >= 1.0f ? cold(id).end : h.from + h.delta * e);
                    continue;
                }
                const double a = t + EPS;
                // floor(a / d) == 0: within the loop, where t - 0 * d == t. Well short of the end
                // a < d says so without the division (the quotient cannot round up to 1 there).
                if (a >= 0.0 && (a < d * 0.99 || (a < d && a / d < 1.0))) {
                    const float progress = static_cast<float>(std::clamp(t / d, 0.0, 1.0));
                    const float e = evaluateEaseInline(static_cast<Ease>(h.ease), progress);
                    memo = EaseMemo{t, d, e};
                    writeChannel(h.kind, o, e >= 1.0f ? cold(id).end : h.from + h.delta * e);
                    continue;
                }
            }
        } else if (flags & (KILLED | COMPLETE | REMOVED)) {
            mNeedSweep = true;
            continue;
        }
        if (goTo(id, elapsed)) mNeedSweep = true;
        hot = mHot.data();
    }
    // Cleared before the sweep, whose frees may destroy captures and start tweens; those can go
    // straight to mRun. Sweeping before the merge keeps a tween that was started and killed in one
    // pass out of the run list.
    mUpdating = false;
    if (mNeedSweep) sweep();
    mergeAdded();
}

// Empties both lists without moving targets to their ends or running completion callbacks.
void TweenManager::killAll() {
    // The records of handles still held stay readable; every other one is freed.
    for (auto* list : {&mRun, &mAdded}) {
        for (uint32_t id : *list) {
            mHot[id].flags &= static_cast<uint16_t>(~LISTED);
            if (cold(id).refs == 0) mPendingFree.push_back(id);
        }
        list->clear();
    }
    if (mCallDepth == 0) flushFrees();
}

// Steps of a sequence are not on the lists and are not reached here. A null target matches the
// tweens that have no live one, sequences among them.
void TweenManager::killTweensOf(const SceneObject* target, bool complete) {
    // Marked, not erased: a completion callback may start or kill tweens meanwhile.
    bool was = mUpdating;
    // Makes new tweens wait in mAdded and removals only mark. The old value is put back rather
    // than false, because this may be called from a callback inside update().
    mUpdating = true;
    for (size_t i = 0; i < mRun.size(); ++i) {
        uint32_t id = mRun[i];
        if (!(mHot[id].flags & REMOVED) && liveTarget(id) == target) kill(id, complete);
    }
    // The size is read on every turn, so tweens that completion callbacks start during these loops
    // are checked as well.
    for (size_t i = 0; i < mAdded.size(); ++i) {
        uint32_t id = mAdded[i];
        if (!(mHot[id].flags & REMOVED) && liveTarget(id) == target) kill(id, complete);
    }
    mUpdating = was;
    mNeedSweep = true;
    if (!mUpdating) {
        sweep();
        mergeAdded();
    }
}

// A sequence counts as one, since its steps are off the lists.
size_t TweenManager::activeCount() const {
    size_t n = 0;
    for (auto* list : {&mRun, &mAdded})
        for (uint32_t id : *list) n += !(mHot[id].flags & (KILLED | COMPLETE | REMOVED));
    return n;
}

bool TweenManager::animating(double now) const {
    for (auto* list : {&mRun, &mAdded})
        for (uint32_t id : *list) {
            const Hot& h = mHot[id];
            if (!(h.flags & (KILLED | COMPLETE | REMOVED)) && animatesAt(id, now - h.start)) return true;
        }
    return false;
}

// The earliest engine time at which a listed tween begins, ends or turns a loop, infinity when
// there is none. It can lie in the past when a tween is already due.
double TweenManager::nextEventTime() const {
    double next = INF;
    const double now = Engine::get().time();
    for (auto* list : {&mRun, &mAdded})
        for (uint32_t id : *list) {
            const Hot& h = mHot[id];
            if (h.flags & (KILLED | COMPLETE | REMOVED)) continue;
            double e;
            const double elapsed = now - h.start;
            if (h.loops == 1 && h.kind != Kind::Sequence &&
                (elapsed + EPS < h.delay || h.duration <= 0.0 || elapsed - h.delay + EPS >= 0.0)) {
                // One loop: its start, then its end (what nextEventAfter says, without the division).
                e = (elapsed + EPS < h.delay || h.duration <= 0.0) ? h.delay : h.delay + h.duration;
            } else {
                e = nextEventAfter(id, elapsed);
            }
            next = std::min(next, h.start + e);
        }
    return next;
}

// ---- the handle -------------------------------------------------------------------------------

namespace {
TweenManager& mgr() {
    return TweenManager::instance();
}
}  // namespace

Tween& Tween::setEase(Ease e) {
    if (mId != NONE) mgr().hot(mId).ease = static_cast<uint8_t>(e);
    return *this;
}

Tween& Tween::setDelay(double d) {
    if (mId != NONE) mgr().hot(mId).delay = d < 0 ? 0 : d;
    return *this;
}

Tween& Tween::setLoops(int loops, LoopType type) {
    if (mId == NONE) return *this;
    auto& h = mgr().hot(mId);
    // 0 loops is taken as 1; a negative count repeats without end.
    h.loops = loops == 0 ? 1 : loops;
    if (type == LoopType::Yoyo)
        h.flags |= TweenManager::YOYO;
    else
        h.flags &= static_cast<uint16_t>(~TweenManager::YOYO);
    mgr().refreshFast(mId);
    return *this;
}

// Only capture() reads this, so it has to be set before the tween's first step.
Tween& Tween::setRelative(bool on) {
    if (mId == NONE) return *this;
    auto& h = mgr().hot(mId);
    if (on)
        h.flags |= TweenManager::RELATIVE;
    else
        h.flags &= static_cast<uint16_t>(~TweenManager::RELATIVE);
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    if (mId != NONE) mgr().cold(mId).onComplete = std::move(fn);
    return *this;
}

Tween& Tween::setOwner(const SceneObject* owner) {
    return ownBy(owner ? owner->aliveToken() : std::weak_ptr<void>{}, owner != nullptr);
}

Tween& Tween::setOwner(const Component* owner) {
    return ownBy(owner ? owner->aliveToken() : std::weak_ptr<void>{}, owner != nullptr);
}

// An empty weak pointer reports expired just as a dead one does, so HAS_OWNER is what separates
// "no owner" from "owner gone". A null owner therefore clears the flag.
Tween& Tween::ownBy(std::weak_ptr<void> alive, bool owned) {
    if (mId == NONE) return *this;
    TweenManager& m = mgr();
    m.cold(mId).ownerAlive = std::move(alive);
    if (owned)
        m.hot(mId).flags |= TweenManager::HAS_OWNER;
    else
        m.hot(mId).flags &= static_cast<uint16_t>(~TweenManager::HAS_OWNER);
    m.refreshFast(mId);
    return *this;
}

void Tween::kill(bool complete) {
    if (mId != NONE) mgr().kill(mId, complete);
}

bool Tween::isActive() const {
    return mId != NONE && !(mgr().hot(mId).flags & TweenManager::OVER);
}

bool Tween::isComplete() const {
    return mId != NONE && (mgr().hot(mId).flags & TweenManager::COMPLETE);
}

double Tween::duration() const {
    return mId == NONE ? 0.0 : mgr().hot(mId).duration;
}

double Tween::delay() const {
    return mId == NONE ? 0.0 : mgr().hot(mId).delay;
}

Ease Tween::ease() const {
    return mId == NONE ? Ease::OutQuad : static_cast<Ease>(mgr().hot(mId).ease);
}

SceneObject* Tween::target() const {
    return mId == NONE ? nullptr : mgr().liveTarget(mId);
}

bool Tween::goTo(double elapsed) {
    // An empty handle counts as over.
    return mId == NONE || mgr().goTo(mId, elapsed);
}

double Tween::nextEventAfter(double elapsed) const {
    return mId == NONE ? INF : mgr().nextEventAfter(mId, elapsed);
}

bool Tween::animatesAt(double elapsed) const {
    return mId != NONE && mgr().animatesAt(mId, elapsed);
}

double Tween::totalDuration() const {
    return mId == NONE ? 0.0 : mgr().totalDuration(mId);
}

// ---- Sequence ---------------------------------------------------------------------------------

Sequence& Sequence::insert(double at, const TweenPtr& t) {
    if (!t || mId == NONE) return *this;
    TweenManager& m = mgr();
    const uint32_t child = t.id();
    // From here on only the sequence steps the child; left on the run list it would also be driven
    // by its own start time.
    m.removeFromRun(child);
    m.cold(mId).seq->entries.push_back(TweenManager::SequenceEntry{at, t, nullptr, false});
    auto& h = m.hot(mId);
    // A child with delay 0.25 and duration 1 put in at 0.5 makes a 1 second sequence 1.75 long.
    // The child is measured now, so its delay and loops must be set before it is inserted.
    h.duration = std::max(h.duration, at + m.totalDuration(child));
    return *this;
}

Sequence& Sequence::append(const TweenPtr& t) {
    if (mId == NONE) return *this;
    double at = mgr().hot(mId).duration;
    // Kept for join(): after appending 1 and 2 second tweens the second starts at 1, the sequence
    // is 3 long, and a joined tween starts at 1 too.
    mgr().cold(mId).seq->lastAppendAt = at;
    return insert(at, t);
}

Sequence& Sequence::join(const TweenPtr& t) {
    if (mId == NONE) return *this;
    return insert(mgr().cold(mId).seq->lastAppendAt, t);
}

Sequence& Sequence::appendInterval(double seconds) {
    // A pause has no entry of its own; it only moves the end, where the next append goes. join()
    // still goes with the last appended tween.
    if (mId != NONE) mgr().hot(mId).duration += std::max(0.0, seconds);
    return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
    if (mId == NONE) return *this;
    return insertCallback(mgr().hot(mId).duration, std::move(fn));
}

Sequence& Sequence::insertCallback(double at, std::function<void()> fn) {
    if (mId == NONE) return *this;
    TweenManager& m = mgr();
    m.cold(mId).seq->entries.push_back(TweenManager::SequenceEntry{at, nullptr, std::move(fn), false});
    auto& h = m.hot(mId);
    // A callback past the end stretches the sequence to its moment, otherwise the local time would
    // not get there.
    h.duration = std::max(h.duration, at);
    return *this;
}

// ---- factories ----------------------------------------------------------------------------

namespace tween {

// The result lies above -180 and up to 180: from 0 to 270 gives -90, and both 0 to 180 and 0 to
// -180 give 180, so a half turn goes the positive way.
float shortestAngle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

TweenPtr moveLocal(SceneObject* obj, glm::vec3 to, double d) {
    return mgr().createVec(Kind::LocalPos, obj, to, d, 7);
}
TweenPtr move(SceneObject* obj, glm::vec3 to, double d) {
    return mgr().createVec(Kind::WorldPos, obj, to, d, 7);
}
TweenPtr moveLocalX(SceneObject* obj, float x, double d) {
    // The zeros are placeholders: with mask 1 capture() replaces y and z by the object's own.
    return mgr().createVec(Kind::LocalPos, obj, glm::vec3(x, 0, 0), d, 1);
}
TweenPtr moveLocalY(SceneObject* obj, float y, double d) {
    return mgr().createVec(Kind::LocalPos, obj, glm::vec3(0, y, 0), d, 2);
}
TweenPtr rotateLocal(SceneObject* obj, glm::vec3 e, double d) {
    return mgr().createVec(Kind::LocalRot, obj, e, d, 7);
}
TweenPtr rotate(SceneObject* obj, glm::vec3 e, double d) {
    return mgr().createVec(Kind::WorldRot, obj, e, d, 7);
}
TweenPtr scale(SceneObject* obj, glm::vec3 to, double d) {
    return mgr().createVec(Kind::Scale, obj, to, d, 7);
}
TweenPtr punchScale(SceneObject* obj, glm::vec3 punch, double d, int vibrato, float elasticity) {
    return mgr().createPunch(Kind::PunchScale, obj, punch, d, vibrato, elasticity);
}
TweenPtr punchPosition(SceneObject* obj, glm::vec3 punch, double d, int vibrato, float elasticity) {
    return mgr().createPunch(Kind::PunchPos, obj, punch, d, vibrato, elasticity);
}
TweenPtr punchRotation(SceneObject* obj, glm::vec3 punch, double d, int vibrato, float elasticity) {
    return mgr().createPunch(Kind::PunchRot, obj, punch, d, vibrato, elasticity);
}
TweenPtr value(float from, float to, double d, std::function<void(float)> setter, SceneObject* target) {
    return mgr().createValue(from, to, d, std::move(setter), target);
}
TweenPtr delayedCall(double seconds, std::function<void()> fn, SceneObject* target) {
    return mgr().createCall(seconds, std::move(fn), target);
}
SequencePtr sequence() {
    return mgr().createSequence();
}
void kill(const SceneObject* target, bool complete) {
    Engine::get().tweens().killTweensOf(target, complete);
}

}  // namespace tween
}  // namespace platform
