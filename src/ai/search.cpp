/*
 * Decides by exhaustive play whether a team can win. solve sets the team, node limit and abort
 * flag that the recursive search reads, and search tries cards on copies of the position until one
 * gives the side to move the result it wants. settled ends a branch early, and the table recalls
 * results at trick starts. Node count and table outlive a solve, so clear must run before old
 * positions may be forgotten.
 */
#include "ai/search.h"

#include "ai/playout.h"

namespace ai {

namespace {
constexpr size_t TABLE_SIZE = size_t(1) << 16;

// Each shift-xor and odd multiplication can be undone, so different inputs never give the same
// output.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}
}  // namespace

// Tens settle a match once the lead exceeds the tens left: at 3 to 0 with one left, 3 > 0 + 1 is a
// win, while 2 to 1 stays open.
int settled(const SimState& s, rules::Team team) {
    if (s.over) return s.wins(team) ? 1 : 0;
    const int mine = s.tens[static_cast<size_t>(team)], theirs = s.tens[static_cast<size_t>(1 - team)];
    const int left = 4 - mine - theirs;
    if (mine > theirs + left) return 1;
    if (theirs > mine + left) return 0;
    if (left == 0) {
        // Two tens each: the tricks decide, and a tie (which cannot happen) would be ours.
        const int need = 7;
        if (s.tricks[static_cast<size_t>(team)] >= need) return 1;
        if (s.tricks[static_cast<size_t>(1 - team)] >= need) return 0;
    }
    return -1;
}

Solver::Solver() : mTable(TABLE_SIZE) {
    clear();
}

// Valid only between tricks, when the leader has the turn and no trick cards need hashing. The
// team belongs in the key because a stored value means a win for that team.
uint64_t Solver::keyOf(const SimState& s) const {
    uint64_t k = mix(s.hands[0] ^ 0x1234567ull);
    k = mix(k ^ s.hands[1]) + s.hands[2];
    k = mix(k ^ s.hands[3]);
    const uint64_t small =
        static_cast<uint64_t>(s.leader) | static_cast<uint64_t>(s.trump) << 2 |
        static_cast<uint64_t>(s.tens[0]) << 5 | static_cast<uint64_t>(s.tens[1]) << 8 |
        static_cast<uint64_t>(s.tricks[0]) << 11 | static_cast<uint64_t>(s.tricks[1]) << 15 |
        static_cast<uint64_t>(s.cardHidden() ? s.hiddenCard + 1 : 0) << 19 |
        static_cast<uint64_t>(s.hiddenOwner + 1) << 26 | static_cast<uint64_t>(mTeam) << 29;
    return mix(k ^ small) | 1;
}

int Solver::solve(const SimState& s, rules::Team team, int64_t nodeLimit) {
    mTeam = team;
    mLimit = mNodes + nodeLimit;
    mAborted = false;
    const bool won = search(s);
    if (mAborted) return -1;
    return won ? 1 : 0;
}

bool Solver::search(const SimState& s) {
    // The false returned here is not a loss; callers must look at mAborted to tell them apart.
    if (mNodes >= mLimit) {
        mAborted = true;
        return false;
    }
    ++mNodes;
    const int st = settled(s, static_cast<rules::Team>(mTeam));
    if (st >= 0) return st == 1;

    Entry* entry = nullptr;
    uint64_t key = 0;
    if (s.size == 0) {
        key = keyOf(s);
        entry = &mTable[key & (TABLE_SIZE - 1)];
        if (entry->key == key && entry->generation == mGeneration) return entry->value != 0;
    }

    const bool mine = rules::teamOf(s.turn) == mTeam;
    const uint64_t legal = s.legal();
    // Cards still in play, the trick's too: two of ours with none of these between them are alike.
    uint64_t live = s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3];
    if (s.cardHidden()) live |= bit(s.hiddenCard);
    uint64_t others = live & ~s.handNow();
    for (int i = 0; i < s.size; ++i) others |= bit(s.trick[static_cast<size_t>(i)]);

    const int first = countOf(legal) > 1 ? playoutCard(s) : lowestId(legal);
    // The side to move counts as beaten until a card proves otherwise. tryCard returns true to
    // stop the loops, on such a card or on an abort.
    bool result = !mine;
    auto tryCard = [&](int c) {
        SimState child = s;
        child.play(c);
        const bool v = search(child);
        if (mAborted) return true;
        if (v == mine) {
            result = mine;
            return true;
        }
        return false;
    };
    bool done = tryCard(first);
    for (int su = 0; su < 4 && !done; ++su) {
        const uint64_t cards = legal & suitBits(su);
        int prev = -1;
        // High cards first: they decide tricks.
        for (uint64_t r = cards; r && !done;) {
            const int c = highestId(r);
            r &= ~bit(c);
            // The mask holds the ids strictly between the two cards: for prev 6 and c 3, ids 4 and
            // 5. Tens are never merged, since they score.
            const bool alike = prev >= 0 && !isTenId(prev) && !isTenId(c) &&
                               (others & ((bit(prev) - 1) & ~((bit(c) << 1) - 1))) == 0;
            const bool sameAsFirst =
                c == first ||
                (suitOf(first) == su && !isTenId(first) && !isTenId(c) &&
                 (others & ((bit(c > first ? c : first) - 1) & ~((bit(c > first ? first : c) << 1) - 1))) ==
                     0);
            prev = c;
            if (alike || sameAsFirst) continue;
            done = tryCard(c);
        }
    }
    // An aborted result proves nothing, so it must not reach the table.
    if (mAborted) return false;
    if (entry) {
        entry->key = key;
        entry->generation = mGeneration;
        entry->value = result ? 1 : 0;
    }
    return result;
}

}  // namespace ai
