/*
 * Works out what one seat can know from its observation and draws full deals that agree with it.
 * infer sorts the cards into known, played and unseen, notes the voids and fills the public part
 * of a SimState. The DealSampler constructor then counts, from the last suit back to the first, in
 * how many ways the unseen cards fit the other three hands; sample walks the suits forward and
 * uses those counts as weights, so for a given set of cards each fitting deal is equally likely.
 * Card sets are 64-bit masks indexed by card id. An unknown hidden card changes the suit counts,
 * so the table is then built during the draw.
 */
#include "ai/knowledge.h"

namespace ai {

using rules::Card;
using rules::Observation;
using rules::Seat;

Knowledge infer(const Observation& o) {
    Knowledge k;
    k.seat = o.seat;
    SimState& b = k.base;
    b.hideMode = o.mode == rules::TrumpMode::Hide;
    b.leader = static_cast<int8_t>(o.trick.leader);
    b.size = static_cast<int8_t>(o.trick.size);
    for (int i = 0; i < o.trick.size; ++i)
        b.trick[static_cast<size_t>(i)] = static_cast<int8_t>(o.trick.cards[static_cast<size_t>(i)].id());
    // Seats wrap round at four: leader 2 with three cards on the table gives 5 & 3 = 1.
    b.turn = static_cast<int8_t>((o.trick.leader + o.trick.size) & 3);
    b.trump = static_cast<int8_t>(static_cast<int>(o.trump));
    b.plays = static_cast<int8_t>(o.plays.size());
    // With -2 for "not revealed", even the position after it (-1) is negative and equals no play
    // index.
    b.revealedAt = static_cast<int8_t>(o.revealedAt >= 0 ? o.revealedAt : -2);
    b.tricksPlayed = static_cast<int8_t>(o.tricksPlayed);
    b.tricks = {static_cast<int8_t>(o.tricks[0]), static_cast<int8_t>(o.tricks[1])};
    b.tens = {static_cast<int8_t>(o.tens[0]), static_cast<int8_t>(o.tens[1])};
    b.over = o.turn == rules::NO_SEAT && o.tricksPlayed > 0 &&
             rules::isMatchOver(o.tricksPlayed, o.tens[0], o.tens[1]);

    // Collects every card whose place is settled: the seat's own hand, the cards played and,
    // below, a hidden card it can see. What is left over becomes unseen.
    uint64_t placed = o.hand.set().bits();
    k.known[static_cast<size_t>(o.seat)] = placed;
    uint64_t played = 0;
    for (const rules::Play& p : o.plays) played |= bit(p.card.id());
    placed |= played;

    if (o.hiddenOwner != rules::NO_SEAT) {
        b.hiddenOwner = static_cast<int8_t>(o.hiddenOwner);
        b.revealed = o.revealed;
        if (o.hiddenCard.valid()) {
            b.hiddenCard = static_cast<int8_t>(o.hiddenCard.id());
            const uint64_t h = bit(o.hiddenCard.id());
            if (o.revealed) {
                // Turned up: in its owner's hand until played.
                if (!(placed & h)) k.known[static_cast<size_t>(o.hiddenOwner)] |= h;
            }
            // Done whether or not it was turned up. A hidden card visible to the seat but not yet
            // revealed thus leaves the unseen cards without being put into a hand.
            placed |= h;
        } else if (!o.revealed) {
            k.hiddenUnknown = true;
        }
    }
    for (int p = 0; p < 4; ++p) placed |= k.known[static_cast<size_t>(p)];
    k.unseen = rules::CardSet::all().bits() & ~placed;

    // What the play tells: voids.
    const int n = o.plays.size();
    for (int i = 0; i < n; ++i) {
        // Plays are stored in order, four to a trick, so i - pos is the lead of the same trick:
        // play 6 has pos 2 and was led by play 4.
        const int pos = i % 4;
        if (pos == 0) continue;
        const rules::Play p = o.plays[i];
        const int led = static_cast<int>(o.plays[i - pos].card.suit());
        const int suit = static_cast<int>(p.card.suit());
        if (suit == led) continue;
        uint8_t& v = k.voids[static_cast<size_t>(p.seat)];
        v = static_cast<uint8_t>(v | (1u << led));
        // Bound to play a trump and did not: none left.
        const bool forced =
            b.hideMode && o.revealedAt >= 0 && (i == o.revealedAt || (i == o.revealedAt + 1 && pos != 0));
        // Only plays off the led suit get this far. With revealedAt 5, plays 5 and 6 are bound;
        // with revealedAt 7, play 8 leads a new trick and is free.
        if (forced && o.trump != rules::Suit::None && suit != static_cast<int>(o.trump))
            v = static_cast<uint8_t>(v | (1u << static_cast<int>(o.trump)));
    }

    int unknownTotal = 0;
    for (int p = 0; p < 4; ++p) {
        // The seat's own hand has nothing unknown. A negative count means the observation
        // contradicts itself; it is clamped to 0 because these counts later serve as table
        // indexes.
        const int c =
            p == o.seat ? 0 : o.handSizes[static_cast<size_t>(p)] - countOf(k.known[static_cast<size_t>(p)]);
        if (c < 0) k.consistent = false;
        k.unknownCount[static_cast<size_t>(p)] = c < 0 ? 0 : c;
        unknownTotal += k.unknownCount[static_cast<size_t>(p)];
        b.hands[static_cast<size_t>(p)] = k.known[static_cast<size_t>(p)];
    }
    // The open places must take up the unseen cards exactly. A seat holding 13 cards, facing hands
    // of 13, 13 and 12 and an unknown hidden card, has 38 + 1 = 39 = 52 - 13.
    if (unknownTotal + (k.hiddenUnknown ? 1 : 0) != countOf(k.unseen)) k.consistent = false;
    return k;
}

namespace {

// Factorials from 0! to 52!, built at compile time. They are doubles because anything above 20!
// overflows a 64-bit integer.
struct Factorials {
    double f[53];
    constexpr Factorials() : f{} {
        f[0] = 1;
        for (int i = 1; i < 53; ++i) f[i] = f[i - 1] * i;
    }
};
constexpr Factorials FACT{};

using Table = std::array<std::array<std::array<double, 14>, 14>, 5>;

// Fills ways[s][a][b] for suits s..3 of counts n, seat capacities (a, b, rest), voids by seat.
// Calls f(x, y, ways) for each share of a suit's ns cards, x and y to the first two seats and the
// rest to the third, that fits their room (a, b, c) and voids, with the number of ways the later
// suits can follow it; f returns true to stop.
template <class F>
void forEachSplit(int s, int ns, int a, int b, int c, const std::array<uint8_t, 3>& voids, const Table& ways,
                  F&& f) {
    const bool v0 = voids[0] >> s & 1, v1 = voids[1] >> s & 1, v2 = voids[2] >> s & 1;
    for (int x = 0; x <= ns && x <= a; ++x) {
        // Leaving the loop is right here, since a larger x would break the void as well.
        if (v0 && x) break;
        for (int y = 0; x + y <= ns && y <= b; ++y) {
            if (v1 && y) break;
            const int z = ns - x - y;
            // This must go on rather than stop: z shrinks as y grows, so a later y may still fit
            // the third seat.
            if (z > c || (v2 && z)) continue;
            const double next =
                ways[static_cast<size_t>(s) + 1][static_cast<size_t>(a - x)][static_cast<size_t>(b - y)];
            if (next == 0) continue;
            // The factorials give the number of ways to pick which cards go where: three cards
            // split 1, 1, 1 give 6 ways, split 2, 1, 0 give 3. That is multiplied by the ways for
            // the suits after this one.
            if (f(x, y, FACT.f[ns] / (FACT.f[x] * FACT.f[y] * FACT.f[z]) * next)) return;
        }
    }
}

// Fills the table and returns whether any deal fits. Each cap must be at most 13, as the table has
// 14 entries per seat.
bool countWays(const std::array<int, 4>& n, const std::array<int, 3>& cap,
               const std::array<uint8_t, 3>& voids, Table& ways, std::array<int, 5>& rest) {
    rest[4] = 0;
    for (int s = 3; s >= 0; --s)
        rest[static_cast<size_t>(s)] = rest[static_cast<size_t>(s) + 1] + n[static_cast<size_t>(s)];
    // The cards have to fill the three hands exactly, with none left over; the third seat's room
    // is derived from this below.
    if (rest[0] != cap[0] + cap[1] + cap[2]) return false;
    for (auto& plane : ways)
        for (auto& row : plane) row.fill(0);
    // After the last suit only completely filled hands count, and that is one way. Plane s reads
    // plane s + 1, hence the loop from suit 3 down.
    ways[4][0][0] = 1;
    for (int s = 3; s >= 0; --s) {
        for (int a = 0; a <= cap[0]; ++a)
            for (int b = 0; b <= cap[1]; ++b) {
                // The third seat's room needs no index of its own: it is what the remaining cards
                // leave after a and b. A value below 0 or above its cap cannot occur in a deal and
                // stays 0.
                const int c = rest[static_cast<size_t>(s)] - a - b;
                if (c < 0 || c > cap[2]) continue;
                double total = 0;
                forEachSplit(s, n[static_cast<size_t>(s)], a, b, c, voids, ways, [&](int, int, double w) {
                    total += w;
                    return false;
                });
                ways[static_cast<size_t>(s)][static_cast<size_t>(a)][static_cast<size_t>(b)] = total;
            }
    }
    return ways[0][static_cast<size_t>(cap[0])][static_cast<size_t>(cap[1])] > 0;
}

// The cards of a set in a random order; returns how many.
int shuffled(uint64_t cards, rules::Rng& rng, std::array<int, 52>& ids) {
    int k = 0;
    // r &= r - 1 clears the lowest set bit, so each card is visited once.
    for (uint64_t r = cards; r; r &= r - 1) ids[static_cast<size_t>(k++)] = lowestId(r);
    // A Fisher-Yates shuffle; j may equal i, which is needed for all orders to be equally likely.
    for (int i = k - 1; i > 0; --i) {
        const int j = static_cast<int>(rng.below(static_cast<uint32_t>(i + 1)));
        std::swap(ids[static_cast<size_t>(i)], ids[static_cast<size_t>(j)]);
    }
    return k;
}

// Gives a value from 0 up to but not including 1. Of a 64-bit draw the shift keeps the upper 53
// bits, as many as a double holds exactly, and the factor is 2^-53.
double uniform(rules::Rng& rng) {
    return static_cast<double>(rng.next() >> 11) * (1.0 / 9007199254740992.0);
}

// Deals the cards of `cards` (counts n by suit) as the table allows.
void dealOut(uint64_t cards, const std::array<int, 4>& n, const std::array<int, 3>& cap,
             const std::array<uint8_t, 3>& voids, const Table& ways, const std::array<int, 3>& seats,
             rules::Rng& rng, SimState& out) {
    int a = cap[0], b = cap[1];
    for (int s = 0; s < 4; ++s) {
        const int ns = n[static_cast<size_t>(s)];
        // Room left for the third seat: all cards from suit s on, less the room of the other two.
        const int c = [&] {
            int r = 0;
            for (int t = s; t < 4; ++t) r += n[static_cast<size_t>(t)];
            return r - a - b;
        }();
        const double total = ways[static_cast<size_t>(s)][static_cast<size_t>(a)][static_cast<size_t>(b)];
        // Picks a split with probability in proportion to its weight. With weights 3 and 1, a pick
        // of 2.5 takes the first; 3.2 is reduced to 0.2 and takes the second.
        double pick = uniform(rng) * total;
        int bx = -1, by = -1;
        // Rounding may leave the last split chosen; it is a valid one.
        forEachSplit(s, ns, a, b, c, voids, ways, [&](int x, int y, double w) {
            bx = x;
            by = y;
            if (pick < w) return true;
            pick -= w;
            return false;
        });
        std::array<int, 52> ids{};
        // The split fixes only how many cards each seat gets. The shuffle decides which: the first
        // bx go to the first seat, the next by to the second, the rest to the third.
        const int k = shuffled(cards & suitBits(s), rng, ids);
        int i = 0;
        for (; i < bx; ++i) out.hands[static_cast<size_t>(seats[0])] |= bit(ids[static_cast<size_t>(i)]);
        for (; i < bx + by; ++i) out.hands[static_cast<size_t>(seats[1])] |= bit(ids[static_cast<size_t>(i)]);
        for (; i < k; ++i) out.hands[static_cast<size_t>(seats[2])] |= bit(ids[static_cast<size_t>(i)]);
        a -= bx;
        b -= by;
    }
}

std::array<int, 4> suitCounts(uint64_t cards) {
    return {countOf(cards & suitBits(0)), countOf(cards & suitBits(1)), countOf(cards & suitBits(2)),
            countOf(cards & suitBits(3))};
}

}  // namespace

// mSeats sets the order in which caps, voids and table indexes refer to the other seats, so all of
// them must be built through it. Inconsistent knowledge leaves mFeasible false. With an unknown
// hidden card, feasible() says only that there are unseen cards, and sample can still fail.
DealSampler::DealSampler(const Knowledge& k) : mK(k) {
    int j = 0;
    for (int p = 0; p < 4; ++p)
        if (p != k.seat) mSeats[static_cast<size_t>(j++)] = p;
    if (!k.consistent) return;
    if (k.hiddenUnknown) {
        // Drawn per deal (the hidden card first): see sample().
        mFeasible = countOf(k.unseen) > 0;
        return;
    }
    const std::array<int, 3> cap = {k.unknownCount[static_cast<size_t>(mSeats[0])],
                                    k.unknownCount[static_cast<size_t>(mSeats[1])],
                                    k.unknownCount[static_cast<size_t>(mSeats[2])]};
    const std::array<uint8_t, 3> voids = {k.voids[static_cast<size_t>(mSeats[0])],
                                          k.voids[static_cast<size_t>(mSeats[1])],
                                          k.voids[static_cast<size_t>(mSeats[2])]};
    mFeasible = countWays(suitCounts(k.unseen), cap, voids, mWays, mRest);
}

bool DealSampler::sample(rules::Rng& rng, SimState& out) const {
    out = mK.base;
    if (!mFeasible) return false;
    const std::array<int, 3> cap = {mK.unknownCount[static_cast<size_t>(mSeats[0])],
                                    mK.unknownCount[static_cast<size_t>(mSeats[1])],
                                    mK.unknownCount[static_cast<size_t>(mSeats[2])]};
    const std::array<uint8_t, 3> voids = {mK.voids[static_cast<size_t>(mSeats[0])],
                                          mK.voids[static_cast<size_t>(mSeats[1])],
                                          mK.voids[static_cast<size_t>(mSeats[2])]};
    // Without voids a plain shuffle is already uniform, so no table is needed. The index cannot
    // run past the shuffled cards, because infer has checked that the open places match their
    // number.
    if (!voids[0] && !voids[1] && !voids[2]) {
        // Nothing shown: any share of the unseen cards fits.
        std::array<int, 52> ids{};
        shuffled(mK.unseen, rng, ids);
        int i = 0;
        if (mK.hiddenUnknown) out.hiddenCard = static_cast<int8_t>(ids[static_cast<size_t>(i++)]);
        for (int s = 0; s < 3; ++s)
            for (int c = 0; c < cap[static_cast<size_t>(s)]; ++c)
                out.hands[static_cast<size_t>(mSeats[static_cast<size_t>(s)])] |=
                    bit(ids[static_cast<size_t>(i++)]);
        return true;
    }
    if (!mK.hiddenUnknown) {
        dealOut(mK.unseen, suitCounts(mK.unseen), cap, voids, mWays, mSeats, rng, out);
        return true;
    }
    // The hidden card is any unseen card; the rest go to the hands. Before the reveal nobody has
    // shown a void, so the first draw nearly always fits; a few more tries cover the odd case.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint64_t unseen = mK.unseen;
        const int h = rules::CardSet(unseen)
                          .nth(static_cast<int>(rng.below(static_cast<uint32_t>(countOf(unseen)))))
                          .id();
        const uint64_t rest = unseen & ~bit(h);
        // Built anew for each candidate, since taking h away lowers the count of its suit and so
        // changes every total that includes it.
        Table ways;
        std::array<int, 5> r{};
        if (!countWays(suitCounts(rest), cap, voids, ways, r)) continue;
        out = mK.base;
        out.hiddenCard = static_cast<int8_t>(h);
        dealOut(rest, suitCounts(rest), cap, voids, ways, mSeats, rng, out);
        return true;
    }
    // Reached when none of the eight candidates left a deal that fits; out then still holds only
    // the base position.
    return false;
}

}  // namespace ai
