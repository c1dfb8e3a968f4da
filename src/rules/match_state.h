#pragma once
// The match of Mindi as a model: what the table plays, with nothing of the table in it.
//
// THE RULES
//
// Four seats play with one pack of 52 cards, 13 to each seat. YOU and TOP play together against
// LEFT and RIGHT; play passes YOU -> LEFT -> TOP -> RIGHT -> YOU. Ranks run 2 ... 10, jack, queen,
// king, ace; a ten is a "mindi". A match is 13 tricks.
//
// Tricks. The seat to lead plays any card; the others follow in seat order. A seat that holds a
// card of the led suit must play one. A trick goes to the highest trump in it or, with no trump
// in it, to the highest card of the led suit; any other card never wins. The winner's team takes
// the trick (a "hand") and every ten in it, and the winner leads the next trick.
//
// The trump ("hukum") is unknown when a match starts. It is settled in one of two modes:
//   CUT MODE: the first seat that cannot follow suit makes the suit of the card it plays the
//     trump. Leading never sets it.
//   HIDE MODE: before the first trick the seat that leads it hides one of its cards, face down,
//     out of its hand. The first time the seat to play cannot follow suit, the hidden card is
//     turned up: its suit becomes the trump (it may be the led suit) and the card goes back into
//     its owner's hand, at the end. The same happens when the owner is to play and has nothing
//     else left (every seat followed suit for twelve tricks): then it plays its hidden card.
//     A seat that cannot follow when the trump was turned up during its own turn, or during the
//     turn just before it in the same trick, must play a trump if it holds one; at any other time
//     a seat that cannot follow may play any card. (This is how the table marks the human's
//     playable cards; every seat is held to it here.)
//
// The end. A match is over after its 13th trick, or as soon as one team holds all four tens.
// The team with more tens wins; with equal tens, the team with more tricks. Their team wins only
// with strictly more, so a tie (which a played match cannot reach) is ours.
//
// USING THE MODEL
//
// MatchState::deal (seeded) or a MatchState made from four hands starts a match; in HIDE MODE
// hide() comes first. Then, until over(): legalCards(turn()) and play(turn(), card). play()
// turns the hidden card up itself when that is due; a presenter that shows the reveal at its own
// moment calls reveal() first. observe(seat) is what one seat may know, and is all a seat's
// decision needs. A MatchState is a plain value: copy it (or clone()) to look ahead.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/cards.h"

namespace rules {

enum class TrumpMode : uint8_t { Cut, Hide };

// Tricks and tens a match has counted so far.
inline constexpr int TRICKS_PER_MATCH = 13;
inline constexpr int TENS_IN_PACK = 4;
bool isMatchOver(int tricksPlayed, int ourTens, int theirTens);
// Tens decide; with equal tens, tricks do. Their team wins only with strictly more.
bool ourTeamWins(int ourTricks, int theirTricks, int ourTens, int theirTens);

// The cards of one trick in play order, from its leader on.
struct Trick {
    std::array<Card, 4> cards{};
    Seat leader = YOU;
    int size = 0;

    bool empty() const { return size == 0; }
    Suit ledSuit() const { return size > 0 ? cards[0].suit() : Suit::None; }
    Seat seatOf(int i) const { return (leader + i) % NUM_SEATS; }
    CardSet set() const;
};

// The index in the trick of the card that takes it, by the trick rule; -1 for an empty trick.
// Of two equal cards (a table with several packs) the one played first wins.
int winningIndex(const Card* cards, int count, Suit trump);
inline int winningIndex(const Trick& t, Suit trump) {
    return winningIndex(t.cards.data(), t.size, trump);
}

struct Play {
    Seat seat = NO_SEAT;
    Card card;
};

// The cards of a match in the order they were played (at most the 52 of the pack).
class PlayLog {
  public:
    int size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    Play operator[](int i) const { return {mSeats[static_cast<size_t>(i)], mCards[static_cast<size_t>(i)]}; }
    void push_back(const Play& p) {
        if (mSize >= NUM_CARDS) return;
        mSeats[static_cast<size_t>(mSize)] = static_cast<int8_t>(p.seat);
        mCards[static_cast<size_t>(mSize)] = p.card;
        ++mSize;
    }

    class Iterator {
      public:
        Iterator(const PlayLog* log, int i) : mLog(log), mI(i) {}
        Play operator*() const { return (*mLog)[mI]; }
        Iterator& operator++() {
            ++mI;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return mI != o.mI; }

