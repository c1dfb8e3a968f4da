#include "cards/card_pointer.h"

#include "platform/log.h"
#include "platform/ui.h"

void Kx_Draggable::start() {
    // The object's tap handler reports the drags; the tap that plays the card is left to it.
    auto* handler = sceneObject()->getComponent<platform::TapHandler>();
    if (!handler) return;
    handler->onDrag = [this](int phase, glm::vec2 delta) {
        if (phase == 0) onBeginDrag();
        if (onDragObject) onDragObject(sceneObject(), phase, delta);
        if (phase == 2) onEndDrag();
    };
}

void Kx_Draggable::onBeginDrag() {
    mDraggingBegun = true;
    platform::Log::info("onBeginDrag : " + sceneObject()->name());
}

void Kx_Draggable::onEndDrag() {
    platform::Log::info("OnEndDrag: " + sceneObject()->name() +
                        ", mDraggingBegun: " + (mDraggingBegun ? "True" : "False"));
    mDraggingBegun = false;
}
