/*
 * Runs the program's virtual clock: each step moves the time and then lets hooks, new components,
 * updates, routines and tweens act at that one moment. Destruction and scene loads are mostly only
 * noted while those loops run and are carried out in lateWork, so that lists of raw pointers stay
 * valid. The fast modes ask for the next event time and jump there, through a full frame or a
 * tween step. Routines are coroutines whose awaiters write a wait into a shared RoutineState,
 * which runRoutines tests once a frame.
 */
#include "platform/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/log.h"

namespace platform {
namespace {
// Slack for comparing clock times, so that rounding in repeated additions neither leaves a tiny
// extra step nor makes a wake-up miss its frame.
constexpr double EPS = 1e-9;
constexpr double INF = std::numeric_limits<double>::infinity();
}  // namespace

Engine& Engine::create() {
    if (!sEngine) sEngine = new Engine();
    return *sEngine;
}

void Engine::reset() {
    // mNextHook is not started again, so an id given out before the reset cannot name a later
    // hook.
    Engine& e = get();
    // Destroy every object, persistent ones included, with their hooks.
    for (auto& r : e.mRoots) r->destroy();
    // Otherwise a load asked for before the reset would be carried out by the first frame after
    // it.
    e.mPendingScene.clear();
    e.destroyMarked();
    // A coroutine handle does not own its frame, so dropping the list alone would not free the
    // frames through it.
    for (auto& s : e.mRoutines)
        if (s->handle) s->handle.destroy();
    e.mRoutines.clear();
    e.mTweens.killAll();
    e.mStartQueue.clear();
    e.mUpdaters.clear();
    e.mHooks.clear();
    e.mAddedHooks.clear();
    e.mHold = nullptr;
    e.mAnyHeld = nullptr;
    e.mScenes.clear();
    e.mActiveScene.clear();
    e.mTime = 0.0;
    e.mLastFrameTime = 0.0;
    e.mTweenSteps = true;
    e.mDelta = 0.0;
    e.mFrame = 0;
    e.mQuit = false;
    e.mLabelScale = 1.0f;
    e.onSceneLoaded = nullptr;
}

// Only sets a flag: the current frame runs to its end, and the advance loops stop before their
// next step. Repeated calls log once.
void Engine::quit() {
    if (!mQuit) Log::info("application quit requested");
    mQuit = true;
}

// ---- frames ---------------------------------------------------------------------------------

void Engine::step(double dt) {
    // The clock must not run backwards, since wake times and mLastFrameTime are compared with it.
    if (dt < 0) dt = 0;
    mInFrame = true;
    ++mFrame;
    // The time moves before anything runs, so every part of the frame sees the same moment.
    mTime += dt;
    // The frame's step is the time since the last frame, tween steps between them included, so what
    // adds up time (the sound's clock, a spin, a hold) gets all of it.
    mDelta = mTime - mLastFrameTime;
    // With the last frame at 0.2 and a tween step to 0.3, step(0.2) brings mTime to 0.5 and mDelta
    // to 0.3.
    mLastFrameTime = mTime;
    // Routines that stood still over the step just past wait that much longer.
    if (mHold) holdRoutines(mDelta);
    // The hooks' answer replaces whatever expectExternalWork set before the frame; a call made
    // later in the frame stands until the next one.
    mExternalPending = runHooks();
    runStarts();
    runUpdates();
    runRoutines();
    mTweens.update(mTime);
    // Last, because it frees objects and routine frames that the loops above may still be walking
    // over.
    lateWork();
    mInFrame = false;
}

bool Engine::runHooks() {
    if (mHooks.empty()) return false;
    // Hooks added meanwhile wait for the next frame; hooks removed meanwhile (themselves too) are
    // only marked and erased once the pass is over, so none is destroyed while it runs.
    mRunningHooks = true;
    bool pending = false, removed = false;
    // mHooks neither grows nor shrinks during the pass. A hook marked after its turn is not
    // noticed here; it does not run again and goes at the next clean-up.
    for (size_t i = 0; i < mHooks.size(); ++i) {
        if (mHooks[i].removed) {
            removed = true;
            continue;
        }
        // Each unmarked hook runs even when an earlier one has already reported pending work.
        if (mHooks[i].fn()) pending = true;
    }
    mRunningHooks = false;
    if (removed || !mAddedHooks.empty()) {
        // Old entries go first and the new ones are appended, which keeps the hooks in the order
        // they were added.
        mHooks.erase(std::remove_if(mHooks.begin(), mHooks.end(), [](const Hook& h) { return h.removed; }),
                     mHooks.end());
        for (Hook& h : mAddedHooks)
            if (!h.removed) mHooks.push_back(std::move(h));
        mAddedHooks.clear();
    }
    return pending;
}

bool Engine::hasFrameHook(int id) const {
    // A hook that is marked but not yet erased already counts as gone.
    for (auto* list : {&mHooks, &mAddedHooks})
        for (const Hook& h : *list)
            if (h.id == id) return !h.removed;
    return false;
}

void Engine::advance(double seconds, double dt) {
    if (dt <= 0) dt = 1.0 / 60.0;
    // The last step is shortened to land on the end: advance(1.0, 0.3) makes steps of 0.3, 0.3,
    // 0.3 and 0.1.
    double end = mTime + seconds;
    while (mTime + EPS < end && !mQuit) step(std::min(dt, end - mTime));
}

double Engine::nextEventTime() const {
    const double own = nextFrameEventTime();
    // With a frame already due, the tweens need not be asked.
    if (own <= mTime) return own;
    return std::min(own, mTweens.nextEventTime());
}

bool Engine::tweenStepDue(double end, double& at) const {
    // While outside work is pending or a hold may apply, each moment has to be a whole frame. at
    // is written only when the answer is true.
    if (!mTweenSteps || mExternalPending || mayHold()) return false;
    const double own = nextFrameEventTime();
    if (own <= mTime + EPS) return false;
    const double tweens = mTweens.nextEventTime();
    // Strictly before anything a frame would do, so the frame's order (hooks, starts, updates,
    // routines, tweens) is kept wherever something else is due.
    if (!(tweens > mTime + EPS && tweens < own - EPS && tweens <= end)) return false;
    // With a routine due at 2.0 and a tween at 1.5, at becomes 1.5. Were both due at 2.0, one
    // frame would serve them together.
    at = tweens;
    return true;
}

void Engine::tweenStep(double at) {
    // mFrame, mDelta and mLastFrameTime are left alone, which is how the next frame comes to count
    // this stretch in its own step.
    mInFrame = true;
    mTime = at;
    mTweens.update(mTime);
    // A tween's callback may have destroyed objects or asked for a scene, so the late work is
    // needed here too.
    lateWork();
    mInFrame = false;
}

double Engine::nextFrameEventTime() const {
    // Every time at or before now means the same to the callers (a frame is due at once), so the
    // search stops at the first thing that is due now.
    if (!mStartQueue.empty() || !mPendingScene.empty() || mHasDestroyed) return mTime;
    double next = INF;
    // Asked once for the whole search, so that without a hold no routine costs a call to the hold
    // function.
    const bool mayHoldAny = mayHold();
    auto isHeld = [&](const RoutineState* s) { return mayHoldAny && this->isHeld(s); };
    for (auto& s : mRoutines) {
        if (s->cancelled || s->done() || s->ownerGone()) continue;
        switch (s->wait) {
            case RoutineState::Wait::Seconds:
                // Nothing of a routine is due while it stands still.
                if (s->wakeTime < next && !isHeld(s.get())) next = s->wakeTime;
                break;
            case RoutineState::Wait::Frame:
                if (mTime < next && !isHeld(s.get())) next = mTime;
                break;
            // The fast modes ask the condition here besides the call in runRoutines, so it may run
            // several times per frame and must not count on being asked once.
            case RoutineState::Wait::Until:
                // A condition that already holds is due on the very next frame.
                if (next > mTime && !isHeld(s.get()) && s->until && s->until()) next = mTime;
                break;
            // A Nested routine has no time of its own: the child it awaits is in mRoutines and is
            // looked at there.
            default:
                break;
        }
        if (next <= mTime) return next;
    }
    return next;
}

void Engine::advanceFast(double seconds) {
    double end = mTime + seconds;
    // Counts frames in a row that did not move the clock.
    int zeroFrames = 0;
    while (mTime + EPS < end && !mQuit) {
        double dt;
        if (mExternalPending) {
            // A web reply is on its way in real time: let it arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The clock moves at most a sixtieth of a second for each millisecond slept, so
            // waiting for a reply uses up simulated time as well.
            dt = std::min(1.0 / 60.0, end - mTime);
        } else {
            double at = 0.0;
            if (tweenStepDue(end, at)) {
                tweenStep(at);
                continue;
            }
            double next = nextEventTime();
            // With nothing due, next is infinity and the step goes straight to the end.
            dt = std::min(next, end) - mTime;
            if (dt < 0) dt = 0;
            // A routine that waits frame after frame must not stall the clock.
            if (dt <= EPS) {
                // A routine that waits one frame over and over gets 64 frames of zero length and
                // then one of 1/60 s, so a simulated second takes about 3900 frames.
                if (++zeroFrames > 64) {
                    dt = std::min(1.0 / 60.0, end - mTime);
                    zeroFrames = 0;
                }
            } else {
                zeroFrames = 0;
            }
        }
        step(dt);
    }
}

bool Engine::runFastUntil(const std::function<bool()>& pred, double maxSeconds) {
    double end = mTime + maxSeconds;
    while (!pred()) {
        // Time is up or quit was asked for, so pred has the last word.
        if (mTime + EPS >= end || mQuit) return pred();
        // One event at a time, so pred is checked after every step.
        double at = 0.0;
        if (tweenStepDue(end, at)) {
            tweenStep(at);
            continue;
        }
        double next = mExternalPending ? mTime + 1.0 / 60.0 : nextEventTime();
        double target = std::min(next, end);
        if (target <= mTime + EPS) {
            // Something is due now, so a frame runs without moving the clock.
            step(0.0);
            // Make sure repeated zero steps still move the clock eventually.
            if (!pred() && nextEventTime() <= mTime + EPS) {
                // The count lives on between calls, so many short calls that each make a few zero
                // steps still move the clock in the end.
                static thread_local int spins = 0;
                if (++spins > 64) {
                    spins = 0;
                    step(std::min(1.0 / 60.0, end - mTime));
                }
            }
        } else {
            if (mExternalPending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step(target - mTime);
        }
    }
    return true;
}

void Engine::runStarts() {
    if (mStartQueue.empty()) return;
    std::vector<Component*> queue;
    // Taking the queue away first lets start() queue further components; those wait for the next
    // frame.
    queue.swap(mStartQueue);
    for (Component* c : queue) {
        c->mStartQueued = false;
        if (c->mDestroyed || c->mStarted) continue;
        // Disabled again before its first frame: it is queued anew when it is next enabled.
        if (!c->isActiveAndEnabled()) continue;
        // Set before start() runs, so a component that stands in the queue twice is started once.
        c->mStarted = true;
        c->start();
    }
}

void Engine::runUpdates() {
    // Components registered during the pass lie beyond n and get their first update in a later
    // frame. The second bound guards against the list getting shorter.
    size_t n = mUpdaters.size();
    for (size_t i = 0; i < n && i < mUpdaters.size(); ++i) {
        Component* c = mUpdaters[i];
        if (c->mDestroyed || !c->mStarted || !c->isActiveAndEnabled()) continue;
        c->update();
    }
}

bool RoutineState::ownerGone() const {
    // The order matters: owner may point to freed memory, so the alive token is tested before
    // owner is followed. A routine without an owner counts as orphaned.
    return owner == nullptr || ownerAlive.expired() || owner->isDestroyedFlag();
}

void Engine::runRoutines() {
    size_t n = mRoutines.size();
    for (size_t i = 0; i < n && i < mRoutines.size(); ++i) {
        // Held by mRoutines until lateWork, even when a routine started now makes the list grow.
        RoutineState* s = mRoutines[i].get();
        if (s->cancelled || s->done() || s->ownerGone()) continue;
        // A routine started, resumed or put to wait in this frame is passed over, so even a wait
        // of zero seconds lasts until the next frame.
        if (s->waitFrame >= mFrame) continue;
        bool ready = false;
        switch (s->wait) {
            case RoutineState::Wait::Seconds:
                // The slack lets a frame that lands a rounding error before wakeTime still wake
                // the routine.
                ready = mTime + EPS >= s->wakeTime;
                break;
            case RoutineState::Wait::Frame:
            case RoutineState::Wait::None:
                ready = true;
                break;
            case RoutineState::Wait::Until:
                // A held routine's condition is not even asked.
                if (isHeld(s)) continue;
                ready = !s->until || s->until();
                break;
            case RoutineState::Wait::Nested:  // the routine it awaits goes on with it
            case RoutineState::Wait::Done:
                break;
        }
        // A held routine that waits for a frame simply stays ready and goes on in the first frame
        // after its release.
        if (ready && !isHeld(s)) resume(s);
    }
}

void Engine::setHold(std::function<bool(const Component*)> held, std::function<bool()> anyHeld) {
    mHold = std::move(held);
    // Tests mHold after it was set, so clearing the hold drops anyHeld with it and mayHold() is
    // false.
    mAnyHeld = mHold ? std::move(anyHeld) : nullptr;
}

bool Engine::isHeld(const RoutineState* s) const {
    // The gone test comes before the call, so the hold function is not handed a dead owner.
    return mHold && s->owner && !s->ownerGone() && mHold(s->owner);
}

void Engine::holdRoutines(double dt) {
    if (!mayHold()) return;
    // A wake time of 5.0 held over a step of 0.1 becomes 5.1. The other waits hold no time and
    // need no shift.
    for (auto& s : mRoutines)
        if (s->wait == RoutineState::Wait::Seconds && !s->cancelled && !s->done() && isHeld(s.get()))
            s->wakeTime += dt;
}

void Engine::resume(RoutineState* s) {
    // All of this must precede the resume, because the routine's next wait writes the same fields
    // while resume() is still running.
    s->wait = RoutineState::Wait::None;
    s->until = nullptr;
    s->waitFrame = mFrame;
    s->handle.resume();
}

std::shared_ptr<RoutineState> Engine::startRoutine(Component* owner, TimedRoutine routine) {
    // An empty routine yields null, while a dead owner yields a cancelled state, so callers have
    // to allow for both.
    if (!routine.valid()) return nullptr;
    auto h = routine.release();
    auto state = h.promise().state;
    state->handle = h;
    state->owner = owner;
    state->ownerAlive = owner ? owner->aliveToken() : std::weak_ptr<void>{};
    if (!owner || owner->isDestroyedFlag()) {
        // A dead owner starts nothing.
        h.destroy();
        state->handle = nullptr;
        state->cancelled = true;
        return state;
    }
    // Listed before the body runs, since that body may itself start routines and add to the list.
    mRoutines.push_back(state);
    state->waitFrame = mFrame;
    // Runs the body up to its first wait inside this call. A routine that ends there stays listed
    // until the late work drops it.
    h.resume();
    return state;
}

void Engine::stopRoutinesOf(Component* owner) {
    // Only marks them, so a routine may stop its own owner's routines while it runs; the frames
    // are destroyed later.
    for (auto& s : mRoutines)
        if (s->owner == owner) s->cancelled = true;
    // Makes nextFrameEventTime report a frame as due at once, so the clean-up does not wait for
    // some other event.
    mHasDestroyed = true;
}

// ---- late work --------------------------------------------------------------------------------

void Engine::lateWork() {
    destroyMarked();
    if (!mPendingScene.empty()) {
        std::string name;
        // Emptied before the load, so a loadScene call from the builder is kept for the next late
        // work instead of being lost.
        name.swap(mPendingScene);
        loadSceneNow(name);
    }
    if (!mRoutines.empty()) {
        // Drop finished and orphaned routines. Their frames are destroyed here, never while running.
        auto it =
            std::remove_if(mRoutines.begin(), mRoutines.end(), [](const std::shared_ptr<RoutineState>& s) {
                bool drop = s->cancelled || s->done() || s->ownerGone();
                if (drop && s->handle) {
                    s->handle.destroy();
                    s->handle = nullptr;
                    // Others may still share this state, such as a condition set by WaitRoutine,
                    // and they must see it as ended once its frame is gone.
                    if (!s->done()) s->cancelled = true;
                }
                return drop;
            });
        mRoutines.erase(it, mRoutines.end());
    }
}

// Moves the topmost destroyed objects into dead, which then owns them; their subtrees go along
// unsearched. Nothing moved there is freed yet, so the caller can still run onDestroy on it.
void Engine::collectDestroyed(std::vector<std::unique_ptr<SceneObject>>& dead) {
    // Roots first.
    for (size_t i = 0; i < mRoots.size();) {
        if (mRoots[i]->isDestroyed()) {
            dead.push_back(std::move(mRoots[i]));
            // The next object slides into slot i, so i moves on only when nothing was erased.
            mRoots.erase(mRoots.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Then destroyed children of live objects.
    std::vector<SceneObject*> stack;
    for (auto& r : mRoots) stack.push_back(r.get());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        auto& ch = o->mChildren;
        for (size_t i = 0; i < ch.size();) {
            if (ch[i]->isDestroyed()) {
                ch[i]->mParent = nullptr;
                dead.push_back(std::move(ch[i]));
                ch.erase(ch.begin() + static_cast<long>(i));
            } else {
                // Only live children are walked further.
                stack.push_back(ch[i].get());
                ++i;
            }
        }
        // Components removed on their own.
        auto& comps = o->mComponents;
        for (size_t i = 0; i < comps.size();) {
            if (comps[i]->mDestroyed) {
                Component* c = comps[i].get();
                // Called while the component is still whole and attached. Its raw pointers then
                // leave mUpdaters and mStartQueue before the erase below frees it.
                c->onDestroy();
                mUpdaters.erase(std::remove(mUpdaters.begin(), mUpdaters.end(), c), mUpdaters.end());
                mStartQueue.erase(std::remove(mStartQueue.begin(), mStartQueue.end(), c), mStartQueue.end());
                for (auto& s : mRoutines)
                    if (s->owner == c) s->cancelled = true;
                comps.erase(comps.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
}

void Engine::destroyMarked() {
    if (!mHasDestroyed) return;
    // Cleared before the work, so an onDestroy that marks something more sets it again for a later
    // pass.
    mHasDestroyed = false;
    std::vector<std::unique_ptr<SceneObject>> dead;
    collectDestroyed(dead);
    if (dead.empty()) return;
    // onDestroy for every component of the dead subtrees, then forget them everywhere.
    std::vector<Component*> gone;
    // Set when an object in a dead subtree has tween references; without one the pass over the
    // tweens is skipped.
    bool tweened = false;
    for (auto& d : dead)
        d->visit(
            [&](SceneObject* o) {
                tweened |= o->mTweenRefs > 0;
                for (auto& c : o->mComponents) {
                    c->onDestroy();
                    gone.push_back(c.get());
                }
            },
            false);
    if (!gone.empty()) {
        // Sorted once so that each list can be cleaned in a single pass with a binary search per
        // entry.
        std::sort(gone.begin(), gone.end());
        auto isGone = [&](Component* c) { return std::binary_search(gone.begin(), gone.end(), c); };
        mUpdaters.erase(std::remove_if(mUpdaters.begin(), mUpdaters.end(), isGone), mUpdaters.end());
        mStartQueue.erase(std::remove_if(mStartQueue.begin(), mStartQueue.end(), isGone), mStartQueue.end());
        for (auto& s : mRoutines)
            if (s->owner && isGone(s->owner)) s->cancelled = true;
    }
    // Routine frames may hold pointers into these objects: destroy them before the objects.
    for (auto& s : mRoutines) {
        if ((s->cancelled || s->ownerGone()) && s->handle) {
            s->handle.destroy();
            s->handle = nullptr;
            s->cancelled = true;
        }
    }
    // So do tweens: one pass for all of them.
    if (tweened) mTweens.forgetDestroyedTargets();
    // Frees the objects last, after the lists, routine frames and tweens have let go of them.
    dead.clear();
}

// ---- scenes -------------------------------------------------------------------------------

void Engine::registerScene(const std::string& name, std::function<void()> builder) {
    // A name registered again replaces its earlier builder.
    mScenes[name] = std::move(builder);
}

bool Engine::hasScene(const std::string& name) const {
    return mScenes.count(name) > 0;
}

void Engine::loadScene(const std::string& name) {
    // Checked at the call, so an unknown name is reported at once and leaves a pending load as it
    // was.
    if (!hasScene(name)) {
        Log::error("Scene '" + name +
                   "' couldn't be loaded because it has not been added to the build settings");
        return;
    }
    // One load is kept: a later request in the same frame replaces the earlier one.
    mPendingScene = name;
}

void Engine::loadSceneNow(const std::string& name) {
    auto it = mScenes.find(name);
    if (it == mScenes.end()) {
        Log::error("Scene '" + name +
                   "' couldn't be loaded because it has not been added to the build settings");
        return;
    }
    // The old scene is cleared away before the builder runs, so the new objects are added only
    // beside those that survive a load.
    for (auto& r : mRoots)
        if (!r->survivesLoad()) r->destroy();
    destroyMarked();
    // Set before the builder runs, so code it calls already sees the new name.
    mActiveScene = name;
    auto builder = it->second;  // the builder may register scenes
    builder();
    if (onSceneLoaded) onSceneLoaded(name);
}

// ---- objects ------------------------------------------------------------------------------

void Engine::adoptRoot(std::unique_ptr<SceneObject> obj) {
    obj->mParent = nullptr;
    mRoots.push_back(std::move(obj));
}

// Hands ownership to the caller and keeps the order of the other roots; returns null when obj is
// not a root.
std::unique_ptr<SceneObject> Engine::releaseRoot(SceneObject* obj) {
    for (auto it = mRoots.begin(); it != mRoots.end(); ++it)
        if (it->get() == obj) {
            auto own = std::move(*it);
            mRoots.erase(it);
            return own;
        }
    return nullptr;
}

int Engine::rootIndex(const SceneObject* obj) const {
    for (size_t i = 0; i < mRoots.size(); ++i)
        if (mRoots[i].get() == obj) return static_cast<int>(i);
    return -1;
}

void Engine::setRootIndex(SceneObject* obj, int index) {
    int cur = rootIndex(obj);
    if (cur < 0) return;
    // obj was found, so there is at least one root and the clamp's upper bound is never below
    // zero.
    index = std::clamp(index, 0, static_cast<int>(mRoots.size()) - 1);
    if (index == cur) return;
    ++obj->mOrderStamp;
    ++SceneObject::sDrawStamp;
    auto own = std::move(mRoots[static_cast<size_t>(cur)]);
    mRoots.erase(mRoots.begin() + cur);
    // index is the place after the move: from A, B, C, D, moving A to 2 gives B, C, A, D.
    mRoots.insert(mRoots.begin() + index, std::move(own));
}

SceneObject* Engine::findObject(const std::string& name, bool includeInactive) const {
    SceneObject* found = nullptr;
    for (auto& r : mRoots) {
        if (found) break;
        if (r->isDestroyed()) continue;
        r->visit(
            [&](SceneObject* o) {
                // The visitor cannot end the walk early, so found guards the first match against
                // later ones.
                if (!found && !o->isDestroyed() && o->name() == name &&
                    (includeInactive || o->activeInHierarchy()))
                    found = o;
            },
            !includeInactive);
    }
    return found;
}

size_t Engine::objectCount() const {
    size_t n = 0;
    for (auto& r : mRoots) r->visit([&](SceneObject*) { ++n; }, false);
    return n;
}

void Engine::queueStart(Component* c) {
    // No test for duplicates is made here; runStarts clears mStartQueued and skips what has
    // started.
    mStartQueue.push_back(c);
}

void Engine::registerUpdate(Component* c) {
    // Nothing filters repeats, so a component registered twice would be updated twice a frame.
    mUpdaters.push_back(c);
}

int Engine::addFrameHook(std::function<bool()> hook) {
    int id = mNextHook++;
    (mRunningHooks ? mAddedHooks : mHooks).push_back(Hook{id, std::move(hook), false});
    return id;
}

void Engine::removeFrameHook(int id) {
    for (auto* list : {&mHooks, &mAddedHooks})
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].id == id) {
                // A hook may remove itself, and erasing it now would destroy the function being
                // executed. An unknown id changes nothing.
                if (mRunningHooks)
                    (*list)[i].removed = true;
                else
                    list->erase(list->begin() + static_cast<long>(i));
                return;
            }
}

// ---- routine awaiters ---------------------------------------------------------------------

void TimedRoutine::promise_type::unhandled_exception() {
    // Rethrowing is the way to get at the exception's type here. It is logged and goes no further,
    // so the frame loop carries on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::error(std::string("routine stopped by an exception: ") + e.what());
    } catch (...) {
        Log::error("routine stopped by an unknown exception");
    }
}

void WaitSeconds::await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const {
    auto& s = *h.promise().state;
    s.wait = RoutineState::Wait::Seconds;
    // A negative wait counts as zero. At time 1.0, a wait of 2 gives a wake time of 3.0.
    s.wakeTime = Engine::get().time() + (seconds > 0 ? seconds : 0);
    s.waitFrame = Engine::get().frameCount();
}

void WaitFrame::await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const {
    auto& s = *h.promise().state;
    s.wait = RoutineState::Wait::Frame;
    s.waitFrame = Engine::get().frameCount();
}

void WaitUntil::await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const {
    auto& s = *h.promise().state;
    s.wait = RoutineState::Wait::Until;
    s.until = pred;
    s.waitFrame = Engine::get().frameCount();
}

void WaitRoutine::await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const {
    auto& s = *h.promise().state;
    s.wait = RoutineState::Wait::Until;
    auto other = this->other;
    // Captures a copy of other and not this awaiter. The end is found by asking once a frame,
    // unlike a nested routine, which resumes its parent directly.
    s.until = [other] { return other->done() || other->cancelled; };
    s.waitFrame = Engine::get().frameCount();
}

bool TimedRoutine::NestedAwaiter::await_ready() {
    return !routine->valid();
}

bool TimedRoutine::NestedAwaiter::await_suspend(coro::coroutine_handle<promise_type> h) {
    auto& s = *h.promise().state;
    // The child gets the same owner, so a hold or stop of that owner reaches both. It has already
    // run to its first wait when this returns.
    child = Engine::get().startRoutine(s.owner, std::move(*routine));
    // Ended (or could not start) without waiting: the awaiting routine goes straight on.
    if (!child || child->done() || child->cancelled) return false;
    // Linked only now: a child that ended during its first run found no continuation, and the
    // check above let the parent go on.
    child->continuation = h;
    child->awaiting = h.promise().state;
    s.wait = RoutineState::Wait::Nested;
    s.waitFrame = Engine::get().frameCount();
    return true;
}

void TimedRoutine::promise_type::FinalAwaiter::await_suspend(
    coro::coroutine_handle<promise_type> h) noexcept {
    RoutineState& s = *h.promise().state;
    s.wait = RoutineState::Wait::Done;
    const std::shared_ptr<RoutineState> parent = s.awaiting.lock();
    // The parent may have been stopped or have lost its owner while the child ran, and resuming it
    // then could touch a destroyed frame.
    if (!s.continuation || !parent || parent->cancelled || parent->ownerGone() ||
        parent->wait != RoutineState::Wait::Nested)
        return;
    // Cleared before the resume, because the parent's next wait will write these fields.
    parent->wait = RoutineState::Wait::None;
    parent->waitFrame = Engine::get().frameCount();
    // The parent goes on within this call, in the same frame in which the child ended.
    s.continuation.resume();
}

}  // namespace platform
