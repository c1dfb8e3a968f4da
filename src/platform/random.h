#pragma once
#include <cstdint>
#include <random>
#include <string_view>

namespace platform {

// A stream of random draws of its own. Each part of the game that draws keeps one (the automatic
// player, the ad stand-in, the title's random name, the deck's shuffles; a table's deals come from
// its match's own source), so one part's draws never move another's. The same seed gives the same
// draws with every standard library: the game maps the bits itself.
class Random {
  public:
    explicit Random(uint64_t seed = 0) : mEngine(seed) {}
    // A seed from the system's entropy, for a run without --seed.
    static uint64_t freshSeed();
    // The seed of the stream called `name` of a run seeded with `runSeed`: two streams of one
    // run, or one stream of two runs, never draw alike.
    static uint64_t streamSeed(uint64_t runSeed, std::string_view name);

    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    float range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    float value();
    uint64_t next() { return mEngine(); }

  private:
    std::mt19937_64 mEngine;
};

}  // namespace platform
