#pragma once
// The small dialogs of both scenes. Each is a component on its scene controller's object; it only
// slides its panel in and out and fills its texts. What a button does beyond hiding is bound by the
// scene, and the dark backdrop behind a dialog is the caller's.
//
// Messages are given in English, as catalogue texts (platform::trMark), and shown in the player's
// language; the log keeps the English. A message that is no catalogue text is shown as it is.
#include <glm/glm.hpp>
#include <string>

#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace dialogs {

// Panels rest at the middle of their parent when shown and 900 units above it when hidden.
inline constexpr glm::vec3 SHOWN_POSITION{0.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 HIDDEN_POSITION{0.0f, 900.0f, 0.0f};
inline constexpr double SLIDE_SECONDS = 0.3;

// Starts a move of the panel's local position (out-quad); an earlier move is not waited for.
platform::TweenPtr slideLocal(platform::SceneObject* panel, glm::vec3 to, double seconds = SLIDE_SECONDS);
// Sets the text of the label on obj; quietly nothing when either is missing.
void setLabel(platform::SceneObject* obj, const std::string& text);
void setActive(platform::SceneObject* obj, bool on);

}  // namespace dialogs

// A message with an OK button, or without one for a prompt that ends elsewhere.
class Kx_MessageBox : public platform::Component {
  public:
    platform::SceneObject* mDialog = nullptr;
    platform::SceneObject* mTitle = nullptr;
    platform::SceneObject* mMessage = nullptr;
    platform::SceneObject* mInfoMsg = nullptr;  // the text of button-less messages
    platform::SceneObject* mOkButton = nullptr;
    bool isShowing = false;

    // Slides in with the texts and the button as they were.
    void show();
    // Button-less: the message goes to mInfoMsg. The title is ignored.
    void show(const std::string& title, const std::string& message);
    // With OK: the message goes to mMessage, its {placeholders} filled from args.
    void show(const std::string& message, platform::TextArgs args = {});
    void hide();
    void close() { hide(); }
    void onOk() { hide(); }
};

// A short notice.
class Kx_InfoDialog : public platform::Component {
  public:
    platform::SceneObject* mDialog = nullptr;
    platform::SceneObject* mTitle = nullptr;
    platform::SceneObject* mMessage = nullptr;
    bool isShowing = false;

    void show();
    void show(const std::string& title, const std::string& message);
    void hide();
    void close() { hide(); }
    void onOk() { hide(); }
};

// A waiting message with a spinning indicator.
class Kx_ProgressDialog : public platform::Component {
  public:
    static constexpr double SPIN_SECONDS = 2.5;  // one turn

    platform::SceneObject* mDialog = nullptr;
    platform::SceneObject* mTitle = nullptr;
    platform::SceneObject* mMessage = nullptr;
    platform::SceneObject* mProgressBar = nullptr;
    bool isShowing = false;

    // Slides in, sets the message and makes sure the indicator spins.
    void show(const std::string& message);
    // Sets the message and slides in, without touching the spin.
    void show(const std::string& title, const std::string& message);
    // Slides out; the indicator keeps turning, out of view.
    void hide();
    void close() { hide(); }
    void onOk() { hide(); }

    bool isSpinning() const { return mSpin && mSpin->isActive(); }

  private:
    // The one endless spin: showing the dialog again must not stack a second one, which would
    // make the indicator turn ever faster.
    platform::TweenPtr mSpin;
};

// Asks whether to leave the game. The scene binds the real answers (quit, stay) to its buttons.
class Kx_QuitDialog : public platform::Component {
  public:
    platform::SceneObject* mQuitDialog = nullptr;
    bool isShowing = false;

    void show();
    void hide();
    void onYes() { hide(); }
    void onNo() { hide(); }
};

// The title screen's choice of CUT MODE or HIDE MODE.
class Kx_ChooseModeDialog : public platform::Component {
  public:
    static constexpr double HIDE_SECONDS = 0.2;

    platform::SceneObject* mDialog = nullptr;
    platform::SceneObject* mTitle = nullptr;
    platform::SceneObject* mMessage = nullptr;
    bool isShowing = false;

    void show();
    void show(const std::string& title, const std::string& message);
    // Leaves to the world position (0, 900, 0), quicker than the others.
    void hide();
    void close() { hide(); }
    void onOk() { hide(); }
};
