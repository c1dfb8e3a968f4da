// Cost of building the game's whole sprite set, as the game does once at start-up.

#include <benchmark/benchmark.h>

#include "art/art.h"

namespace {

// Times art::makeSprite over the full list of sprite names at scales 1 and 2, then on three single
// sprites at scale 1, so a slower set can be compared with the cost of single drawings.
void BM_WholeSpriteSet(benchmark::State& state) {
    // Benchmark arguments are integers, so the scale arrives as a percentage: 200 gives 2.0f.
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& name : art::spriteNames()) {
            art::Bitmap b = art::makeSprite(name, scale);
            bytes += b.rgba.size();
            benchmark::DoNotOptimize(b.rgba.data());
        }
        // The sum restarts in each pass, so this is the size of one set.
        state.counters["bytes"] = static_cast<double>(bytes);
    }
}
BENCHMARK(BM_WholeSpriteSet)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_OneSprite(benchmark::State& state, const char* name) {
    for (auto _ : state) {
        art::Bitmap b = art::makeSprite(name, 1.0f);
        benchmark::DoNotOptimize(b.rgba.data());
    }
}
BENCHMARK_CAPTURE(BM_OneSprite, table, "table")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneSprite, cardFace, "cardFace")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneSprite, KingR, "KingR")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
