#include "ai/inference.h"

#include "ai/classic.h"
#include "ai/nets.h"
#include "ai/playout.h"

namespace ai {

namespace {

// The card the classic rules play in s for the seat at turn, its hand in id order (the order
// its cards came is not public). The table turns a due hidden card up before the seat chooses.
int classicCard(const SimState& s) {
    rules::Hand hand;
    for (uint64_t r = s.handNow(); r; r &= r - 1) hand.push_back(rules::Card::fromId(lowestId(r)));
    const rules::Suit trump = static_cast<rules::Suit>(s.trumpNow());
    rules::Trick trick;
    trick.leader = s.leader;
    trick.size = s.size;
    for (int i = 0; i < s.size; ++i)
        trick.cards[static_cast<size_t>(i)] = rules::Card::fromId(s.trick[static_cast<size_t>(i)]);
    rules::Card c;
    if (s.size == 0) {
        c = classic::leadingCard(hand, trump);
    } else {
        c = classic::followCard(hand, trick);
        if (!c.valid())
            c = trump == rules::Suit::None && !s.hideMode ? classic::trumpCutCard(hand)
                                                          : classic::hukumCard(hand, trump);
    }
    const uint64_t legal = s.legal();
    // Where the rules name a card the seat may not play, the table plays its first legal one.
    return c.valid() && (legal & bit(c.id())) ? c.id() : lowestId(legal);
}

// Two cards that play alike for the seat at turn: the same suit, neither a ten, and no card of
// another hand (or of the trick) between them.
bool alike(const SimState& s, int a, int b) {
    if (a == b) return true;
    if (suitOf(a) != suitOf(b) || isTenId(a) || isTenId(b)) return false;
    uint64_t others = 0;
    for (int p = 0; p < 4; ++p)
        if (p != s.turn) others |= s.hands[static_cast<size_t>(p)];
    if (s.cardHidden()) others |= bit(s.hiddenCard);
    for (int i = 0; i < s.size; ++i) others |= bit(s.trick[static_cast<size_t>(i)]);
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return (others & (bit(hi) - 1) & ~((bit(lo) << 1) - 1)) == 0;
}

}  // namespace

double playLikelihood(const rules::Observation& o, const SimState& deal, const SeatModels& models,
                      const InferenceWeights& weights, const PolicyNet* net) {
    if (o.plays.empty()) return 1.0;
    // The deal as it was dealt: every hand with the cards its seat has played since.
    SimState s;
    s.hideMode = o.mode == rules::TrumpMode::Hide;
    s.leader = static_cast<int8_t>(o.firstSeat);
    s.turn = static_cast<int8_t>(o.firstSeat);
    for (int p = 0; p < 4; ++p) s.hands[static_cast<size_t>(p)] = deal.hands[static_cast<size_t>(p)];
    for (const rules::Play& p : o.plays) s.hands[static_cast<size_t>(p.seat)] |= bit(p.card.id());
    if (o.hiddenOwner != rules::NO_SEAT && deal.hiddenCard >= 0) {
        s.hiddenOwner = static_cast<int8_t>(o.hiddenOwner);
        s.hiddenCard = deal.hiddenCard;
        s.hands[static_cast<size_t>(o.hiddenOwner)] &= ~bit(deal.hiddenCard);
    }
    PolicyContext history;
    double w = 1.0;
    for (const rules::Play& p : o.plays) {
        const int c = p.card.id();
        const uint64_t legal = s.legal();
        // A deal on which the play could not have been made cannot be (the sampler keeps to what
        // the seat knows, so this is only a guard).
        if (s.turn != p.seat || !(legal & bit(c))) return 0.0;
        if (p.seat != o.seat && countOf(legal) > 1) {
            const SeatModel model = models[static_cast<size_t>(p.seat)];
            if (model == SeatModel::Classic) {
                const int pick = classicCard(s);
                // Of equal ranks the rules take the later card in the hand, whose order is not
                // public; a cut goes by that order too.
                const bool fits = pick == c || rankOfId(pick) == rankOfId(c) ||
                                  (s.size > 0 && s.trump == NO_SUIT && !s.hideMode &&
                                   !(s.handNow() & suitBits(s.ledSuit())) &&
                                   lowestId(s.handNow() & suitBits(suitOf(c))) == c);
                if (!fits) w *= weights.classicMiss;
            } else if (net) {
                w *= net->likelihood(history, s, c);
            } else if (!alike(s, guessedCard(s), c)) {
                w *= weights.sensibleMiss;
            }
        }
        history.record(s, c);
        s.play(c);
    }
    return w;
}

}  // namespace ai
