#pragma once
// The rules of the game on one panel: the help screen shows it, and over the table F1 (or the
// table's ? button) opens it without leaving the match. A button on it replays the first match's
// notes.
#include <functional>

#include "platform/engine.h"
#include "platform/scene.h"

// Builds the panel ("HelpPanel", its close cross "HelpCloseButton", the notes' button
// "HelpReplayNotes") under `parent`, at the middle of the screen, a little clear of the banner.
platform::SceneObject* buildHelpPanel(platform::SceneObject* parent, std::function<void()> onClose,
                                      std::function<void()> onReplayNotes);

// The help over another screen: the panel over a dimmed screen that swallows its taps. Hidden
// until shown; the close cross, Esc (when the screen it is over asks it first: wantsBack) or a
// second F1 put it away.
class Kx_HelpOverlay : public platform::Component {
  public:
    platform::SceneObject* mRoot = nullptr;  // what shows: backdrop and panel

    void show();
    void hide();
    void toggle() { isShowing() ? hide() : show(); }
    bool isShowing() const { return mShowing; }

  private:
    bool mShowing = false;
};

// A root "HelpOverlay" over the screen and its effects, under its dialogs; `onReplayNotes` runs
// when the player asks for the first match's notes again (the overlay closes first).
Kx_HelpOverlay* buildHelpOverlay(std::function<void()> onReplayNotes);
