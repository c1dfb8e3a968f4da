#pragma once
#include <cstdint>
#include <random>

namespace platform {

// The one shared random source. Every random draw of the game comes from here,
// so a seeded run is reproducible end to end.
class Random {
  public:
    static void seed(uint64_t seed);
    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    static int range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    static float range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    static float value();
    static std::mt19937_64& engine();
};

}  // namespace platform
