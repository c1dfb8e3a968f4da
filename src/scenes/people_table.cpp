#include "scenes/people_table.h"

#include <fmt/format.h>

#include <cmath>

#include "cards/run_session.h"
#include "online/remote_table_view.h"
#include "online/table_session.h"
#include "platform/catalogue.h"
#include "platform/scene_kit.h"

using namespace platform::kit;
using online::Kx_RemoteTableView;
using platform::SceneObject;
using platform::tr;

namespace {

// On a seat's profile panel (190 x 86): the picture's centre, and the ring's radius round it.
constexpr glm::vec2 PICTURE_CENTRE{-58, 0};
constexpr float RING_RADIUS = 44.0f;
// Where an emote shows by each seat (the player's to the right of its panel, clear of "Your turn").
constexpr glm::vec2 BUBBLE_OFFSET[4] = {{205, 10}, {0, 78}, {0, -78}, {0, 78}};

}  // namespace

bool addPeopleToTable(GameManager* gm, const TableHandles& h) {
    online::Kx_TableSession* session = online::Kx_TableSession::find();
    if (!session || session->visit() != online::Visit::Playing || !session->remoteTable()) return false;
    gm->setLink(session->remoteTable());
    // No profile lookup at a table of people: its names are the players' own.
    Kx_RunSession::get().mIsGuest = true;
    if (session->table())
        Kx_RunSession::get().mGameMode =
            session->table()->mode == rules::TrumpMode::Cut ? Constants::CUT_MODE : Constants::HIDE_MODE;

    SceneObject* root = node(nullptr, "TableOfPeople");
    root->setSortingOrder(2);
    auto* view = root->addComponent<Kx_RemoteTableView>();
    view->mTable = gm;
    for (int p = 0; p < 4; ++p) {
        SceneObject* panel = h.seats[static_cast<size_t>(p)].panel;
        if (!panel) continue;
        Kx_RemoteTableView::SeatView& v = view->mSeats[static_cast<size_t>(p)];
        for (int i = 0; i < Kx_RemoteTableView::RING_DOTS; ++i) {
            const float a =
                3.14159265f * (0.5f - 2.0f * static_cast<float>(i) / Kx_RemoteTableView::RING_DOTS);
            const glm::vec2 at = PICTURE_CENTRE + RING_RADIUS * glm::vec2(std::cos(a), std::sin(a));
            v.ring.push_back(
                image(panel, fmt::format("TurnTimerDot{}", i), "timerDot", at, {9, 9})->sceneObject());
        }
        auto* mark = image(panel, "ComputerMark", "buttonDim", {0, 56}, {180, 28});
        v.mark = mark->sceneObject();
        v.markText =
            text(v.mark, "ComputerMarkText", "", 14, {0, 1}, CREAM, platform::TextAlign::Center, 170);
        const glm::vec2 bubbleAt = glm::vec2(panel->worldPosition()) + BUBBLE_OFFSET[p];
        auto* bubble = image(root, fmt::format("EmoteBubble{}", p), "notePanel", bubbleAt, {190, 56});
        v.bubble = bubble->sceneObject();
        v.bubbleText = text(v.bubble, fmt::format("EmoteBubbleText{}", p), "", 20, {0, 0}, GOLD,
                            platform::TextAlign::Center, 170, true);
    }

    // The banner while the connection is made again.
    auto* banner = image(root, "ReconnectBanner", "notePanel", {0, 190}, {640, 76});
    view->mBanner = banner->sceneObject();
    text(view->mBanner, "ReconnectText", tr("Connection lost. Reconnecting..."), 26, {0, 0}, GOLD,
         platform::TextAlign::Center, 600, true);

    // The quick emotes: a button beside the hint's (clear of the help button above it), and its
    // panel of the service's fixed set.
    auto* emotes = button(root, "EmoteButton", "buttonGold", tr("EMOTE"), {420, -108}, {120, 50}, 20,
                          [view] { view->toggleEmotes(); });
    emotes->mHitSize = {128, 58};
    // Over the button that opens it, its buttons clear of the frame's corner ornaments.
    SceneObject* panel = image(root, "EmotePanel", "dialogPanel", {300, 55}, {380, 260})->sceneObject();
    view->mEmotePanel = panel;
    for (size_t i = 0; i < online::EMOTES.size(); ++i) {
        const std::string name = online::EMOTES[i];
        const glm::vec2 at{i % 2 == 0 ? -80.0f : 80.0f, 60.0f - 60.0f * static_cast<float>(i / 2)};
        button(panel, "Emote_" + name, "buttonDim", Kx_RemoteTableView::emoteText(name), at, {150, 46}, 18,
               [view, name] { view->sendEmote(name); })
            ->mHitSize = {150, 46};
    }
    return true;
}
