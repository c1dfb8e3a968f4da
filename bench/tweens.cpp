// The tween manager's cost per running tween per frame, at 1k to 64k tweens: moves, rotations
// and scales of objects under a parent, as a busy table has them (every tween on its own object).
#include <benchmark/benchmark.h>

#include "platform/engine.h"

using namespace platform;

namespace {

// stagger: every tween its own length, so none is at the same point of its curve as another
// (the manager works a curve out once for tweens that are in step, as a cleared trick's cards are).
void runTweenStep(benchmark::State& state, bool stagger) {
    Engine::reset();
    const int n = static_cast<int>(state.range(0));
    SceneObject* table = SceneObject::create("Table");
    for (int i = 0; i < n; ++i) {
        SceneObject* o = SceneObject::create("Card", table);
        o->setLocalPosition({float(i % 100), float(i / 100), 0.0f});
        // Long enough never to end while measured.
        const double length = stagger ? 1e6 + i : 1e6;
        switch (i % 4) {
            case 0:
                tween::moveLocal(o, {500.0f, -200.0f, 0.0f}, length);
                break;
            case 1:
                tween::rotateLocal(o, {0.0f, 0.0f, 170.0f}, length)->setEase(Ease::InOutSine);
                break;
            case 2:
                tween::scale(o, 1.5f, length);
                break;
            case 3:
                tween::move(o, {-300.0f, 100.0f, 0.0f}, length)->setEase(Ease::OutBack);
                break;
        }
    }
    engine().step(1.0 / 60.0);  // every tween captured its start
    for (auto _ : state) engine().step(1.0 / 60.0);
    state.counters["ns_per_tween"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tweens"] = static_cast<double>(engine().tweens().activeCount());
    Engine::reset();
}

void BM_TweenStep(benchmark::State& state) {
    runTweenStep(state, false);
}
void BM_TweenStepStaggered(benchmark::State& state) {
    runTweenStep(state, true);
}
BENCHMARK(BM_TweenStep)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenStepStaggered)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
