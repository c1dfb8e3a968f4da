#pragma once
// Keys that work the same on every screen: M mutes everything (and brings sound back), like the
// title's sound button, and says "Sound off" or "Sound on" for a moment. One component for the run, on an
// object that survives scene loads.
#include "platform/engine.h"

class Kx_Shortcuts : public platform::Component {
  public:
    static inline Kx_Shortcuts* myInstance = nullptr;

    void awake() override;
    void onDestroy() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

    // Sound effects and music off when anything was heard, else both on; stored at once and
    // told to the screen that shows it.
    static void toggleMute();
};

// Creates the run's shortcuts once (after Engine::reset).
void installShortcuts();
