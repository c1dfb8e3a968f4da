/*
 * Runs one table from its waiting seats through match after match until it closes. A change to be
 * kept goes through commit(), and what is sent while a write is under way waits with the newest
 * write, so players hear of a step once it is stored. A match turns in a circle: a person's card
 * or the action timer moves mMatch on, emitEvents() stores and queues what happened, and
 * afterMatchSteps() announces the next turn and sets the timer again. Cards thought out on the
 * pool's threads come back with the token of the wait they were asked for, and are dropped once
 * that wait is over.
 */
#include "server/table_game.h"

#include <fmt/format.h>

#include "server/table_decisions.h"
#include "wallet/wallet.h"

namespace mindi::table {

namespace {

using nlohmann::json;

// Written as "v" in the stored setup; resume() refuses a row with another number, so a change to
// the layout that old rows do not fit needs a new one.
constexpr int SETUP_VERSION = 1;

// Bytes that are not valid UTF-8, in a name for instance, are replaced instead of making dump()
// throw. The text is shared and constant, so one frame can wait in several lists and go to many
// clients without a copy.
Frame frameOf(const json& message) {
    return std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string_view seatKindName(SeatKind kind) {
    switch (kind) {
        case SeatKind::Empty:
            return "empty";
        case SeatKind::Person:
            return "person";
        case SeatKind::Computer:
            return "computer";
    }
    return "empty";
}

// Searches with seatKindName() itself, so reading and writing cannot disagree on a name. A kind
// added to the enum must be added to this list too, or stored seats of that kind are refused on
// resume.
std::optional<SeatKind> seatKindNamed(const std::string& name) {
    for (SeatKind kind : {SeatKind::Empty, SeatKind::Person, SeatKind::Computer})
        if (seatKindName(kind) == name) return kind;
    return std::nullopt;
}

std::optional<ai::Level> levelNamed(const std::string& name) {
    for (ai::Level level : ai::LEVELS)
        if (levelWireName(level) == name) return level;
    return std::nullopt;
}

std::optional<TableState> stateNamed(const std::string& name) {
    for (TableState state :
         {TableState::Waiting, TableState::Playing, TableState::Between, TableState::Closed})
        if (tableStateName(state) == name) return state;
    return std::nullopt;
}

std::string_view actionName(MatchWait::Action action) {
    switch (action) {
        case MatchWait::Action::Hide:
            return "hide";
        case MatchWait::Action::Play:
            return "play";
        case MatchWait::Action::None:
            return "none";
    }
    return "none";
}

}  // namespace

std::string_view tableStateName(TableState state) {
    switch (state) {
        case TableState::Waiting:
            return "waiting";
        case TableState::Playing:
            return "playing";
        case TableState::Between:
            return "between";
        case TableState::Closed:
            return "closed";
    }
    return "closed";
}

Table::Table(TableHost& host, Options options)
    : mService(host),
      mOptions(std::move(options)),
      mActionTimer(host.loop()),
      mQuickTimer(host.loop()),
      mBetweenTimer(host.loop()),
      mThinkingTimer(host.loop()) {
    for (auto& timer : mHoldTimers) timer = std::make_unique<Timer>(host.loop());
    // sit() fills the lowest free seat first, so the first person at a private table lands on seat
    // 0 and is its host.
    if (!mOptions.mPublic) mHostSeat = 0;
}

Table::~Table() = default;

// Counts seats held by people, including those whose connection is gone but whose hold has not run
// out.
int Table::people() const {
    int n = 0;
    for (const TableSeat& s : mSeats) n += s.mKind == SeatKind::Person;
    return n;
}

int Table::freeSeats() const {
    int n = 0;
    for (const TableSeat& s : mSeats) n += s.mKind == SeatKind::Empty;
    return n;
}

bool Table::anyPerson() const {
    return people() > 0;
}

// Finds a person whether connected or not, and gives -1 when there is none. A seat handed to the
// computer no longer matches the player who left it.
int Table::seatOf(const std::string& playerId) const {
    for (int s = 0; s < rules::NUM_SEATS; ++s)
        if (mSeats[static_cast<std::size_t>(s)].mKind == SeatKind::Person &&
            mSeats[static_cast<std::size_t>(s)].mPerson.mPlayerId == playerId)
            return s;
    return -1;
}

// ---- what is written and sent ----

json Table::setupJson() const {
    json seats = json::array();
    for (const TableSeat& s : mSeats) {
        json seat = {{"kind", seatKindName(s.mKind)}, {"level", levelWireName(s.mLevel)}};
        if (s.mKind == SeatKind::Person) {
            seat["player"] = s.mPerson.mPlayerId;
            seat["name"] = s.mPerson.mName;
            seat["picture"] = s.mPerson.mPicture;
            seat["chips"] = s.mPerson.mChips;
        }
        seats.push_back(std::move(seat));
    }
    json out = {{"v", SETUP_VERSION}, {"seats", std::move(seats)}, {"host", mHostSeat}};
    // Without the match's setup, seeds included, resume() could not rebuild a match from its
    // events.
    if (mMatchSetup) out["match"] = mMatchSetup->toJson();
    return out;
}

TableRow Table::row() const {
    TableRow r;
    r.mId = mOptions.mId;
    r.mCode = mOptions.mCode;
    r.mMode = std::string(modeName(mOptions.mMode));
    r.mLevel = std::string(levelWireName(mOptions.mLevel));
    r.mPublic = mOptions.mPublic;
    r.mState = std::string(tableStateName(mState));
    r.mPeople = people();
    r.mMatchNo = mMatchNo;
    r.mSetup = setupJson().dump();
    return r;
}

// Stores the whole row, not a difference. Each seating pair is a player and the table they now sit
// at, with an empty table id for one who has left.
void Table::saveRow(std::vector<std::pair<std::string, std::string>> seating) {
    TableWrite write;
    write.mTableId = mOptions.mId;
    write.mRow = row();
    write.mSeating = std::move(seating);
    commit(std::move(write));
}

void Table::create() {
    saveRow();
}

// The second half of a restart: resume() only rebuilds the state, and this sets the timers going.
// No time is carried over from before the restart, so the hold, quick play and the pause between
// matches each start at full length.
void Table::resumeTimers() {
    for (int s = 0; s < rules::NUM_SEATS; ++s) {
        TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
        if (seat.mKind != SeatKind::Person) continue;
        seat.mClient = 0;
        // Everyone is away at once after a restart, and most are back in a moment: their turns wait the
        // usual turn time for them instead of being played at once.
        seat.mStandIn = false;
        mHoldTimers[static_cast<std::size_t>(s)]->set(mService.pace().mSeatHold,
                                                      [this, s] { onHoldExpired(s); });
    }
    if (mState == TableState::Waiting && mOptions.mPublic && anyPerson()) {
        armQuickPlay();
    } else if (mState == TableState::Playing) {
        emitEvents();  // a step the driver had due when the record ended, if any; then what comes next
    } else if (mState == TableState::Between) {
        mBetweenTimer.set(mService.pace().mBetweenMatches, [this] { nextMatch(); });
    }
}

// Queues one write and the list of frames that depend on it. The store must report outcomes in the
// order of the writes, because each outcome takes the front entry of mInFlight as its own.
void Table::commit(TableWrite write) {
    // Added before the write is handed over, so that frames sent from now on wait for it.
    mInFlight.emplace_back();
    // The table is held until its write is done, so that what it sent meanwhile still goes out.
    auto self = shared_from_this();
    mService.store().write(std::move(write), [self](WriteOutcome outcome) {
        Outgoing done = std::move(self->mInFlight.front());
        self->mInFlight.pop_front();
        // The frames in `done` are dropped here: nobody is told of a step that was not stored. An
        // empty error means the write was refused because the table has another owner.
        if (!outcome.mWritten) {
            if (!outcome.mError.empty()) {
                self->mService.log(fmt::format("table {}: a step could not be stored ({}); the table stops",
                                               self->id(), outcome.mError));
            } else {
                self->mService.log(fmt::format("table {} is owned by another server now", self->id()));
            }
            // Several writes may be under way when one fails. The first failure closes the table,
            // and the later ones find it closed and report nothing again.
            if (self->mState != TableState::Closed) {
                self->shutDown();
                self->mService.tableGone(*self, true);
            }
            return;
        }
        self->mStored = true;
        for (const auto& [client, frame] : done.mFrames) self->mService.send(client, frame);
        if (done.mPlayReceived && self->mPlayTimer) {
            self->mPlayTimer(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *done.mPlayReceived)
                    .count());
        }
        // The ledger is the authority on balances: what it says is what the next stake works from.
        for (const Balance& balance : outcome.mResult.mBalances) {
            // The player may have left since the write was made. Then no seat is updated, but the
            // service still hears the new balance.
            const int s = self->seatOf(balance.mPlayerId);
            if (s >= 0) self->mSeats[static_cast<std::size_t>(s)].mPerson.mChips = balance.mChips;
            self->mService.chipsChanged(balance.mPlayerId, balance.mChips, balance.mGifted);
        }
    });
}

// Client 0 stands for no connection. With writes A and B under way, a frame joins B and goes out
// after all that waits on A, so clients get frames in the order they were made; with no write
// under way it goes at once.
void Table::sendFrame(ClientId client, const Frame& frame) {
    if (!client) return;
    if (mInFlight.empty())
        mService.send(client, frame);
    else
        mInFlight.back().mFrames.emplace_back(client, frame);
}

void Table::sendTo(ClientId client, std::string text) {
    sendFrame(client, std::make_shared<const std::string>(std::move(text)));
}

// `bySeat` is called just for people who are connected, and its result may differ from seat to
// seat. Watchers all get the same text, so it is built once, and not at all when there are none.
void Table::broadcast(const std::function<json(int seat)>& bySeat, const json& forWatchers) {
    for (int s = 0; s < rules::NUM_SEATS; ++s) {
        const TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
        if (seat.mKind == SeatKind::Person && seat.mClient) sendFrame(seat.mClient, frameOf(bySeat(s)));
    }
    if (!mWatchers.empty()) {
        const Frame frame = frameOf(forWatchers);
        for (ClientId watcher : mWatchers) sendFrame(watcher, frame);
    }
}

// What is known of the table and its seats, without cards. `you` is the reader's seat, or -1 for a
// watcher, which becomes null in the message, as does a missing host.
json Table::view(int you) const {
    json seats = json::array();
    for (int s = 0; s < rules::NUM_SEATS; ++s) {
        const TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
        json entry = {{"seat", s}, {"kind", seatKindName(seat.mKind)}};
        if (seat.mKind == SeatKind::Person) {
            entry["name"] = seat.mPerson.mName;
            entry["picture"] = seat.mPerson.mPicture;
            entry["connected"] = seat.mClient != 0;
            entry["standIn"] = seat.mStandIn;
        }
        if (seat.mKind != SeatKind::Empty) entry["level"] = levelWireName(seat.mLevel);
        seats.push_back(std::move(entry));
    }
    json out = {{"type", "table"},
                {"table", mOptions.mId},
                {"mode", modeName(mOptions.mMode)},
                {"level", levelWireName(mOptions.mLevel)},
                {"public", mOptions.mPublic},
                {"state", tableStateName(mState)},
                {"match", mMatchNo},
                {"seats", std::move(seats)},
                {"you", you >= 0 ? json(you) : json(nullptr)},
                {"host", mHostSeat >= 0 ? json(mHostSeat) : json(nullptr)}};
    // The code is for the people at the table to pass on; a watcher by table id does not get it.
    if (!mOptions.mCode.empty() && you >= 0) out["code"] = mOptions.mCode;
    // A time is given only while its timer runs, so whoever sends a view to announce a countdown
    // must set the timer first.
    if (mState == TableState::Waiting && mQuickTimer.pending())
        out["startsInMs"] = mQuickTimer.left().count();
    if (mState == TableState::Between && mBetweenTimer.pending())
        out["nextMatchInMs"] = mBetweenTimer.left().count();
    return out;
}

void Table::broadcastView() {
    broadcast([this](int s) { return view(s); }, view(-1));
}

// ---- people ----

bool Table::sit(const SeatPerson& person, ClientId client) {
    // Seats are given out only before the first match. Later joiners are refused even if a
    // computer could make room.
    if (mState != TableState::Waiting) return false;
    int free = -1;
    for (int s = 0; s < rules::NUM_SEATS && free < 0; ++s)
        if (mSeats[static_cast<std::size_t>(s)].mKind == SeatKind::Empty) free = s;
    if (free < 0) return false;
    TableSeat& seat = mSeats[static_cast<std::size_t>(free)];
    seat = TableSeat{};
    seat.mKind = SeatKind::Person;
    seat.mPerson = person;
    seat.mLevel = mOptions.mLevel;
    seat.mClient = client;
    // A private table that has no host takes the next one to sit down.
    if (!mOptions.mPublic && mHostSeat < 0) mHostSeat = free;
    mService.seatChanged(person.mPlayerId, mOptions.mId);
    saveRow({{person.mPlayerId, mOptions.mId}});
    broadcastView();
    if (mOptions.mPublic) {
        // The fourth person starts the match at once, with no wait for quick play. Before that the
        // timer is set by the first to sit and not set again by the second or third, so later
        // arrivals do not put off the start.
        if (people() == rules::NUM_SEATS) {
            mQuickTimer.cancel();
            startMatch();
        } else if (!mQuickTimer.pending()) {
            armQuickPlay();
            broadcastView();  // with the time it starts in
        }
    }
    return true;
}

// Puts a returning person back on their seat, which must still be theirs. If the computer was
// about to play for them, afterMatchSteps() takes a new token as well as a new timer, so a card
// still being thought out for them is not played.
void Table::rejoin(int s, ClientId client) {
    TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
    seat.mClient = client;
    // Read before the hold is cancelled and the flag cleared, which would hide it. A person who
    // only swapped one live connection for another was not away, and the others are told nothing.
    const bool wasAway = seat.mStandIn || mHoldTimers[static_cast<std::size_t>(s)]->pending();
    mHoldTimers[static_cast<std::size_t>(s)]->cancel();
    seat.mStandIn = false;
    mService.seatChanged(seat.mPerson.mPlayerId, mOptions.mId);
    sendState(client, s);
    if (wasAway) broadcastView();
    // Back in time for their own turn: the turn is theirs again, with a fresh timer.
    if (mState == TableState::Playing && mMatch && mMatch->waiting().mSeat == s && !mTimerIsTurn)
        afterMatchSteps(Millis(0));
}

// The person keeps the seat for the hold time. During a match or between two the computer stands
// in for them; at a waiting table there is nothing to play, and the seat is only held.
void Table::dropped(int s) {
    TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
    if (seat.mKind != SeatKind::Person) return;
    seat.mClient = 0;
    mHoldTimers[static_cast<std::size_t>(s)]->set(mService.pace().mSeatHold, [this, s] { onHoldExpired(s); });
    if (mState == TableState::Playing || mState == TableState::Between) {
        seat.mStandIn = true;
        // Their turn timer is cut down to a computer's pause. If the timer was not a turn timer,
        // the computer's move is already on its way and its pause is left alone.
        if (mState == TableState::Playing && mMatch && mMatch->waiting().mSeat == s && mTimerIsTurn)
            scheduleNext(mService.pace().mComputer);
    }
    broadcastView();
}

void Table::onHoldExpired(int s) {
    if (mState == TableState::Closed) return;
    const TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
    // A seat that was emptied, handed over or connected again in the meantime is not given up.
    if (seat.mKind != SeatKind::Person || seat.mClient) return;
    mService.log(
        fmt::format("table {}: {} did not come back; the seat is given up", id(), seat.mPerson.mName));
    leave(s);
}

void Table::armQuickPlay() {
    mQuickTimer.set(mService.pace().mQuickPlayWait, [this] {
        // Checked when the timer fires, since the table may have started, closed or emptied after
        // it was set.
        if (mState != TableState::Waiting || !anyPerson()) return;
        fillWithComputers();
        startMatch();
    });
}

void Table::clearSeat(int s) {
    mHoldTimers[static_cast<std::size_t>(s)]->cancel();
    mSeats[static_cast<std::size_t>(s)] = TableSeat{};
}

// Gives up a person's seat for good. Before the match the seat becomes free; later it becomes a
// computer's, because the running match needs all four seats. The table closes when the last
// person goes.
void Table::leave(int s) {
    TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
    if (seat.mKind != SeatKind::Person) return;
    // Copied, because the seat is overwritten below while the id is still needed for the service
    // and the stored seating.
    const std::string playerId = seat.mPerson.mPlayerId;
    if (mState == TableState::Waiting) {
        clearSeat(s);
        if (mHostSeat == s) {
            mHostSeat = -1;
            // The host's role passes to the person on the lowest seat: with people on 1 and 3
            // left, seat 1 is the host. With nobody left it stays -1 and the table closes below.
            for (int other = 0; other < rules::NUM_SEATS && mHostSeat < 0; ++other)
                if (mSeats[static_cast<std::size_t>(other)].mKind == SeatKind::Person) mHostSeat = other;
        }
    } else {
        // The match goes on: the seat's computer plays it to the end.
        mHoldTimers[static_cast<std::size_t>(s)]->cancel();
        const ai::Level level = seat.mLevel;
        seat = TableSeat{};
        seat.mKind = SeatKind::Computer;
        seat.mLevel = level;
    }
    mService.seatChanged(playerId, "");
    if (!anyPerson()) {
        close({{playerId, ""}});
        return;
    }
    saveRow({{playerId, ""}});
    broadcastView();
    // The seat to act is a computer's now, so a computer's pause replaces whatever was left of the
    // turn time.
    if (mState == TableState::Playing && mMatch && mMatch->waiting().mSeat == s)
        scheduleNext(mService.pace().mComputer);
}

void Table::watch(ClientId client) {
    mWatchers.insert(client);
    sendFrame(client, frameOf(view(-1)));
    sendState(client, -1);
}

void Table::unwatch(ClientId client) {
    mWatchers.erase(client);
}

// A sign of life from someone the computer plays for. It does nothing for a person who is not
// being stood in for, so it can be called on every message.
void Table::active(int s) {
    TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
    if (!seat.mStandIn || !seat.mClient) return;
    seat.mStandIn = false;
    broadcastView();
    // Back while the computer was about to play for them: the turn is theirs again.
    if (mState == TableState::Playing && mMatch && mMatch->waiting().mSeat == s && !mTimerIsTurn)
        afterMatchSteps(Millis(0));
}

// ---- actions ----

std::optional<ErrorCode> Table::moveSeat(int bySeat, int from, int to) {
    if (mOptions.mPublic || bySeat != mHostSeat) return ErrorCode::NotHost;
    if (mState != TableState::Waiting) return ErrorCode::NotWaiting;
    // Already where it should be: neither a write nor a message is needed.
    if (from == to) return std::nullopt;
    // Whole seats change places, so an empty or computer seat can be moved like a person's. Both
    // numbers must be valid seats, as they index the array directly.
    std::swap(mSeats[static_cast<std::size_t>(from)], mSeats[static_cast<std::size_t>(to)]);
    // A hold timer knows its seat by number: a person away who moved is held at the new seat.
    for (int s : {from, to}) {
        // Both timers are cancelled first and set again only where a person is away; such a person
        // gets the full hold time anew.
        mHoldTimers[static_cast<std::size_t>(s)]->cancel();
        const TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
        if (seat.mKind == SeatKind::Person && !seat.mClient)
            mHoldTimers[static_cast<std::size_t>(s)]->set(mService.pace().mSeatHold,
                                                          [this, s] { onHoldExpired(s); });
    }
    // The host is kept as a seat number, so it has to follow the person. With host 0, moving 0 to
    // 2 makes the host 2, and moving 2 to 0 does the same.
    if (mHostSeat == from)
        mHostSeat = to;
    else if (mHostSeat == to)
        mHostSeat = from;
    saveRow();
    broadcastView();
    return std::nullopt;
}

std::optional<ErrorCode> Table::start(int bySeat) {
    if (mOptions.mPublic || bySeat != mHostSeat) return ErrorCode::NotHost;
    if (mState != TableState::Waiting) return ErrorCode::NotWaiting;
    fillWithComputers();
    startMatch();
    return std::nullopt;
}

void Table::fillWithComputers() {
    for (TableSeat& seat : mSeats) {
        if (seat.mKind != SeatKind::Empty) continue;
        seat = TableSeat{};
        seat.mKind = SeatKind::Computer;
        seat.mLevel = mOptions.mLevel;
    }
}

std::optional<ErrorCode> Table::hide(int s, rules::Card card, TimePoint received) {
    if (mState != TableState::Playing || !mMatch)
        return mState == TableState::Between ? ErrorCode::MatchOver : ErrorCode::HideNotDue;
    // A refused card changes nothing: the timer still runs and the seat is still to act.
    if (auto refused = mMatch->hide(s, card)) return refused;
    mActionTimer.cancel();
    mTimerIsTurn = false;
    emitEvents(received);
    return std::nullopt;
}

std::optional<ErrorCode> Table::play(int s, rules::Card card, TimePoint received) {
    // Tested first, so a card that arrives just after the last trick is answered with the match
    // being over and not with a wrong turn.
    if (mState == TableState::Between) return ErrorCode::MatchOver;
    if (mState != TableState::Playing || !mMatch) return ErrorCode::NotYourTurn;
    if (auto refused = mMatch->play(s, card)) return refused;
    mActionTimer.cancel();
    mTimerIsTurn = false;
    emitEvents(received);
    return std::nullopt;
}

// Not stored, but sent through broadcast(), so it keeps its place behind steps that are still
// being written. The sender gets it too.
void Table::emote(int s, const std::string& emote) {
    const json message = {{"type", "emote"}, {"seat", s}, {"emote", emote}};
    broadcast([&](int) { return message; }, message);
}

// ---- the match ----

void Table::startMatch() {
    mQuickTimer.cancel();
    mBetweenTimer.cancel();
    mState = TableState::Playing;
    // One who dropped while the table waited is still held, and played for from the first card.
    for (TableSeat& seat : mSeats)
        if (seat.mKind == SeatKind::Person && !seat.mClient) seat.mStandIn = true;
    // Raised before emitEvents(), because the match's events, stakes and prizes are stored under
    // this number.
    ++mMatchNo;
    if (!mMatch) {
        MatchSetup setup;
        setup.mMode = mOptions.mMode;
        setup.mSeed = mService.randomBits();
        setup.mDecisionSeed = mService.randomBits();
        setup.mLevel = mOptions.mLevel;
        // Kept for setupJson(), so that the row stored with the deal holds the seeds the match is
        // rebuilt from.
        mMatchSetup = setup;
        // The match takes stakes and pays prizes through this table as its ChipsAccount, so the
        // table must outlive it.
        mMatch = std::make_unique<TableMatch>(setup, static_cast<match::ChipsAccount*>(this));
        mService.log(fmt::format("table {}: first match ({} mode, {} computers, seed {})", id(),
                                 modeName(mOptions.mMode), levelWireName(mOptions.mLevel), setup.mSeed));
    } else {
        // The same TableMatch goes on, and no new seeds are drawn: the stored setup stays that of
        // the first match.
        mMatch->nextMatch();
    }
    emitEvents();
}

// Turns what the match has just done into one write and the frames that depend on it, then moves
// on to the next wait. `received` is when a person's card came in, for timing; steps by a timer or
// the computer have none.
void Table::emitEvents(std::optional<TimePoint> received) {
    std::vector<MatchEvent> events = mMatch->takeEvents();
    // Nothing to store, as after a restart with no step due; the turn still has to be announced
    // and its timer set.
    if (events.empty()) {
        afterMatchSteps(Millis(0));
        return;
    }
    TableWrite write;
    write.mTableId = mOptions.mId;
    // Collected here first, because the list they belong to exists only once commit() has been
    // called, and because a deal's view must go before them.
    std::vector<std::pair<ClientId, Frame>> frames;
    Millis pause{0};
    bool dealt = false;
    for (MatchEvent& event : events) {
        // Numbers run on through all matches of the table and over restarts. An event that a seat
        // is not told of still uses one up, so a client may see gaps.
        ++mLastSeq;
        // The full event, hidden cards included, goes to the store alone; clients get the parts
        // made for them below.
        write.mEvents.push_back({mLastSeq, mMatchNo, event.mKind, event.mFull.dump()});
        // Each seat gets what the driver says it may know of the event, and nothing of one it is not told.
        for (int s = 0; s < rules::NUM_SEATS; ++s) {
            const TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
            const auto& seen = event.mSeats[static_cast<std::size_t>(s)];
            if (seat.mKind != SeatKind::Person || !seat.mClient || !seen) continue;
            frames.emplace_back(
                seat.mClient,
                frameOf({{"type", "event"}, {"table", mOptions.mId}, {"seq", mLastSeq}, {"event", *seen}}));
        }
        if (!mWatchers.empty() && event.mPublic) {
            const Frame frame = frameOf(
                {{"type", "event"}, {"table", mOptions.mId}, {"seq", mLastSeq}, {"event", *event.mPublic}});
            for (ClientId watcher : mWatchers) frames.emplace_back(watcher, frame);
        }
        if (event.mStakeOf) {
            const TableSeat& seat = mSeats[static_cast<std::size_t>(*event.mStakeOf)];
            // Only people have a ledger entry. A computer's stake, or that of a seat whose person
            // has left, is not written.
            if (seat.mKind == SeatKind::Person)
                write.mChips.push_back({seat.mPerson.mPlayerId, mMatchNo, ChipKind::Stake});
        }
        if (event.mPrizeOf) {
            const TableSeat& seat = mSeats[static_cast<std::size_t>(*event.mPrizeOf)];
            if (seat.mKind == SeatKind::Person)
                write.mChips.push_back({seat.mPerson.mPlayerId, mMatchNo, ChipKind::Prize});
        }
        // Deal and trick set a least pause, while each draw adds to it. If a deal takes 1000 ms
        // and a draw 300, a deal with two draws gives 1600, and a trick of 800 after them leaves
        // it at 1600.
        if (event.mPause == MatchEvent::Pause::Deal) {
            dealt = true;
            pause = std::max(pause, mService.pace().mAfterDeal);
        }
        if (event.mPause == MatchEvent::Pause::Draw) pause += mService.pace().mAfterDraw;
        if (event.mPause == MatchEvent::Pause::Trick) pause = std::max(pause, mService.pace().mAfterTrick);
    }
    // The stakes are written with the match's deal and the prizes with its last events, in one
    // transaction each: a match is never half paid, and a step written again pays nothing more.
    const bool over = mMatch->over();
    // Set before row() is called, so the stored row already says that the match is over.
    if (over) mState = TableState::Between;
    // The row changes in state, match number or setup only at these two points; the steps between
    // are stored as events alone.
    if (dealt || over) write.mRow = row();
    commit(std::move(write));
    // The entry commit() has just added. This relies on the store reporting the outcome later and
    // not from inside write(), as the entry would be gone by then.
    Outgoing& outgoing = mInFlight.back();
    if (dealt) {
        // The table's view says "playing" with the deal that starts the match, not before it is stored.
        for (int s = 0; s < rules::NUM_SEATS; ++s) {
            const TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
            if (seat.mKind == SeatKind::Person && seat.mClient)
                outgoing.mFrames.emplace_back(seat.mClient, frameOf(view(s)));
        }
        const Frame watcherView = frameOf(view(-1));
        for (ClientId watcher : mWatchers) outgoing.mFrames.emplace_back(watcher, watcherView);
    }
    // After the view, so that a client knows the table is playing before it gets the deal. The
    // turn message sent below joins the same list and comes after both.
    for (auto& frame : frames) outgoing.mFrames.push_back(std::move(frame));
    outgoing.mPlayReceived = received;
    if (over) {
        matchOver();
        return;
    }
    afterMatchSteps(pause);
}

// Announces whose move it is and sets the one action timer for it. `pause` is the time given to
// what was just shown, and is added to the turn so that it does not cost the person thinking time.
void Table::afterMatchSteps(Millis pause) {
    // A new token for each wait: an answer asked for under token 7 is dropped once this has made
    // it 8.
    ++mDecisionToken;
    forgetThinking();
    if (!mMatch || mState != TableState::Playing) return;
    const MatchWait wait = mMatch->waiting();
    if (wait.mAction == MatchWait::Action::None) return;
    const TableSeat& seat = mSeats[static_cast<std::size_t>(wait.mSeat)];
    // A person who is away or ran out of time counts as a computer here, until rejoin() or
    // active() clears the flag.
    const bool person = seat.mKind == SeatKind::Person && !seat.mStandIn;
    json turn = {{"type", "turn"}, {"seat", wait.mSeat}, {"action", actionName(wait.mAction)}};
    if (person) {
        mTimerIsTurn = true;
        // With a pause of 1600 ms and a turn of 20000 the timer runs 21600, and that sum is what
        // clients are told.
        const Millis time = pause + mService.pace().mTurn;
        mActionTimer.set(time, [this] { onActionTimer(); });
        turn["timeMs"] = time.count();
    } else {
        scheduleNext(pause + mService.pace().mComputer);
    }
    // Everyone sees whose turn it is (and the person's timer); the seat to act also gets its choices.
    const int acting = wait.mSeat;
    broadcast(
        [&](int s) {
            if (s != acting) return turn;
            json own = turn;
            own["cards"] = mMatch->choices(s);
            return own;
        },
        turn);
}

void Table::scheduleNext(Millis pause) {
    // Tells the timer's handler, rejoin() and active() that the move due now is the computer's and
    // not a person's.
    mTimerIsTurn = false;
    mActionTimer.set(pause, [this] { onActionTimer(); });
    // The card is thought out while its pause runs, so a strong seat's thinking costs the table no time
    // it would not wait anyway.
    if (mMatch) think(mMatch->waiting().mSeat);
}

// Starts the thinking for a seat at most once per wait. Where there is no pool, or the match does
// not want this move decided away from the loop, it does nothing and onActionTimer() has the match
// act directly.
void Table::think(int seat) {
    if (!mService.decisions() || !mMatch || !mMatch->decidesAway(seat)) return;
    if (mThinking && mThinking->mToken == mDecisionToken) return;  // already thinking for this wait
    forgetThinking();
    mThinking.emplace();
    mThinking->mToken = mDecisionToken;
    // Shared with the jobs, which may still be queued or running after mThinking has been reset.
    mThinking->mSettled = std::make_shared<std::atomic<bool>>(false);
    askPool(seat, mMatch->levelOf(seat));
}

// Asks for a card at `level`, which may be below the seat's own. It can be called twice for one
// wait; the first usable answer wins. think() must have set mThinking before.
void Table::askPool(int seat, ai::Level level) {
    // A weak pointer, so that a slow job does not keep a closed table alive.
    std::weak_ptr<Table> weak = weak_from_this();
    std::shared_ptr<std::atomic<bool>> settled = mThinking->mSettled;
    // Runs on a pool thread, so it holds only the decider and the flag and never reaches into the
    // table. The decider is made here, on the calling side, before the job is queued.
    std::function<TableMatch::Choice()> work = [decide = mMatch->decider(seat, level), settled]() {
        // Nothing to think about once the card is played (the quicker level's, or the person's own).
        if (settled->load()) return TableMatch::Choice{};
        return decide();
    };
    mService.decisions()->decide<TableMatch::Choice>(
        level, std::move(work), [weak, token = mDecisionToken, seat](TableMatch::Choice choice) {
            // Back on the loop, where the table may be touched. The answer counts only if the
            // table is alive, playing and still in the same wait, and if the card is valid; a job
            // that was skipped returns an empty choice and fails that last test.
            auto self = weak.lock();
            if (!self || self->mState != TableState::Playing || !self->mMatch || !self->mThinking ||
                self->mThinking->mToken != token || token != self->mDecisionToken || !choice.mCard.valid())
                return;
            // mDueAt is set when the pause has run out. Before that the card is kept for
            // onActionTimer(); after it the table is waiting for this very answer, and it is
            // played at once.
            if (!self->mThinking->mDueAt) {
                if (!self->mThinking->mAnswer) self->mThinking->mAnswer = std::move(choice);
                return;  // played when the pause is over
            }
            self->playThought(seat, std::move(choice));
        });
}

void Table::forgetThinking() {
    // Jobs that have not begun return at once when they see the flag. One that is already thinking
    // runs to its end, and its answer is dropped.
    if (mThinking) mThinking->mSettled->store(true);
    mThinking.reset();
    mThinkingTimer.cancel();
}

// Plays a card whose time has come. The choice is taken by value because forgetThinking() destroys
// mThinking, which may have held it.
void Table::playThought(int seat, TableMatch::Choice choice) {
    // Microseconds the table waited beyond the pause, read before mDueAt is forgotten. A card that
    // was ready in time gives a value near zero.
    const Millis::rep late =
        std::chrono::duration_cast<std::chrono::microseconds>(mService.loop().now() - *mThinking->mDueAt)
            .count();
    forgetThinking();
    mService.thinkingLate(late);
    // The answer's level differs from the seat's when the Expert was asked as well and finished
    // first.
    if (choice.mWhy.level != mMatch->levelOf(seat)) mService.thinkingOvertaken();
    if (mMatch->apply(seat, choice)) emitEvents();
}

// The one handler for both uses of the action timer: a person's turn running out and a computer's
// pause ending. In either case the computer now acts for the seat.
void Table::onActionTimer() {
    if (mState != TableState::Playing || !mMatch) return;
    const MatchWait wait = mMatch->waiting();
    if (wait.mAction == MatchWait::Action::None) return;
    if (mTimerIsTurn) onTurnTimeout(wait.mSeat);
    mTimerIsTurn = false;
    if (mService.decisions() && mMatch->decidesAway(wait.mSeat)) {
        think(wait.mSeat);  // a person out of time: thought out only now
        // think() has left mThinking set, since the conditions under which it gives up were ruled
        // out just above. If it was already thinking for this wait, the earlier job and its answer
        // are kept.
        mThinking->mDueAt = mService.loop().now();
        if (mThinking->mAnswer) {
            playThought(wait.mSeat, std::move(*mThinking->mAnswer));
            return;
        }
        // The threads are busy: a level above the Expert that is still not done after a grace is overtaken
        // by the Expert's card (cheaper, so thought out first), and the table goes on.
        if (mMatch->levelOf(wait.mSeat) > ai::Level::Expert) {
            mThinkingTimer.set(mService.pace().mThinkingGrace, [this, seat = wait.mSeat] {
                // Asked again when the grace ends, as the card may have been played by then. The
                // stronger level's job is not stopped: whichever answer comes first is played.
                if (!mThinking || mThinking->mAnswer || !mMatch || mMatch->waiting().mSeat != seat) return;
                askPool(seat, ai::Level::Expert);
            });
        }
        // No action timer runs now. The answer from the pool plays the card and moves the table
        // on.
        return;
    }
    // Decided on the loop itself, so the other tables wait while it is worked out.
    mMatch->actFor(wait.mSeat);
    emitEvents();
}

void Table::onTurnTimeout(int s) {
    TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
    if (seat.mKind != SeatKind::Person) return;
    // Until they act again, the computer keeps playing for them: one who is away from the screen
    // does not cost the table a full turn timer on every card.
    seat.mStandIn = true;
    mService.log(
        fmt::format("table {}: {} ran out of time; the computer plays for them", id(), seat.mPerson.mName));
    broadcastView();
}

void Table::matchOver() {
    mActionTimer.cancel();
    mTimerIsTurn = false;
    // Set before the view is sent, which carries the time left until the next match.
    mBetweenTimer.set(mService.pace().mBetweenMatches, [this] { nextMatch(); });
    broadcastView();
}

void Table::nextMatch() {
    // The table may have closed during the pause.
    if (mState != TableState::Between) return;
    if (!anyPerson()) {
        close();
        return;
    }
    startMatch();
}

// Ends the table for good and frees its people. `seating` may already name a player who has just
// left and is no longer on a seat; those still seated are added to it.
void Table::close(std::vector<std::pair<std::string, std::string>> seating) {
    mState = TableState::Closed;
    mActionTimer.cancel();
    mQuickTimer.cancel();
    mBetweenTimer.cancel();
    for (int s = 0; s < rules::NUM_SEATS; ++s) {
        // The seats are left as they are, because the last view below still has to find each
        // person's connection.
        TableSeat& seat = mSeats[static_cast<std::size_t>(s)];
        if (seat.mKind == SeatKind::Person) {
            seating.emplace_back(seat.mPerson.mPlayerId, "");
            mService.seatChanged(seat.mPerson.mPlayerId, "");
        }
        mHoldTimers[static_cast<std::size_t>(s)]->cancel();
    }
    broadcastView();
    saveRow(std::move(seating));
    mService.log(fmt::format("table {} closed", id()));
    // Last, as the service may let go of the table here. The write just queued holds it until the
    // outcome is in. False means that it closed by itself and was not lost to a failed write.
    mService.tableGone(*this, false);
}

// Stops without storing or sending, unlike close(): after a failed write the row may belong to
// another server, and nothing may be written over it.
void Table::shutDown() {
    mActionTimer.cancel();
    mQuickTimer.cancel();
    mBetweenTimer.cancel();
    for (auto& timer : mHoldTimers) timer->cancel();
    mState = TableState::Closed;
}

// Gives a client that joins in the middle what it needs to go on from. `seq` is the last event
// included, so the next event for it has a higher number. If that event is still being written,
// this frame waits for it as well.
void Table::sendState(ClientId client, int s) {
    json state = {{"type", "state"},
                  {"table", mOptions.mId},
                  {"seq", mLastSeq},
                  {"match", mMatchNo},
                  {"you", s >= 0 ? json(s) : json(nullptr)}};
    state["view"] = view(s);
    if (mMatch && (mState == TableState::Playing || mState == TableState::Between)) {
        // A watcher gets the view of no seat, and each person that of their own.
        state["observation"] = mMatch->observation(s >= 0 ? s : rules::NO_SEAT);
        const MatchWait wait = mMatch->waiting();
        if (wait.mAction != MatchWait::Action::None) {
            json turn = {{"seat", wait.mSeat}, {"action", actionName(wait.mAction)}};
            // What is left of the time, not the full turn. It is left out while the computer is
            // about to play.
            if (mTimerIsTurn) turn["timeMs"] = mActionTimer.left().count();
            if (wait.mSeat == s) turn["cards"] = mMatch->choices(s);
            state["turn"] = std::move(turn);
        }
    }
    sendFrame(client, frameOf(state));
}

// The match asks this of the seat as it is now, so the answer changes when a person leaves in the
// middle of a match.
bool Table::playsForChips(rules::Seat s) const {
    return mSeats[static_cast<std::size_t>(s)].mKind == SeatKind::Person;
}

int64_t Table::balance(rules::Seat s) const {
    return mSeats[static_cast<std::size_t>(s)].mPerson.mChips;
}

bool Table::canStake(rules::Seat s) const {
    return balance(s) >= wallet::STAKE;
}

// Sets the balance to the gift and does not add to it. Like stake() and settle(), it changes only
// the table's copy, which the ledger's figures replace after the write.
void Table::gift(rules::Seat s) {
    mSeats[static_cast<std::size_t>(s)].mPerson.mChips = wallet::GIFT;
}

// Does not look at the balance, so canStake() has to be asked first if it must not fall below
// zero. Returns what was taken.
int64_t Table::stake(rules::Seat s) {
    mSeats[static_cast<std::size_t>(s)].mPerson.mChips -= wallet::STAKE;
    return wallet::STAKE;
}

int64_t Table::settle(rules::Seat s, bool won) {
    // One who left during the match is a computer seat now: the stake is lost, as when quitting offline.
    if (!won || !playsForChips(s)) return 0;
    mSeats[static_cast<std::size_t>(s)].mPerson.mChips += wallet::PRIZE;
    return wallet::PRIZE;
}

// Rebuilds a table from its stored row and events, or returns null and puts the reason in `why` if
// one was given. It writes nothing, sends nothing and sets no timers; resumeTimers() must follow.
std::shared_ptr<Table> Table::resume(TableHost& host, const LoadedTable& loaded, std::string* why) {
    auto fail = [why](std::string reason) -> std::shared_ptr<Table> {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    const TableRow& r = loaded.mRow;
    Options options;
    options.mId = r.mId;
    options.mCode = r.mCode;
    options.mPublic = r.mPublic;
    // Checked by name, since the next line would take any unknown mode for "cut".
    if (r.mMode != "cut" && r.mMode != "hide") return fail(fmt::format("unknown mode '{}'", r.mMode));
    options.mMode = r.mMode == "hide" ? rules::TrumpMode::Hide : rules::TrumpMode::Cut;
    const auto level = levelNamed(r.mLevel);
    const auto state = stateNamed(r.mState);
    if (!level || !state) return fail("unknown level or state");
    options.mLevel = *level;
    // Parsed without exceptions: bad text gives a discarded value, which is tested first below,
    // before its members are looked at.
    const json setup = json::parse(r.mSetup, nullptr, false);
    if (setup.is_discarded() || !setup.is_object() || setup.value("v", 0) != SETUP_VERSION ||
        !setup.contains("seats") || !setup["seats"].is_array() || setup["seats"].size() != 4)
        return fail("unreadable seats");
    // Must be owned by a shared_ptr from the start, because commit() and askPool() take shared and
    // weak pointers to it.
    auto table = std::make_shared<Table>(host, options);
    table->mStored = true;
    table->mState = *state;
    table->mMatchNo = r.mMatchNo;
    // New events go on from here: after a stored 57 the next is 58.
    table->mLastSeq = loaded.mLastSeq;
    // Members that are missing or of the wrong type throw from here on, and the table is then
    // refused as a whole instead of resumed with half its seats.
    try {
        table->mHostSeat = setup.value("host", -1);
        if (setup.contains("match")) {
            table->mMatchSetup = MatchSetup::fromJson(setup["match"]);
            if (!table->mMatchSetup) return fail("unreadable match setup");
        }
        for (int s = 0; s < rules::NUM_SEATS; ++s) {
            const json& entry = setup["seats"][static_cast<std::size_t>(s)];
            TableSeat& seat = table->mSeats[static_cast<std::size_t>(s)];
            const auto kind = seatKindNamed(entry.value("kind", ""));
            const auto seatLevel = levelNamed(entry.value("level", ""));
            if (!kind || !seatLevel) return fail("unreadable seat");
            seat.mKind = *kind;
            seat.mLevel = *seatLevel;
            if (seat.mKind == SeatKind::Person) {
                // Player, name and picture are required, while missing chips count as 0.
                seat.mPerson = {entry.at("player").get<std::string>(), entry.at("name").get<std::string>(),
                                entry.at("picture").get<int>(), entry.value("chips", std::int64_t{0})};
            }
        }
    } catch (const json::exception& e) {
        return fail(e.what());
    }
    // -1 is a table without a host; anything else must be a seat from 0 to 3.
    if (table->mHostSeat < -1 || table->mHostSeat > 3) return fail("seat numbers out of range");
    // A waiting or closed table has no match to bring back, and its events are not looked at.
    if (table->mState == TableState::Playing || table->mState == TableState::Between) {
        std::vector<json> events;
        for (const StoredEvent& stored : loaded.mEvents) {
            json event = json::parse(stored.mBody, nullptr, false);
            if (event.is_discarded()) return fail(fmt::format("event {} is not JSON", stored.mSeq));
            events.push_back(std::move(event));
        }
        if (!table->mMatchSetup) return fail("a match without its setup");
        std::string reason;
        // Comes after the seats are filled in, as the match can ask the table, its ChipsAccount,
        // who plays for chips and what they hold.
        table->mMatch = TableMatch::rebuild(*table->mMatchSetup,
                                            static_cast<match::ChipsAccount*>(table.get()), events, &reason);
        if (!table->mMatch) return fail("the match cannot be rebuilt: " + reason);
    }
    return table;
}

}  // namespace mindi::table
