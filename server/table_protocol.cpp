/*
 * Turns one text frame from a client into a checked ClientMessage or a ParseError, and gives enum
 * values their names on the wire. A frame passes the size and nesting limits, the JSON parser, the
 * "ref" and "type" lookups, the field table and at last the reader for its type; the first refusal
 * ends the work. The steps share one Reader, which writes refusals straight into the result. Only
 * the form of a message is judged here: whether a card is in hand or a table exists is not looked
 * at.
 */
#include "server/table_protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

namespace mindi::table {

namespace {

using nlohmann::json;

// One row of the message table. Required fields must stand first in the list, because only their
// number is stored. The list does not own its strings: its array lives as long as the row it was
// brace-initialised in, so a copied row must not outlive TYPES.
struct TypeInfo {
    MessageType type;
    std::string_view name;
    // Fields the type may carry besides "type" and "ref"; the first `required` of them must be there.
    std::initializer_list<std::string_view> fields;
    std::size_t required;
};

// A count of 0 does not always mean that a bare message will do: "profile" needs one of its fields
// and "watch" exactly one, which a count cannot express, so readFields checks those.
const std::array<TypeInfo, 13> TYPES = {{
    {MessageType::Hello, "hello", {"version", "token", "name", "picture"}, 1},
    {MessageType::Profile, "profile", {"name", "picture"}, 0},
    {MessageType::QuickPlay, "quick_play", {"mode", "level"}, 1},
    {MessageType::CreateTable, "create_table", {"mode", "level"}, 1},
    {MessageType::JoinTable, "join_table", {"code"}, 1},
    {MessageType::Watch, "watch", {"code", "table"}, 0},
    {MessageType::MoveSeat, "move_seat", {"from", "to"}, 2},
    {MessageType::Start, "start", {}, 0},
    {MessageType::Hide, "hide", {"card"}, 1},
    {MessageType::Play, "play", {"card"}, 1},
    {MessageType::Emote, "emote", {"emote"}, 1},
    {MessageType::Leave, "leave", {}, 0},
    {MessageType::Ping, "ping", {}, 0},
}};

constexpr std::size_t MAX_TOKEN_CHARS = 64;
// Sixteen code points take at most 64 bytes of UTF-8, so a valid name fits with room for blanks
// that trimming will cut.
constexpr std::size_t MAX_NAME_BYTES = 128;  // checked properly by the account rules; this only bounds
constexpr std::size_t MAX_TABLE_ID_CHARS = 40;
constexpr std::int64_t MAX_REF = (std::int64_t(1) << 53) - 1;  // what a browser's number holds exactly

// Deeper nesting than any message has is refused before the parser sees it, so a frame of brackets
// costs nothing. Brackets inside strings count too; no valid message is near the limit.
bool nestedTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Inside a string only an unescaped quote has an effect, so brackets there leave the depth
        // alone. In "a\"[" the escaped quote does not end the string and the bracket is passed
        // over.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_NESTING) return true;
        } else if (c == '}' || c == ']') {
            // Balance is not checked: a stray closing bracket is left for the parser to refuse.
            --depth;
        }
    }
    return false;
}

// Typed access to the fields of one parsed object. Both references must outlive the reader. The
// field readers return false once a refusal is written to error, and true with `out` untouched
// when the field is absent, so a caller that must tell absent from given asks find() first or
// tests the optional.
struct Reader {
    const json& object;
    ParseError& error;

    // Returns false so that callers can refuse and leave in one statement. It does not touch
    // error.ref, so a ref recorded earlier stays with the refusal.
    bool fail(ErrorCode code, std::string message) {
        error.code = code;
        error.message = std::move(message);
        return false;
    }

    const json* find(std::string_view key) const {
        auto it = object.find(std::string(key));
        return it == object.end() ? nullptr : &*it;
    }

    bool text(std::string_view key, std::size_t maxBytes, std::string& out) {
        const json* value = find(key);
        if (!value) return true;
        // A JSON null is a value of the wrong kind here, not an absent field.
        if (!value->is_string())
            return fail(ErrorCode::BadField, fmt::format("\"{}\" must be a string", key));
        const auto& s = value->get_ref<const std::string&>();
        if (s.size() > maxBytes)
            return fail(ErrorCode::BadField, fmt::format("\"{}\" is longer than {} bytes", key, maxBytes));
        out = s;
        return true;
    }

