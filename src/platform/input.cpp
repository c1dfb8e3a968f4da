/*
 * Turns queued pointer and back-key events into handler calls. The static Input functions append
 * to one shared queue, and the frame hook added by install() drains it in arrival order, so
 * handlers run inside the engine's frame and not inside the call that queued the event. A press is
 * remembered from Down to Up, and its moves and release go to the control it began on, wherever
 * the pointer is by then. hitTest() picks that control by walking the roots in draw order. Until
 * install() has added the hook, events just wait in the queue.
 */
#include "platform/input.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace platform {
namespace {

struct PointerEvent {
    enum Kind { Tap, Down, Move, Up, Back, Hover, Leave } kind;
    glm::vec2 pos;
};

struct InputState {
    std::deque<PointerEvent> queue;
    bool backThisFrame = false;
    uint64_t backFrame = 0;
    int hook = 0;
    ObjectRef dragTarget;
    ObjectRef downTarget;
    // downPos stays fixed for the whole press and decides when a drag starts; lastPos follows the
    // pointer and gives the steps after that.
    glm::vec2 downPos{0.0f};
    glm::vec2 lastPos{0.0f};
    bool dragging = false;
    std::optional<glm::vec2> hover;
    std::function<bool()> backInterceptor;
    glm::vec2 leastTouch{0.0f};
};

InputState& st() {
    static InputState s;
    return s;
}

constexpr float DRAG_THRESHOLD = 12.0f;

void fireTap(SceneObject* o) {
    if (!o) return;
    auto* h = o->getComponent<TapHandler>();
    if (!h || !h->mInteractable || !h->isActiveAndEnabled()) return;
    // Copies: the handler may destroy its object.
    auto byObject = h->onTapObject;
    // Both handlers are copied before either runs, so onTap still fires when onTapObject has
    // destroyed the object.
    auto fn = h->onTap;
    if (byObject) byObject(o);
    if (fn) fn();
}

bool dispatch() {
    auto& s = st();
    if (s.queue.empty()) return false;  // most frames: nothing to hand out, nothing to allocate
    std::deque<PointerEvent> events;
    // Handlers may queue further events. Those land in the emptied queue and wait for the next
    // dispatch, so the loop never walks a container that is growing.
    events.swap(s.queue);
    for (auto& e : events) {
        switch (e.kind) {
            case PointerEvent::Back:
                // An interceptor that returns true swallows the press: backFrame stays as it was
                // and backPressed() does not report it.
                if (s.backInterceptor && s.backInterceptor()) break;
                s.backFrame = Engine::get().frameCount();
                break;
            case PointerEvent::Tap:
                fireTap(Input::hitTest(e.pos));
                break;
            case PointerEvent::Hover:
                s.hover = e.pos;
                break;
            case PointerEvent::Leave:
                s.hover.reset();
                break;
            case PointerEvent::Down:
                s.hover.reset();
                s.downTarget = Input::hitTest(e.pos);
                s.downPos = s.lastPos = e.pos;
                s.dragging = false;
                if (SceneObject* o = s.downTarget.get())
                    if (auto* h = o->getComponent<TapHandler>(); h && h->onPress) h->onPress(true);
                break;
            case PointerEvent::Move:
                if (SceneObject* o = s.downTarget.get()) {
                    auto* h = o->getComponent<TapHandler>();
                    // The first drag call carries the whole offset since the press, later ones the
                    // step since the last event. Down at x = 0, then moves to 5, 15 and 18 and a
                    // release at 20 give nothing, onDrag(0, 15), onDrag(1, 3) and onDrag(2, 2).
                    if (!s.dragging && glm::length(e.pos - s.downPos) > DRAG_THRESHOLD && h && h->onDrag) {
                        s.dragging = true;
                        h->onDrag(0, e.pos - s.downPos);
                    } else if (s.dragging && h && h->onDrag) {
                        h->onDrag(1, e.pos - s.lastPos);
                    }
                }
                s.lastPos = e.pos;
                break;
            case PointerEvent::Up:
                if (SceneObject* o = s.downTarget.get()) {
                    auto* h = o->getComponent<TapHandler>();
                    if (h && h->onPress) h->onPress(false);
                    // A drag never ends as a tap. Without one, the release must hit the control
                    // the press began on. A control with no onDrag never starts dragging, so a
                    // pointer that wanders 40 units and comes back still taps it.
                    if (s.dragging) {
                        if (h && h->onDrag) h->onDrag(2, e.pos - s.lastPos);
                    } else if (Input::hitTest(e.pos) == o) {
                        fireTap(o);
                    }
                }
                s.downTarget = ObjectRef();
                s.dragging = false;
                break;
        }
    }
    return false;
}

}  // namespace

void Input::install() {
    auto& s = st();
    // Drops input left over from before, so an old press cannot reach the new scenes. The back
    // interceptor and the least touch size are kept.
    s.queue.clear();
    s.backFrame = 0;
    s.downTarget = ObjectRef();
    s.hover.reset();
    s.hook = Engine::get().addFrameHook(dispatch);
}

void Input::setBackInterceptor(std::function<bool()> interceptor) {
    st().backInterceptor = std::move(interceptor);
}

void Input::tap(glm::vec2 p) {
    st().queue.push_back({PointerEvent::Tap, p});
}
void Input::pointerDown(glm::vec2 p) {
    st().queue.push_back({PointerEvent::Down, p});
}
void Input::pointerMove(glm::vec2 p) {
    st().queue.push_back({PointerEvent::Move, p});
}
void Input::pointerUp(glm::vec2 p) {
    st().queue.push_back({PointerEvent::Up, p});
}
void Input::pressBack() {
    st().queue.push_back({PointerEvent::Back, {}});
}
void Input::pointerHover(glm::vec2 p) {
    st().queue.push_back({PointerEvent::Hover, p});
}
void Input::pointerLeave() {
    st().queue.push_back({PointerEvent::Leave, {}});
}
std::optional<glm::vec2> Input::hoverPosition() {
    return st().hover;
}

