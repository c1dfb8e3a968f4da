// Engine layer costs: one frame with many running tweens and waiting routines, world transforms
// of a deep tree, and a crash-safe store save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/engine.h"
#include "platform/prefs.h"

using namespace platform;

namespace {

// Times three parts of the engine layer: stepping a frame while tweens and routines are pending,
// reading world matrices, and saving preferences. The first two build their scene in the global
// engine outside the timed loop, and reset it before and after so that no objects pass from one
// benchmark to the next. Host adds nothing to Component; it is there to own the routines.
struct Host : Component {};

// The wait is far longer than any run, so the routine stays suspended and the steps measure the
// cost of waiting routines.
TimedRoutine sleeper() {
    for (;;) co_await waitSeconds(1e9);
}

void BM_FrameWithTweensAndRoutines(benchmark::State& state) {
    Engine::reset();
    const int n = static_cast<int>(state.range(0));
    auto* host = SceneObject::create("host")->addComponent<Host>();
    for (int i = 0; i < n; ++i) {
        auto* o = SceneObject::create("o");
        // With a duration of 1e9 seconds the tween is still running at the last step, so the load
        // stays constant.
        tween::moveLocal(o, {100.0f + i, 50.0f, 0.0f}, 1e9);
        host->startRoutine(sleeper());
    }
    for (auto _ : state) engine().step(1.0 / 60.0);
    state.counters["tweens"] = static_cast<double>(engine().tweens().activeCount());
    state.counters["routines"] = static_cast<double>(engine().routineCount());
    Engine::reset();
}
BENCHMARK(BM_FrameWithTweensAndRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_WorldTransformsOfTree(benchmark::State& state) {
    Engine::reset();
    // 500 objects: 20 branches of 25 nested levels, each with an offset, rotation and scale.
    std::vector<SceneObject*> all;
    for (int b = 0; b < 20; ++b) {
        // A null parent starts each branch as a separate root.
        SceneObject* parent = nullptr;
        for (int d = 0; d < 25; ++d) {
            parent = SceneObject::create("n", parent);
            parent->setLocalPosition({1.0f * d, 2.0f, 0.0f});
            parent->setLocalEulerAngles({0.0f, 0.0f, 3.0f * d});
            parent->setLocalScale(glm::vec3(1.01f));
            all.push_back(parent);
        }
    }
    for (auto _ : state) {
        float sum = 0;
        // Column 3, row 0 of a glm matrix is the x translation. Summing it gives every matrix a
        // use.
        for (SceneObject* o : all) sum += o->worldMatrix()[3][0];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
    Engine::reset();
}
BENCHMARK(BM_WorldTransformsOfTree)->Unit(benchmark::kMicrosecond);

void BM_StoreSave(benchmark::State& state) {
    // The process id keeps two simultaneous runs out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("mindi-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    PrefsStore store;
    store.open((dir / "prefs.json").string());
    store.setString("chips", "10500");
    store.setInt("totalwins", 12);
    store.setInt("streak", 3);
    store.setInt("profile", 2);
    store.setInt("sound", 1);
    for (auto _ : state) benchmark::DoNotOptimize(store.save());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