      private:
        const PlayLog* mLog;
        int mI;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, mSize); }

  private:
    // Only the first mSize entries mean anything.
    std::array<int8_t, NUM_CARDS> mSeats;
    std::array<Card, NUM_CARDS> mCards;
    int mSize = 0;
};

// What play() did.
struct PlayResult {
    bool accepted = false;       // false: not this seat's turn, not a legal card, or the match is over
    bool revealed = false;       // the hidden card was turned up first (HIDE MODE)
    bool trumpSet = false;       // this card made its suit the trump (CUT MODE)
    bool trickComplete = false;  // the fourth card: the fields below tell how the trick went
    Seat winner = NO_SEAT;
    Card winningCard;
    int tens = 0;  // tens in the trick, all to the winner's team
    bool matchOver = false;
};

// The hidden card turned up.
struct Reveal {
    Card card;
    Seat owner = NO_SEAT;
};

// What one seat may know: its own hand, every card played and by whom, the trump once it is
// public, and the hidden card only if it is the seat's own.
struct Observation {
    Seat seat = YOU;
    TrumpMode mode = TrumpMode::Cut;
    Seat firstSeat = YOU;        // led the match's first trick (and, in HIDE MODE, hid a card)
    Seat turn = NO_SEAT;         // whose turn it is; NO_SEAT once the match is over
    Hand hand;                   // in the order the cards came to the seat
    Trick trick;                 // the trick in play
    PlayLog plays;               // every card played in the match, in order (the trick's too)
    Suit trump = Suit::None;     // None until public
    Seat hiddenOwner = NO_SEAT;  // the seat that hid a card (everyone saw it hide one)
    Card hiddenCard;             // known to its owner alone, and to all once turned up
    bool revealed = false;       // the hidden card has been turned up
    int revealedAt = -1;         // the card of the match (index in plays) in whose turn it was, or -1
    // A seat that cannot follow now must play a trump if it holds one (the trump was turned up
    // during this turn or the one just before it in this trick).
    bool trumpSetThisTurn = false;
    // Only for the seat to play: the hidden card is turned up before it plays (it cannot follow,
    // or it is the owner with nothing else left); its card comes after.
    bool revealDue = false;
    CardSet legal;  // the cards the seat may play now (after a due reveal); empty off turn
    std::array<int, NUM_SEATS> handSizes{};  // cards in each seat's hand (a hidden card not counted)
    int tricksPlayed = 0;
    std::array<int, 2> tricks{};  // by team
    std::array<int, 2> tens{};    // by team
};

// A small seedable random source (splitmix64) for deals and for players that draw.
class Rng {
  public:
    explicit Rng(uint64_t seed = 0) : mState(seed) {}
    uint64_t next() {
        uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound), bound > 0 (to within 2^-32).
    uint32_t below(uint32_t bound) { return scale(static_cast<uint32_t>(next()), bound); }
    // 32 random bits to [0, bound).
    static uint32_t scale(uint32_t bits, uint32_t bound) {
        return static_cast<uint32_t>((static_cast<uint64_t>(bits) * bound) >> 32);
    }

  private:
    uint64_t mState;
};

class MatchState {
  public:
    // Any position of a match, for tests and for players that try out what the unseen hands
    // might hold. Hands are in their order; the trick is played from `leader` on; tricks and
    // tens are by team.
    struct Setup {
        TrumpMode mode = TrumpMode::Cut;
        Seat firstSeat = YOU;
        Seat leader = YOU;
        std::array<std::vector<Card>, NUM_SEATS> hands;
        std::vector<Card> trick;
        Suit trump = Suit::None;
        Seat hiddenOwner = NO_SEAT;  // HIDE MODE: who hid a card, if one is hidden
        Card hiddenCard;
        bool revealed = false;  // the hidden card is already back (it is then in the hands or played)
        // HIDE MODE (ignored in CUT MODE): the hidden card was turned up during the current turn...
        bool trumpSetThisTurn = false;
        // ...or during the turn of this card of the match (an index into plays), as an
        // observation tells it; -1: not known or never.
        int revealedAt = -1;
        int tricksPlayed = 0;
        std::array<int, 2> tricks{};
        std::array<int, 2> tens{};
        PlayLog plays;  // the match's play so far, the trick's cards too; may be left empty
    };

