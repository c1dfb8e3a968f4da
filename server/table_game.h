#pragma once
// One table of the service: its four seats, its match on the driver, its timers, and the order in which
// what it does reaches the store and the players. Its life, in the manner of game servers' rooms:
//
//   created -> waiting (people sit; a quick-play table starts when four are seated or its wait is over,
//   a private one when the host says) -> playing (a match) -> between (the result; the next match
//   starts after a pause with whoever is still seated) -> playing ... -> closed (nobody is left).
//
// A seat is empty, a computer at a level, or a person. A person who drops keeps the seat for a while
// (seat hold) with the seat's computer playing for them; one who runs out of time has the computer play
// that card and the next ones until they act again. Everything a step changes is written to the store
// before anyone hears of it: frames to clients wait for the step's write, so what a player has seen is
// always what a restarted server resumes from.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "server/table_loop.h"
#include "server/table_match.h"
#include "server/table_protocol.h"
#include "server/table_store_queue.h"

namespace mindi::table {

using ClientId = std::uint64_t;
using Frame = std::shared_ptr<const std::string>;

// The pace of a table. The defaults are for people; tests and the load generator use shorter ones.
struct TablePace {
    Millis mTurn{15000};           // a person's time for a card or a hide
    Millis mSeatHold{60000};       // a dropped person's seat is kept this long
    Millis mQuickPlayWait{20000};  // a quick-play table starts with computers after this wait
    Millis mComputer{1000};        // a computer seat's card comes this long after the turn passes to it
    Millis mAfterTrick{1500};      // ... and this much longer after a trick, while the trick is cleared
    Millis mAfterDeal{4000};       // the first action of a match waits for the deal to be shown
    Millis mAfterDraw{4500};       // ... and, before a table's first deal, for the first-turn draw
    Millis mBetweenMatches{8000};  // the result is shown this long before the next match
    // A card of a level above the Expert not thought out this long after its pause (the threads are
    // busy with many tables) is the Expert's instead. Not scaled with the pauses: it bounds a wait.
    Millis mThinkingGrace{500};
};

class Table;
class DecisionPool;

// What a table needs of the service that holds it.
class TableHost {
  public:
    virtual ~TableHost() = default;
    virtual GameLoop& loop() = 0;
    virtual StoreQueue& store() = 0;
    // Where the stronger computer seats think; none: on the loop itself (tests on a manual loop).
    virtual DecisionPool* decisions() = 0;
    // A computer's card thought out there came this long after its pause was over (0: in time).
    virtual void thinkingLate(std::int64_t micros) = 0;
    // A slower level's card was overtaken by the Expert's (the threads were busy).
    virtual void thinkingOvertaken() = 0;
    virtual const TablePace& pace() const = 0;
    virtual void send(ClientId client, const Frame& frame) = 0;
    virtual void log(const std::string& line) = 0;
    virtual std::uint64_t randomBits() = 0;
    // A player sits at the table now (tableId) or no longer (empty).
    virtual void seatChanged(const std::string& playerId, const std::string& tableId) = 0;
    virtual void chipsChanged(const std::string& playerId, std::int64_t chips, bool gifted) = 0;
    // The table is closed, or another server owns it now: the host forgets it.
    virtual void tableGone(Table& table, bool lost) = 0;
};

enum class SeatKind { Empty, Person, Computer };
enum class TableState { Waiting, Playing, Between, Closed };
std::string_view tableStateName(TableState state);

struct SeatPerson {
    std::string mPlayerId;
    std::string mName;
    int mPicture = 0;
    std::int64_t mChips = 0;  // the balance as the ledger last gave it
};

struct TableSeat {
    SeatKind mKind = SeatKind::Empty;
    SeatPerson mPerson;      // a person's
    ai::Level mLevel{};      // the seat's computer (a person's stand-in too)
    ClientId mClient = 0;    // the person's connection; 0 while away
    bool mStandIn = false;   // the computer plays for the person (away, or out of time)
    TimePoint mAwaySince{};  // when the person dropped
};

// The table is the chips account of its match: the people's balances as the ledger keeps them, and the
// same rules (the stake, the top-up, the prize), so the driver's chips events say what the ledger does.
class Table : public std::enable_shared_from_this<Table>, private match::ChipsAccount {
  public:
    struct Options {
        std::string mId;
        std::string mCode;  // private tables only
        rules::TrumpMode mMode = rules::TrumpMode::Cut;
        ai::Level mLevel = ai::Level::Classic;
        bool mPublic = true;
    };
    Table(TableHost& host, Options options);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // A table as its row and its current match's events left it (a restart or a takeover). People are
    // all away until they come back; nothing when the stored record cannot be read.
    static std::shared_ptr<Table> resume(TableHost& host, const LoadedTable& loaded, std::string* why);

    // Writes the new table's row; call once after making a table.
    void create();
    // Sets a resumed table going again: seats of people away are held, and the match goes on.
    void resumeTimers();

    const std::string& id() const { return mOptions.mId; }
    const std::string& code() const { return mOptions.mCode; }
    rules::TrumpMode mode() const { return mOptions.mMode; }
    ai::Level level() const { return mOptions.mLevel; }
    bool isPublic() const { return mOptions.mPublic; }
    TableState state() const { return mState; }
    int people() const;
    int freeSeats() const;
    const TableSeat& seat(int s) const { return mSeats[static_cast<std::size_t>(s)]; }
    int seatOf(const std::string& playerId) const;
    int hostSeat() const { return mHostSeat; }
    // The table's row is in the database (its first write is done, or it was resumed from there).
    bool stored() const { return mStored; }
    std::int64_t matchNo() const { return mMatchNo; }

