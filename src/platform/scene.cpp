#include "platform/scene.h"

#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>

#include "platform/engine.h"

namespace platform {
namespace {

// Rotation z first, then x, then y, as the usual engines apply Euler angles.
glm::quat quatFromEuler(glm::vec3 deg) {
    // Most objects turn about one axis at most: skip the others.
    glm::quat q(1, 0, 0, 0);
    // Each later factor is multiplied on the right, giving Y * X * Z, so a vector meets z first.
    // The order must match the extraction in eulerFromQuat.
    if (deg.y != 0.0f) q = glm::angleAxis(glm::radians(deg.y), glm::vec3(0, 1, 0));
    if (deg.x != 0.0f) q = q * glm::angleAxis(glm::radians(deg.x), glm::vec3(1, 0, 0));
    if (deg.z != 0.0f) q = q * glm::angleAxis(glm::radians(deg.z), glm::vec3(0, 0, 1));
    return q;
}

// Brings an angle into [0, 360): -90 gives 270 and 725 gives 5. Values just under a full turn snap
// to 0, so rounding noise such as -0.0001, which becomes 359.9999, does not show up as nearly 360.
float normalizeDegrees(float a) {
    if (a >= 0.0f && a < 359.9995f) return a;  // what the lines below make of it, without the division
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 359.9995f) a = 0.0f;
    return a;
}

// The extraction keeps x within -90 to 90 degrees, so other angles for the same rotation may come
// back: x = 120 alone returns as about x = 60, y = 180, z = 180.
glm::vec3 eulerFromQuat(const glm::quat& q) {
    glm::mat4 m = glm::mat4_cast(q);
    float y, x, z;
    glm::extractEulerAngleYXZ(m, y, x, z);
    return {normalizeDegrees(glm::degrees(x)), normalizeDegrees(glm::degrees(y)),
            normalizeDegrees(glm::degrees(z))};
}

// Walks upwards and puts each ancestor on the left, so the product reads root * ... * parent *
// own. Scale plays no part in it.
glm::quat worldQuat(const SceneObject* o) {
    glm::quat q(1, 0, 0, 0);
    for (const SceneObject* p = o; p; p = p->parent()) {
        glm::vec3 e = p->localEulerAngles();
        if (e.x != 0.0f || e.y != 0.0f || e.z != 0.0f) q = quatFromEuler(e) * q;
    }
    return q;
}

}  // namespace

// ---- Component ------------------------------------------------------------------------------

void Component::setEnabled(bool on) {
    if (mEnabled == on) return;
    mEnabled = on;
    ++SceneObject::sDrawStamp;
    if (mObject) mObject->refreshEnabled();
}

bool Component::isActiveAndEnabled() const {
    return mEnabled && !mDestroyed && mObject && mObject->activeInHierarchy();
}

std::shared_ptr<RoutineState> Component::startRoutine(TimedRoutine routine) {
    return Engine::get().startRoutine(this, std::move(routine));
}

void Component::stopAllRoutines() {
    Engine::get().stopRoutinesOf(this);
}

// ---- SceneObject ----------------------------------------------------------------------------

SceneObject::SceneObject(std::string name) : mName(std::move(name)) {}

SceneObject::~SceneObject() {
    // Raised here too, so that a pointer found by name under the old stamp is not used after the
    // object is freed.
    ++sStructureStamp;
    // Children first, then our components.
    mChildren.clear();
    mComponents.clear();
    // The engine clears tweens' pointers to the objects it frees; one freed otherwise does it here.
    if (mTweenRefs) Engine::get().tweens().forgetTarget(this);
}

SceneObject* SceneObject::create(const std::string& name, SceneObject* parent) {
    ++sStructureStamp;
    auto obj = std::make_unique<SceneObject>(name);
    // Taken before the move empties obj. The caller gets a plain pointer; ownership lies with the
    // parent or the engine.
    SceneObject* raw = obj.get();
    if (parent) {
        obj->mParent = parent;
        parent->mChildren.push_back(std::move(obj));
    } else {
        Engine::get().adoptRoot(std::move(obj));
    }
    return raw;
}

