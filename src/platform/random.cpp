/*
 * Draws integers and floats from one function-local Mersenne Twister, seeded from random_device
 * until seed() replaces its state.
 */
#include "platform/random.h"

namespace platform {

std::mt19937_64& Random::engine() {
    static std::mt19937_64 e{std::random_device{}()};
    return e;
}

void Random::seed(uint64_t seed) {
    engine().seed(seed);
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Our own mapping instead of uniform_int_distribution keeps seeded runs identical across
    // standard libraries.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Values from limit up are redrawn, as they would favour low results. For a span of 6, limit
    // is UINT64_MAX - 3, a multiple of 6.
    uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    uint64_t r;
    do {
        r = engine()();
    } while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(r % span));
}

float Random::value() {
    // The top 53 bits divided by 2^53 - 1.
    return static_cast<float>((engine()() >> 11) * (1.0 / 9007199254740991.0));
}

float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace platform
