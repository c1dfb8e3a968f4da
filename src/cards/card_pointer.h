#pragma once
// The two pointer components the cards carry. Neither changes the game: a card is played or
// hidden only by a tap.
#include "platform/scene.h"

// Logs a drag's start and end; the card stays where it is and the hand keeps its order.
class Kx_Draggable : public platform::CloneableComponent<Kx_Draggable> {
  public:
    bool mDraggingBegun = false;  // nothing sets it

    void start() override;
    void onBeginDrag();
    void onEndDrag();
};

// A double click on a card does nothing.
class Kx_DoubleClickHandler : public platform::CloneableComponent<Kx_DoubleClickHandler> {
  public:
    void onDoubleClick() {}
};
