#include "match/deal.h"

#include <limits>

namespace match {

int RandomSource::below(int bound) {
    if (bound <= 0) return 0;
    const uint64_t span = static_cast<uint64_t>(bound);
    const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % span;
    uint64_t r;
    do {
        r = next();
    } while (r >= limit);
    return static_cast<int>(r % span);
}

void SeededRandom::restore(uint64_t used) {
    mEngine.seed(mSeed);
    mEngine.discard(used);
    mUsed = used;
}

namespace {

uint64_t splitMix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

uint64_t MixRandom::next() {
    return splitMix(mSeed + 0x9e3779b97f4a7c15ull * ++mUsed);
}

uint64_t hideSeed(uint64_t tableSeed, int match) {
    return splitMix(splitMix(tableSeed ^ 0x68696465ull) + static_cast<uint64_t>(match));
}

Pack shuffledPack(RandomSource& random) {
    // The order the table's deck lays the cards out in before shuffling.
    static constexpr std::array<rules::Card, rules::NUM_CARDS> LAID_OUT = [] {
        std::array<rules::Card, rules::NUM_CARDS> out{};
        int n = 0;
        for (rules::Suit s :
             {rules::Suit::Club, rules::Suit::Spade, rules::Suit::Heart, rules::Suit::Diamond})
            for (int rank = 2; rank <= rules::ACE; ++rank)
                out[static_cast<size_t>(n++)] = rules::Card(s, rank);
        return out;
    }();
    // The places of the laid-out pack still to be drawn, one bit each: the k-th card left is the
    // k-th set bit, as a draw without replacement that keeps the rest in order has it.
    uint64_t left = (uint64_t(1) << rules::NUM_CARDS) - 1;
    Pack pack;
    for (int i = 0; i < rules::NUM_CARDS; ++i) {
        const int k = random.below(rules::NUM_CARDS - i);
        const int place = rules::detail::nthBit(left, rules::detail::bitsUpTo(left), k);
        pack[static_cast<size_t>(i)] = LAID_OUT[static_cast<size_t>(place)];
        left &= ~(uint64_t(1) << place);
    }
    return pack;
}

std::array<rules::Hand, rules::NUM_SEATS> dealHands(const Pack& pack) {
    std::array<rules::Hand, rules::NUM_SEATS> hands;
    for (int pass = 0; pass < rules::CARDS_PER_SUIT; ++pass)
        for (rules::Seat s = 0; s < rules::NUM_SEATS; ++s)
            hands[static_cast<size_t>(s)].push_back(pack[static_cast<size_t>(pass * rules::NUM_SEATS + s)]);
    return hands;
}

FirstTurnDraw drawFirstTurn(RandomSource& random) {
    const Pack pack = shuffledPack(random);
    FirstTurnDraw d;
    size_t top = 0;
    for (rules::Seat s = 0; s < rules::NUM_SEATS; ++s) {
        rules::Card card = pack[top++];
        // The first earlier card with the same face, if any; only its face is avoided.
        int taken = 0;
        for (rules::Seat e = 0; e < s && taken == 0; ++e)
            if (d.cards[static_cast<size_t>(e)].rank() == card.rank()) taken = card.rank();
        while (taken != 0 && card.rank() == taken && top < pack.size()) {
            d.passedOver[static_cast<size_t>(s)].push_back(card);
            card = pack[top++];
        }
        d.cards[static_cast<size_t>(s)] = card;
    }
    int best = 0;
    for (rules::Seat s = 0; s < rules::NUM_SEATS; ++s)
        if (d.cards[static_cast<size_t>(s)].rank() > best) best = d.cards[static_cast<size_t>(s)].rank();
    for (rules::Seat s = rules::NUM_SEATS - 1; s >= 0; --s)
        if (d.cards[static_cast<size_t>(s)].rank() == best) d.first = s;
    return d;
}

}  // namespace match
