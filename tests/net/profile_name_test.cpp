#include <gtest/gtest.h>

#include "net/profile_service.h"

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

}  // namespace
