#include "ai/playout.h"

namespace ai {
namespace {

constexpr int rankOf(int card) {
    return card % 13;  // 0 = two ... 8 = ten ... 12 = ace
}
constexpr bool isTen(int card) {
    return rankOf(card) == 8;
}

// The card of lowest rank in the set (any suit); of equal ranks the lower suit. -1 when empty.
int lowestRank(uint64_t set) {
    int best = -1;
    for (uint64_t r = set; r; r &= r - 1) {
        const int c = lowestId(r);
        if (best < 0 || rankOf(c) < rankOf(best)) best = c;
    }
    return best;
}

// The cheapest card to throw: the lowest that is not a ten, else the lowest.
int cheapest(uint64_t set) {
    const uint64_t plain = set & ~TENS_MASK;
    return lowestRank(plain ? plain : set);
}

// Whether card a beats card b (b is the trick's best so far) with the led suit and trump.
bool beats(int a, int b, int led, int trump) {
    const int sa = suitOf(a), sb = suitOf(b);
    if (sa == trump) return sb != trump || a > b;
    if (sb == trump) return false;
    return sa == led && (sb != led || a > b);
}

struct View {
    const SimState& s;
    int me;
    int led;
    int trump;  // once this seat has played (a due reveal, or its own cut, may set it)

    // Whether seat q, still to play in this trick, can beat card c (the best then).
    bool canBeat(int q, int c, int trumpAfter) const {
        uint64_t h = s.hands[static_cast<size_t>(q)];
        const uint64_t follow = h & suitBits(led);
        if (follow) {
            if (suitOf(c) != led) return false;
            return highestId(follow) > c;
        }
        int t = trumpAfter;
        if (t == NO_SUIT) {
            if (s.cardHidden()) {
                // q cannot follow: the hidden card comes up and sets the trump.
                t = suitOf(s.hiddenCard);
                if (q == s.hiddenOwner) h |= bit(s.hiddenCard);
            } else {
                return h != 0;  // the cut wins over the led suit
            }
        }
        const uint64_t ts = h & suitBits(t);
        if (!ts) return false;
        return suitOf(c) == t ? highestId(ts) > c : true;
    }

    // Without sight of the other hands: some card still out could beat c.
    bool someCardOutBeats(int c, int trumpAfter) const {
        const uint64_t above = ~((bit(c) << 1) - 1);
        if (suitOf(c) == trumpAfter) return (outstanding & suitBits(trumpAfter) & above) != 0;
        return (outstanding & suitBits(led) & above) != 0;
    }

    // No seat of the other team still to play can beat c.
    bool safe(int c, int trumpAfter) const {
        for (int i = s.size + 1; i < 4; ++i) {
            const int q = (s.leader + i) & 3;
            if (!((q ^ me) & 1)) continue;
            if (!perfect) return !someCardOutBeats(c, trumpAfter);
            if (canBeat(q, c, trumpAfter)) return false;
        }
        return true;
    }

