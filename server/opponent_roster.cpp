/*
 * Supplies the fixed list of computer opponents and makes up names for new players. Each
 * opponent's id comes from its place in the roster, and its avatar seed from a hash of its name
 * combined with its presentation, so no randomness is involved. Guest names are picked from two
 * word lists by arithmetic on the caller's seed.
 */
#include "server/opponent_roster.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "server/avatar_painter.h"

namespace mindi::server {

namespace {

struct RosterEntry {
    std::string_view mName;
    Presentation mPresentation;
};

// Order matters, since ids are numbered by position: append new entries at the end. Renaming an
// entry changes its hash and with it its avatar seed.
constexpr std::array<RosterEntry, 36> ROSTER = {{
    {"Priya", Presentation::Feminine},  {"Arjun", Presentation::Masculine},
    {"Sofia", Presentation::Feminine},  {"Mateo", Presentation::Masculine},
    {"Aisha", Presentation::Feminine},  {"Kwame", Presentation::Masculine},
    {"Mei", Presentation::Feminine},    {"Ravi", Presentation::Masculine},
    {"Sam", Presentation::Neutral},     {"Ananya", Presentation::Feminine},
    {"Liam", Presentation::Masculine},  {"Kiran", Presentation::Neutral},
    {"Chloe", Presentation::Feminine},  {"Omar", Presentation::Masculine},
    {"Noor", Presentation::Neutral},    {"Isabela", Presentation::Feminine},
    {"Kenji", Presentation::Masculine}, {"Alex", Presentation::Neutral},
    {"Nadia", Presentation::Feminine},  {"Lucas", Presentation::Masculine},
    {"Robin", Presentation::Neutral},   {"Yuki", Presentation::Feminine},
    {"Dev", Presentation::Masculine},   {"Sasha", Presentation::Neutral},
    {"Zara", Presentation::Feminine},   {"Tomasz", Presentation::Masculine},
    {"Jordan", Presentation::Neutral},  {"Leela", Presentation::Feminine},
    {"Elias", Presentation::Masculine}, {"Riley", Presentation::Neutral},
    {"Hannah", Presentation::Feminine}, {"Hugo", Presentation::Masculine},
    {"Meera", Presentation::Feminine},  {"Vikram", Presentation::Masculine},
    {"Amara", Presentation::Feminine},  {"Felix", Presentation::Masculine},
}};

constexpr std::array<std::string_view, 16> ADJECTIVES = {
    "Lucky", "Jolly", "Clever", "Brave", "Sunny", "Swift",  "Merry",  "Quiet",
    "Bold",  "Witty", "Happy",  "Calm",  "Keen",  "Bright", "Gentle", "Daring"};
constexpr std::array<std::string_view, 16> ANIMALS = {
    "Otter", "Panda", "Tiger", "Falcon", "Koala", "Fox",      "Heron",   "Lynx",
    "Robin", "Bison", "Gecko", "Owl",    "Yak",   "Mongoose", "Peacock", "Dolphin"};

// FNV-1a: a stable hash, so a roster entry keeps its face whatever the platform or build.
std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        // Plain char is signed on some platforms; without the cast a byte above 127 would be
        // sign-extended and hash differently there. The multiplication below wraps modulo 2^64, as
        // unsigned arithmetic does.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

// The list is built on the first call, which C++ guards against concurrent callers, and the
// reference stays valid until the program exits.
const std::vector<OpponentSeed>& builtInOpponents() {
    static const std::vector<OpponentSeed> opponents = [] {
        std::vector<OpponentSeed> list;
        list.reserve(ROSTER.size());
        int number = 1;
        for (const RosterEntry& entry : ROSTER) {
            OpponentSeed seed;
            // Two digits with a leading zero: the first entry is opp01 and the 36th opp36.
            seed.mId = fmt::format("opp{:02}", number++);
            seed.mName = std::string(entry.mName);
            seed.mAvatarSeed = avatarSeedWith(stableHash(entry.mName), entry.mPresentation);
            list.push_back(std::move(seed));
        }
        return list;
    }();
    return opponents;
}

std::string makeGuestName(std::uint64_t seed) {
    // The remainder picks the adjective and the quotient the animal, so 16 x 16 = 256 names repeat
    // in a cycle. Seed 18 gives 18 % 16 = 2 and 18 / 16 = 1, "Clever Panda"; seeds 0 and 256 both
    // give "Lucky Otter".
    return fmt::format("{} {}", ADJECTIVES[seed % ADJECTIVES.size()],
                       ANIMALS[(seed / ADJECTIVES.size()) % ANIMALS.size()]);
}

}  // namespace mindi::server
