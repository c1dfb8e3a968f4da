#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace platform {

// Pointer and back-key input. Back ends (window, script, tests) queue events; they are
// dispatched at the start of the next frame. Positions are in design units: 1280 x 720,
// origin at the centre, y up.
class Input {
  public:
    static void install();  // adds the dispatch hook to the engine (after Engine::reset too)
    static void tap(glm::vec2 designPos);
    static void pointerDown(glm::vec2 designPos);
    static void pointerMove(glm::vec2 designPos);
    static void pointerUp(glm::vec2 designPos);
    // A mouse moving over the picture with no button down, or leaving it.
    static void pointerHover(glm::vec2 designPos);
    static void pointerLeave();
    // Where a mouse rests over the picture with no button down; nothing while it is pressed, off
    // the picture, or for touch.
    static std::optional<glm::vec2> hoverPosition();
    static void pressBack();
    // True during the frame in which the back key was pressed.
    static bool backPressed();
    // Something on top of every scene (a full-screen ad) may take the back key first: when the
    // interceptor returns true the scenes never see that press.
    static void setBackInterceptor(std::function<bool()> interceptor);
    // Taps the centre of an object through the normal input path. Returns false when the object
    // is not found or not active.
    static bool tapObject(const std::string& name);

    // The topmost active object under a point that has an interactable tap handler. With a least
    // touch size, a control drawn smaller than it also takes the touches that fall within that
    // size around its middle, unless they land on another small control itself; the nearest such
    // control drawn over what lies under the point takes them.
    static SceneObject* hitTest(glm::vec2 designPos);
    // The least size (design units) a control answers to: a finger's width on a touch screen, none
    // (the default) for a mouse.
    static void setLeastTouchSize(glm::vec2 designSize);
    static glm::vec2 leastTouchSize();
    // Roots in draw order (by sorting order, then scene order).
    static std::vector<SceneObject*> drawRoots();
    // Where a point of an object's local space lands in design space (2D, z ignored).
    static glm::vec2 toDesign(const SceneObject* obj, glm::vec2 local);
};

}  // namespace platform