SceneObject* SceneObject::instantiate(SceneObject* parent) const {
    SceneObject* copy = create(mName, parent);
    copy->mChildren.reserve(mChildren.size());
    copy->mComponents.reserve(mComponents.size());
    copy->mActive = mActive;
    // mActive was written directly, without setActive, so the stamp must be raised by hand.
    ++sActivityStamp;
    copy->mPos = mPos;
    copy->mEuler = mEuler;
    copy->mScale = mScale;
    copy->transformChanged();
    // Children are copied before components, so awake() of a component on this copy can already
    // find the copied children.
    for (auto& ch : mChildren)
        if (!ch->mDestroyed) ch->instantiate(copy);
    for (auto& c : mComponents) {
        if (c->mDestroyed) continue;
        // A component whose clone() returns null is left out of the copy.
        if (auto cc = c->clone()) {
            cc->mEnabled = c->mEnabled;
            // A copy-constructed clone carries its original's life cycle flags. Left set, they
            // would make it look live or started and it would miss its own onEnable() or start().
            cc->mLiveEnabled = false;
            cc->mStarted = false;
            cc->mStartQueued = false;
            copy->attach(std::move(cc));
        }
    }
    return copy;
}

// Looks at the mActive flags alone, not at mDestroyed, which callers must test separately.
bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->mParent)
        if (!o->mActive) return false;
    return true;
}

void SceneObject::setActive(bool on) {
    if (mActive == on) return;
    mActive = on;
    // Must come before refreshEnabled, which samples the stamps when it begins.
    ++sActivityStamp;
    refreshEnabled();
}

void SceneObject::refreshEnabled(const bool* parentInHierarchy, uint64_t stamp) {
    // Below an object whose place in the hierarchy was just worked out, ours follows from it, as
    // long as no object was switched on or off, made or moved meanwhile (by a callback of the walk).
    const uint64_t now = sActivityStamp + sStructureStamp;
    const bool inHierarchy =
        parentInHierarchy && stamp == now ? mActive && *parentInHierarchy : activeInHierarchy();
    const bool active = inHierarchy && !mDestroyed;
    for (size_t i = 0; i < mComponents.size(); ++i) {
        Component* c = mComponents[i].get();
        bool live = active && c->mEnabled && !c->mDestroyed;
        if (live != c->mLiveEnabled) {
            c->mLiveEnabled = live;
            if (live) {
                c->onEnable();
                // start() comes on the first frame the component is live.
                if (!c->mStarted && !c->mStartQueued && !c->mDestroyed) {
                    c->mStartQueued = true;
                    Engine::get().queueStart(c);
                }
            } else {
                c->onDisable();
            }
        }
    }
    // A child switched off is not live below, whatever its parent does (it was made so when it was
    // switched off, or when anything came under it): its subtree is left as it is.
    for (size_t i = 0; i < mChildren.size(); ++i)
        if (mChildren[i]->mActive) mChildren[i]->refreshEnabled(&inHierarchy, now);
}

// Returns a snapshot, so the caller may add or move children while going through it. It can be
// shorter than childCount(), which includes destroyed ones.
std::vector<SceneObject*> SceneObject::children() const {
    std::vector<SceneObject*> out;
    out.reserve(mChildren.size());
    for (auto& c : mChildren)
        if (!c->mDestroyed) out.push_back(c.get());
    return out;
}

SceneObject* SceneObject::findChild(const std::string& name) const {
    // "a/b/c" walks down without making a string for each step.
    const SceneObject* at = this;
    std::string_view rest(name);
    for (;;) {
        // For "a/b" the first round takes "a" and leaves "b"; the second finds no slash and takes
        // the rest as the last step.
        size_t slash = rest.find('/');
        std::string_view step = rest.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto& c : at->mChildren)
            if (!c->mDestroyed && c->mName.size() == step.size() && std::string_view(c->mName) == step) {
                // The first match in sibling order wins, with no going back: if two children are
                // named "a", "a/b" searches only the first.
                next = c.get();
                break;
            }
        if (!next || slash == std::string_view::npos) return const_cast<SceneObject*>(next);
        at = next;
        rest.remove_prefix(slash + 1);
    }
}

// A child is tested before its own subtree, and that subtree before the next sibling. This object
// itself is not tested.
SceneObject* SceneObject::findDescendant(const std::string& name) const {
    for (auto& c : mChildren) {
        if (c->mDestroyed) continue;
        if (c->mName == name) return c.get();
        if (auto* d = c->findDescendant(name)) return d;
    }
    return nullptr;
}

