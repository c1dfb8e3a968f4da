// What a downloaded avatar costs the frame thread: decoding one of the sizes the game takes, and
// refusing one far larger than asked from its header alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "art/art.h"
#include "platform/picture.h"

namespace {

// A PNG of a noisy picture (a flat one would compress to nothing and decode too fast to tell).
std::string pngOf(int side) {
    art::Bitmap b;
    b.width = side;
    b.height = side;
    b.rgba.resize(static_cast<size_t>(side) * side * 4);
    uint32_t x = 12345;
    for (uint8_t& v : b.rgba) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    const auto path =
        std::filesystem::temp_directory_path() / ("mindi-bench-" + std::to_string(::getpid()) + ".png");
    art::savePng(b, path.string());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Arg: the picture's side; the game's limit for avatars is 512.
void BM_DecodeAvatar(benchmark::State& state) {
    const std::string png = pngOf(static_cast<int>(state.range(0)));
    const platform::PictureLimits limits{512, 512};
    for (auto _ : state) {
        std::optional<platform::Picture> p = platform::decodePicture(png, nullptr, limits);
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(std::to_string(png.size()) + " bytes");
}
BENCHMARK(BM_DecodeAvatar)->Arg(122)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// The same 2048 x 2048 picture decoded whole, as before the limit: what one such frame cost.
void BM_DecodeUnlimited(benchmark::State& state) {
    const std::string png = pngOf(2048);
    for (auto _ : state) {
        std::optional<platform::Picture> p = platform::decodePicture(png, nullptr, {4096, 4096});
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_DecodeUnlimited)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
