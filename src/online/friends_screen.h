#pragma once
// The friends' lobby ("FriendsScene"): quick play by mode, a private table of one's own, joining one
// by its code, and the waiting room of the table the player sits at (its four seats, who sits there,
// the code to pass on, the host's seat choice and start). One component on the scene's controller
// object; the scene builder makes its objects and fills the handles below. It reads what it shows
// from the table session, and hands the player's choices to it.
#include <array>
#include <string>

#include "online/table_session.h"
#include "platform/audio_source.h"
#include "platform/engine.h"
#include "platform/ui.h"

class Kx_QuitDialog;

namespace online {

// A code as a person may type it: lower case, blanks and dashes, O for 0, I or L for 1. Gives the
// characters of a code (at most six), dropping what can be no part of one.
std::string codeCharacters(const std::string& typed);

class Kx_FriendsScreen : public platform::Component {
  public:
    enum class Panel { Connecting, Menu, Mode, Join, Waiting };

    // One seat of the waiting room, by the table's position (YOU, LEFT, TOP, RIGHT).
    struct SeatView {
        platform::SceneObject* root = nullptr;
        platform::Image* picture = nullptr;
        platform::Text* name = nullptr;
        platform::Text* tag = nullptr;
        platform::SceneObject* chosen = nullptr;  // the ring of the seat the host picked to move
    };

    // ---- handles (the scene builder fills them) ----
    std::array<platform::SceneObject*, 5> mPanels{};  // by Panel
    platform::Text* mPlayingAs = nullptr;
    std::array<platform::Text*, 6> mCodeChars{};
    platform::SceneObject* mJoinButton = nullptr;
    platform::Text* mTableCaption = nullptr;  // "TABLE CODE", or the quick-play table's mode
    platform::Text* mTableCode = nullptr;
    platform::SceneObject* mCopyCode = nullptr;
    platform::Text* mShareLink = nullptr;  // in the browser: the page's link to the table
    platform::SceneObject* mCopyLink = nullptr;
    platform::Text* mTableNote = nullptr;  // the mode and level, or "starting in ..."
    platform::Text* mWaitingNote = nullptr;
    platform::SceneObject* mStartButton = nullptr;
    std::array<SeatView, 4> mSeats{};
    platform::Text* mSeatHint = nullptr;
    Kx_QuitDialog* mLeaveDialog = nullptr;
    platform::SceneObject* mDialogBG = nullptr;
    platform::AudioSource* mAudioSource = nullptr;
    platform::AudioClipPtr mTapClip;

    // ---- the player's taps (bound by the builder) ----
    void quickPlay(rules::TrumpMode mode);
    void chooseMode();
    void createTable(rules::TrumpMode mode);
    void openJoin();
    void typeCode(const std::string& characters);
    void deleteCode();
    void join();
    void copyCode();
    void copyLink();
    void tapSeat(int position);
    void startTable();
    void askToLeave();
    void leave();
    void stay();
    void back();

    Panel panel() const { return mPanel; }
    const std::string& typedCode() const { return mCode; }

    // The engine.
    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

  private:
    void show(Panel p);
    void refreshCode();
    void refreshTable();
    // Stacks the table's notes under what shows above them, by their measured heights.
    void placeNotes();
    void tap();
    Kx_TableSession* session() const;
    // The page's link to a table, or empty off the browser.
    std::string shareLink() const;

    Panel mPanel = Panel::Connecting;
    std::string mCode;
    int mChosenSeat = -1;  // the position the host picked, to swap with the next
    bool mSoundOn = true;
};

}  // namespace online
