#pragma once
// The two pointer components the cards carry. Neither decides anything: a tap, or a drag the
// table is told of, plays or hides a card.
#include <functional>
#include <glm/glm.hpp>

#include "platform/scene.h"

// Logs a drag's start and end, and tells the table of each step with the card dragged (phase 0
// begin, 1 move, 2 end; the pointer's move in design units). Copied with the card's template: the
// table's function takes the card rather than holding it.
class Kx_Draggable : public platform::CloneableComponent<Kx_Draggable> {
  public:
    bool mDraggingBegun = false;  // between a drag's start and its end
    std::function<void(platform::SceneObject* card, int phase, glm::vec2 delta)> onDragObject;

    void start() override;
    void onBeginDrag();
    void onEndDrag();
};

// A double click on a card does nothing.
class Kx_DoubleClickHandler : public platform::CloneableComponent<Kx_DoubleClickHandler> {
  public:
    void onDoubleClick() {}
};
