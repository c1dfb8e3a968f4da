#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/easing.h"
#include "platform/scene.h"

namespace platform {

enum class LoopType { Restart, Yoyo };
class TweenManager;
template <typename T>
class TweenHandle;

// One movement over time. Tweens start playing when created and die with their target
// object (and with their owner, when one is set) without calling their completion callback.
//
// A Tween is a handle: the movement itself is a plain record in the tween manager's flat
// storage, so the frame's tween pass walks an array instead of chasing one heap object per
// tween. Keep it through a TweenPtr; the record stays readable (isComplete, isActive) for as long
// as a TweenPtr to it exists.
class Tween {
  public:
    Tween& setEase(Ease e);
    Tween& setDelay(double d);
    // loops = -1 repeats for ever.
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    // End value is taken as an offset from the start value.
    Tween& setRelative(bool on = true);
    Tween& onComplete(std::function<void()> fn);
    // The callback's owner: when it is destroyed, the tween dies too.
    Tween& setOwner(const SceneObject* owner);
    Tween& setOwner(const Component* owner);

    void kill(bool complete = false);
    bool isActive() const;
    bool isComplete() const;
    double duration() const;
    double delay() const;
    Ease ease() const;
    SceneObject* target() const;

    // Drives the tween to `elapsed` seconds after its start. Returns true once it is over.
    bool goTo(double elapsed);
    // The next moment (in elapsed seconds) after `elapsed` at which something happens.
    double nextEventAfter(double elapsed) const;
    // True while the tween moves something from frame to frame at `elapsed` (past its delay,
    // before its end); a pure timer never does. The window draws every frame only then.
    bool animatesAt(double elapsed) const;
    double totalDuration() const;

  protected:
    template <typename T>
    friend class TweenHandle;
    friend class TweenManager;
    static constexpr uint32_t NONE = std::numeric_limits<uint32_t>::max();
    Tween() = default;
    explicit Tween(uint32_t id) : mId(id) {}
    // Both setOwner forms: the owner's alive token, or none.
    Tween& ownBy(std::weak_ptr<void> alive, bool owned);
    uint32_t mId = NONE;
};

// Tweens placed on a timeline; the sequence plays them as one tween.
class Sequence : public Tween {
  public:
    Sequence& append(const TweenHandle<Tween>& t);
    Sequence& join(const TweenHandle<Tween>& t);  // starts with the previously appended tween
    Sequence& insert(double at, const TweenHandle<Tween>& t);
    Sequence& appendInterval(double seconds);
    Sequence& appendCallback(std::function<void()> fn);
    Sequence& insertCallback(double at, std::function<void()> fn);

  protected:
    template <typename T>
    friend class TweenHandle;
    Sequence() = default;
    explicit Sequence(uint32_t id) : Tween(id) {}
};

// Shared ownership of a tween record, like a shared pointer but without a heap block of its own:
// the count lives in the record.
template <typename T>
class TweenHandle {
  public:
    TweenHandle() = default;
    TweenHandle(std::nullptr_t) {}
    TweenHandle(const TweenHandle& o) : mT(o.mT.mId) { retain(); }
    TweenHandle(TweenHandle&& o) noexcept : mT(o.mT.mId) { o.mT.mId = Tween::NONE; }
    template <typename U, typename = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    TweenHandle(const TweenHandle<U>& o) : mT(o.id()) {
        retain();
    }
    ~TweenHandle() { release(); }
    TweenHandle& operator=(const TweenHandle& o) {
        if (o.mT.mId != mT.mId) {
            TweenHandle copy(o);
            swap(copy);
        }
        return *this;
    }
    TweenHandle& operator=(TweenHandle&& o) noexcept {
        if (this != &o) {
            release();
            mT.mId = o.mT.mId;
            o.mT.mId = Tween::NONE;
        }
        return *this;
    }
    TweenHandle& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    T* operator->() const { return const_cast<T*>(&mT); }
    T& operator*() const { return const_cast<T&>(mT); }
    T* get() const { return mT.mId == Tween::NONE ? nullptr : const_cast<T*>(&mT); }
    explicit operator bool() const { return mT.mId != Tween::NONE; }
    void reset() {
        release();
        mT.mId = Tween::NONE;
    }
    void swap(TweenHandle& o) noexcept { std::swap(mT.mId, o.mT.mId); }
    uint32_t id() const { return mT.mId; }
    template <typename U>
    bool operator==(const TweenHandle<U>& o) const {
        return id() == o.id();
    }
    bool operator==(std::nullptr_t) const { return mT.mId == Tween::NONE; }

