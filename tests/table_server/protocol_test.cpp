// The client messages as the table service reads them: each type with its fields, and a table of the
// ways a message can be wrong, each refused with the right code and nothing half-read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "server/table_protocol.h"

namespace mindi::table {
namespace {

TEST(TableProtocol, ReadsEveryTypeWithItsFields) {
    // Uses EXPECT because ASSERT cannot be used in a lambda that returns a value. A refused
    // message comes back as a default ClientMessage, so the field checks after it fail one by one
    // instead of reading an empty optional.
    auto read = [](const std::string& text) {
        ParseResult r = parseClientMessage(text);
        EXPECT_TRUE(r.message) << text << ": " << r.error.message;
        return r.message.value_or(ClientMessage{});
    };
    ClientMessage hello =
        read(R"({"type":"hello","version":1,"token":"abc-_09","name":"Asha","picture":5,"ref":7})");
    EXPECT_EQ(hello.type, MessageType::Hello);
    EXPECT_EQ(hello.version, 1);
    EXPECT_EQ(hello.token, "abc-_09");
    EXPECT_EQ(hello.name, "Asha");
    EXPECT_EQ(hello.picture, 5);
    EXPECT_EQ(hello.ref, 7);

    // The ref is optional and stays empty when not sent, so it cannot be mistaken for a number the
    // client chose.
    ClientMessage quick = read(R"({"type":"quick_play","mode":"hide","level":"expert"})");
    EXPECT_EQ(quick.type, MessageType::QuickPlay);
    EXPECT_EQ(quick.mode, rules::TrumpMode::Hide);
    EXPECT_EQ(quick.level, ai::Level::Expert);
    EXPECT_FALSE(quick.ref);
    // A level left out reads as Classic; the mode has no such default, and quick_play without one
    // is refused in the next test.
    EXPECT_EQ(read(R"({"type":"create_table","mode":"cut"})").level, ai::Level::Classic);

    // Codes are forgiving of case, blanks and the look-alikes.
    EXPECT_EQ(read(R"({"type":"join_table","code":"k7q-x2m"})").code, "K7QX2M");
    // Traced: "o" becomes 0, "i" and "l" each become 1, the blank is dropped and 234 stays, giving
    // the six characters 011234.
    EXPECT_EQ(read(R"({"type":"join_table","code":"oil 234"})").code, "011234");
    EXPECT_EQ(read(R"({"type":"watch","table":"t123"})").tableId, "t123");

    // 0 and 3 are the two ends of the seat range; the refusals below try 4.
    ClientMessage move = read(R"({"type":"move_seat","from":0,"to":3})");
    EXPECT_EQ(move.from, 0);
    EXPECT_EQ(move.to, 3);
    EXPECT_EQ(read(R"({"type":"play","card":"H10"})").card, rules::Card(rules::Suit::Heart, 10));
    EXPECT_EQ(read(R"({"type":"hide","card":"SA"})").card, rules::Card(rules::Suit::Spade, rules::ACE));
    EXPECT_EQ(read(R"({"type":"emote","emote":"well_played"})").emote, "well_played");
    // 0 is a real picture, the low end of 0 to 5, and must not be taken for a missing one: a
    // profile message with no field is refused.
    EXPECT_EQ(read(R"({"type":"profile","picture":0})").picture, 0);
    // These types need no other field. The raw string stops after the opening quote of the value,
    // so adding "start" and the closing quote and brace gives {"type":"start"}; turning the type
    // back into its name checks both directions.
    for (const char* bare : {"start", "leave", "ping"})
        EXPECT_EQ(messageTypeName(read(std::string(R"({"type":")") + bare + "\"}").type), bare);
}

struct Refusal {
    const char* text;
    ErrorCode code;
};

// The code tells how far reading got: BadMessage when the text is not a JSON object with a string
// type, or nests too deep; UnknownType when the type is a string but not a known one, case
// included; BadField when the type is known but a field is missing, extra or out of range.
TEST(TableProtocol, RefusesWhatIsNotInTheProtocol) {
    // The nested card is BadMessage while "card":12 is BadField, so depth counts against the whole
    // message, not the field. Fields a type does not have are refused even when null, as with
    // "extra". A watch takes a code or a table, and neither or both is refused. K7QX2U has the
    // right length, so it is the letter U that fails.
    const Refusal cases[] = {
        {"", ErrorCode::BadMessage},
        {"hello", ErrorCode::BadMessage},
        {"[1,2]", ErrorCode::BadMessage},
        {"\"play\"", ErrorCode::BadMessage},
        {R"({"type":"play","card":"SA"} trailing)", ErrorCode::BadMessage},
        {R"({"card":"SA"})", ErrorCode::BadMessage},
        {R"({"type":7})", ErrorCode::BadMessage},
        {R"({"type":"play","card":{"a":{"b":{"c":{"d":1}}}}})", ErrorCode::BadMessage},
        {R"({"type":"teleport"})", ErrorCode::UnknownType},
        {R"({"type":"PLAY","card":"SA"})", ErrorCode::UnknownType},
        {R"({"type":"hello"})", ErrorCode::BadField},
        {R"({"type":"hello","version":"1"})", ErrorCode::BadField},
        {R"({"type":"hello","version":0})", ErrorCode::BadField},
        {R"({"type":"hello","version":1,"token":"a'b"})", ErrorCode::BadField},
        {R"({"type":"hello","version":1,"admin":true})", ErrorCode::BadField},
        {R"({"type":"hello","version":1,"picture":6})", ErrorCode::BadField},
        {R"({"type":"hello","version":1,"picture":-1})", ErrorCode::BadField},
        {R"({"type":"hello","version":1,"picture":1.5})", ErrorCode::BadField},
        {R"({"type":"hello","version":1,"picture":18446744073709551615})", ErrorCode::BadField},
        {R"({"type":"profile"})", ErrorCode::BadField},
        {R"({"type":"quick_play"})", ErrorCode::BadField},
        {R"({"type":"quick_play","mode":"CUT"})", ErrorCode::BadField},
        {R"({"type":"quick_play","mode":"cut","level":"Expert"})", ErrorCode::BadField},
        {R"({"type":"quick_play","mode":"cut","level":"godlike"})", ErrorCode::BadField},
        {R"({"type":"join_table","code":"K7QX2"})", ErrorCode::BadField},
        {R"({"type":"join_table","code":"K7QX2MM"})", ErrorCode::BadField},
        {R"({"type":"join_table","code":"K7QX2U"})", ErrorCode::BadField},
        {R"({"type":"watch"})", ErrorCode::BadField},
        {R"({"type":"watch","code":"K7QX2M","table":"t1"})", ErrorCode::BadField},
        {R"({"type":"move_seat","from":0})", ErrorCode::BadField},
        {R"({"type":"move_seat","from":0,"to":4})", ErrorCode::BadField},
        {R"({"type":"play"})", ErrorCode::BadField},
        {R"({"type":"play","card":"S1"})", ErrorCode::BadField},
        {R"({"type":"play","card":"X10"})", ErrorCode::BadField},
        {R"({"type":"play","card":12})", ErrorCode::BadField},
        {R"({"type":"play","card":"SA","seat":2})", ErrorCode::BadField},
        {R"({"type":"emote","emote":"you are bad"})", ErrorCode::BadField},
        {R"({"type":"ping","ref":-1})", ErrorCode::BadField},
        {R"({"type":"ping","ref":9007199254740992})", ErrorCode::BadField},
        {R"({"type":"start","extra":null})", ErrorCode::BadField},
    };
    // Every case must give no message, the expected code and some text for the client. Codes are
    // compared by name so that a failure prints words.
    for (const Refusal& c : cases) {
        const ParseResult r = parseClientMessage(c.text);
        EXPECT_FALSE(r.message) << c.text;
        EXPECT_EQ(errorCodeName(r.error.code), errorCodeName(c.code)) << c.text << ": " << r.error.message;
        EXPECT_FALSE(r.error.message.empty()) << c.text;
    }
    // One byte over the limit. Blanks alone are not JSON either, so getting TooLarge rather than
    // BadMessage shows that size is judged before the content.
    EXPECT_EQ(parseClientMessage(std::string(MAX_MESSAGE_BYTES + 1, ' ')).error.code, ErrorCode::TooLarge);
    // A refusal keeps the client's ref when it could be read, so the client knows which request failed.
    EXPECT_EQ(parseClientMessage(R"({"type":"play","card":"S1","ref":42})").error.ref, 42);
}

TEST(TableProtocol, AnErrorReplyIsJsonEvenForBytesThatAreNotText) {
    // The bytes 0xff and 0xfe never occur in UTF-8, and nlohmann's dump throws on such text by
    // default, so a reply that quoted the type as it came could fail while being built.
    const ParseResult r = parseClientMessage("{\"type\":\"\xff\xfe\"}");
    ASSERT_FALSE(r.message);
    // The ref and type are given by hand, as the refused text has neither to offer; they must come
    // back as "ref" and "re".
    const std::string reply = errorMessage(r.error.code, r.error.message, 3, MessageType::Play);
    // With exceptions off, a bad reply parses to a discarded value. The ASSERT has to stop there,
    // because the lookups below need an object.
    const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << reply;
    EXPECT_EQ(parsed["type"], "error");
    EXPECT_EQ(parsed["re"], "play");
    EXPECT_EQ(parsed["ref"], 3);
}

}  // namespace
}  // namespace mindi::table
