#pragma once
// The table service's messages: what a client may send, read strictly, and the replies that are
// not match events. docs/protocol.md describes every message with examples; this file is the one
// place that reads them.
//
// A message is one WebSocket text frame holding one JSON object with a "type". Anything else (not
// JSON, not an object, an unknown type, a field the type does not have, a value of the wrong kind
// or out of range) is refused with an error naming what was wrong; the connection stays open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/levels.h"
#include "rules/match_state.h"

namespace mindi::table {

// Bumped when a message changes meaning; a client says which version it speaks in "hello".
inline constexpr int PROTOCOL_VERSION = 1;
// The largest message a client may send, in bytes (the WebSocket layer enforces it too).
inline constexpr std::size_t MAX_MESSAGE_BYTES = 4096;
// Nesting deeper than this is never needed and is refused before parsing.
inline constexpr int MAX_NESTING = 4;
// A private table's code: six characters of Crockford's base 32 (no I, L, O or U), so that what
// a friend reads aloud or types with the look-alikes still finds the table.
inline constexpr std::size_t TABLE_CODE_LENGTH = 6;
inline constexpr std::string_view TABLE_CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Pictures a player may choose: the game's six profile pictures.
inline constexpr int PICTURE_COUNT = 6;

enum class MessageType {
    Hello,
    Profile,
    QuickPlay,
    CreateTable,
    JoinTable,
    Watch,
    MoveSeat,
    Start,
    Hide,
    Play,
    Emote,
    Leave,
    Ping,
};

// The wire name of a client message type ("quick_play").
std::string_view messageTypeName(MessageType type);

// The emotes a player may send; no free text.
inline constexpr std::string_view EMOTES[] = {"hello", "well_played", "oops", "thanks", "wow", "hurry"};
bool isEmote(std::string_view name);

// "classic" / "strong" / "expert".
std::string_view levelWireName(ai::Level level);
// "cut" / "hide".
std::string_view modeName(rules::TrumpMode mode);

// One message from a client, read and checked. Only the fields of its type are set.
struct ClientMessage {
    MessageType type = MessageType::Ping;
    std::optional<std::int64_t> ref;  // the client's number for the request, echoed in the reply
    int version = 0;                  // hello
    std::string token;                // hello (optional)
    std::optional<std::string> name;  // hello (optional), profile
    std::optional<int> picture;       // hello (optional), profile
    rules::TrumpMode mode = rules::TrumpMode::Cut;  // quick_play, create_table
    ai::Level level = ai::Level::Classic;           // quick_play, create_table
    std::string code;                               // join_table, watch (normalised: upper case)
    std::string tableId;                            // watch
    int from = -1, to = -1;                         // move_seat
    rules::Card card;                               // hide, play
    std::string emote;                              // emote
};

// Error codes a client can receive. Their wire names are in docs/protocol.md.
enum class ErrorCode {
    BadMessage,          // not a JSON object with a type
    UnknownType,         // a type the protocol does not have
    BadField,            // a field missing, unknown, of the wrong kind or out of range
    TooLarge,            // the message is larger than MAX_MESSAGE_BYTES
    VersionUnsupported,  // hello with a version this server does not speak
    HelloFirst,          // anything before hello
    AlreadyHello,        // a second hello on one connection
    BadToken,            // a token no account has
    BadName,             // a display name that is too short, too long or has characters not allowed
    RateLimited,         // too many messages; this one was dropped
    NotSeated,           // an action that needs a seat at a table
    AlreadySeated,       // joining while seated elsewhere
    NoSuchTable,         // a code or table nobody has
    TableFull,           // no free seat
    NotHost,             // a host's action by someone else
    NotWaiting,          // seats can only be changed before the match starts
    NotYourTurn,
    IllegalCard,  // a card the seat may not play now (must follow suit, ...)
    NotInHand,    // a card the seat does not hold
    HideNotDue,   // a hide when none is due, or by another seat
    MatchOver,    // an action after the match ended
    Unavailable,  // the store cannot be reached; try again shortly
    Internal,
};
std::string_view errorCodeName(ErrorCode code);

struct ParseError {
    ErrorCode code = ErrorCode::BadMessage;
    std::string message;
    std::optional<std::int64_t> ref;  // when the message had a readable ref
};

struct ParseResult {
    std::optional<ClientMessage> message;  // empty: error says why
    ParseError error;
};

// Reads one client message. Never throws; any input gives a message or an error.
ParseResult parseClientMessage(std::string_view text);

// A private table code as a person may type it: lower case, O for 0 and I or L for 1 are read as
// meant, blanks and dashes are dropped; empty when it cannot be a code.
std::string normaliseTableCode(std::string_view text);

// The error reply: {"type":"error","code":...,"message":...,"re":...,"ref":...}.
std::string errorMessage(ErrorCode code, std::string_view message, std::optional<std::int64_t> ref = {},
                         std::optional<MessageType> re = {});

}  // namespace mindi::table
