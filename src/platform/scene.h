#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

class SceneObject;
class Engine;
class TweenManager;
class TimedRoutine;
struct RoutineState;

// A behaviour attached to a scene object. The object owns it.
class Component {
  public:
    virtual ~Component() = default;

    SceneObject* sceneObject() const { return mObject; }
    SceneObject* gameObject() const { return mObject; }

    bool enabled() const { return mEnabled; }
    void setEnabled(bool on);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Runs the routine at once up to its first wait; it then belongs to this component
    // and dies with its object.
    std::shared_ptr<RoutineState> startRoutine(TimedRoutine routine);
    void stopAllRoutines();

    // Life cycle hooks.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void onDestroy() {}
    // Components that override update() return true so the frame loop calls them.
    virtual bool wantsUpdate() const { return false; }

    // Copy for cloning a template object; components that cannot be copied return nullptr.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }

    std::weak_ptr<void> aliveToken() const {
        // Made on first request: most components are never asked.
        if (!mAliveToken) mAliveToken = std::make_shared<int>(0);
        return mAliveToken;
    }
    bool isDestroyedFlag() const { return mDestroyed; }

    // Whether c is a T, as dynamic_cast would say, answered once per component class: lookups
    // by type run on every frame and dynamic_cast walks the class tree each time.
    template <typename T>
    static bool isA(const Component* c) {
        const std::type_info* type = c->mType;
        if (type == &typeid(T)) return true;
        static thread_local std::vector<std::pair<const std::type_info*, bool>> seen;
        for (auto& [t, yes] : seen)
            if (t == type) return yes;
        bool yes = dynamic_cast<const T*>(c) != nullptr;
        seen.emplace_back(type, yes);
        return yes;
    }

  private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* mObject = nullptr;
    const std::type_info* mType = &typeid(Component);  // the class it was made as
    bool mEnabled = true;
    bool mLiveEnabled = false;  // last state reported through onEnable/onDisable
    bool mStarted = false;
    bool mStartQueued = false;
    bool mDestroyed = false;
    mutable std::shared_ptr<int> mAliveToken;
};

// Helper for components that can be copied when a template is cloned.
template <typename T>
class CloneableComponent : public Component {
  public:
    std::unique_ptr<Component> clone() const override {
        auto c = std::make_unique<T>(static_cast<const T&>(*this));
        return c;
    }
};

// A node of the display tree.
class SceneObject {
  public:
    explicit SceneObject(std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // Creates an object in the loaded scene (parent null) or under a parent.
    static SceneObject* create(const std::string& name, SceneObject* parent = nullptr);
    // Deep copy of this object (children and cloneable components), placed under parent.
    SceneObject* instantiate(SceneObject* parent = nullptr) const;

    const std::string& name() const { return mName; }
    void setName(const std::string& n) {
        mName = n;
        ++sStructureStamp;
    }
    // Changes whenever an object is made, renamed, moved in the tree or destroyed anywhere, so a
    // lookup by name may be kept for as long as it stays the same.
    static uint64_t structureStamp() { return sStructureStamp; }
    // Changes whenever what is drawn, and in which order, may have changed other than by a move or
    // a component's own fields: an object made, moved in the tree or in the draw order, switched on
    // or off, destroyed; a component added, removed, enabled or disabled. While it stays the same a
    // renderer may keep the list of what it draws and look only at those things themselves.
    static uint64_t drawStamp() {
        return sStructureStamp * 0x9e3779b97f4a7c15ull + sActivityStamp * 0x2545f4914f6cdd1dull + sDrawStamp;
    }

    bool activeSelf() const { return mActive; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    SceneObject* parent() const { return mParent; }
    size_t childCount() const { return mChildren.size(); }
    SceneObject* child(size_t i) const { return mChildren[i].get(); }
    std::vector<SceneObject*> children() const;
    // A direct child by name; "a/b" walks down a path.
    SceneObject* findChild(const std::string& name) const;
    // Depth-first search of the whole subtree.
    SceneObject* findDescendant(const std::string& name) const;
    // Re-parent; with keepWorld the world position, rotation and scale are kept.
    void setParent(SceneObject* newParent, bool keepWorld = true);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();

    // Transform: local position, Euler rotation in degrees (applied z, x, y like the usual engines),
    // and scale.
    glm::vec3 localPosition() const { return mPos; }
    glm::vec3 localEulerAngles() const { return mEuler; }
    glm::vec3 localScale() const { return mScale; }
    void setLocalPosition(glm::vec3 p) {
        mPos = p;
        transformChanged();
    }
    void setLocalEulerAngles(glm::vec3 e) {
        mEuler = e;
        transformChanged();
    }
    void setLocalScale(glm::vec3 s) {
        mScale = s;
        transformChanged();
    }
    glm::mat4 localMatrix() const;
    // Kept from one call to the next until this object or an ancestor moves.
    const glm::mat4& worldMatrix() const {
        if (mWorldStale || !mWorldCache) return refreshWorld();
        return mWorldCache->world;
    }
    // The inverse of worldMatrix(), kept the same way.
    const glm::mat4& worldInverse() const {
        if (mInverseStale || mWorldStale || !mWorldCache) return refreshInverse();
        return mWorldCache->inverse;
    }
    glm::vec3 worldPosition() const {
        if (!mParent) return mPos;
        return glm::vec3(mParent->worldMatrix() * glm::vec4(mPos, 1.0f));
    }
    void setWorldPosition(glm::vec3 p) {
        if (!mParent) {
            setLocalPosition(p);
            return;
        }
        setLocalPosition(glm::vec3(mParent->worldInverse() * glm::vec4(p, 1.0f)));
    }
    // Rotation of the whole chain as Euler angles (degrees).
    glm::vec3 worldEulerAngles() const;
    void setWorldEulerAngles(glm::vec3 e);
    glm::vec3 lossyScale() const;

    template <typename T, typename... A>
    T* addComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    template <typename T>
    T* getComponent() const {
        for (auto& c : mComponents)
            if (!c->mDestroyed && Component::isA<T>(c.get())) return static_cast<T*>(c.get());
        return nullptr;
    }
    template <typename T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : mChildren)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return mComponents; }
    void removeComponent(Component* c);

