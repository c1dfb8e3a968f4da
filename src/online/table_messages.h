#pragma once
// What the table service says, read into values (its protocol is described for operators and client
// writers in the table protocol's documentation). Every reader is strict about what it needs and
// ignores fields it does not know, as the protocol asks of a client; a message it cannot read gives
// none and the reason, never a throw.
//
// The service numbers seats 0 to 3 in the order of play with seats 0 and 2 partners; a client shows
// its own seat at the bottom. toLocal() turns the service's seats and team counts into the table's
// own frame (the player at YOU, their partner at TOP), so the table plays a remote match exactly as
// it plays a local one.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ai/levels.h"
#include "match/events.h"
#include "rules/match_state.h"

namespace online {

inline constexpr int PROTOCOL_VERSION = 1;
// The emotes the service relays (no free text), in the order the table offers them.
inline constexpr std::array<const char*, 6> EMOTES{"hello", "well_played", "oops", "thanks", "wow", "hurry"};
bool isEmote(const std::string& name);

enum class SeatKind { Empty, Person, Computer };
enum class TableState { Waiting, Playing, Between, Closed };

struct SeatInfo {
    SeatKind kind = SeatKind::Empty;
    std::string name;  // people only
    int picture = 0;
    bool connected = true;
    bool standIn = false;  // the computer plays for this person (they dropped, or ran out of time)
    ai::Level level = ai::Level::Classic;
};

// The "table" message: who sits where, and where the table stands.
struct TableInfo {
    std::string id;
    std::string code;  // private tables, for the people seated there
    rules::TrumpMode mode = rules::TrumpMode::Cut;
    ai::Level level = ai::Level::Classic;
    bool isPublic = false;
    TableState state = TableState::Waiting;
    int match = 0;
    std::optional<int> host;  // the host's seat (private tables)
    std::optional<int> you;   // none: watching
    std::array<SeatInfo, rules::NUM_SEATS> seats{};
    std::optional<int64_t> startsInMs;     // a quick-play table that waits
    std::optional<int64_t> nextMatchInMs;  // between matches

    bool isHost() const { return you && host && *you == *host; }
    int people() const;
};

// The "turn" message: the match waits for a seat.
struct TurnInfo {
    int seat = 0;
    bool hide = false;               // a hide, not a card to play
    std::optional<int64_t> timeMs;   // a person's time left; none for a computer seat
    std::vector<rules::Card> cards;  // only for the seat to act: what it may play (or hide)
};

// The "state" message: all the seat may know of the match, on sitting down again.
struct StateInfo {
    std::string table;
    int64_t seq = 0;
    int match = 0;
    TableInfo view;
    std::optional<rules::Observation> observation;  // none before a match was dealt
    bool over = false;                              // the match in it is over
    std::optional<TurnInfo> turn;
};

// The "error" message.
struct ErrorInfo {
    std::string code;
    std::string message;
    std::string re;  // the type of the refused message
};

std::optional<TableInfo> readTable(const nlohmann::json& j, std::string* why);
std::optional<TurnInfo> readTurn(const nlohmann::json& j, std::string* why);
std::optional<StateInfo> readState(const nlohmann::json& j, std::string* why);
ErrorInfo readError(const nlohmann::json& j);
// The seat's observation as the service writes it; `seat` is the seat it was made for.
std::optional<rules::Observation> readObservation(const nlohmann::json& j, int seat, std::string* why);

// A service seat as the table places it, for a player in service seat `you`: YOU is theirs.
inline int localSeat(int serviceSeat, int you) {
    return ((serviceSeat - you) % rules::NUM_SEATS + rules::NUM_SEATS) % rules::NUM_SEATS;
}
inline int serviceSeat(int local, int you) {
    return (local + you) % rules::NUM_SEATS;
}
// An event of the service turned to the table's frame: seats moved round, counts by team told from
// the player's side ([ours, theirs]), the winner told as ours or theirs.
match::Event toLocal(const match::Event& e, int you);
rules::Observation toLocal(const rules::Observation& o, int you);

}  // namespace online
