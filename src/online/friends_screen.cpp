/*
 * Drives the screen where a player finds, joins or waits at a table. Button handlers pass requests
 * to the table session and mostly show the connecting panel; they do not wait for an answer.
 * update() then reads the session's visit every frame and switches to the menu or the waiting
 * panel to match. The waiting panel is redrawn from the session's table, so the screen itself
 * keeps little beyond the current panel, the typed code and the chosen seat.
 */
#include "online/friends_screen.h"

#include <fmt/format.h>

#include "platform/catalogue.h"
#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/sprite.h"
#include "platform/text_measure.h"
#include "screens/dialogs.h"
#include "screens/toast.h"
#include "wallet/settings.h"

namespace online {

using platform::Log;

namespace {

// I, L, O and U are absent: codeCharacters() turns the first three into digits and drops U.
constexpr std::string_view CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t CODE_LENGTH = 6;

std::string levelText(ai::Level level) {
    return platform::tr(ai::levelName(level));
}

std::string modeText(rules::TrumpMode mode) {
    return mode == rules::TrumpMode::Cut ? platform::tr("CUT MODE") : platform::tr("HIDE MODE");
}

}  // namespace

// Reduces typed or linked text to a table code: upper case, look-alikes replaced, the rest
// skipped, at most six characters. "o1l-abcu" gives "011ABC". A code already reduced passes
// through unchanged, which lets typeCode() feed the old code back in with the new characters.
std::string codeCharacters(const std::string& typed) {
    std::string out;
    for (char c : typed) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        if (CODE_ALPHABET.find(c) == std::string_view::npos) continue;  // blanks, dashes, U ...
        if (out.size() < CODE_LENGTH) out += c;
    }
    return out;
}

Kx_TableSession* Kx_FriendsScreen::session() const {
    return Kx_TableSession::find();
}

void Kx_FriendsScreen::start() {
    mSoundOn = settings::load().effects;
    if (mDialogBG) mDialogBG->setActive(false);
    Kx_TableSession* s = session();
    if (!s) {
        Log::warning("friends: no table service for this run");
        platform::engine().loadScene("TitleScene");
        return;
    }
    // Only an idle visit is begun; one already under way is kept, so a seated player lands
    // straight on the waiting panel.
    if (s->visit() == Visit::Idle) s->begin();
    show(s->visit() == Visit::Seated     ? Panel::Waiting
         : s->link() == LinkState::Ready ? Panel::Menu
                                         : Panel::Connecting);
    // Fills in the texts that depend on the session now instead of on the next frame.
    update();
}

void Kx_FriendsScreen::show(Panel p) {
    mPanel = p;
    // The panel's enum value is its index here, so mPanels must be filled in the order of the
    // enum.
    for (size_t i = 0; i < mPanels.size(); ++i)
        if (mPanels[i]) mPanels[i]->setActive(i == static_cast<size_t>(p));
    if (p == Panel::Join) refreshCode();
    if (p == Panel::Waiting) refreshTable();
}

void Kx_FriendsScreen::update() {
    Kx_TableSession* s = session();
    if (!s) return;
    // Handled before the visit is read, so the switch below sees whatever state a leave has put it
    // in.
    if (platform::Input::backPressed()) back();
    switch (s->visit()) {
        case Visit::Lobby:
            // Only these two panels give way to the menu. The mode and join panels are the
            // player's own choice while in the lobby, and switching from them would throw the
            // player out on the next frame.
            if (mPanel == Panel::Connecting || mPanel == Panel::Waiting) {
                show(Panel::Menu);
                // A link's code is offered once, on the join screen.
                if (const std::string code = s->takeLinkCode(); !code.empty()) {
                    // Cleaned like typed text, and set before show(), which draws the code on the
                    // join panel.
                    mCode = codeCharacters(code);
                    show(Panel::Join);
                }
            }
            if (mPlayingAs && s->connection())
                mPlayingAs->setText(platform::tr(
                    "You play as {name}, with {chips} chips here.",
                    {{"name", s->connection()->name()},
                     {"chips",
                      platform::formatNumber(s->connection()->chips(), platform::NumberStyle::Grouped)}}));
            break;
        case Visit::Seated:
            if (mPanel != Panel::Waiting) show(Panel::Waiting);
            // Repeated every frame so that the countdown, the seats and the host's controls follow
            // the session.
            refreshTable();
            break;
        default:
            break;
    }
}

void Kx_FriendsScreen::tap() {
    if (!mSoundOn || !mAudioSource || !mTapClip) return;
    mAudioSource->setClip(mTapClip);
    mAudioSource->play();
}

void Kx_FriendsScreen::quickPlay(rules::TrumpMode mode) {
    tap();
    if (auto* s = session()) s->quickPlay(mode);
    // Shown without waiting for the result; update() moves on when the visit becomes seated.
    show(Panel::Connecting);
}

void Kx_FriendsScreen::chooseMode() {
    tap();
    show(Panel::Mode);
}