std::unique_ptr<SceneObject> SceneObject::detach() {
    if (mParent) {
        auto& sib = mParent->mChildren;
        for (auto it = sib.begin(); it != sib.end(); ++it) {
            if (it->get() == this) {
                // Ownership must leave the slot before erase, which would otherwise delete this
                // object. The caller has to keep the returned pointer for the same reason.
                auto own = std::move(*it);
                sib.erase(it);
                mParent = nullptr;
                return own;
            }
        }
        return nullptr;
    }
    return Engine::get().releaseRoot(this);
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorld) {
    if (newParent == mParent) return;
    ++sStructureStamp;
    for (SceneObject* p = newParent; p; p = p->mParent)
        if (p == this) return;  // would make a cycle
    // World values are read while the old parent is still in place, since they depend on it.
    glm::vec3 wPos = worldPosition();
    glm::quat wRot = worldQuat(this);
    glm::vec3 wScale = lossyScale();
    bool wasActive = activeInHierarchy();
    auto own = detach();
    if (!own) return;
    ++mOrderStamp;
    if (newParent) {
        mParent = newParent;
        newParent->mChildren.push_back(std::move(own));
    } else {
        Engine::get().adoptRoot(std::move(own));
    }
    transformChanged();
    if (keepWorld) {
        glm::mat4 parentWorld = newParent ? newParent->worldMatrix() : glm::mat4(1.0f);
        // With the new parent at x = 100 and scale 2, a world x of 130 becomes a local x of 15.
        mPos = glm::vec3(glm::inverse(parentWorld) * glm::vec4(wPos, 1.0f));
        glm::quat parentRot = newParent ? worldQuat(newParent) : glm::quat(1, 0, 0, 0);
        mEuler = eulerFromQuat(glm::inverse(parentRot) * wRot);
        glm::vec3 ps = newParent ? newParent->lossyScale() : glm::vec3(1.0f);
        // Worked out per axis; where the parent's scale is 0 the division is avoided and the world
        // scale is used as the local one.
        for (int i = 0; i < 3; ++i) mScale[i] = ps[i] != 0.0f ? wScale[i] / ps[i] : wScale[i];
        transformChanged();
    }
    // Runs last, so hooks see the object in its new place, and only if the move changed its
    // activity.
    if (wasActive != activeInHierarchy()) refreshEnabled();
}

// Destroyed siblings still in the list are counted, so the index agrees with child(i).
int SceneObject::siblingIndex() const {
    if (!mParent) return Engine::get().rootIndex(this);
    auto& sib = mParent->mChildren;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return static_cast<int>(i);
    return -1;
}

void SceneObject::setSiblingIndex(int index) {
    if (!mParent) {
        Engine::get().setRootIndex(this, index);
        return;
    }
    auto& sib = mParent->mChildren;
    int cur = siblingIndex();
    if (cur < 0) return;
    index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
    if (index == cur) return;
    ++mOrderStamp;
    ++sStructureStamp;
    auto own = std::move(sib[static_cast<size_t>(cur)]);
    sib.erase(sib.begin() + cur);
    // The index is the final position: moving A to 2 in A, B, C, D leaves B, C, D after the erase
    // and then gives B, C, A, D.
    sib.insert(sib.begin() + index, std::move(own));
}

void SceneObject::setAsLastSibling() {
    // For a child, setSiblingIndex clamps this large number to the last place.
    setSiblingIndex(1 << 30);
}

glm::mat4 SceneObject::localMatrix() const {
    // A point is scaled, then turned, then moved: (1, 0, 0) with scale 2, z = 90 and position (10,
    // 0, 0) lands on (10, 2, 0).
    glm::mat4 m = glm::translate(glm::mat4(1.0f), mPos);
    if (mEuler.x != 0.0f || mEuler.y != 0.0f || mEuler.z != 0.0f) m *= glm::mat4_cast(quatFromEuler(mEuler));
    if (mScale != glm::vec3(1.0f)) m = glm::scale(m, mScale);
    return m;
}

void SceneObject::markWorldStale() {
    mWorldStale = true;
    mInverseStale = true;
    for (auto& c : mChildren)
        if (!c->mWorldStale) c->markWorldStale();
}

const glm::mat4& SceneObject::refreshWorld() const {
    if (!mWorldCache) mWorldCache = std::make_unique<WorldCache>();
    if (mWorldStale) {
        // Asking the parent first refreshes all stale ancestors, so a fresh node never sits below
        // a stale one. The early stop in markWorldStale relies on that.
        mWorldCache->world = mParent ? mParent->worldMatrix() * localMatrix() : localMatrix();
        mWorldStale = false;
    }
    return mWorldCache->world;
}

const glm::mat4& SceneObject::refreshInverse() const {
    // Must come first, as it also creates mWorldCache when there is none yet.
    const glm::mat4& w = worldMatrix();
    mWorldCache->inverse = glm::inverse(w);
    mInverseStale = false;
    return mWorldCache->inverse;
}

