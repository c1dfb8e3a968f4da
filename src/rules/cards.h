#pragma once
// Card values, card sets, seats and teams: the vocabulary of the match model. Plain values with
// no engine behind them; a card on the table (cards/card.h) maps to one of these.
#include <array>
#include <cstdint>
#include <string>

// Suits. None is "no suit": the trump before it is known. (The game's own name for the suit
// enumeration; the numbers are stored and compared, so they never change.)
enum class CardSymbols : int32_t { Diamond = 0, Club = 1, Heart = 2, Spade = 3, None = 4 };

namespace rules {

using Suit = CardSymbols;
inline constexpr int NUM_SUITS = 4;
inline constexpr int CARDS_PER_SUIT = 13;
inline constexpr int NUM_CARDS = 52;
inline constexpr int ACE = 14;  // ranks run 2 ... 10, jack 11, queen 12, king 13, ace 14
inline constexpr int TEN = 10;  // a ten is a "mindi"

// One card of the pack: suit and rank, as an id 0 ... 51 (suit * 13 + rank - 2). The default
// card is "no card".
class Card {
  public:
    static constexpr uint8_t NO_ID = 0xff;

    constexpr Card() = default;
    constexpr Card(Suit suit, int rank)
        : mId(static_cast<uint8_t>(static_cast<int>(suit) * CARDS_PER_SUIT + rank - 2)) {}
    static constexpr Card fromId(int id) {
        Card c;
        c.mId = static_cast<uint8_t>(id);
        return c;
    }

    constexpr bool valid() const { return mId < NUM_CARDS; }
    constexpr int id() const { return mId; }
    constexpr Suit suit() const { return static_cast<Suit>(mId / CARDS_PER_SUIT); }
    constexpr int rank() const { return mId % CARDS_PER_SUIT + 2; }
    constexpr bool isTen() const { return rank() == TEN; }
    // The number a card is known by at the table: the rank, but 1 for the ace.
    constexpr int faceValue() const { return rank() == ACE ? 1 : rank(); }

    // The table's short name: suit initial and face value, "H10", "S1" (the ace), "D13".
    std::string shortName() const;
    // Reads the way people write cards: suit letter then face, "SA", "H10", "D2", "CK".
    // An unreadable text gives no card.
    static Card parse(const std::string& text);
    // The way people write cards, as parse reads them.
    std::string name() const;

    constexpr bool operator==(const Card& o) const { return mId == o.mId; }
    constexpr bool operator!=(const Card& o) const { return mId != o.mId; }

  private:
    uint8_t mId = NO_ID;
};

// Bits set in a word, without a library call on processors the build does not assume have the
// instruction. The compiler knows this form: inside a routine built for POPCNT it is that one
// instruction.
constexpr int popCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// A set of cards of the pack, one bit per id: a suit is 13 neighbouring bits, low ranks first.
class CardSet {
  public:
    constexpr CardSet() = default;
    constexpr explicit CardSet(uint64_t bits) : mBits(bits) {}
    static constexpr CardSet all() { return CardSet((uint64_t(1) << NUM_CARDS) - 1); }
    static constexpr CardSet ofSuit(Suit s) {
        return s == Suit::None ? CardSet()
                               : CardSet(uint64_t(0x1fff) << (CARDS_PER_SUIT * static_cast<int>(s)));
    }
    static constexpr CardSet of(Card c) { return c.valid() ? CardSet(uint64_t(1) << c.id()) : CardSet(); }

    constexpr uint64_t bits() const { return mBits; }
    constexpr bool empty() const { return mBits == 0; }
    constexpr int size() const { return popCount(mBits); }
    constexpr bool contains(Card c) const { return c.valid() && (mBits >> c.id() & 1); }
    constexpr void add(Card c) { mBits |= of(c).mBits; }
    constexpr void remove(Card c) { mBits &= ~of(c).mBits; }
    constexpr CardSet inSuit(Suit s) const { return CardSet(mBits & ofSuit(s).mBits); }
    constexpr bool hasSuit(Suit s) const { return (mBits & ofSuit(s).mBits) != 0; }

    // Lowest and highest id; within one suit, the lowest and highest rank. No card when empty.
    Card first() const { return mBits ? Card::fromId(__builtin_ctzll(mBits)) : Card(); }
    Card last() const { return mBits ? Card::fromId(63 - __builtin_clzll(mBits)) : Card(); }
    // The n-th card in id order (n below size()).
    Card nth(int n) const;
    // A card chosen by 32 random bits, each card of the set as likely (no card when empty).
    Card pick(uint32_t randomBits) const;

    constexpr CardSet operator|(CardSet o) const { return CardSet(mBits | o.mBits); }
    constexpr CardSet operator&(CardSet o) const { return CardSet(mBits & o.mBits); }
    constexpr CardSet operator-(CardSet o) const { return CardSet(mBits & ~o.mBits); }
    constexpr bool operator==(const CardSet& o) const { return mBits == o.mBits; }

