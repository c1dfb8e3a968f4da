#pragma once
// One line at the top of every screen while the player's progress is not being kept: the store
// cannot be read, another window holds the data folder, or saves fail. It goes as soon as a save
// works again. Without it only the log would know, and a player would find out next time.
#include <string>

#include "platform/catalogue.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"

inline const std::string PROGRESS_UNREADABLE_NOTICE =
    platform::trMark("Your saved progress cannot be read: nothing is being saved.");
inline const std::string PROGRESS_HELD_ELSEWHERE_NOTICE =
    platform::trMark("Mindi is open in another window: nothing is being saved here.");
inline const std::string PROGRESS_NOT_SAVED_NOTICE =
    platform::trMark("Your progress cannot be saved: the data folder cannot be written.");

// The notice for a state of the store; empty when progress is kept.
const std::string& progressNoticeText(platform::Keeping keeping);

class ProgressNotice : public platform::Component {
  public:
    void awake() override;
    void onDestroy() override;
    // What is shown now; empty when hidden.
    const std::string& shownText() const;

  private:
    void show(platform::Keeping keeping);
    platform::SceneObject* mBar = nullptr;
    platform::Text* mLabel = nullptr;
};

// Puts the notice on an object of its own ("ProgressNotice") that survives scene loads, watching
// the game's store. Once per run, after the store is opened.
platform::SceneObject* installProgressNotice();
