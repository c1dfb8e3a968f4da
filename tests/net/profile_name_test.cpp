#include <gtest/gtest.h>

#include "net/profile_service.h"
#include "platform/log.h"

namespace {

// Names are cut by characters; a cut by bytes would split a multi-byte letter.
TEST(ProfileName, NonAsciiNamesAreCountedInCharacters) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"ÄÖÜäöüßéèà", "ÄÖÜäöüßéèà"},     // 10 characters (20 bytes): whole
        {"ÄÖÜäöüßéèàç", "ÄÖÜäöüßéè..."},  // 11 characters: nine and "..."
        {"अनुराधा", "अनुराधा"},             // 7 code points, 21 bytes: whole
        {"ABCDEFGHIéé", "ABCDEFGHI..."},  // the cut falls before the first two-byte letter
        {"ABCDEFGHéJK", "ABCDEFGHé..."},  // a two-byte letter inside the nine kept
    };
    for (auto& c : cases) EXPECT_EQ(shortName(c.name, 10), c.shown) << c.name;
}

// A name from the service is capped when the reply is read, by display columns and by bytes, and
// cut only between letters (a letter keeps its marks); "..." says there was more.
TEST(ProfileName, NamesFromTheServiceAreCappedWhenRead) {
    const std::string devanagari = "अनुराधा";  // 7 code points, 21 bytes, 4 columns
    struct Case {
        std::string name;
        std::string read;
    } cases[] = {
        {"Asha", "Asha"},
        {std::string(MAX_NAME_COLUMNS, 'A'), std::string(MAX_NAME_COLUMNS, 'A')},
        {std::string(MAX_NAME_COLUMNS + 1, 'A'), std::string(MAX_NAME_COLUMNS - 3, 'A') + "..."},
        {std::string(50000, 'x'), std::string(MAX_NAME_COLUMNS - 3, 'x') + "..."},
        // Wide letters take two columns each: 12 fit, 13 do not.
        {"山田太郎山田太郎山田太郎", "山田太郎山田太郎山田太郎"},
        {"山田太郎山田太郎山田太郎山", "山田太郎山田太郎山田..."},
        // Marks take no columns: six names of four columns each is 24 columns, but 126 bytes.
        {devanagari + devanagari + devanagari + devanagari + devanagari + devanagari,
         devanagari + devanagari + devanagari + devanagari + "अनु" + "..."},
        // Only marks: the bytes cap holds where the columns would not.
        {"", ""},
    };
    // The last case is filled in here: 300 combining acute accents, 600 bytes and no columns.
    cases[7].name.clear();
    for (int i = 0; i < 300; ++i) cases[7].name += "\u0301";
    cases[7].read.clear();
    for (int i = 0; i < 46; ++i) cases[7].read += "\u0301";
    cases[7].read += "...";
    for (const Case& c : cases) {
        bool cut = true;
        const std::string read = capName(c.name, &cut);
        EXPECT_EQ(read, c.read) << c.name.substr(0, 60);
        EXPECT_EQ(cut, read != c.name);
        EXPECT_LE(displayColumns(read), MAX_NAME_COLUMNS);
        EXPECT_LE(read.size(), MAX_NAME_BYTES);
    }
}

TEST(ProfileName, ALongNameInAReplyIsCappedAndLoggedAsAnExcerpt) {
    const std::string huge(600 * 1024, 'N');
    platform::LogCapture log;
    auto players =
        parseProfiles(R"({"Profiles":{"player":[{"id":"a","name":")" + huge + R"(","avatarUrl":""}]}})");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].name, std::string(MAX_NAME_COLUMNS - 3, 'N') + "...");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("profile: a name of 614400 columns is too long; shown as 'NNN", 0), 0u);
    EXPECT_LT(log.lines()[0].size(), 200u);
}

}  // namespace