bool Input::backPressed() {
    // The stamp expires by itself once the frame count moves on; 0 stands for no press.
    return st().backFrame != 0 && st().backFrame == Engine::get().frameCount();
}

std::vector<SceneObject*> Input::drawRoots() {
    std::vector<SceneObject*> roots;
    for (auto& r : Engine::get().roots())
        if (!r->isDestroyed()) roots.push_back(r.get());
    // The sort must be stable: roots with equal sorting order keep the engine's order, and
    // hitTest() relies on later meaning on top.
    std::stable_sort(roots.begin(), roots.end(),
                     [](SceneObject* a, SceneObject* b) { return a->sortingOrder() < b->sortingOrder(); });
    return roots;
}

glm::vec2 Input::toDesign(const SceneObject* obj, glm::vec2 local) {
    glm::vec4 w = obj->worldMatrix() * glm::vec4(local, 0.0f, 1.0f);
    return {w.x, w.y};
}

void Input::setLeastTouchSize(glm::vec2 designSize) {
    // A negative side becomes 0, which turns the enlargement off along that axis.
    st().leastTouch = glm::max(designSize, glm::vec2(0.0f));
}

glm::vec2 Input::leastTouchSize() {
    return st().leastTouch;
}

namespace {

// Where a design point lies in an object's 2D frame; nothing when the frame is flat.
std::optional<glm::vec2> localPoint(const SceneObject* o, glm::vec2 p, glm::mat2* frame = nullptr) {
    glm::mat4 m = o->worldMatrix();
    glm::mat2 a{glm::vec2(m[0].x, m[0].y), glm::vec2(m[1].x, m[1].y)};
    float det = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    // An object scaled to nothing along an axis has no inverse, so no local point exists and it
    // cannot be hit.
    if (std::abs(det) < 1e-8f) return std::nullopt;
    if (frame) *frame = a;
    return glm::inverse(a) * (p - glm::vec2(m[3]));
}

bool inBox(glm::vec2 local, glm::vec2 size) {
    return std::abs(local.x) <= size.x * 0.5f && std::abs(local.y) <= size.y * 0.5f;
}

}  // namespace

SceneObject* Input::hitTest(glm::vec2 p) {
    const glm::vec2 least = st().leastTouch;
    SceneObject* hit = nullptr;
    glm::vec2 hitSize{0.0f};
    size_t hitOrder = 0;
    bool hitSmall = false;
    // A small control near the point, drawn at `order`, `distance` design units from its middle.
    struct Near {
        SceneObject* o;
        size_t order;
        float distance;
    };
    std::vector<Near> near;
    size_t order = 0;
    for (SceneObject* root : drawRoots()) {
        root->visit([&](SceneObject* o) {
            if (o->isDestroyed()) return;
            auto* h = o->getComponent<TapHandler>();
            if (!h || !h->mInteractable || !h->isActiveAndEnabled()) return;
            if (!h->onTap && !h->onTapObject && !h->onDrag && !h->onPress) return;
            glm::vec2 size = h->hitSize();
            if (size.x <= 0 || size.y <= 0) return;
            // Project the object's 2D frame and test the point in its local space.
            glm::mat2 a;
            const std::optional<glm::vec2> local = localPoint(o, p, &a);
            if (!local) return;
            // Counting starts at 1, so hitOrder 0 means that nothing was hit and every near
            // control passes the order test below.
            ++order;
            // The object's size as drawn, in design units.
            const glm::vec2 shown = size * glm::vec2(glm::length(a[0]), glm::length(a[1]));
            // The least size is in design units but the box test is local, hence the scaling by
            // least / shown. With a least size of 48 x 48, a 12 x 12 control drawn at scale 2
            // shows as 24 x 24 and is tested with a local box of 24 x 24, which is 48 x 48 on
            // screen.
            const bool small = shown.x < least.x || shown.y < least.y;
            if (inBox(*local, size)) {
                hit = o;  // later draws on top
                hitSize = size;
                hitOrder = order;
                hitSmall = small;
            } else if (small && inBox(*local, glm::max(size, size * least / shown))) {
                near.push_back({o, order, glm::length(p - toDesign(o, {0.0f, 0.0f}))});
            }
        });
    }
    // A small control hit itself keeps the touch, and so does a control beside the small ones;
    // otherwise the nearest small one lying on what is under the point (a dialog's cross on its
    // panel or on the shade behind the dialog, not a button under the dialog) takes it.
    if (hit && hitSmall) return hit;
    const Near* best = nullptr;
    for (const Near& n : near) {
        // Controls drawn below the hit are out. At equal distance the one found first stays.
        if (n.order <= hitOrder || (best && n.distance >= best->distance)) continue;
        if (hit) {
            // The small control's middle is taken into the hit object's own frame, so the test
            // also holds when that object is rotated or scaled.
            const std::optional<glm::vec2> middle = localPoint(hit, toDesign(n.o, {0.0f, 0.0f}));
            if (!middle || !inBox(*middle, hitSize)) continue;
        }
        best = &n;
    }
    return best ? best->o : hit;
}

bool Input::tapObject(const std::string& name) {
    SceneObject* o = Engine::get().findObject(name);
    if (!o) return false;
    // True means just that the tap was queued. hitTest() decides at dispatch who gets it, so an
    // object covering this one takes the tap.
    tap(toDesign(o, {0.0f, 0.0f}));
    return true;
}

}  // namespace platform