  private:
    friend class TweenManager;
    struct Adopt {};
    TweenHandle(uint32_t id, Adopt) : mT(id) {}  // takes over a count already made
    inline void retain() const;
    inline void release() const;
    T mT;
};
using TweenPtr = TweenHandle<Tween>;
using SequencePtr = TweenHandle<Sequence>;

// Runs the tweens in place: tweens that callbacks start during update() join after it (as they
// would have on the next frame), and tweens killed, finished or taken into a sequence are only
// marked, then swept out once the pass is over, so nothing is copied per frame.
//
// Storage: the per-frame fields of every tween sit in one array of small records (what the pass
// reads for a tween is one record and its target); what only creation, the end or a loop needs
// (callbacks, owner, end value, loop state) lives beside it in blocks that never move, so a
// callback may start tweens while it runs. Slots are reused once no handle refers to them.
class TweenManager {
  public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    void update(double now);
    void killAll();
    void killTweensOf(const SceneObject* target, bool complete = false);
    size_t activeCount() const;
    double nextEventTime() const;  // absolute engine time, or infinity
    // Whether any tween moves something at engine time `now` (see Tween::animatesAt).
    bool animating(double now) const;

    // The engine tells us before it frees destroyed objects (and an object freed in any other way
    // tells us itself), so a record never points at freed memory.
    void forgetDestroyedTargets();
    void forgetTarget(const SceneObject* obj);

    static TweenManager& instance() { return *sInstance; }

    enum class Kind : uint8_t {
        LocalPos,
        WorldPos,
        LocalRot,
        WorldRot,
        Scale,
        PunchScale,
        PunchPos,
        PunchRot,
        Value,
        Call,
        Sequence,
    };
    // The factories in tween:: make their records here.
    TweenPtr createVec(Kind kind, SceneObject* target, glm::vec3 to, double duration, uint8_t axes);
    TweenPtr createPunch(Kind kind, SceneObject* target, glm::vec3 punch, double duration, int vibrato,
                         float elasticity);
    TweenPtr createValue(float from, float to, double duration, std::function<void(float)> setter,
                         SceneObject* target);
    TweenPtr createCall(double seconds, std::function<void()> fn, SceneObject* target);
    SequencePtr createSequence();

  private:
    friend class Tween;
    friend class Sequence;
    template <typename T>
    friend class TweenHandle;

    enum Flag : uint16_t {
        STARTED = 1u << 0,
        COMPLETE = 1u << 1,
        KILLED = 1u << 2,
        REMOVED = 1u << 3,  // taken out of the manager (into a sequence)
        LISTED = 1u << 4,   // in the run list (or the list of those started during update)
        RELATIVE = 1u << 5,
        HAS_TARGET = 1u << 6,
        HAS_OWNER = 1u << 7,
        YOYO = 1u << 8,
        ANIMATES = 1u << 9,  // off for a timer that only calls back
        FREE = 1u << 10,
        // Started, a move, turn or scale in its one and only loop: the frame's pass works it out
        // on its short way (its owner, if it has one, still asked whether it lives).
        FAST = 1u << 11,
    };
    static constexpr uint16_t OVER = KILLED | COMPLETE;

