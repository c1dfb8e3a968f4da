#pragma once
// Keyboard use of a row of buttons: Left and Right move a ring over them, Enter or Space presses
// the one under it (the default one before the ring has moved). The ring shows from the first
// arrow on; the buttons keep working with the mouse as before.
#include <string>
#include <vector>

#include "platform/scene.h"

class KeyFocus {
  public:
    // Reads this frame's keys for the buttons, left to right; `defaultIndex` is the one Enter
    // presses before an arrow was used. Returns true when a key was used. A different row of
    // buttons starts again from its default.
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
