#pragma once
// Keyboard use of a row of buttons: the arrows move a ring over them (Left and Up back, Right and
// Down on), Enter or Space presses the one under it. The ring shows as soon as the row does, on
// its default button, so the player always sees what Enter would press; the buttons keep working
// with the mouse as before.
#include <string>
#include <vector>

#include "platform/scene.h"

class KeyFocus {
  public:
    // Reads this frame's keys for the buttons, in order; `defaultIndex` is the one the ring starts
    // on. Returns true when a key was used. A different row of buttons starts again from its
    // default.
    bool handle(const std::vector<platform::SceneObject*>& buttons, int defaultIndex);
    // Takes the ring away (the row is gone).
    void hide();
    // The button the ring is on, if it shows.
    platform::SceneObject* focused() const;

    // Presses a button as a tap would.
    static void press(platform::SceneObject* button);

  private:
    void placeRing();

    std::vector<platform::ObjectRef> mButtons;
    platform::ObjectRef mRing;
    int mIndex = 0;
    bool mShown = false;
};
