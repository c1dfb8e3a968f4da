#include <gtest/gtest.h>

#include "net/profile_service.h"

namespace {

// Everything from the first '?' on is replaced, so a second '?' or a bare one at the end gives the
// same result as no query.
TEST(ProfileUrl, QueryIsReplacedBy122Square) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://h/a.png?width=500&height=500", "https://h/a.png?width=122&height=122"},
        {"https://h/a.png", "https://h/a.png?width=122&height=122"},
        {"https://h/a.png?x=1?y=2", "https://h/a.png?width=122&height=122"},
        {"https://h/a.png?", "https://h/a.png?width=122&height=122"},
    };
    for (auto& c : cases) EXPECT_EQ(pictureUrl122(c.in), c.out) << c.in;
}

TEST(ProfileName, LongNamesAreCutAtTheThreshold) {
    EXPECT_EQ(shortName("ABCDEFGHIJ", 10), "ABCDEFGHIJ");     // 10 shown whole
    // The three dots replace two letters here, so the result has 12 characters, more than the
    // limit of 10.
    EXPECT_EQ(shortName("ABCDEFGHIJK", 10), "ABCDEFGHI...");  // 11: nine and "..."
    EXPECT_EQ(shortName("", 10), "");
}

TEST(ProfileReply, ParsesLenientlyAndFlagsMalformedDocuments) {
    struct Case {
        const char* reply;
        size_t count;
        bool wellFormed;
    } cases[] = {
        {R"({"Profiles":{"player":[{"id":"a1","name":"Asha","avatarUrl":"https://x/a.png"}]}})", 1, true},
        {R"({"Profiles":{"player":[]}})", 0, true},
        {"", 0, false},
        {"not json", 0, false},
        {R"({"Profiles":{"player":{"id":"x"}}})", 0, false},
        {R"({"Profiles":[]})", 0, false},
        {R"([1,2])", 0, false},
        {R"({"Profiles":{"player":[{"id":7},{"name":null},"text"]}})", 3, true},
    };
    for (auto& c : cases) {
        // Starts as true, so a malformed row passes only if the parser itself writes false.
        bool ok = true;
        auto p = parseProfiles(c.reply, &ok);
        EXPECT_EQ(p.size(), c.count) << c.reply;
        EXPECT_EQ(ok, c.wellFormed) << c.reply;
    }
    // The flag may be left out. A numeric id of 7 is read as the text "7", and a bare string in
    // the array still counts as a player.
    auto p = parseProfiles(R"({"Profiles":{"player":[{"id":7},{"name":null},"text"]}})");
    EXPECT_EQ(p[0].id, "7");
    EXPECT_EQ(p[1].name, "");  // a missing or odd field reads as empty text
    EXPECT_EQ(p[2].avatarUrl, "");
}

// No real reply nests more than a few levels; one nested far deeper is refused whole, before a
// document is built of it (a million levels would cost ~100 MB on the frame thread).
TEST(ProfileReply, NestingBeyondASaneDepthIsRefused) {
    auto nested = [](int levels, const std::string& inner) {
        return std::string(static_cast<size_t>(levels), '[') + inner +
               std::string(static_cast<size_t>(levels), ']');
    };
    const std::string deepName = R"({"Profiles":{"player":[{"id":"a","name":)" + nested(100, "1") + "}]}}";
    const std::string fineName = R"({"Profiles":{"player":[{"id":"a","name":)" + nested(50, "1") + "}]}}";
    struct Case {
        std::string reply;
        size_t count;
        bool wellFormed;
    } cases[] = {
        {deepName, 0, false},
        {fineName, 1, true},
        {nested(1000000, ""), 0, false},
        {"{\"a\":" + nested(100000, "") + "}", 0, false},
        // Brackets inside texts are not nesting.
        {R"({"Profiles":{"player":[{"id":"a","name":")" + std::string(500, '[') + R"(\"{"}]}})", 1, true},
    };
    for (auto& c : cases) {
        bool ok = true;
        auto p = parseProfiles(c.reply, &ok);
        EXPECT_EQ(p.size(), c.count) << c.reply.substr(0, 60);
        EXPECT_EQ(ok, c.wellFormed) << c.reply.substr(0, 60);
    }
    // The name itself is capped as any long name is.
    EXPECT_EQ(parseProfiles(cases[4].reply)[0].name, capName(std::string(500, '[') + "\"{"));
}

}  // namespace