    // ---- people ----
    // Seats a person at the first free seat (or `preferred`), connected through `client`; false when full.
    bool sit(const SeatPerson& person, ClientId client);
    // The person's connection is back (a reconnect): the seat is theirs again, with its exact state.
    void rejoin(int seat, ClientId client);
    // The person's connection dropped: the seat is kept for the seat hold with the computer playing.
    void dropped(int seat);
    // The person leaves for good: before the match the seat is free again, during it a computer
    // plays it to the end.
    void leave(int seat);
    void watch(ClientId client);
    void unwatch(ClientId client);
    int watchers() const { return static_cast<int>(mWatchers.size()); }

    // ---- actions; each answers with an error or nothing (accepted) ----
    std::optional<ErrorCode> moveSeat(int bySeat, int from, int to);
    std::optional<ErrorCode> start(int bySeat);
    // `received`: when the message arrived, for the figure of play-to-events time.
    std::optional<ErrorCode> hide(int seat, rules::Card card, TimePoint received);
    std::optional<ErrorCode> play(int seat, rules::Card card, TimePoint received);
    void emote(int seat, const std::string& emote);
    // Any message from a person who was out of time: they are back.
    void active(int seat);

    // Sends to one client after everything this table has sent before (an error, a reply).
    void sendTo(ClientId client, std::string text);
    // The table's view as a client sees it ("table" message); `you` is the client's seat or -1.
    nlohmann::json view(int you) const;

    // Stops for good: timers off, nothing more written (the process is stopping, or the table was lost).
    void shutDown();

    // Figures: how long each played card took from its arrival to its events leaving for the clients.
    using PlayTimer = std::function<void(Millis::rep micros)>;
    void setPlayTimer(PlayTimer timer) { mPlayTimer = std::move(timer); }

  private:
    struct Outgoing {
        std::vector<std::pair<ClientId, Frame>> mFrames;
        std::optional<TimePoint> mPlayReceived;  // the card whose events these are
    };

    void sendFrame(ClientId client, const Frame& frame);
    void broadcastView();
    void broadcast(const std::function<nlohmann::json(int seat)>& bySeat, const nlohmann::json& forWatchers);
    // Writes what changed (row, events, chips, seating) and holds the frames sent meanwhile until done.
    void commit(TableWrite write);
    TableRow row() const;
    nlohmann::json setupJson() const;
    void saveRow(std::vector<std::pair<std::string, std::string>> seating = {});

    void startMatch();
    // Stores and sends the match's new events; with the match over, the prizes go with them.
    void emitEvents(std::optional<TimePoint> received = {});
    // Sets up what comes next: a computer's card after its pause, or a person's turn timer.
    void afterMatchSteps(Millis pause);
    void scheduleNext(Millis pause);
    // A stronger computer seat's card, thought out on the service's threads.
    void think(int seat);
    void askPool(int seat, ai::Level level);
    void forgetThinking();
    void playThought(int seat, TableMatch::Choice choice);
    void onActionTimer();
    void onTurnTimeout(int seat);
    void onHoldExpired(int seat);
    void matchOver();
    void nextMatch();
    void close(std::vector<std::pair<std::string, std::string>> seating = {});
    void sendState(ClientId client, int seat);
    void fillWithComputers();
    bool anyPerson() const;
    void clearSeat(int seat);
    void armQuickPlay();

    // ---- match::ChipsAccount ----
    bool playsForChips(rules::Seat seat) const override;
    int64_t balance(rules::Seat seat) const override;
    bool canStake(rules::Seat seat) const override;
    void gift(rules::Seat seat) override;
    int64_t stake(rules::Seat seat) override;
    int64_t settle(rules::Seat seat, bool won) override;

    TableHost& mService;
    Options mOptions;
    TableState mState = TableState::Waiting;
    std::array<TableSeat, 4> mSeats{};
    std::array<std::unique_ptr<Timer>, 4> mHoldTimers;
    int mHostSeat = -1;  // private tables: who may arrange the seats and start
    std::int64_t mMatchNo = 0;
    std::int64_t mLastSeq = 0;
    std::optional<MatchSetup> mMatchSetup;  // made with the first match
    std::unique_ptr<TableMatch> mMatch;
    std::set<ClientId> mWatchers;
    Timer mActionTimer;  // the next computer card, or a person's turn timer
    Timer mQuickTimer;   // the quick-play wait
    Timer mBetweenTimer;
    bool mTimerIsTurn = false;
    // Counts the table's waits: a computer's card thought out elsewhere is played only if the table still
    // waits for it when it comes back.
    std::uint64_t mDecisionToken = 0;
    struct Thinking {
        std::uint64_t mToken = 0;                     // the wait it is for
        std::optional<TableMatch::Choice> mAnswer;    // back before the pause was over
        std::optional<TimePoint> mDueAt;              // the pause is over: played as soon as it is back
        std::shared_ptr<std::atomic<bool>> mSettled;  // the card is played: jobs not begun are skipped
    };
    Timer mThinkingTimer;  // the grace after which the Expert's card overtakes a slower level's
    std::optional<Thinking> mThinking;
    std::deque<Outgoing> mInFlight;
    bool mStored = false;
    PlayTimer mPlayTimer;
};

}  // namespace mindi::table