    bool integer(std::string_view key, std::int64_t low, std::int64_t high,
                 std::optional<std::int64_t>& out) {
        const json* value = find(key);
        if (!value) return true;
        // The parser keeps 2.0 as floating point, and also whole numbers too big for 64 bits, so
        // both are refused here.
        if (!value->is_number_integer())
            return fail(ErrorCode::BadField, fmt::format("\"{}\" must be a whole number", key));
        // Unsigned numbers beyond the signed range read as out of range, not as a wrapped value.
        const bool tooLarge =
            value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(high);
        // Without the test above, 18446744073709551615 would convert to -1 and could be reported
        // or accepted as that. `high` must not be negative, since it is cast to unsigned for the
        // comparison.
        const std::int64_t n = tooLarge ? high : value->get<std::int64_t>();
        if (tooLarge || n < low || n > high)
            return fail(ErrorCode::BadField, fmt::format("\"{}\" must be from {} to {}", key, low, high));
        out = n;
        return true;
    }
};

bool readMode(Reader& r, ClientMessage& m) {
    std::string mode;
    if (!r.text("mode", 8, mode)) return false;
    if (mode == "cut")
        m.mode = rules::TrumpMode::Cut;
    else if (mode == "hide")
        m.mode = rules::TrumpMode::Hide;
    else
        return r.fail(ErrorCode::BadField, "\"mode\" must be \"cut\" or \"hide\"");
    return true;
}

bool readLevel(Reader& r, ClientMessage& m) {
    if (!r.find("level")) return true;  // classic by default
    std::string level;
    if (!r.text("level", 16, level)) return false;
    // Only the lower-case wire names: one spelling per value keeps logs and stored rows alike.
    for (ai::Level candidate : ai::LEVELS) {
        // Comparing against levelWireName keeps the accepted spellings the same as those written
        // out.
        if (level == levelWireName(candidate)) {
            m.level = candidate;
            return true;
        }
    }
    return r.fail(ErrorCode::BadField, "\"level\" must be \"classic\", \"strong\", \"expert\" or \"master\"");
}

