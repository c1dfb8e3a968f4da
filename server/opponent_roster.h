#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mindi::server {

// One of the built-in computer opponents the database is seeded with.
struct OpponentSeed {
    std::string mId;
    std::string mName;
    std::uint64_t mAvatarSeed = 0;
};

// The built-in opponents, in a fixed order with fixed ids and avatar seeds, so that every database
// seeded from them shows the same faces.
const std::vector<OpponentSeed>& builtInOpponents();

// A cheerful two-word name for a newly created player ("Lucky Otter").
std::string makeGuestName(std::uint64_t seed);

}  // namespace mindi::server
