/*
 * Draws the people's side of the game scene from the table session, again on each update(): seats
 * first, then the turn ring, the banner, the emotes, and last the closing of a result the next
 * match has overtaken. The seats and the ring remember what they last showed, so names are
 * rewritten only after a change and the countdown restarts only with a new turn. Times are engine
 * times in seconds. Taps go the other way, from sendEmote() to the session.
 */
#include "online/remote_table_view.h"

#include <fmt/format.h>

#include <cmath>

#include "match/game_manager.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "screens/result_dialogs.h"

namespace online {

using platform::Log;

// A name that is not in the list is shown as it came, untranslated.
std::string Kx_RemoteTableView::emoteText(const std::string& name) {
    if (name == "hello") return platform::tr("Hello!");
    if (name == "well_played") return platform::tr("Well played!");
    if (name == "oops") return platform::tr("Oops!");
    if (name == "thanks") return platform::tr("Thanks!");
    if (name == "wow") return platform::tr("Wow!");
    if (name == "hurry") return platform::tr("Hurry up!");
    return name;
}

void Kx_RemoteTableView::start() {
    if (mBanner) mBanner->setActive(false);
    if (mEmotePanel) mEmotePanel->setActive(false);
    for (SeatView& v : mSeats) {
        for (platform::SceneObject* dot : v.ring) dot->setActive(false);
        if (v.mark) v.mark->setActive(false);
        if (v.bubble) v.bubble->setActive(false);
    }
    // One pass at once, so the seats and the ring need not wait for the next update.
    update();
}

void Kx_RemoteTableView::showSeats(const TableInfo& t) {
    const int you = t.you.value_or(0);
    std::string shown;
    for (int p = 0; p < 4; ++p) {
        const SeatInfo& s = t.seats[static_cast<size_t>(serviceSeat(p, you))];
        // The fields that decide a seat's name, picture and mark are joined into one text, so a
        // single comparison tells whether a seat changed. A new field that alters what is drawn
        // has to be added here, or its change would not show.
        shown += fmt::format("{}|{}|{}|{}|{};", static_cast<int>(s.kind), s.name, s.picture, s.standIn,
                             s.connected);
    }
    // The table names its seats when it starts: shown again if it named them otherwise since.
    if (shown == mShownSeats && mTable &&
        mTable->seat(rules::YOU).mName == t.seats[static_cast<size_t>(you)].name)
        return;
    mShownSeats = shown;
    for (int p = 0; p < 4; ++p) {
        const SeatInfo& s = t.seats[static_cast<size_t>(serviceSeat(p, you))];
        const bool person = s.kind == SeatKind::Person;
        if (mTable)
            mTable->nameSeat(p, person ? s.name : platform::trMark("Computer"), person ? s.picture : -1);
        SeatView& v = mSeats[static_cast<size_t>(p)];
        // The computer plays a seat nobody took, and for a person who dropped or ran out of time.
        std::string mark;
        if (!person)
            mark = platform::tr("COMPUTER");
        else if (!s.connected)
            mark = platform::tr("AWAY: COMPUTER PLAYS");
        else if (s.standIn)
            mark = platform::tr("COMPUTER PLAYS");
        if (v.mark) v.mark->setActive(!mark.empty());
        if (v.markText) v.markText->setText(mark);
    }
    if (mTable && mTable->handles().levelText)
        mTable->handles().levelText->setText(platform::tr("A table of people; computers play at {level}",
                                                          {{"level", platform::tr(ai::levelName(t.level))}}));
}

void Kx_RemoteTableView::showRing() {
    Kx_TableSession* session = Kx_TableSession::find();
    RemoteTable* remote = session ? session->remoteTable() : nullptr;
    std::optional<TurnInfo> turn = remote ? remote->turnShown() : std::nullopt;
    const double now = platform::engine().time();
    // With no turn to show, or one without a time limit, the seat becomes -1, which matches no
    // position, so the loop below puts out the dots of all four rings.
    if (!turn || !turn->timeMs) {
        mRingSeat = -1;
    } else if (turn->seat != mRingSeat || remote->turns() != mRingTurn) {
        // A new turn: its time runs from now.
        mRingSeat = turn->seat;
        // The count is kept beside the seat because one seat can get two turns running, such as
        // hiding a card and then leading; the seat alone would not restart the ring.
        mRingTurn = remote->turns();
        mRingStart = now;
        mRingEnd = now + static_cast<double>(*turn->timeMs) / 1000.0;
    }
    for (int p = 0; p < 4; ++p) {
        SeatView& v = mSeats[static_cast<size_t>(p)];
        int lit = 0;
        // A turn of 0 ms has its end at its start; this test keeps the division below from
        // dividing by zero, and no dot is lit.
        if (p == mRingSeat && mRingEnd > mRingStart) {
            const double left = std::max(0.0, mRingEnd - now) / (mRingEnd - mRingStart);
            // Rounded up, so the last dot stays lit until the time is gone. With 24 dots and 7 of
            // 20 seconds left, 0.35 * 24 = 8.4 lights 9 dots, those with index 0 to 8; the highest
            // index goes out first.
            lit = static_cast<int>(std::ceil(left * static_cast<double>(v.ring.size())));
        }
        for (size_t i = 0; i < v.ring.size(); ++i) {
            const bool on = static_cast<int>(i) < lit;
            if (v.ring[i]->activeSelf() != on) v.ring[i]->setActive(on);
        }
    }
}

void Kx_RemoteTableView::update() {
    Kx_TableSession* session = Kx_TableSession::find();
    if (!session) return;
    if (session->table()) showSeats(*session->table());
    showRing();
    // The banner's own state stands for the last update's, so each change is applied and logged
    // once.
    if (mBanner && mBanner->activeSelf() != session->reconnecting()) {
        mBanner->setActive(session->reconnecting());
        Log::info(session->reconnecting() ? "table service: reconnecting, the banner shows"
                                          : "table service: connected again");
    }
    const double now = platform::engine().time();
    // Empties the session's queue in one go. The seat is used as an index into mSeats, so it must
    // be a table position from 0 to 3. A second emote from a seat replaces the first one's words
    // and starts its time again.
    while (auto e = session->takeEmote()) {
        SeatView& v = mSeats[static_cast<size_t>(e->seat)];
        if (v.bubbleText) v.bubbleText->setText(emoteText(e->name));
        if (v.bubble) v.bubble->setActive(true);
        mBubbleUntil[static_cast<size_t>(e->seat)] = now + EMOTE_SECONDS;
        Log::info(fmt::format("emote from seat {}: {}", e->seat, e->name));
    }
    for (int p = 0; p < 4; ++p) {
        SeatView& v = mSeats[static_cast<size_t>(p)];
        if (v.bubble && v.bubble->activeSelf() && now >= mBubbleUntil[static_cast<size_t>(p)])
            v.bubble->setActive(false);
    }
    // The service starts the next match by itself: a result still showing goes as it begins.
    RemoteTable* remote = session->remoteTable();
    if (mTable && remote && remote->nextMatchWaiting()) {
        // nextMatchWaiting() can hold over several updates, so isShowing is asked each time to
        // leave alone a dialog that is not up.
        if (mTable->winDialog() && mTable->winDialog()->isShowing) mTable->closeWinDialog();
        if (mTable->lossDialog() && mTable->lossDialog()->isShowing) mTable->closeLoseDialog();
    }
}

void Kx_RemoteTableView::toggleEmotes() {
    if (mEmotePanel) mEmotePanel->setActive(!mEmotePanel->activeSelf());
}

void Kx_RemoteTableView::sendEmote(const std::string& name) {
    if (auto* session = Kx_TableSession::find()) session->emote(name);
    if (mEmotePanel) mEmotePanel->setActive(false);
}

}  // namespace online