    // A match about to start: the four hands in their order, firstSeat to lead.
    MatchState(TrumpMode mode, Seat firstSeat, const std::array<std::vector<Card>, NUM_SEATS>& hands);
    // A shuffled pack dealt as the table deals it: 13 passes, one card to each seat in seat order
    // from YOU.
    static MatchState deal(TrumpMode mode, Seat firstSeat, Rng& rng);
    static MatchState deal(TrumpMode mode, Seat firstSeat, uint64_t seed) {
        Rng rng(seed);
        return deal(mode, firstSeat, rng);
    }
    // A position from its parts; nothing (and why, when asked) for one that cannot be: a card
    // twice, a trick of four, a hidden card in a hand, counts out of range.
    static std::optional<MatchState> fromSetup(const Setup& setup, std::string* why = nullptr);

    MatchState clone() const { return *this; }

    // ---- HIDE MODE: the first seat hides a card before anything is played ----
    bool hideDue() const;
    // False (nothing changes) unless a hide is due and the card is in the first seat's hand.
    bool hide(Card card);

    // ---- the position ----
    TrumpMode mode() const { return mMode; }
    Seat firstSeat() const { return mFirstSeat; }
    // Whose turn it is; NO_SEAT once the match is over or while a hide is due.
    Seat turn() const { return mOver || mHideDue ? NO_SEAT : mTurn; }
    const Trick& trick() const { return mTrick; }
    CardSet hand(Seat s) const { return mHands[static_cast<size_t>(s)]; }
    Hand handInOrder(Seat s) const;
    Suit trump() const { return mTrump; }
    bool trumpKnown() const { return mTrump != Suit::None; }

    Seat hiddenOwner() const { return mHiddenOwner; }
    Card hiddenCard() const { return mHiddenCard; }
    // A card is hidden and not yet turned up.
    bool cardHidden() const { return mHiddenOwner != NO_SEAT && !mRevealed; }
    bool revealed() const { return mRevealed; }
    // The seat to play must have the hidden card turned up before it plays.
    bool revealDue() const;
    // The trump was turned up during this turn or the one just before it in this trick: a seat
    // that cannot follow must play a trump if it holds one.
    bool trumpSetThisTurn() const;

    int tricksPlayed() const { return mTricksPlayed; }
    int tricks(Team t) const { return mTricks[t]; }
    int tens(Team t) const { return mTens[t]; }
    const PlayLog& plays() const { return mPlays; }
    bool over() const { return mOver; }
    // Once over: whether our team (YOU and TOP) won.
    bool ourTeamWon() const {
        return ourTeamWins(mTricks[OURS], mTricks[THEIRS], mTens[OURS], mTens[THEIRS]);
    }

    // ---- playing ----
    // The cards the seat may play now; empty when it is not its turn. When a reveal is due, the
    // cards it may play once the hidden card is back.
    CardSet legalCards(Seat seat) const;
    // Turns the hidden card up when revealDue(): the trump is its suit and it is back in its
    // owner's hand. No card and NO_SEAT when no reveal is due.
    Reveal reveal();
    // Plays a card for the seat; turns the hidden card up first when that is due. Refused (and
    // nothing changes) off turn, for a card it may not play, or once the match is over.
    PlayResult play(Seat seat, Card card);

    Observation observe(Seat seat) const;

  private:
    MatchState() = default;
    void addToHand(Seat s, Card c);
    CardSet legalFor(Seat seat, CardSet hand, Suit trump, bool forced) const;
    // The legal cards of the seat at turn (which there is); whether a reveal comes first.
    CardSet legalNow(bool& revealComing) const;
    CardSet workOutLegal(bool& revealComing) const;

    TrumpMode mMode = TrumpMode::Cut;
    Seat mFirstSeat = YOU;
    Seat mTurn = YOU;
    std::array<CardSet, NUM_SEATS> mHands{};
    // Order in which each card came to its seat's hand.
    std::array<uint8_t, NUM_CARDS> mArrival{};
    uint8_t mNextArrival = 0;
    Trick mTrick;
    Suit mTrump = Suit::None;
    Seat mHiddenOwner = NO_SEAT;
    Card mHiddenCard;
    bool mRevealed = false;
    bool mHideDue = false;
    // The card of the match (0-based) in whose turn the hidden card was turned up; -2: never.
    int mRevealedAt = -2;
    int mTricksPlayed = 0;
    std::array<int, 2> mTricks{};
    std::array<int, 2> mTens{};
    bool mOver = false;
    PlayLog mPlays;
    // legalNow's answer until the position changes.
    mutable CardSet mLegal;
    mutable bool mLegalKnown = false;
    mutable bool mLegalReveal = false;
};

}  // namespace rules
