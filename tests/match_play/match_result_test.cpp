// When a match ends and who won it.
#include "match/match_result.h"

#include <gtest/gtest.h>

#include <limits>

#include "wallet/wallet.h"

namespace {

// Hands and tens are each given as ours then theirs, the same order in which ourTeamWins takes
// them.
struct ResultCase {
    const char* what;
    int ourHands, theirHands, ourTens, theirTens;
    bool weWin;
};

TEST(MatchResult, TensFirstThenHands) {
    // Tens settle the match whenever they differ: 4-9 in hands still wins with tens at 3-1. Hands
    // count only when tens are level, as in 7-6 at 2-2, and a tie in both goes to our side.
    const ResultCase cases[] = {
        {"tens 2-2, hands 7-6", 7, 6, 2, 2, true},
        {"tens 2-2, hands 6-7", 6, 7, 2, 2, false},
        {"tens 3-1 with fewer hands", 4, 9, 3, 1, true},
        {"tens 1-3 with more hands", 10, 3, 1, 3, false},
        {"four tens early for them", 2, 4, 0, 4, false},
        {"four tens early for us", 5, 0, 4, 0, true},
        {"tens 0-0, hands 13-0", 13, 0, 0, 0, true},
        {"tens 0-1, every hand ours", 12, 1, 0, 1, false},
        {"tens and hands equal: our side", 6, 6, 2, 2, true},
    };
    for (const ResultCase& c : cases)
        EXPECT_EQ(match_result::ourTeamWins(c.ourHands, c.theirHands, c.ourTens, c.theirTens), c.weWin)
            << c.what;
}

struct OverCase {
    int hands, ourTens, theirTens;
    bool over;
};

TEST(MatchResult, OverAfterThirteenTricksOrFourTens) {
    // Twelve tricks with tens at 2-1 leave the match open; the thirteenth ends it whatever the
    // tens. Four tens on one side end it early, here after as few as four tricks.
    const OverCase cases[] = {
        {12, 2, 1, false}, {13, 2, 2, true}, {13, 0, 0, true}, {6, 0, 4, true},
        {4, 4, 0, true},   {9, 3, 1, false}, {1, 1, 0, false}, {0, 0, 0, false},
    };
    for (const OverCase& c : cases)
        EXPECT_EQ(match_result::isMatchOver(c.hands, c.ourTens, c.theirTens), c.over)
            << c.hands << " hands, tens " << c.ourTens << "-" << c.theirTens;
}

TEST(MatchResult, ResultLines) {
    // The text must match exactly, down to the two spaces after "hands". Both calls pass hands
    // first, though the loss line prints tens first.
    EXPECT_EQ(match_result::winLine(7, 2), "Our team won with 7 hands  and 2 mindis");
    EXPECT_EQ(match_result::lossLine(9, 3), "You Lost. They won 3 mindis and 9 hands");
}

TEST(MatchResult, GroupedThousands) {
    // The smallest int64_t has no positive counterpart, so its digits cannot be had by plain
    // negation. The -500 row guards against a comma straight after the sign.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {10500, "10,500"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {-500, "-500"},
        {-1500, "-1,500"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (auto& [value, text] : cases) EXPECT_EQ(wallet::groupedText(value), text) << value;
}

}  // namespace
