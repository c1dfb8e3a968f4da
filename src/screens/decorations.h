#pragma once
// Small components that scenes attach to their objects: the splash timer, the help screen's
// script, a spinning decoration and a label that shows a random name.
#include <array>
#include <glm/glm.hpp>
#include <string>

#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/ui.h"

// Shows the splash for a few seconds after the scene's first frame, then the content, and from
// then on holds that state every frame. It loads no scene.
class loading : public platform::Component {
  public:
    static constexpr double SPLASH_SECONDS = 4.0;

    platform::SceneObject* Flashscrenn = nullptr;  // the splash
    platform::SceneObject* trueobj = nullptr;      // the content behind it

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

    bool isDone() const { return mDone; }
    // The splash has already been shown this long by something drawn before the game could draw
    // (the web page shows it while the program loads): the timer waits only the rest. Set before
    // the first frame.
    void setShownBefore(double seconds) { mShownBefore = seconds > 0.0 ? seconds : 0.0; }

  private:
    platform::TimedRoutine splashTimer();
    void applyDone();

    double mShownBefore = 0.0;

    // One timer for the scene instead of a new routine every frame; once it has fired the
    // state is held here.
    bool mDone = false;
};

// The help screen: the close button and the back key return to the title.
class Kx_HelpSceneScript : public platform::Component {
  public:
    void update() override;
    bool wantsUpdate() const override { return true; }

    void onBack() { onClose(); }
    void onClose();
    // The first match's notes come again in the next match; a word says so.
    void replayNotes();
};

// Spins its object about the flagged axes; speed 1 is 100 degrees per second.
class Rotate : public platform::Component {
  public:
    glm::vec3 angle{0.0f};
    bool isXAxis = false;
    bool isYAxis = false;
    bool isZAxis = false;
    float speed = 1.0f;

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }
};

// Shows one of a few display names, picked at random when the scene starts.
class REndom_change_txt : public platform::Component {
  public:
    platform::Text* myText = nullptr;
    // In English, as the log writes them; the label shows them in the player's language.
    std::array<std::string, 5> animalDescriptions{
        platform::trMark("Lucky Tiger"), platform::trMark("Clever Fox"), platform::trMark("Brave Lion"),
        platform::trMark("Swift Eagle"), platform::trMark("Wise Owl")};

    void start() override;

    const std::string& chosen() const { return mChosen; }

  private:
    std::string mChosen;
};
