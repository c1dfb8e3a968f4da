/*
 * Decides from plain counts whether a match has ended and who won it, and builds the result texts,
 * with no state kept between calls.
 */
#include "rules/match_result.h"

#include <fmt/format.h>

namespace match_result {

bool isMatchOver(int numOfHands, int ourMindis, int theirMindis) {
    return numOfHands == TRICKS_PER_MATCH || ourMindis == TENS || theirMindis == TENS;
}

bool ourTeamWins(int ourHands, int theirHands, int ourMindis, int theirMindis) {
    if (ourMindis == theirMindis) return !(theirHands > ourHands);
    return !(theirMindis > ourMindis);
}

std::string winLine(int ourHands, int ourMindis) {
    return fmt::format("Our team won with {} hands  and {} mindis", ourHands, ourMindis);
}

std::string lossLine(int theirHands, int theirMindis) {
    // The text names mindis before hands, so the arguments go in the reverse of the parameter
    // order.
    return fmt::format("You Lost. They won {} mindis and {} hands", theirMindis, theirHands);
}

std::string formatN0(int64_t value) {
    // Work on the magnitude as unsigned so the most negative value has a magnitude too.
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come form whole groups of three: in 10500 that
        // is at i = 2, with three left. The test on i keeps 500 from becoming ",500".
        if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

}  // namespace match_result
