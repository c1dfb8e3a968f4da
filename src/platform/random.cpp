/*
 * Turns one seeded engine's raw 64-bit draws into bounded ints and floats, and derives seeds for
 * separate streams.
 */
#include "platform/random.h"

namespace platform {

namespace {

uint64_t splitMix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

uint64_t Random::freshSeed() {
    std::random_device device;
    return static_cast<uint64_t>(device()) << 32 ^ device();
}

uint64_t Random::streamSeed(uint64_t runSeed, std::string_view name) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a of the name
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return splitMix(splitMix(runSeed) ^ h);
}

int Random::range(int minInclusive, int maxExclusive) {
    // An empty range takes no draw, so the stream does not advance.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Our own mapping instead of uniform_int_distribution keeps seeded runs identical across
    // standard libraries.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Draws from this multiple of span up are redrawn, or low remainders would come up more often;
    // with span 10, the top six values go.
    uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    uint64_t r;
    do {
        r = mEngine();
    } while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(r % span));
}

float Random::value() {
    // The top 53 bits run from 0 to the divisor itself, so both ends can come out.
    return static_cast<float>((mEngine() >> 11) * (1.0 / 9007199254740991.0));
}

float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace platform