bool readCard(Reader& r, ClientMessage& m) {
    std::string card;
    if (!r.text("card", 4, card)) return false;
    // An invalid card may sit in m.card for a moment; the refusal below makes parseClientMessage
    // drop the whole message.
    m.card = rules::Card::parse(card);
    if (!m.card.valid())
        return r.fail(ErrorCode::BadField,
                      "\"card\" must name a card as suit letter and face, e.g. \"SA\", \"H10\", \"D2\"");
    return true;
}

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Relies on parseClientMessage having checked that the required fields are present: that is why *n
// is read without a test after "version", "from" and "to". Making one of them optional in TYPES
// needs a test here as well.
bool readFields(Reader& r, ClientMessage& m) {
    std::optional<std::int64_t> n;
    switch (m.type) {
        case MessageType::Hello: {
            if (!r.integer("version", 1, 1000000, n)) return false;
            m.version = static_cast<int>(*n);
            if (!r.text("token", MAX_TOKEN_CHARS, m.token)) return false;
            // An absent token leaves an empty string, which passes this check.
            if (!std::all_of(m.token.begin(), m.token.end(), isTokenChar))
                return r.fail(ErrorCode::BadField, "\"token\" holds characters a token never has");
            // A hello may carry the same name and picture as a profile, so it shares that code;
            // the test of m.type there spares it the rule that one must be given.
            [[fallthrough]];
        }
        case MessageType::Profile: {
            // Asking first keeps "no name sent" (m.name unset) apart from "an empty name sent",
            // which text() alone would not show.
            if (r.find("name")) {
                std::string name;
                if (!r.text("name", MAX_NAME_BYTES, name)) return false;
                m.name = std::move(name);
            }
            // For a hello, n still holds the version, and integer() leaves it alone when "picture"
            // is absent. Without the reset, version 1 would be taken as picture 1.
            n.reset();
            if (!r.integer("picture", 0, PICTURE_COUNT - 1, n)) return false;
            if (n) m.picture = static_cast<int>(*n);
            if (m.type == MessageType::Profile && !m.name && !m.picture)
                return r.fail(ErrorCode::BadField, "\"profile\" needs \"name\", \"picture\" or both");
            return true;
        }
        case MessageType::QuickPlay:
        case MessageType::CreateTable:
            return readMode(r, m) && readLevel(r, m);
        case MessageType::JoinTable:
        case MessageType::Watch: {
            std::string code;
            // Sixteen bytes leave room for the blanks and hyphens that normaliseTableCode removes.
            if (!r.text("code", 16, code)) return false;
            if (r.find("code")) {
                m.code = normaliseTableCode(code);
                if (m.code.empty())
                    return r.fail(ErrorCode::BadField, "\"code\" must be the table's six characters");
            }
            if (m.type == MessageType::Watch) {
                if (!r.text("table", MAX_TABLE_ID_CHARS, m.tableId)) return false;
                // Equal means both given or neither, and both cases are refused. An empty "table"
                // counts as not given.
                if (m.code.empty() == m.tableId.empty())
                    return r.fail(ErrorCode::BadField, "\"watch\" needs either \"code\" or \"table\"");
            }
            return true;
        }
        case MessageType::MoveSeat: {
            if (!r.integer("from", 0, rules::NUM_SEATS - 1, n)) return false;
            m.from = static_cast<int>(*n);
            n.reset();
            if (!r.integer("to", 0, rules::NUM_SEATS - 1, n)) return false;
            m.to = static_cast<int>(*n);
            return true;
        }
        case MessageType::Hide:
        case MessageType::Play:
            return readCard(r, m);
        case MessageType::Emote:
            if (!r.text("emote", 32, m.emote)) return false;
            if (!isEmote(m.emote)) return r.fail(ErrorCode::BadField, "\"emote\" is not one of the emotes");
            return true;
        case MessageType::Start:
        case MessageType::Leave:
        case MessageType::Ping:
            return true;
    }
    return true;
}

}  // namespace

// The names come from the same table the parser uses, so an error's "re" matches what the client
// sent. A type without a row gives "?".
std::string_view messageTypeName(MessageType type) {
    for (const TypeInfo& info : TYPES)
        if (info.type == type) return info.name;
    return "?";
}

bool isEmote(std::string_view name) {
    return std::find(std::begin(EMOTES), std::end(EMOTES), name) != std::end(EMOTES);
}

std::string_view levelWireName(ai::Level level) {
    switch (level) {
        case ai::Level::Classic:
            return "classic";
        case ai::Level::Strong:
            return "strong";
        case ai::Level::Expert:
            return "expert";
        case ai::Level::Master:
            return "master";
    }
    return "classic";
}

std::string_view modeName(rules::TrumpMode mode) {
    return mode == rules::TrumpMode::Hide ? "hide" : "cut";
}

std::string_view errorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::BadMessage:
            return "bad_message";
        case ErrorCode::UnknownType:
            return "unknown_type";
        case ErrorCode::BadField:
            return "bad_field";
        case ErrorCode::TooLarge:
            return "too_large";
        case ErrorCode::VersionUnsupported:
            return "version_unsupported";
        case ErrorCode::HelloFirst:
            return "hello_first";
        case ErrorCode::AlreadyHello:
            return "already_hello";
        case ErrorCode::BadToken:
            return "bad_token";
        case ErrorCode::BadName:
            return "bad_name";
        case ErrorCode::RateLimited:
            return "rate_limited";
        case ErrorCode::NotSeated:
            return "not_seated";
        case ErrorCode::AlreadySeated:
            return "already_seated";
        case ErrorCode::NoSuchTable:
            return "no_such_table";
        case ErrorCode::TableFull:
            return "table_full";
        case ErrorCode::NotHost:
            return "not_host";
        case ErrorCode::NotWaiting:
            return "not_waiting";
        case ErrorCode::NotYourTurn:
            return "not_your_turn";
        case ErrorCode::IllegalCard:
            return "illegal_card";
        case ErrorCode::NotInHand:
            return "not_in_hand";
        case ErrorCode::HideNotDue:
            return "hide_not_due";
        case ErrorCode::MatchOver:
            return "match_over";
        case ErrorCode::Unavailable:
            return "unavailable";
        case ErrorCode::Internal:
            return "internal";
    }
    return "internal";
}

