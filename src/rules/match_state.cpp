/*
 * Holds a match as a value and moves it on through hide, reveal and play, starting from given
 * hands, a shuffled deal or a checked setup. Hands are bit sets indexed by card id, with a
 * separate arrival number per card to recover the order in which a hand was received. Legal cards
 * are worked out from the hand, the trick and any reveal that is due, then cached until one of
 * those three calls changes the position. play relies on that same answer to accept a card, and
 * observe copies out what a single seat may see.
 */
#include "rules/match_state.h"

namespace rules {
namespace {

// The four tens of the pack: rank 10 is bit 8 of each suit.
constexpr uint64_t TENS_MASK =
    (uint64_t(1) << 8) | (uint64_t(1) << 21) | (uint64_t(1) << 34) | (uint64_t(1) << 47);

// Suits occupy blocks of 13 ids, so the bits of the mask lie 13 apart and one AND finds the tens
// of all suits at once.
int tensIn(CardSet s) {
    return popCount(s.bits() & TENS_MASK);
}

}  // namespace

bool isMatchOver(int tricksPlayed, int ourTens, int theirTens) {
    return tricksPlayed == TRICKS_PER_MATCH || ourTens == TENS_IN_PACK || theirTens == TENS_IN_PACK;
}

bool ourTeamWins(int ourTricks, int theirTricks, int ourTens, int theirTens) {
    if (ourTens == theirTens) return !(theirTricks > ourTricks);
    return !(theirTens > ourTens);
}

CardSet Trick::set() const {
    CardSet s;
    for (int i = 0; i < size; ++i) s.add(cards[static_cast<size_t>(i)]);
    return s;
}

int winningIndex(const Card* cards, int count, Suit trump) {
    // Leaves before cards[0] is read for the led suit.
    if (count <= 0) return -1;
    // Within a suit a higher id is a higher rank, so one number orders the cards that can win:
    // trumps above the led suit, each by id; any other card cannot win.
    const uint64_t trumps = CardSet::ofSuit(trump).bits();
    const uint64_t led = CardSet::ofSuit(cards[0].suit()).bits();
    int best = 0;
    // Cards that cannot win also get -1 and the comparison is strict, so they never replace the
    // best. The first card is of the led suit, which gives it a key of at least 0.
    int bestKey = -1;
    for (int i = 0; i < count; ++i) {
        const int id = cards[i].id();
        const uint64_t bit = uint64_t(1) << id;
        // Ids end at 51, so adding 64 lifts the lowest trump above the highest card of the led
        // suit: led id 12 against trump id 13 compares 12 with 77. Trump is tested first because
        // the led suit may itself be the trump.
        const int key = (trumps & bit) ? 64 + id : (led & bit) ? id : -1;
        if (key > bestKey) {
            bestKey = key;
            best = i;
        }
    }
    return best;
}

// ---- making a match ---------------------------------------------------------------------------

MatchState::MatchState(TrumpMode mode, Seat firstSeat,
                       const std::array<std::vector<Card>, NUM_SEATS>& hands) {
    mMode = mode;
    mFirstSeat = firstSeat;
    mTurn = firstSeat;
    mTrick.leader = firstSeat;
    mHideDue = mode == TrumpMode::Hide;
    // The order of each vector becomes the arrival order, since addToHand numbers the cards as
    // they come.
    for (Seat s = 0; s < NUM_SEATS; ++s)
        for (Card c : hands[static_cast<size_t>(s)]) addToHand(s, c);
}

MatchState MatchState::deal(TrumpMode mode, Seat firstSeat, Rng& rng) {
    std::array<uint8_t, NUM_CARDS> pack;
    for (int i = 0; i < NUM_CARDS; ++i) pack[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // Fisher-Yates, two draws from each 64-bit word.
    for (int i = NUM_CARDS - 1; i > 0; i -= 2) {
        const uint64_t word = rng.next();
        // The low half of the word picks from positions 0 to i, and the high half then picks for
        // position i - 1 from 0 to i - 1. With i = 51 the bounds are 52 and 51.
        const uint32_t j = Rng::scale(static_cast<uint32_t>(word), static_cast<uint32_t>(i + 1));
        std::swap(pack[static_cast<size_t>(i)], pack[j]);
        // i runs through the odd numbers down to 1, where the one card left has nowhere else to
        // go.
        if (i > 1) {
            const uint32_t k = Rng::scale(static_cast<uint32_t>(word >> 32), static_cast<uint32_t>(i));
            std::swap(pack[static_cast<size_t>(i - 1)], pack[k]);
        }
    }
    MatchState m;
    m.mMode = mode;
    m.mFirstSeat = firstSeat;
    m.mTurn = firstSeat;
    m.mTrick.leader = firstSeat;
    m.mHideDue = mode == TrumpMode::Hide;
    // The k-th card dealt goes to seat k % 4 and is the k-th to arrive. Gathered in locals: the
    // byte-wide stores would otherwise make the compiler reload the hands after each one.
    uint64_t hands[NUM_SEATS] = {};
    for (int i = 0; i < NUM_CARDS; ++i) {
        const uint8_t id = pack[static_cast<size_t>(i)];
        hands[i % NUM_SEATS] |= uint64_t(1) << id;
        m.mArrival[id] = static_cast<uint8_t>(i);
    }
    for (int s = 0; s < NUM_SEATS; ++s) m.mHands[static_cast<size_t>(s)] = CardSet(hands[s]);
    // Dealt cards hold arrivals 0 to 51, so a hidden card that comes back gets 52 and sorts last
    // in its owner's hand.
    m.mNextArrival = NUM_CARDS;
    return m;
}

// Rejects a bad setup with a reason before any state is returned; a null why just drops the
// reason.
std::optional<MatchState> MatchState::fromSetup(const Setup& s, std::string* why) {
    auto fail = [why](const std::string& reason) -> std::optional<MatchState> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (s.firstSeat < 0 || s.firstSeat >= NUM_SEATS || s.leader < 0 || s.leader >= NUM_SEATS)
        return fail("a seat out of range");
    if (s.trick.size() >= 4) return fail("a trick of four is already decided");
    if (s.tricksPlayed < 0 || s.tricksPlayed > TRICKS_PER_MATCH || s.tricks[0] < 0 || s.tricks[1] < 0 ||
        s.tricks[0] + s.tricks[1] != s.tricksPlayed)
        return fail("the tricks do not add up");
    if (s.tens[0] < 0 || s.tens[1] < 0 || s.tens[0] + s.tens[1] > TENS_IN_PACK)
        return fail("more than four tens");

    CardSet seen;
    // One set is shared by the hands, the trick and a still hidden card, so a duplicate is caught
    // across all of them. Validity is tested first, before the card is used with the set.
    auto take = [&seen](Card c) {
        if (!c.valid() || seen.contains(c)) return false;
        seen.add(c);
        return true;
    };
    for (const auto& hand : s.hands) {
        if (hand.size() > static_cast<size_t>(Hand::CAPACITY)) return fail("a hand of more than 14 cards");
        for (Card c : hand)
            if (!take(c)) return fail("card " + c.name() + " twice, or no card");
    }
    for (Card c : s.trick)
        if (!take(c)) return fail("card " + c.name() + " twice, or no card");

    MatchState m;
    m.mMode = s.mode;
    m.mFirstSeat = s.firstSeat;
    m.mTrump = s.trump;
    m.mTricksPlayed = s.tricksPlayed;
    m.mTricks = s.tricks;
    m.mTens = s.tens;
    if (s.hiddenOwner != NO_SEAT) {
        if (s.mode != TrumpMode::Hide) return fail("a hidden card in CUT MODE");
        if (s.hiddenOwner < 0 || s.hiddenOwner >= NUM_SEATS) return fail("a seat out of range");
        if (!s.hiddenCard.valid()) return fail("a hidden card that is no card");
        // A card still face down must appear nowhere else and its suit must not be public yet.
        // Once turned up it is already in a hand or played, so take would wrongly report it as a
        // duplicate.
        if (!s.revealed) {
            if (!take(s.hiddenCard)) return fail("the hidden card is also in play");
            if (s.trump != Suit::None) return fail("a trump before the hidden card is turned up");
        } else if (s.trump != s.hiddenCard.suit()) {
            return fail("a trump other than the turned-up card's suit");
        }
        m.mHiddenOwner = s.hiddenOwner;
        m.mHiddenCard = s.hiddenCard;
        m.mRevealed = s.revealed;
    }
    // A hide is due just at an untouched start; any trick, play, trump or named owner means that
    // moment has passed.
    m.mHideDue = s.mode == TrumpMode::Hide && s.hiddenOwner == NO_SEAT && s.trump == Suit::None &&
                 s.tricksPlayed == 0 && s.trick.empty() && s.plays.empty();
    for (Seat seat = 0; seat < NUM_SEATS; ++seat)
        for (Card c : s.hands[static_cast<size_t>(seat)]) m.addToHand(seat, c);
    m.mTrick.leader = s.leader;
    for (Card c : s.trick) m.mTrick.cards[static_cast<size_t>(m.mTrick.size++)] = c;
    // Without a history the current trick is logged anyway, so that the log's length still
    // advances with the turns of this trick.
    if (s.plays.empty()) {
        for (int i = 0; i < m.mTrick.size; ++i)
            m.mPlays.push_back({m.mTrick.seatOf(i), m.mTrick.cards[static_cast<size_t>(i)]});
    } else {
        for (const Play& p : s.plays) m.mPlays.push_back(p);
    }
    // Only HIDE MODE's turned-up card binds the seats that follow; in CUT MODE it means nothing.
    if (s.mode == TrumpMode::Hide && (s.trumpSetThisTurn || s.revealedAt >= 0)) {
        if (s.trump == Suit::None) return fail("a trump set this turn with no trump");
        // The log's length is the index of the card about to be played, so it marks the current
        // turn. This flag takes precedence over revealedAt.
        m.mRevealedAt = s.trumpSetThisTurn ? m.mPlays.size() : s.revealedAt;
    }
    // With leader 3 and two cards down, the turn is (3 + 2) % 4 = 1.
    m.mTurn = (s.leader + m.mTrick.size) % NUM_SEATS;
    m.mOver = isMatchOver(s.tricksPlayed, s.tens[OURS], s.tens[THEIRS]);
    return m;
}

// The counter is shared by all seats; arrivals are compared within one hand, so gaps do no harm.
void MatchState::addToHand(Seat s, Card c) {
    mHands[static_cast<size_t>(s)].add(c);
    mArrival[static_cast<size_t>(c.id())] = mNextArrival++;
}

// ---- HIDE MODE ----------------------------------------------------------------------------------

bool MatchState::hideDue() const {
    return mHideDue && !mOver;
}

bool MatchState::hide(Card card) {
    if (!hideDue() || !mHands[static_cast<size_t>(mFirstSeat)].contains(card)) return false;
    // The card leaves the hand set entirely, so hand sizes and the test for following suit do not
    // count it until the reveal. Clearing mHideDue is what lets turn() name the first seat.
    mHands[static_cast<size_t>(mFirstSeat)].remove(card);
    mHiddenOwner = mFirstSeat;
    mHiddenCard = card;
    mHideDue = false;
    mLegalKnown = false;
    return true;
}

// ---- the position -------------------------------------------------------------------------------

Hand MatchState::handInOrder(Seat s) const {
    std::array<Card, Hand::CAPACITY> cards;
    int n = 0;
    for (Card c : mHands[static_cast<size_t>(s)]) {
        if (n == Hand::CAPACITY) break;
        // Insertion by arrival: hands are short.
        int i = n++;
        const uint8_t a = mArrival[static_cast<size_t>(c.id())];
        // Shifts later arrivals up to make room: with arrivals 2 and 9 in place, a card with 5
        // moves the 9 and lands between them.
        while (i > 0 && mArrival[static_cast<size_t>(cards[static_cast<size_t>(i - 1)].id())] > a) {
            cards[static_cast<size_t>(i)] = cards[static_cast<size_t>(i - 1)];
            --i;
        }
        cards[static_cast<size_t>(i)] = c;
    }
    Hand h;
    for (int i = 0; i < n; ++i) h.push_back(cards[static_cast<size_t>(i)]);
    return h;
}

bool MatchState::revealDue() const {
    // turn() is NO_SEAT while a hide is due or after the end, so neither state can trigger a
    // reveal. Once the card is up, cardHidden() is false and the reveal cannot repeat.
    if (!cardHidden() || turn() == NO_SEAT) return false;
    const CardSet hand = mHands[static_cast<size_t>(mTurn)];
    // The owner with nothing else left plays its hidden card.
    if (mTurn == mHiddenOwner && hand.empty()) return true;
    // A leader has no suit to follow, so an empty trick calls for no reveal here.
    return !mTrick.empty() && !hand.hasSuit(mTrick.ledSuit());
}

bool MatchState::trumpSetThisTurn() const {
    if (mMode != TrumpMode::Hide || mRevealedAt < 0) return false;
    const int now = mPlays.size();
    // If the reveal came with 5 cards played, this holds at 5 for the seat that caused it and at 6
    // for the next seat, but not at 7. The trick test stops the duty from passing to the leader of
    // a new trick.
    return mRevealedAt == now || (mRevealedAt == now - 1 && !mTrick.empty());
}

// ---- playing ------------------------------------------------------------------------------------

CardSet MatchState::legalFor(Seat, CardSet hand, Suit trump, bool forced) const {
    // Written as selections rather than branches: which case holds depends on the cards, and a
    // wrong guess costs more than the work.
    const uint64_t h = hand.bits();
    // With no led suit the mask is all ones, so the whole hand counts as following.
    const uint64_t led = mTrick.empty() ? ~uint64_t(0) : CardSet::ofSuit(mTrick.ledSuit()).bits();
    const uint64_t follow = h & led;  // leading: every card
    const uint64_t trumps = forced && mMode == TrumpMode::Hide ? h & CardSet::ofSuit(trump).bits() : 0;
    // The first non-empty choice wins: led suit, then forced trumps, then the whole hand. The
    // result is therefore empty just when the hand is.
    return CardSet(follow ? follow : trumps ? trumps : h);
}

// Describes the seat in mTurn, so callers first check the seat against turn(). It is const but
// writes the cache, so hide, reveal and play must clear mLegalKnown whenever they change the
// position.
CardSet MatchState::legalNow(bool& revealComing) const {
    // A player usually asks for its cards and then plays one: work them out once.
    if (mLegalKnown) {
        revealComing = mLegalReveal;
        return mLegal;
    }
    const CardSet legal = workOutLegal(revealComing);
    mLegal = legal;
    mLegalReveal = revealComing;
    mLegalKnown = true;
    return legal;
}

CardSet MatchState::workOutLegal(bool& revealComing) const {
    const Seat seat = mTurn;
    // A copy, so the hidden card can be added for the calculation without turning it up in the
    // match.
    CardSet hand = mHands[static_cast<size_t>(seat)];
    revealComing = revealDue();
    if (revealComing) {
        // As it will be once the hidden card is back: its suit is the trump, turned up now.
        if (seat == mHiddenOwner) hand.add(mHiddenCard);
        // The returned card takes part in the choice: if it is of the led suit, an owner who could
        // not follow before must now play it. Forced is true because the reveal belongs to this
        // very turn.
        return legalFor(seat, hand, mHiddenCard.suit(), true);
    }
    return legalFor(seat, hand, mTrump, trumpSetThisTurn());
}

CardSet MatchState::legalCards(Seat seat) const {
    if (seat != turn()) return CardSet();
    bool revealComing = false;
    return legalNow(revealComing);
}

Reveal MatchState::reveal() {
    if (!revealDue()) return {};
    mLegalKnown = false;
    addToHand(mHiddenOwner, mHiddenCard);
    mTrump = mHiddenCard.suit();
    mRevealed = true;
    // Taken before the card of this turn is logged, so it is that card's index, as
    // trumpSetThisTurn expects. Owner and card stay stored, which lets observe show them to all
    // seats afterwards.
    mRevealedAt = mPlays.size();
    return {mHiddenCard, mHiddenOwner};
}

PlayResult MatchState::play(Seat seat, Card card) {
    PlayResult r;
    if (seat != turn()) return r;
    bool revealComing = false;
    // The answer already allows for a due reveal, so an illegal card is refused before the hidden
    // card is touched.
    if (!legalNow(revealComing).contains(card)) return r;
    mLegalKnown = false;
    if (revealComing) {
        // Must come before the card is removed from the hand, since the owner may be playing the
        // hidden card itself.
        reveal();
        r.revealed = true;
    }
    r.accepted = true;
    // Only a seat that does not follow can set the trump; in HIDE MODE the reveal has come first.
    if (!mTrick.empty() && mTrump == Suit::None && card.suit() != mTrick.ledSuit()) {
        // Set before the trick is judged, so a fourth card that fixes the trump also takes the
        // trick.
        mTrump = card.suit();
        r.trumpSet = true;
    }
    mHands[static_cast<size_t>(seat)].remove(card);
    mTrick.cards[static_cast<size_t>(mTrick.size++)] = card;
    mPlays.push_back({seat, card});
    if (mTrick.size < NUM_SEATS) {
        mTurn = nextSeat(seat);
        return r;
    }

    const int w = winningIndex(mTrick, mTrump);
    // The index counts from the leader, not from seat 0: leader 2 and index 3 give seat (2 + 3) %
    // 4 = 1.
    const Seat winner = mTrick.seatOf(w);
    const Team team = teamOf(winner);
    r.trickComplete = true;
    r.winner = winner;
    r.winningCard = mTrick.cards[static_cast<size_t>(w)];
    // Tens and winning card are read out before mTrick is reset below.
    r.tens = tensIn(mTrick.set());
    ++mTricks[team];
    mTens[team] += r.tens;
    ++mTricksPlayed;
    mTrick = Trick{};
    mTrick.leader = winner;
    mTurn = winner;
    // Checked after the counts are updated, so the trick that brings the fourth ten ends the match
    // at once. mTurn keeps the winner, but turn() reports NO_SEAT from here on.
    if (isMatchOver(mTricksPlayed, mTens[OURS], mTens[THEIRS])) {
        mOver = true;
        r.matchOver = true;
    }
    return r;
}

Observation MatchState::observe(Seat seat) const {
    Observation o;
    o.seat = seat;
    o.mode = mMode;
    o.firstSeat = mFirstSeat;
    o.turn = turn();
    o.hand = handInOrder(seat);
    o.trick = mTrick;
    o.plays = mPlays;
    o.trump = mTrump;
    o.hiddenOwner = mHiddenOwner;
    // Other seats see that a card is hidden and by whom, but its face stays a default Card until
    // the reveal.
    if (mHiddenOwner != NO_SEAT && (mRevealed || seat == mHiddenOwner)) o.hiddenCard = mHiddenCard;
    o.revealed = mRevealed;
    // Folds the internal -2 for never into the -1 that observers are told.
    o.revealedAt = mRevealedAt >= 0 ? mRevealedAt : -1;
    o.trumpSetThisTurn = trumpSetThisTurn();
    // Off turn these keep their defaults, because a due reveal or the legal set would tell other
    // seats about the hand of the seat to play.
    if (seat == o.turn) {
        o.revealDue = revealDue();
        o.legal = legalCards(seat);
    }
    for (Seat s = 0; s < NUM_SEATS; ++s)
        o.handSizes[static_cast<size_t>(s)] = mHands[static_cast<size_t>(s)].size();
    o.tricksPlayed = mTricksPlayed;
    o.tricks = mTricks;
    o.tens = mTens;
    return o;
}

}  // namespace rules