    // What the frame's pass reads for a tween: one cache line.
    struct alignas(64) Hot {
        SceneObject* target = nullptr;
        double start = 0.0;
        double duration = 0.0;
        double delay = 0.0;
        glm::vec3 from{0.0f};
        glm::vec3 delta{0.0f};  // a punch: the punch
        int32_t loops = 1;
        Kind kind = Kind::Call;
        uint8_t ease = static_cast<uint8_t>(Ease::OutQuad);
        uint16_t flags = 0;
    };
    struct SequenceEntry {
        double at = 0.0;
        TweenPtr tween;              // or
        std::function<void()> call;  // a callback
        bool called = false;
    };
    struct SequenceData {
        std::vector<SequenceEntry> entries;
        double lastAppendAt = 0.0;
    };
    // What creation, the end, loops and callbacks need. freeSlot() puts every field back to its
    // start value in place: a field added here is reset there too.
    struct Cold {
        glm::vec3 to{0.0f};
        glm::vec3 end{0.0f};
        uint8_t axes = 7;
        int lastLoop = 0;
        int vibrato = 0;
        float elasticity = 1.0f;
        float valueFrom = 0.0f, valueTo = 0.0f;
        uint32_t refs = 0;
        std::weak_ptr<void> ownerAlive;
        std::function<void()> onComplete;
        std::function<void(float)> setter;
        std::unique_ptr<SequenceData> seq;
    };
    static_assert(sizeof(Hot) == 64);
    static constexpr uint32_t BLOCK_BITS = 8;
    static constexpr uint32_t BLOCK = 1u << BLOCK_BITS;

    Hot& hot(uint32_t id) { return mHot[id]; }
    const Hot& hot(uint32_t id) const { return mHot[id]; }
    Cold& cold(uint32_t id) { return mCold[id >> BLOCK_BITS][id & (BLOCK - 1)]; }
    const Cold& cold(uint32_t id) const { return mCold[id >> BLOCK_BITS][id & (BLOCK - 1)]; }

    uint32_t create(Kind kind, SceneObject* target, double duration);
    void retain(uint32_t id) { ++cold(id).refs; }
    void release(uint32_t id) {
        if (--cold(id).refs == 0 && !(mHot[id].flags & LISTED)) freeSlot(id);
    }
    void freeSlot(uint32_t id);
    void flushFrees();
    void listNew(uint32_t id);
    void removeFromRun(uint32_t id);  // into a sequence
    void sweep();
    void mergeAdded();

    void refreshFast(uint32_t id);
    bool targetGone(uint32_t id) const;
    bool goTo(uint32_t id, double elapsed);
    void capture(uint32_t id);
    void apply(uint32_t id, float eased);
    void applySequence(uint32_t id, float eased);
    void resetSequenceForLoop(uint32_t id);
    void callComplete(uint32_t id);
    void kill(uint32_t id, bool complete);
    double nextEventAfter(uint32_t id, double elapsed) const;
    bool animatesAt(uint32_t id, double elapsed) const;
    double totalDuration(uint32_t id) const;
    SceneObject* liveTarget(uint32_t id) const;

    // Counts the game's code running inside a callback of ours: slots freed meanwhile are only
    // queued, so the record whose callback runs stays where it is.
    struct UserCall {
        explicit UserCall(TweenManager& m) : m(m) { ++m.mCallDepth; }
        ~UserCall() {
            if (--m.mCallDepth == 0 && !m.mPendingFree.empty()) m.flushFrees();
        }
        TweenManager& m;
    };

    // The last point worked out on the short way, by curve: the same time into a tween of the
    // same length gives the same eased value.
    struct EaseMemo {
        double t = std::numeric_limits<double>::quiet_NaN();
        double duration = std::numeric_limits<double>::quiet_NaN();
        float eased = 0.0f;
    };
    EaseMemo mEaseMemo[EASE_COUNT];
    std::vector<Hot> mHot;
    std::vector<std::unique_ptr<Cold[]>> mCold;
    std::vector<uint32_t> mFree;
    std::vector<uint32_t> mPendingFree;
    std::vector<uint32_t> mRun;    // in the order the tweens were started
    std::vector<uint32_t> mAdded;  // started during update()
    int mCallDepth = 0;
    bool mUpdating = false;
    bool mNeedSweep = false;
    static TweenManager* sInstance;
};

template <typename T>
void TweenHandle<T>::retain() const {
    if (mT.mId != Tween::NONE) TweenManager::instance().retain(mT.mId);
}

template <typename T>
void TweenHandle<T>::release() const {
    if (mT.mId != Tween::NONE) TweenManager::instance().release(mT.mId);
}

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