    // Iterates the cards in id order.
    class Iterator {
      public:
        constexpr explicit Iterator(uint64_t bits) : mRest(bits) {}
        Card operator*() const { return Card::fromId(__builtin_ctzll(mRest)); }
        Iterator& operator++() {
            mRest &= mRest - 1;
            return *this;
        }
        constexpr bool operator!=(const Iterator& o) const { return mRest != o.mRest; }

      private:
        uint64_t mRest;
    };
    Iterator begin() const { return Iterator(mBits); }
    Iterator end() const { return Iterator(0); }

  private:
    uint64_t mBits = 0;
};

namespace detail {
// For each byte value, the positions of its set bits.
struct BitPositions {
    uint8_t at[256][8];
    constexpr BitPositions() : at{} {
        for (int b = 0; b < 256; ++b) {
            int k = 0;
            for (int i = 0; i < 8; ++i)
                if (b >> i & 1) at[b][k++] = static_cast<uint8_t>(i);
        }
    }
};
inline constexpr BitPositions BIT_POSITIONS{};

// The n-th set bit of a word (n below the count in upTo's top byte): count the bits of every byte
// at once, find the byte holding the n-th, then look it up; no loop and no branch that depends on
// the cards. upTo is byteCounts(bits) * 0x0101...: byte i holds the bits of bytes 0 ... i.
inline int nthBit(uint64_t bits, uint64_t upTo, int n) {
    constexpr uint64_t L8 = 0x0101010101010101ull, H8 = 0x8080808080808080ull;
    const uint64_t full = (((static_cast<uint64_t>(n) * L8) | H8) - upTo) & H8;  // bytes with upTo <= n
    const int byte = static_cast<int>(((full >> 7) * L8) >> 56);
    const int before = static_cast<int>(((upTo << 8) >> (8 * byte)) & 0xff);
    return 8 * byte + BIT_POSITIONS.at[(bits >> (8 * byte)) & 0xff][n - before];
}
inline uint64_t bitsUpTo(uint64_t x) {
    uint64_t c = x - ((x >> 1) & 0x5555555555555555ull);
    c = (c & 0x3333333333333333ull) + ((c >> 2) & 0x3333333333333333ull);
    c = (c + (c >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return c * 0x0101010101010101ull;
}

// Choosing a card of a set: the n-th set bit (Card::NO_ID when n is not below the count), and the
// one that 32 random bits pick, each card as likely (NO_ID for an empty set). The portable forms
// count bits per byte; where the processor has fast instructions for counting bits and depositing
// them (x86's POPCNT and BMI2), those are used instead, chosen once as the program starts. Both
// give the same card for the same bits.
struct BitSelect {
    int (*nth)(uint64_t bits, int n);
    int (*pick)(uint64_t bits, uint32_t randomBits);
    const char* name;
};
int nthPortable(uint64_t bits, int n);
int pickPortable(uint64_t bits, uint32_t randomBits);
extern const BitSelect PORTABLE_SELECT;
// What this processor gets; the portable forms where it has no fast ones.
const BitSelect& fastSelect();
extern BitSelect gSelect;
}  // namespace detail

// The name of the bit routines in use ("portable" or the instructions), for benchmarks and logs.
inline const char* bitRoutinesName() {
    return detail::gSelect.name;
}

inline Card CardSet::nth(int n) const {
    return Card::fromId(detail::gSelect.nth(mBits, n));
}

inline Card CardSet::pick(uint32_t randomBits) const {
    return Card::fromId(detail::gSelect.pick(mBits, randomBits));
}

// A hand in the order its cards came to the seat (the deal, then a hidden card coming back).
// The order matters to the computer seats: of two cards of equal rank the later counts as the
// lower, and "the suit whose first card comes last".
class Hand {
  public:
    static constexpr int CAPACITY = 14;

    int size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    Card operator[](int i) const { return mCards[static_cast<size_t>(i)]; }
    const Card* begin() const { return mCards.data(); }
    const Card* end() const { return mCards.data() + mSize; }
    void push_back(Card c) {
        if (mSize < CAPACITY) mCards[static_cast<size_t>(mSize++)] = c;
    }
    CardSet set() const;
    bool operator==(const Hand& o) const;

  private:
    std::array<Card, CAPACITY> mCards{};
    int mSize = 0;
};

// Seats, in order of play: the seat after p is p + 1, and after RIGHT comes YOU.
using Seat = int32_t;
inline constexpr Seat YOU = 0;
inline constexpr Seat LEFT = 1;
inline constexpr Seat TOP = 2;
inline constexpr Seat RIGHT = 3;
inline constexpr Seat NUM_SEATS = 4;
inline constexpr Seat NO_SEAT = -1;
constexpr Seat nextSeat(Seat s) {
    return (s + 1) % NUM_SEATS;
}

// Two teams: YOU with TOP ("our" team) against LEFT with RIGHT. Scores are told from our side.
enum Team : int { OURS = 0, THEIRS = 1 };
constexpr Team teamOf(Seat s) {
    return s == YOU || s == TOP ? OURS : THEIRS;
}

}  // namespace rules
