#pragma once
// What a table of people shows beyond the table itself: each seat's name and picture, the ring round
// the picture of the seat whose turn it is that runs down with its time, a mark on a seat the
// computer plays for (an empty seat, or a person who dropped or ran out of time), the quick emotes,
// and a banner while the connection is made again. One component on the game scene beside the
// table; it reads the table session and never the match.
#include <array>
#include <string>
#include <vector>

#include "online/table_session.h"
#include "platform/engine.h"
#include "platform/ui.h"

class GameManager;

namespace online {

class Kx_RemoteTableView : public platform::Component {
  public:
    static constexpr int RING_DOTS = 24;
    static constexpr double EMOTE_SECONDS = 2.5;  // how long an emote shows by its seat

    struct SeatView {
        std::vector<platform::SceneObject*> ring;  // clockwise from the top
        platform::SceneObject* mark = nullptr;
        platform::Text* markText = nullptr;
        platform::SceneObject* bubble = nullptr;
        platform::Text* bubbleText = nullptr;
    };

    // ---- handles (the scene builder fills them) ----
    GameManager* mTable = nullptr;
    std::array<SeatView, 4> mSeats{};  // by the table's positions
    platform::SceneObject* mBanner = nullptr;
    platform::SceneObject* mEmotePanel = nullptr;

    // The player's taps.
    void toggleEmotes();
    void sendEmote(const std::string& name);

    // The words of an emote ("Well played!").
    static std::string emoteText(const std::string& name);

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

  private:
    void showSeats(const TableInfo& t);
    void showRing();

    std::string mShownSeats;  // what the seats were last shown as
    // The turn the ring runs for: its seat, and when its time is up (engine time).
    int mRingSeat = -1;
    double mRingStart = 0.0, mRingEnd = 0.0;
    int mRingTurn = 0;
    std::array<double, 4> mBubbleUntil{};
};

}  // namespace online
