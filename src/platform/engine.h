#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace platform {

// The frame loop, the loaded scene and the virtual clock. One per process (Engine::get()).
// A frame: input hooks -> start of new components -> update -> routines whose waits are over
// -> tweens -> late work (destruction, scene load).
class Engine {
  public:
    static Engine& get() { return sEngine ? *sEngine : create(); }
    // Destroys every object, routine and tween and starts the clock again (tests, start-up).
    static void reset();

    double time() const { return mTime; }
    double deltaTime() const { return mDelta; }
    uint64_t frameCount() const { return mFrame; }

    // One frame of dt seconds.
    void step(double dt);
    // Fixed steps of dt until `seconds` have passed.
    void advance(double seconds, double dt = 1.0 / 60.0);
    // Jumps from event to event (next routine wake-up or tween boundary) until `seconds` have
    // passed; a frame is still run for every pending one-frame wait.
    void advanceFast(double seconds);
    // Fast mode until pred() holds or maxSeconds pass; returns pred().
    bool runFastUntil(const std::function<bool()>& pred, double maxSeconds);
    // In fast mode a moment when only tweens have something to do (one ends and calls back, or
    // starts after its delay) is a tween step, not a frame: the tweens are worked out at it and
    // nothing else, and the next frame gets the whole time since the last frame as its step. A coin
    // wobbling for ever in a dialog nobody sees no longer makes the frames of a simulated match.
    // On by default; off, every such moment is a frame. Cleared by reset().
    void setTweenSteps(bool on) { mTweenSteps = on; }
    // The time of the next thing that will happen by itself (routine or tween), or infinity.
    double nextEventTime() const;
    // True while a tween moves something, so the next frame will differ from this one.
    bool animating() const { return mTweens.animating(mTime); }

    // Scenes: builders by name; a load happens at the end of the frame.
    void registerScene(const std::string& name, std::function<void()> builder);
    bool hasScene(const std::string& name) const;
    void loadScene(const std::string& name);
    // Immediate load, for start-up outside a frame.
    void loadSceneNow(const std::string& name);
    const std::string& activeScene() const { return mActiveScene; }
    // Called after a scene was built (the app uses it to log and to reset input).
    std::function<void(const std::string&)> onSceneLoaded;

    // Objects.
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return mRoots; }
    SceneObject* findObject(const std::string& name, bool includeInactive = false) const;
    template <typename T>
    T* findComponent(bool includeInactive = false) const {
        for (auto& r : mRoots) {
            if (r->isDestroyed()) continue;
            if (auto* c = r->getComponentInChildren<T>(includeInactive)) return c;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> findComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& r : mRoots)
            if (!r->isDestroyed())
                r->visit(
                    [&](SceneObject* o) {
                        if (o->isDestroyed()) return;
                        for (auto& c : o->components())
                            if (Component::isA<T>(c.get())) out.push_back(static_cast<T*>(c.get()));
                    },
                    !includeInactive);
        return out;
    }
    size_t objectCount() const;

    // Hooks run at the start of every frame (input dispatch, web replies). A hook returning
    // true says it has outside work pending (a web request), so fast mode must not leap ahead.
    int addFrameHook(std::function<bool()> hook);
    void removeFrameHook(int id);
    // Work begun outside the frames (a request sent, a socket opened) that a hook will poll: the
    // next frame comes as if a hook had said so, and its hooks tell whether the work goes on.
    void expectExternalWork() { mExternalPending = true; }
    bool hasFrameHook(int id) const;

    // Routines and tweens.
    std::shared_ptr<RoutineState> startRoutine(Component* owner, TimedRoutine routine);
    void stopRoutinesOf(Component* owner);
    // While `held` names a routine's owner, the routine stands still: it does not wake, and every
    // second it stands still is added to its wait, so it ends as much later as it was held (the
    // table behind a full-screen ad). Empty: nothing is held. Cleared by reset().
    // `anyHeld`, when given, says cheaply whether held() may say yes for anyone at the moment
    // (false: nothing is held), so a frame asks it once instead of asking held() per routine.
    void setHold(std::function<bool(const Component* owner)> held, std::function<bool()> anyHeld = nullptr);
    size_t routineCount() const { return mRoutines.size(); }
    TweenManager& tweens() { return mTweens; }

    // How much larger than made the labels that grow are drawn (the player's text size: 1, 1.25,
    // 1.5); set by the program from the settings and by the settings screen.
    float labelScale() const { return mLabelScale; }
    void setLabelScale(float scale) { mLabelScale = scale > 0.0f ? scale : 1.0f; }

    // Ends the frame loop of the program (logged, so runs can tell how they ended).
    void quit();
    bool quitRequested() const { return mQuit; }
    // A frame hook said outside work (a web reply) is on its way: keep stepping to receive it.
    bool externalPending() const { return mExternalPending; }

    // Internal: objects tell the engine about themselves.
    void adoptRoot(std::unique_ptr<SceneObject> obj);
    std::unique_ptr<SceneObject> releaseRoot(SceneObject* obj);
    void queueStart(Component* c);
    void registerUpdate(Component* c);
    void noteDestroyed() { mHasDestroyed = true; }
    int rootIndex(const SceneObject* obj) const;
    void setRootIndex(SceneObject* obj, int index);

  private:
    Engine() = default;
    static Engine& create();
    static inline Engine* sEngine = nullptr;
    void runStarts();
    void runUpdates();
    void runRoutines();
    void lateWork();
    void destroyMarked();
    void collectDestroyed(std::vector<std::unique_ptr<SceneObject>>& roots);
    void resume(RoutineState* s);
    bool runHooks();
    bool isHeld(const RoutineState* s) const;
    void holdRoutines(double dt);
    // What a frame would do next by itself (routines, starts, late work), tweens left out.
    double nextFrameEventTime() const;
    bool tweenStepDue(double end, double& at) const;
    void tweenStep(double at);

    double mTime = 0.0;
    double mLastFrameTime = 0.0;
    bool mTweenSteps = true;
    double mDelta = 0.0;
    uint64_t mFrame = 0;
    bool mQuit = false;
    bool mInFrame = false;
    float mLabelScale = 1.0f;
    bool mHasDestroyed = false;
    bool mExternalPending = false;
    std::vector<std::unique_ptr<SceneObject>> mRoots;
    std::vector<Component*> mStartQueue;
    std::vector<Component*> mUpdaters;
    std::vector<std::shared_ptr<RoutineState>> mRoutines;
    TweenManager mTweens;
    std::map<std::string, std::function<void()>> mScenes;
    std::string mActiveScene;
    std::string mPendingScene;
    struct Hook {
        int id;
        std::function<bool()> fn;
        bool removed;
    };
    std::vector<Hook> mHooks;       // in the order they were added (ids only grow)
    std::vector<Hook> mAddedHooks;  // added while the hooks run: they start on the next frame
    bool mRunningHooks = false;
    int mNextHook = 1;
    std::function<bool(const Component*)> mHold;
    std::function<bool()> mAnyHeld;
    bool mayHold() const { return mHold && (!mAnyHeld || mAnyHeld()); }
};

inline Engine& engine() {
    return Engine::get();
}

// Single-instance helper: the first component of a type becomes the instance; a later one
// destroys its own object. Returns true when `self` is (now) the instance.
template <typename T>
bool claimSingleInstance(T* self, T*& instance) {
    if (instance == nullptr || instance == self) {
        instance = self;
        return true;
    }
    self->sceneObject()->destroy();
    return false;
}

}  // namespace platform
