/*
 * Converts cards to and from text, compares hands, and picks the n-th or a random set bit out of a
 * card mask. The bit work comes in two forms, a portable one and one on x86 deposit instructions,
 * and CardSet's nth and pick reach whichever is in gSelect. That starts as the portable pair and
 * is replaced once, during start-up, after the processor has been asked what it supports. Both
 * forms count set bits from the lowest, so the switch does not change which card comes out.
 */
#include "rules/cards.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#include <cpuid.h>
#include <immintrin.h>
#define MINDI_X86_SELECT 1
#endif

namespace rules {
namespace {

// Indexed by the suit's number, so the order must match CardSymbols.
constexpr char SUIT_LETTERS[] = {'D', 'C', 'H', 'S'};

int suitOfLetter(char c) {
    for (int s = 0; s < NUM_SUITS; ++s)
        if (SUIT_LETTERS[s] == c) return s;
    return -1;
}

}  // namespace

std::string Card::shortName() const {
    // Must come before the lookup: NO_ID is 255, whose suit would be 255 / 13 = 19, far past the
    // four letters.
    if (!valid()) return "N0";
    // Not readable by parse for aces and court cards: the spade ace gives "S1" and the diamond
    // king "D13", and parse refuses both.
    return SUIT_LETTERS[static_cast<int>(suit())] + std::to_string(faceValue());
}

std::string Card::name() const {
    if (!valid()) return "none";
    static const char* const FACES[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
    return SUIT_LETTERS[static_cast<int>(suit())] + std::string(FACES[rank() - 2]);
}

Card Card::parse(const std::string& text) {
    // Three characters are needed only for a ten, as in "H10"; this also turns away the "none"
    // that name() gives for no card.
    if (text.size() < 2 || text.size() > 3) return Card();
    const int suit = suitOfLetter(text[0]);
    if (suit < 0) return Card();
    const std::string face = text.substr(1);
    int rank = 0;
    if (face == "A")
        rank = ACE;
    else if (face == "K")
        rank = 13;
    else if (face == "Q")
        rank = 12;
    else if (face == "J")
        rank = 11;
    else if (face == "10")
        rank = 10;
    else if (face.size() == 1 && face[0] >= '2' && face[0] <= '9')
        rank = face[0] - '0';
    else
        return Card();
    return Card(static_cast<Suit>(suit), rank);
}

CardSet Hand::set() const {
    CardSet s;
    // The order is lost here, and a card held twice counts once.
    for (Card c : *this) s.add(c);
    return s;
}

namespace detail {

int nthPortable(uint64_t bits, int n) {
    const uint64_t upTo = bitsUpTo(bits);
    if (n < 0 || n >= static_cast<int>(upTo >> 56)) return Card::NO_ID;
    return nthBit(bits, upTo, n);
}

int pickPortable(uint64_t bits, uint32_t randomBits) {
    const uint64_t upTo = bitsUpTo(bits);
    const uint64_t count = upTo >> 56;
    if (count == 0) return Card::NO_ID;
    // Scales the 32 bits to 0 ... count - 1 without a division: with 13 cards, 0x80000000 gives 6.
    const int n = static_cast<int>((static_cast<uint64_t>(randomBits) * count) >> 32);
    return nthBit(bits, upTo, n);
}

constexpr BitSelect PORTABLE_SELECT{nthPortable, pickPortable, "portable"};

#ifdef MINDI_X86_SELECT
namespace {

// The n-th set bit is where bit n lands when the low bits are deposited into the set's bits.
[[gnu::target("popcnt,bmi,bmi2")]] int nthDeposit(uint64_t bits, int n) {
    if (n < 0 || n >= __builtin_popcountll(bits)) return Card::NO_ID;
    // With bits 0b10110 and n = 1, the deposited bit lands on position 2, the second set bit.
    return static_cast<int>(_tzcnt_u64(_pdep_u64(uint64_t(1) << n, bits)));
}

[[gnu::target("popcnt,bmi,bmi2")]] int pickDeposit(uint64_t bits, uint32_t randomBits) {
    const uint64_t count = static_cast<uint64_t>(__builtin_popcountll(bits));
    if (count == 0) return Card::NO_ID;
    const uint64_t n = (static_cast<uint64_t>(randomBits) * count) >> 32;
    return static_cast<int>(_tzcnt_u64(_pdep_u64(uint64_t(1) << n, bits)));
}

// BMI2 and POPCNT are there, and the deposit is one quick instruction: AMD's processors before the
// family of 2020 (0x19) work it out in microcode, bit by bit, slower than the table.
bool depositIsFast() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_POPCNT)) return false;
    // Worked out now because the next CPUID query overwrites a. The extended part is added only
    // when the base family is 0xf, so 0x19 is 0xf + 0xa.
    const unsigned family = ((a >> 8) & 0xf) + ((a >> 8 & 0xf) == 0xf ? (a >> 20) & 0xff : 0);
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    if (!(b & bit_BMI) || !(b & bit_BMI2)) return false;
    unsigned vendor[3] = {0, 0, 0};
    // CPUID spreads the vendor text over EBX, EDX, ECX in that order, hence the swapped last two.
    __get_cpuid(0, &a, &vendor[0], &vendor[2], &vendor[1]);
    const bool amd = vendor[0] == 0x68747541u && vendor[1] == 0x69746e65u && vendor[2] == 0x444d4163u;
    return !(amd && family < 0x19);
}

}  // namespace
#endif

const BitSelect& fastSelect() {
#ifdef MINDI_X86_SELECT
    static const BitSelect deposit{nthDeposit, pickDeposit, "popcnt+bmi2"};
    static const bool fast = depositIsFast();
    if (fast) return deposit;
#endif
    return PORTABLE_SELECT;
}

// Portable until this file's start-up sets the fast forms: a card chosen before then is the same.
BitSelect gSelect = PORTABLE_SELECT;
namespace {
const bool gSelected = (gSelect = fastSelect(), true);
}  // namespace

}  // namespace detail

bool Hand::operator==(const Hand& o) const {
    // Order counts: the same cards received in another order make a different hand.
    if (mSize != o.mSize) return false;
    for (int i = 0; i < mSize; ++i)
        if (mCards[static_cast<size_t>(i)] != o.mCards[static_cast<size_t>(i)]) return false;
    return true;
}

}  // namespace rules