// An empty result stands for every failure: a character outside the alphabet or the wrong length.
// Callers need test only for that.
std::string normaliseTableCode(std::string_view text) {
    std::string code;
    for (char c : text) {
        if (c == ' ' || c == '-') continue;
        // Upper case comes first because the replacements below look for capitals: 'l' becomes
        // 'L', then '1'. The cast matters, as toupper is undefined for negative char values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        if (TABLE_CODE_ALPHABET.find(c) == std::string_view::npos) return {};
        code.push_back(c);
    }
    return code.size() == TABLE_CODE_LENGTH ? code : std::string();
}

// The message in the result is set only at the very end, so its presence means that each check has
// passed.
ParseResult parseClientMessage(std::string_view text) {
    ParseResult result;
    ParseError& error = result.error;
    if (text.size() > MAX_MESSAGE_BYTES) {
        error = {
            ErrorCode::TooLarge, fmt::format("a message may be at most {} bytes", MAX_MESSAGE_BYTES), {}};
        return result;
    }
    if (nestedTooDeep(text)) {
        error = {ErrorCode::BadMessage, "a message is one flat JSON object", {}};
        return result;
    }
    // The false turns exceptions off: bad JSON comes back as a discarded value. `object` must stay
    // alive to the end, as the reader and typeName refer into it.
    const json object = json::parse(text.begin(), text.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        error = {ErrorCode::BadMessage, "a message is one JSON object with a \"type\"", {}};
        return result;
    }
    Reader reader{object, error};
    // The ref first, so that every later refusal can carry it.
    std::optional<std::int64_t> ref;
    // A bad ref is itself refused, and that refusal carries none.
    if (!reader.integer("ref", 0, MAX_REF, ref)) return result;
    error.ref = ref;

    const json* type = reader.find("type");
    if (!type || !type->is_string()) {
        reader.fail(ErrorCode::BadMessage, "a message needs a \"type\" string");
        return result;
    }
    const std::string& typeName = type->get_ref<const std::string&>();
    const TypeInfo* info = nullptr;
    for (const TypeInfo& candidate : TYPES)
        if (candidate.name == typeName) info = &candidate;
    if (!info) {
        reader.fail(ErrorCode::UnknownType,
                    fmt::format("no message has the type \"{}\"", typeName.substr(0, 32)));
        return result;
    }
    // Unknown fields are refused, not ignored, so a misspelt optional field such as "levle" is
    // reported instead of quietly giving the default.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type" || key == "ref") continue;
        if (std::find(info->fields.begin(), info->fields.end(), key) == info->fields.end()) {
            reader.fail(ErrorCode::BadField,
                        fmt::format("\"{}\" has no field \"{}\"", info->name, key.substr(0, 32)));
            return result;
        }
    }
    // Walks only the leading required fields: for "quick_play" it checks "mode" and stops before
    // "level".
    std::size_t index = 0;
    for (std::string_view field : info->fields) {
        if (index++ >= info->required) break;
        if (!reader.find(field)) {
            reader.fail(ErrorCode::BadField, fmt::format("\"{}\" needs \"{}\"", info->name, field));
            return result;
        }
    }
    ClientMessage message;
    message.type = info->type;
    message.ref = ref;
    if (!readFields(reader, message)) return result;
    result.message = std::move(message);
    return result;
}

std::string errorMessage(ErrorCode code, std::string_view message, std::optional<std::int64_t> ref,
                         std::optional<MessageType> re) {
    json out = {{"type", "error"}, {"code", errorCodeName(code)}, {"message", message}};
    if (re) out["re"] = messageTypeName(*re);
    if (ref) out["ref"] = *ref;
    // Written on one line with UTF-8 kept as it is. Text that quotes a client may hold a character
    // cut in half by substr(0, 32); the replace handler puts U+FFFD there, where the default
    // handler would throw.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace mindi::table
