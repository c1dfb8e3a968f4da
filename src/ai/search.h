#pragma once
// The rest of a match searched to its end with every hand known: who wins when both teams play
// their best. An AND/OR search (alpha-beta on a won/lost result) over the bitset position, with
// cards that cannot differ tried once, the quick playout move tried first, a table of positions
// met before at the start of a trick, and a stop as soon as the result can no longer change.
#include <cstdint>
#include <vector>

#include "ai/sim.h"

namespace ai {

class Solver {
  public:
    Solver();
    // Whether `team` wins from s with best play on both sides; nothing when the node limit was
    // reached first. Nodes counts every position searched, across calls.
    int solve(const SimState& s, rules::Team team, int64_t nodeLimit);
    int64_t nodes() const { return mNodes; }
    // Forget the positions met so far (a new decision: other deals).
    void clear() { ++mGeneration; }
    void resetNodes() { mNodes = 0; }

  private:
    struct Entry {
        uint64_t key = 0;
        uint32_t generation = 0;
        uint8_t value = 0;
    };
    bool search(const SimState& s);
    uint64_t keyOf(const SimState& s) const;

    std::vector<Entry> mTable;
    uint32_t mGeneration = 0;
    int mTeam = 0;
    int64_t mNodes = 0;
    int64_t mLimit = 0;
    bool mAborted = false;
};

// Whether the result is settled whatever is played: 1 won, 0 lost, -1 still open.
int settled(const SimState& s, rules::Team team);

}  // namespace ai