void Kx_FriendsScreen::createTable(rules::TrumpMode mode) {
    tap();
    if (auto* s = session()) s->createTable(mode);
    show(Panel::Connecting);
}

void Kx_FriendsScreen::openJoin() {
    tap();
    show(Panel::Join);
}

void Kx_FriendsScreen::typeCode(const std::string& characters) {
    tap();
    // Characters beyond the sixth are dropped, so typing on a full code leaves it as it was.
    mCode = codeCharacters(mCode + characters);
    refreshCode();
}

void Kx_FriendsScreen::deleteCode() {
    tap();
    if (!mCode.empty()) mCode.pop_back();
    refreshCode();
}

void Kx_FriendsScreen::join() {
    // An incomplete code is ignored before the tap sound, in step with the button that
    // refreshCode() disables.
    if (mCode.size() != CODE_LENGTH) return;
    tap();
    if (auto* s = session()) s->joinTable(mCode);
    show(Panel::Connecting);
}

void Kx_FriendsScreen::refreshCode() {
    for (size_t i = 0; i < mCodeChars.size(); ++i)
        if (mCodeChars[i]) mCodeChars[i]->setText(i < mCode.size() ? std::string(1, mCode[i]) : "");
    if (mJoinButton) {
        if (auto* t = mJoinButton->getComponent<platform::TapHandler>())
            t->mInteractable = mCode.size() == CODE_LENGTH;
        if (auto* img = mJoinButton->getComponent<platform::Image>())
            img->setAlpha(mCode.size() == CODE_LENGTH ? 1.0f : 0.45f);
    }
}

// Gives an empty string when there is no table, no code (as at a quick-play table) or no page
// address; callers take that as nothing to share and hide or skip the link.
std::string Kx_FriendsScreen::shareLink() const {
    const Kx_TableSession* s = session();
    const std::string page = platform::pageAddress();
    if (!s || !s->table() || s->table()->code.empty() || page.empty()) return {};
    return page + "?table=" + s->table()->code;
}

void Kx_FriendsScreen::copyCode() {
    tap();
    const Kx_TableSession* s = session();
    if (!s || !s->table() || s->table()->code.empty()) return;
    if (platform::copyToClipboard(s->table()->code)) showToast(platform::tr("The code is copied."));
}

void Kx_FriendsScreen::copyLink() {
    tap();
    const std::string link = shareLink();
    if (!link.empty() && platform::copyToClipboard(link)) showToast(platform::tr("The link is copied."));
}

void Kx_FriendsScreen::refreshTable() {
    const Kx_TableSession* s = session();
    if (!s || !s->table()) return;
    const TableInfo& t = *s->table();
    // Until the player's own seat is known, the table is drawn as seen from service seat 0.
    const int you = t.you.value_or(0);
    const bool host = t.isHost();
    const bool hasCode = !t.code.empty();
    if (mTableCaption)
        mTableCaption->setText(hasCode ? platform::tr("TABLE CODE") : platform::tr("QUICK PLAY"));
    if (mTableCode) mTableCode->setText(hasCode ? t.code : modeText(t.mode));
    if (mCopyCode) mCopyCode->setActive(hasCode);
    const std::string link = shareLink();
    if (mShareLink) {
        mShareLink->sceneObject()->setActive(!link.empty());
        mShareLink->setText(link);
    }
    if (mCopyLink) mCopyLink->setActive(!link.empty());
    if (mTableNote)
        mTableNote->setText(platform::tr("{mode}, computers play at {level}",
                                         {{"mode", modeText(t.mode)}, {"level", levelText(t.level)}}));
    if (mWaitingNote) {
        std::string note;
        // Rounded up to whole seconds: 4001 ms shows 5, 4000 shows 4, and the last millisecond
        // still shows 1.
        if (t.startsInMs)
            note = platform::tr("Waiting for players: the match starts in {seconds} s.",
                                {{"seconds", platform::formatNumber((*t.startsInMs + 999) / 1000)}});
        else if (host)
            note = platform::tr("Start when your friends are seated; computers take the empty seats.");
        else
            note = platform::tr("Waiting for the host to start the match.");
        mWaitingNote->setText(note);
    }
    // Must come after the notes' texts and the copy buttons' visibility are set, since it measures
    // the first and reads the second.
    placeNotes();
    if (mStartButton) mStartButton->setActive(host);
    if (mSeatHint) mSeatHint->sceneObject()->setActive(host);
    // Only the host may move seats, so a choice left from an earlier host role is dropped.
    if (!host) mChosenSeat = -1;
    for (int p = 0; p < 4; ++p) {
        SeatView& v = mSeats[static_cast<size_t>(p)];
        // Screen positions are relative to the player, while the table's seats use the service's
        // numbering; p must be converted before it indexes t.seats or is compared with t.host.
        const int serviceSeat = online::serviceSeat(p, you);
        const SeatInfo& seat = t.seats[static_cast<size_t>(serviceSeat)];
        std::string name, tag;
        // Stays -1 for computers and empty seats, which hides the picture below.
        int picture = -1;
        switch (seat.kind) {
            case SeatKind::Person:
                name = seat.name;
                picture = seat.picture;
                // The player's own place is tested first, so a host sees "You, the host" here and
                // not "The host".
                if (p == rules::YOU)
                    tag = host ? platform::tr("You, the host") : platform::tr("You");
                else if (t.host && *t.host == serviceSeat)
                    tag = platform::tr("The host");
                else
                    tag = seat.connected ? platform::tr("Seated") : platform::tr("Away");
                break;
            case SeatKind::Computer:
                name = platform::tr("Computer");
                tag = platform::tr("Plays at {level}", {{"level", levelText(seat.level)}});
                break;
            case SeatKind::Empty:
                name = platform::tr("Empty seat");
                tag = platform::tr("{level} computer", {{"level", levelText(t.level)}});
                break;
        }
        if (v.name) v.name->setText(name);
        if (v.tag) v.tag->setText(tag);
        if (v.picture) {
            v.picture->sceneObject()->setActive(picture >= 0);
            // Picture numbers start at 0 and sprite names at 1: picture 0 loads "Pick01".
            if (picture >= 0)
                v.picture->setSprite(platform::Sprites::get(fmt::format("Pick0{}", picture + 1)));
        }
        if (v.chosen) v.chosen->setActive(p == mChosenSeat);
    }
}