    bool perfect = true;
    uint64_t outstanding = 0;  // cards neither played nor this seat's
};

View viewOf(const SimState& s, int led, bool perfect) {
    View v{s, s.turn, led, s.trumpNow()};
    v.perfect = perfect;
    if (!perfect) {
        uint64_t out = s.hands[0] | s.hands[1] | s.hands[2] | s.hands[3];
        if (s.cardHidden()) out |= bit(s.hiddenCard);
        v.outstanding = out & ~s.handNow();
    }
    return v;
}

int lead(const SimState& s, uint64_t legal, bool perfect) {
    const int me = s.turn;
    const int trump = s.trumpNow();
    View v = viewOf(s, NO_SUIT, perfect);
    // The opponents' cards, to tell which suits they can trump.
    const uint64_t plain = trump == NO_SUIT ? legal : legal & ~suitBits(trump);
    const uint64_t pool = plain ? plain : legal;

    // A safe winner: the lowest one, but a safe ten first.
    int safeTen = -1, safeLow = -1;
    for (uint64_t r = pool; r; r &= r - 1) {
        const int c = lowestId(r);
        v.led = suitOf(c);
        if (!v.safe(c, trump)) continue;
        if (isTen(c)) {
            if (safeTen < 0) safeTen = c;
        } else if (safeLow < 0 || rankOf(c) < rankOf(safeLow)) {
            safeLow = c;
        }
    }
    if (safeTen >= 0) return safeTen;
    if (!perfect) return safeLow >= 0 ? safeLow : cheapest(pool);

    // Low into a suit where the partner holds the best card out and no opponent can trump.
    const int partner = (me + 2) & 3;
    int bestSuit = -1, bestScore = -1000;
    for (int su = 0; su < 4; ++su) {
        const uint64_t mine = pool & suitBits(su) & ~TENS_MASK;
        if (!mine) continue;
        int score = 0;
        uint64_t others = 0;
        for (int q = 0; q < 4; ++q)
            if (q != me) others |= s.hands[static_cast<size_t>(q)] & suitBits(su);
        if (others && (s.hands[static_cast<size_t>(partner)] & bit(highestId(others)))) score += 4;
        if (safeLow >= 0 && suitOf(safeLow) == su) score += 3;
        for (int q : {(me + 1) & 3, (me + 3) & 3}) {
            const uint64_t h = s.hands[static_cast<size_t>(q)];
            if (!(h & suitBits(su)) && (trump == NO_SUIT ? h != 0 : (h & suitBits(trump)) != 0)) score -= 5;
        }
        if (score > bestScore) {
            bestScore = score;
            bestSuit = su;
        }
    }
    if (safeLow >= 0 && (bestSuit < 0 || suitOf(safeLow) == bestSuit || bestScore < 4)) return safeLow;
    if (bestSuit >= 0) return lowestId(pool & suitBits(bestSuit) & ~TENS_MASK);
    return cheapest(pool);
}

// The cards of a set that beat the trick's best card: the highest, the lowest that no opponent
// still to play can beat, and a ten that is safe so. -1 where there is none.
struct Winners {
    int safeTen = -1, safeLow = -1, top = -1;
};

Winners winnersAmong(const View& v, uint64_t cards, int best) {
    Winners w;
    for (uint64_t r = cards; r; r &= r - 1) {
        const int c = lowestId(r);
        if (!beats(c, best, v.led, v.trump)) continue;
        w.top = c;
        if (!v.safe(c, v.trump)) continue;
        if (isTen(c))
            w.safeTen = c;
        else if (w.safeLow < 0)
            w.safeLow = c;
    }
    return w;
}

int follow(const SimState& s, uint64_t legal, bool perfect) {
    const int me = s.turn;
    const int led = s.ledSuit();
    const int trump = s.trumpNow();
    View v = viewOf(s, led, perfect);
    int w = 0;
    for (int i = 1; i < s.size; ++i)
        if (beats(s.trick[static_cast<size_t>(i)], s.trick[static_cast<size_t>(w)], led, trump)) w = i;
    const int best = s.trick[static_cast<size_t>(w)];
    const bool ours = (((s.leader + w) & 3) ^ me) % 2 == 0;
    int tensOnTable = 0;
    for (int i = 0; i < s.size; ++i) tensOnTable += isTen(s.trick[static_cast<size_t>(i)]);
    const bool following = (legal & suitBits(led)) != 0;

    if (following) {
        if (ours && v.safe(best, trump)) {
            const uint64_t tens = legal & TENS_MASK;
            return tens ? lowestId(tens) : lowestId(legal);
        }
        const Winners win = winnersAmong(v, legal, best);
        if (win.safeTen >= 0) return win.safeTen;
        if (win.safeLow >= 0 && (!ours || tensOnTable > 0)) return win.safeLow;
        if (!ours && win.top >= 0 && tensOnTable > 0 && !isTen(win.top)) return win.top;
        return cheapest(legal);
    }

    // Cannot follow.
    if (trump == NO_SUIT) {
        // The cut: the card's suit becomes the trump. Take the strongest suit, cut low in it.
        int bestSuit = -1, bestScore = -1;
        for (int su = 0; su < 4; ++su) {
            const uint64_t mine = legal & suitBits(su);
            if (!mine) continue;
            int score = 4 * countOf(mine);
            for (uint64_t r = mine; r; r &= r - 1) score += rankOf(lowestId(r)) >= 10 ? 3 : 0;
            if (score > bestScore) {
                bestScore = score;
                bestSuit = su;
            }
        }
        const uint64_t mine = legal & suitBits(bestSuit);
        return cheapest(mine);
    }
    const uint64_t trumps = legal & suitBits(trump);
    const uint64_t others = legal & ~suitBits(trump);
    if (ours && v.safe(best, trump)) {
        const uint64_t tens = others & TENS_MASK;
        if (tens) return lowestId(tens);
        return others ? cheapest(others) : cheapest(trumps);
    }
    const Winners win = winnersAmong(v, trumps, best);
    if (win.safeTen >= 0) return win.safeTen;
    if (win.safeLow >= 0) return win.safeLow;
    if (win.top >= 0 && tensOnTable > 0) return win.top;
    return others ? cheapest(others) : cheapest(trumps);
}

}  // namespace

int playoutCard(const SimState& s) {
    const uint64_t legal = s.legal();
    if (countOf(legal) == 1) return lowestId(legal);
    return s.size == 0 ? lead(s, legal, true) : follow(s, legal, true);
}

int guessedCard(const SimState& s) {
    const uint64_t legal = s.legal();
    if (countOf(legal) == 1) return lowestId(legal);
    return s.size == 0 ? lead(s, legal, false) : follow(s, legal, false);
}

int playOut(SimState& s) {
    int n = 0;
    while (!s.over) {
        s.play(playoutCard(s));
        ++n;
    }
    return n;
}

}  // namespace ai