glm::vec3 SceneObject::worldEulerAngles() const {
    for (const SceneObject* p = mParent; p; p = p->mParent)
        if (p->mEuler.x != 0.0f || p->mEuler.y != 0.0f || p->mEuler.z != 0.0f)
            return eulerFromQuat(worldQuat(this));
    // Under unturned ancestors the answer is a function of our own angles alone, and the table
    // asks for the same few (a card lying straight, a seat's fan) again and again: the last
    // answers are kept by the angles' exact bits.
    struct Memo {
        uint32_t bits[3];
        glm::vec3 euler;
        bool valid = false;
    };
    static thread_local Memo memo[64];
    uint32_t bits[3];
    std::memcpy(bits, &mEuler, sizeof bits);
    Memo& m = memo[(bits[0] * 0x9E3779B1u ^ bits[1] * 0x85EBCA77u ^ bits[2] * 0xC2B2AE3Du) >> 26];
    if (m.valid && m.bits[0] == bits[0] && m.bits[1] == bits[1] && m.bits[2] == bits[2]) return m.euler;
    const glm::vec3 e = eulerFromQuat(worldQuat(this));
    m = Memo{{bits[0], bits[1], bits[2]}, e, true};
    return e;
}

void SceneObject::setWorldEulerAngles(glm::vec3 e) {
    // Under unturned ancestors a turn about z or y alone comes back from the quaternion round
    // trip as the same angle brought into [0, 360): skip the trip (every card turn and flip is
    // one). A turn about x alone past 90 degrees comes back as other angles, so it goes the long way.
    bool unturned = true;
    for (const SceneObject* p = mParent; p && unturned; p = p->mParent)
        unturned = p->mEuler.x == 0.0f && p->mEuler.y == 0.0f && p->mEuler.z == 0.0f;
    // For example z = -90 is stored as 270. With both y and z turned, the long way is taken.
    if (unturned && e.x == 0.0f && (e.y == 0.0f || e.z == 0.0f)) {
        setLocalEulerAngles({0.0f, normalizeDegrees(e.y), normalizeDegrees(e.z)});
        return;
    }
    glm::quat parentRot = mParent ? worldQuat(mParent) : glm::quat(1, 0, 0, 0);
    setLocalEulerAngles(eulerFromQuat(glm::inverse(parentRot) * quatFromEuler(e)));
}

// Multiplies the scales axis by axis and ignores rotations in between, so below a turned object it
// is not the true stretch along each axis.
glm::vec3 SceneObject::lossyScale() const {
    glm::vec3 s = mScale;
    for (const SceneObject* p = mParent; p; p = p->mParent) s *= p->mScale;
    return s;
}

void SceneObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->mObject = this;
    raw->mType = &typeid(*raw);
    raw->mAliveToken.reset();  // a clone must not share its original's token
    mComponents.push_back(std::move(c));
    ++sDrawStamp;
    raw->awake();
    if (raw->wantsUpdate()) Engine::get().registerUpdate(raw);
    if (!raw->mDestroyed && raw->mEnabled && activeInHierarchy() && !mDestroyed) {
        raw->mLiveEnabled = true;
        raw->mStartQueued = true;
        Engine::get().queueStart(raw);
        raw->onEnable();
    }
}

void SceneObject::removeComponent(Component* c) {
    for (auto& own : mComponents)
        if (own.get() == c && !c->mDestroyed) {
            if (c->mLiveEnabled) {
                c->mLiveEnabled = false;
                c->onDisable();
            }
            c->mDestroyed = true;
            ++sDrawStamp;
            Engine::get().noteDestroyed();
        }
}

// Calls no hooks; destroy() has already sent onDisable() by the time this runs.
void SceneObject::markDestroyed() {
    mDestroyed = true;
    ++sStructureStamp;
    for (auto& c : mComponents) c->mDestroyed = true;
    for (auto& ch : mChildren) ch->markDestroyed();
}

void SceneObject::destroy() {
    if (mDestroyed) return;
    // Disable first, while everything is still in place, then mark the subtree.
    bool wasActive = mActive;
    // Switching the top object off for a moment makes refreshEnabled treat the whole subtree as
    // inactive, so its live components get onDisable(). The flag is then restored, and
    // activeSelf() answers as before.
    mActive = false;
    ++sActivityStamp;
    refreshEnabled();
    mActive = wasActive;
    ++sActivityStamp;
    markDestroyed();
    Engine::get().noteDestroyed();
}

}  // namespace platform