void Kx_FriendsScreen::placeNotes() {
    // Where the notes start: under the link's button (the browser), the code's button, or the
    // quick-play table's mode. A note that takes two lines in some language pushes the next one down.
    constexpr float UNDER_LINK = -80.0f, UNDER_CODE = 12.0f, UNDER_MODE = 80.0f, GAP = 8.0f;
    // The link button is tested first because it sits lowest; with both buttons showing, the notes
    // must clear it.
    float top = mCopyLink && mCopyLink->activeSelf()   ? UNDER_LINK
                : mCopyCode && mCopyCode->activeSelf() ? UNDER_CODE
                                                       : UNDER_MODE;
    for (platform::Text* note : {mTableNote, mWaitingNote}) {
        if (!note) continue;
        const float height =
            platform::measureLabelAtAnySize(note->text(), note->shownSize(), note->mBold, note->mBoxWidth).y;
        glm::vec3 at = note->sceneObject()->localPosition();
        // Positions are centres, so half the height is taken off. From 12, a note 30 high is
        // centred at -3 and the next one starts at -26.
        at.y = top - height / 2;
        note->sceneObject()->setLocalPosition(at);
        top -= height + GAP;
    }
}

// Moves a seat in two taps by the host: the first chooses, a second on another seat sends the
// move, and a second on the same seat cancels. Taps by others or outside 0 to 3 do nothing, not
// even a sound.
void Kx_FriendsScreen::tapSeat(int position) {
    Kx_TableSession* s = session();
    if (!s || !s->table() || !s->table()->isHost() || position < 0 || position > 3) return;
    tap();
    if (mChosenSeat < 0) {
        mChosenSeat = position;
    } else if (mChosenSeat == position) {
        mChosenSeat = -1;
    } else {
        const int you = *s->table()->you;
        // Both ends are converted to the service's numbering; the redraw below shows the table as
        // the session holds it, not a guessed result.
        s->moveSeat(serviceSeat(mChosenSeat, you), serviceSeat(position, you));
        mChosenSeat = -1;
    }
    refreshTable();
}

void Kx_FriendsScreen::startTable() {
    tap();
    if (auto* s = session()) s->startTable();
}

void Kx_FriendsScreen::askToLeave() {
    tap();
    if (mLeaveDialog) {
        if (mDialogBG) mDialogBG->setActive(true);
        mLeaveDialog->show();
    } else {
        // With no dialog to ask the question, the player leaves at once.
        leave();
    }
}

void Kx_FriendsScreen::stay() {
    tap();
    if (mDialogBG) mDialogBG->setActive(false);
    if (mLeaveDialog) mLeaveDialog->hide();
}

void Kx_FriendsScreen::leave() {
    tap();
    // No panel is switched here; from the waiting panel, update() returns to the menu once the
    // visit reads as lobby.
    if (auto* s = session()) s->leave();
}

void Kx_FriendsScreen::back() {
    // While the question is open, back answers it with staying, so a second press does not leave
    // the table.
    if (mLeaveDialog && mLeaveDialog->isShowing) return stay();
    switch (mPanel) {
        case Panel::Mode:
        case Panel::Join:
            tap();
            show(Panel::Menu);
            break;
        case Panel::Waiting:
            askToLeave();
            break;
        default:
            // The menu and connecting panels have no seat to lose, so back leaves without asking.
            leave();
            break;
    }
}

}  // namespace online
