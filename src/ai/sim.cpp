/*
 * Plays a match forward on bitsets of card ids. from copies a MatchState, after which legal gives
 * the choices and play applies one, until over is set. revealDue ties them together: handNow and
 * legal read the position as if a due reveal had happened, and play carries it out. play does not
 * check its card against legal.
 */
#include "ai/sim.h"

namespace ai {

// The owner's empty hand is tested first: the hidden card is then its last card, even when it
// leads and there is no led suit to read.
bool SimState::revealDue() const {
    if (!cardHidden() || over) return false;
    const uint64_t hand = hands[static_cast<size_t>(turn)];
    if (turn == hiddenOwner && hand == 0) return true;
    return size > 0 && (hand & suitBits(ledSuit())) == 0;
}

// revealedAt holds the play count before the revealing seat's card. With a reveal at 5, that seat
// (plays 5) and the next in the same trick (plays 6) count; at plays 7 it is over.
bool SimState::trumpSetThisTurn() const {
    if (!hideMode || revealedAt < 0) return false;
    return revealedAt == plays || (revealedAt == plays - 1 && size > 0);
}

uint64_t SimState::handNow() const {
    uint64_t hand = hands[static_cast<size_t>(turn)];
    if (turn == hiddenOwner && revealDue()) hand |= bit(hiddenCard);
    return hand;
}

uint64_t SimState::legal() const {
    uint64_t hand = hands[static_cast<size_t>(turn)];
    int t = trump;
    bool forced = trumpSetThisTurn();
    // The owner's hidden card may itself be of the led suit; it is then the only card that
    // follows, and must be played.
    if (revealDue()) {
        if (turn == hiddenOwner) hand |= bit(hiddenCard);
        t = suitOf(hiddenCard);
        forced = true;
    }
    if (size == 0) return hand;
    const uint64_t follow = hand & suitBits(ledSuit());
    if (follow) return follow;
    const uint64_t trumps = forced && hideMode ? hand & suitBits(t) : 0;
    return trumps ? trumps : hand;
}

int SimState::winningIndex() const {
    const uint64_t trumps = suitBits(trump);
    const uint64_t led = suitBits(ledSuit());
    int best = 0, bestKey = -1;
    for (int i = 0; i < size; ++i) {
        const int id = trick[static_cast<size_t>(i)];
        // Ids end at 51, so adding 64 puts the lowest trump above every led card. Other suits get
        // -1 and cannot win.
        const int key = (trumps & bit(id)) ? 64 + id : (led & bit(id)) ? id : -1;
        if (key > bestKey) {
            bestKey = key;
            best = i;
        }
    }
    return best;
}

void SimState::play(int card) {
    // The reveal comes before the cut below: it sets the trump, so an off-suit card cannot set
    // another, and it puts the hidden card in the hand it may be played from.
    if (revealDue()) {
        hands[static_cast<size_t>(hiddenOwner)] |= bit(hiddenCard);
        trump = static_cast<int8_t>(suitOf(hiddenCard));
        revealed = true;
        revealedAt = plays;
    }
    if (size > 0 && trump == NO_SUIT && suitOf(card) != ledSuit()) trump = static_cast<int8_t>(suitOf(card));
    hands[static_cast<size_t>(turn)] &= ~bit(card);
    trick[static_cast<size_t>(size++)] = static_cast<int8_t>(card);
    ++plays;
    if (size < 4) {
        turn = static_cast<int8_t>((turn + 1) & 3);
        return;
    }
    // Needs the full trick and the old leader, so it runs before size and leader are reset.
    const int w = winningIndex();
    const int winner = (leader + w) & 3;
    const int team = rules::teamOf(winner);
    uint64_t cards = 0;
    for (int i = 0; i < 4; ++i) cards |= bit(trick[static_cast<size_t>(i)]);
    ++tricks[static_cast<size_t>(team)];
    tens[static_cast<size_t>(team)] =
        static_cast<int8_t>(tens[static_cast<size_t>(team)] + countOf(cards & TENS_MASK));
    ++tricksPlayed;
    size = 0;
    leader = static_cast<int8_t>(winner);
    turn = static_cast<int8_t>(winner);
    over = rules::isMatchOver(tricksPlayed, tens[0], tens[1]);
}

bool SimState::wins(rules::Team team) const {
    const bool ours = rules::ourTeamWins(tricks[0], tricks[1], tens[0], tens[1]);
    // One team's loss is the other's win; there is no draw.
    return team == rules::OURS ? ours : !ours;
}

SimState SimState::from(const rules::MatchState& m) {
    SimState s;
    for (int p = 0; p < 4; ++p) s.hands[static_cast<size_t>(p)] = m.hand(p).bits();
    const rules::Trick& t = m.trick();
    for (int i = 0; i < t.size; ++i)
        s.trick[static_cast<size_t>(i)] = static_cast<int8_t>(t.cards[static_cast<size_t>(i)].id());
    s.leader = static_cast<int8_t>(t.leader);
    s.size = static_cast<int8_t>(t.size);
    s.turn = static_cast<int8_t>((t.leader + t.size) & 3);
    s.trump = static_cast<int8_t>(static_cast<int>(m.trump()));
    s.hideMode = m.mode() == rules::TrumpMode::Hide;
    if (m.hiddenOwner() != rules::NO_SEAT) {
        s.hiddenOwner = static_cast<int8_t>(m.hiddenOwner());
        s.hiddenCard = static_cast<int8_t>(m.hiddenCard().id());
        s.revealed = m.revealed();
    }
    s.plays = static_cast<int8_t>(m.plays().size());
    const rules::Observation o = m.observe(rules::YOU);
    // Without a reveal the value stays negative, which trumpSetThisTurn reads as no trump set.
    s.revealedAt = static_cast<int8_t>(o.revealedAt >= 0 ? o.revealedAt : -2);
    s.tricksPlayed = static_cast<int8_t>(m.tricksPlayed());
    s.tricks = {static_cast<int8_t>(m.tricks(rules::OURS)), static_cast<int8_t>(m.tricks(rules::THEIRS))};
    s.tens = {static_cast<int8_t>(m.tens(rules::OURS)), static_cast<int8_t>(m.tens(rules::THEIRS))};
    s.over = m.over();
    return s;
}

}  // namespace ai
