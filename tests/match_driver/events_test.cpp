// The events' JSON form refuses what it cannot stand for, with the reason, rather than making
// up a card or a seat.
#include "match/events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

// Each row is fed to eventFromJson, which must return an empty optional and fill in `why`. Most
// rows are wrong in one place only, so the reason given can be pinned to that place.
TEST(EventForm, MalformedEventsAreRefusedWithTheReason) {
    struct Bad {
        const char* json;
        const char* why;  // a part of the reason
    };
    // The rows sit close to the edge of what is accepted: seat 4 is one past the last of the seats
    // 0 to 3, "0" is the right seat as a string, and S1 lies just under the lowest rank, 2.
    const std::vector<Bad> cases = {
        {R"([1, 2])", "not an object"},
        {R"({"type": "played", "seat": 0, "card": "SA", "trumpSet": false})", "version"},
        {R"({"v": 2, "type": "played", "seat": 0, "card": "SA", "trumpSet": false})", "version"},
        {R"({"v": 1})", "no type"},
        {R"({"v": 1, "type": "shuffled"})", "unknown type"},
        {R"({"v": 1, "type": "played", "seat": 4, "card": "SA", "trumpSet": false})", "seat"},
        {R"({"v": 1, "type": "played", "seat": "0", "card": "SA", "trumpSet": false})", "seat"},
        {R"({"v": 1, "type": "played", "seat": 0, "card": "S1", "trumpSet": false})", "not a card"},
        {R"({"v": 1, "type": "played", "seat": 0, "card": null, "trumpSet": false})", "card"},
        {R"({"v": 1, "type": "played", "seat": 0, "card": "SA"})", "trumpSet"},
        {R"({"v": 1, "type": "played", "seat": 0, "card": "SA", "trumpSet": false,
             "decision": {"computer": true, "level": "Grandmaster"}})",
         "level"},
        {R"({"v": 1, "type": "dealt", "match": 0, "mode": "cut", "first": 0, "hands": [[], [], []]})",
         "four hands"},
        {R"({"v": 1, "type": "dealt", "match": 0, "mode": "trumps", "first": 0, "hands": [[], [], [], []]})",
         "mode"},
        {R"({"v": 1, "type": "trickTaken", "leader": 0, "cards": ["SA", "S2", "S3", "S4", "S5"]})", "trick"},
        {R"({"v": 1, "type": "credited", "seat": 0, "amount": 5, "balance": 5, "reason": "luck"})", "reason"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.json);
        std::string why;
        // The parse throws on broken syntax, so a row must be valid JSON and wrong only as an
        // event.
        EXPECT_FALSE(match::eventFromJson(nlohmann::json::parse(c.json), &why).has_value());
        // Only a part is looked for, so the full wording may change as long as it still names the
        // culprit.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}
