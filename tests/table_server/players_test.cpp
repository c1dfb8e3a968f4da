// Tokens, their hashes and display names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/table_players.h"

namespace mindi::table {
namespace {

TEST(TablePlayers, TokensAreRandomWellFormedAndOnlyTheirHashIsKept) {
    std::set<std::string> tokens;
    for (int i = 0; i < 200; ++i) {
        const std::string token = newToken();
        EXPECT_TRUE(isWellFormedToken(token)) << token;
        tokens.insert(token);
    }
    // The set drops duplicates, so a size of 200 means no two of the 200 draws were equal.
    EXPECT_EQ(tokens.size(), 200u);
    // The set is sorted, so its first and last tokens differ as long as it holds two or more; the
    // unequal hashes below rest on that.
    const std::string token = *tokens.begin();
    const std::string hash = tokenHash(token);
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash, tokenHash(token));
    EXPECT_NE(hash, tokenHash(*tokens.rbegin()));
    EXPECT_EQ(hash.find(token.substr(0, 8)), std::string::npos);
    // The known SHA-256 of "abc", so the hash is the standard one other tools can check.
    EXPECT_EQ(tokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // One character short, then full length again but ending in "=": the first fails on length,
    // the second on its alphabet.
    EXPECT_FALSE(isWellFormedToken(token.substr(1)));
    EXPECT_FALSE(isWellFormedToken(token.substr(1) + "="));
    EXPECT_NE(newPlayerId(), newPlayerId());
    EXPECT_EQ(newPlayerId().size(), 21u);
}

TEST(TablePlayers, NamesOfAnyScriptPassAndTricksDoNot) {
    struct Case {
        const char* name;
        const char* shown;  // nullptr: refused
    };
    // Outer blanks are trimmed ("  Ravi K.  " is shown as "Ravi K."), but a doubled blank inside
    // is refused. Sixteen characters pass and seventeen do not; "seventeen chars 1" uses only
    // letters, blanks and a digit, so its length alone refuses it.
    const Case cases[] = {
        {"Asha", "Asha"},
        {"  Ravi K.  ", "Ravi K."},
        {"O'Neil-Smith_2", "O'Neil-Smith_2"},
        {"\xe0\xa4\x85\xe0\xa4\xa8\xe0\xa5\x81", "\xe0\xa4\x85\xe0\xa4\xa8\xe0\xa5\x81"},  // Devanagari
        {"\xe0\xaa\x95\xe0\xab\x8d\xe2\x80\x8d\xe0\xaa\xb7",
         "\xe0\xaa\x95\xe0\xab\x8d\xe2\x80\x8d\xe0\xaa\xb7"},
        {"Sixteen chars ok", "Sixteen chars ok"},
        {"Seventeen chars!!", nullptr},
        {"seventeen chars 1", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"two  spaces", nullptr},
        {"<script>", nullptr},
        {"a\tb", nullptr},
        {"line\nbreak", nullptr},
        {"evil\xe2\x80\xae"
         "txt",
         nullptr},  // right-to-left override
        {"zero\xe2\x80\x8bwidth", nullptr},
        {"bom\xef\xbb\xbf", nullptr},
        {"\xc0\xaf", nullptr},      // overlong '/'
        {"\xed\xa0\x80", nullptr},  // a surrogate
        {"cut\xe0\xa4", nullptr},   // a sequence cut short
        {"nbsp\xc2\xa0x", nullptr},
    };
    for (const Case& c : cases) {
        // Fresh for each case, or a reason left by an earlier refusal would satisfy the check that
        // this one gave a reason.
        std::string why;
        const auto shown = checkedDisplayName(c.name, &why);
        if (c.shown) {
            EXPECT_EQ(shown.value_or("<refused: " + why + ">"), c.shown);
        } else {
            EXPECT_FALSE(shown) << c.name;
            EXPECT_FALSE(why.empty()) << c.name;
            // Read as unsigned, since where char is signed a byte from 0x80 up would be negative
            // and fail the comparison.
            for (unsigned char ch : why) EXPECT_GE(ch, 0x20) << "the reason must be safe to show: " << why;
        }
    }
    EXPECT_TRUE(checkedDisplayName(guestName(systemRandom())));
}

}  // namespace
}  // namespace mindi::table
