/*
 * Builds the log text of a finished match; lossLine takes hands first but prints mindis first.
 */
#include "match/match_result.h"

#include <fmt/format.h>

namespace match_result {

std::string winLine(int ourHands, int ourMindis) {
    return fmt::format("Our team won with {} hands  and {} mindis", ourHands, ourMindis);
}

std::string lossLine(int theirHands, int theirMindis) {
    return fmt::format("You Lost. They won {} mindis and {} hands", theirMindis, theirHands);
}

}  // namespace match_result