    // Destroyed at the end of the frame; from now on it is treated as gone.
    void destroy();
    bool isDestroyed() const { return mDestroyed; }
    // Survives scene loads (only meaningful for objects without a parent).
    void dontDestroyOnLoad() { mSurvivesLoad = true; }
    bool survivesLoad() const { return mSurvivesLoad; }

    // Draw layer of a root object: higher layers draw over lower ones (dialogs, ads).
    int sortingOrder() const { return mSortingOrder; }
    void setSortingOrder(int order) {
        if (order != mSortingOrder) ++mOrderStamp, ++sDrawStamp;
        mSortingOrder = order;
    }
    // Changes whenever this object moves in the draw order (sibling index, parent, sorting
    // order), so a renderer can tell that its subtree must be drawn again.
    uint32_t orderStamp() const { return mOrderStamp; }

    // A weak token that lets tweens, routines and callbacks tell whether this object still exists.
    std::weak_ptr<void> aliveToken() const {
        // Made on first request: most objects are never asked.
        if (!mAlive) mAlive = std::make_shared<int>(0);
        return mAlive;
    }

    // The user-visible draw order walk: this object, then its children in sibling order.
    template <typename F>
    void visit(F&& f, bool activeOnly = true) {
        if (activeOnly && !mActive) return;
        f(this);
        for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->visit(f, activeOnly);
    }

  private:
    friend class Engine;
    friend class Component;
    friend class TweenManager;
    void attach(std::unique_ptr<Component> c);
    // This object's world transform and its subtree's are stale (a node that is stale already
    // has a stale subtree, so the walk stops there).
    void transformChanged() {
        if (!mWorldStale) markWorldStale();
    }
    void markWorldStale();
    const glm::mat4& refreshWorld() const;
    const glm::mat4& refreshInverse() const;
    // Fires onEnable/onDisable for the subtree after an activity change.
    void refreshEnabled(const bool* parentInHierarchy = nullptr, uint64_t stamp = 0);
    void markDestroyed();
    std::unique_ptr<SceneObject> detach();  // remove from parent (or root list), keep alive

    // What a frame's tween pass touches for an object comes first, so it is one cache line.
    glm::vec3 mPos{0.0f};
    glm::vec3 mEuler{0.0f};
    glm::vec3 mScale{1.0f};
    mutable bool mWorldStale = true;
    mutable bool mInverseStale = true;
    bool mDestroyed = false;
    bool mActive = true;
    SceneObject* mParent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> mChildren;
    // Kept out of line: most objects never have their world transform asked for, and the frame's
    // hot loops touch many objects, so they stay small.
    struct WorldCache {
        glm::mat4 world{1.0f};
        glm::mat4 inverse{1.0f};
    };
    mutable std::unique_ptr<WorldCache> mWorldCache;
    uint32_t mTweenRefs = 0;  // tweens that move this object
    bool mSurvivesLoad = false;
    int mSortingOrder = 0;
    uint32_t mOrderStamp = 0;
    std::string mName;
    std::vector<std::unique_ptr<Component>> mComponents;
    mutable std::shared_ptr<int> mAlive;
    static inline uint64_t sStructureStamp = 1;
    static inline uint64_t sActivityStamp = 0;  // changes whenever an object is switched on or off
    static inline uint64_t sDrawStamp = 0;      // components added, removed, switched; draw order
};

// A handle that becomes null when its object is destroyed.
class ObjectRef {
  public:
    ObjectRef() = default;
    ObjectRef(SceneObject* o) : mObj(o), mAlive(o ? o->aliveToken() : std::weak_ptr<void>{}) {}
    SceneObject* get() const { return (mObj && !mAlive.expired() && !mObj->isDestroyed()) ? mObj : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    SceneObject* operator->() const { return get(); }

  private:
    SceneObject* mObj = nullptr;
    std::weak_ptr<void> mAlive;
};

}  // namespace platform
