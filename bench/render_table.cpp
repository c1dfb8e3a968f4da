// Frames of the real game table drawn offscreen with the software renderer: a whole frame, and
// the frames of a match in play drawn as the window draws them (only what changed).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>

#include "app/art_sprites.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"
#include "scenes/game_scene.h"
#include "scenes/title_scene.h"

using namespace platform;

namespace {

void loadArtOnce() {
    static bool loaded = false;
    if (!loaded) {
        app::loadArtSprites(1.0f);
        loaded = true;
    }
}

// The game scene a few seconds in: the deal done, the first cards on the table.
void startTable(uint64_t seed, bool autoplay) {
    loadArtOnce();
    Engine::reset();
    Input::install();
    static const std::string store =
        (std::filesystem::temp_directory_path() / fmt::format("mindi-bench-render-{}.json", seed)).string();
    PrefsStore::instance().open(store);
    registerGameScenes();
    RunConfig run;
    run.seed = seed;
    run.mode = GameManager::CUT_MODE;
    Kx_RunSession::install(run);
    engine().loadSceneNow("GameScene");
    if (autoplay) SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>();
    engine().advanceFast(8.0);
}

void BM_GameTableWholeFrame(benchmark::State& state) {
    startTable(4, false);
    OffscreenRenderer out(1280, 720);
    out.render();  // textures made once, as in a running game
    for (auto _ : state) {
        out.render();
        benchmark::ClobberMemory();
    }
    state.counters["quads"] = static_cast<double>(out.stats().quads);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Engine::reset();
}
BENCHMARK(BM_GameTableWholeFrame)->Unit(benchmark::kMillisecond);

// Steps the loaded scene at 60 a second, each step drawn if it changed, for as long as the
// benchmark runs; counts the steps drawn and the pixels drawn per step.
void playSteps(benchmark::State& state) {
    OffscreenRenderer out(1280, 720);
    out.render();
    double shown = 0, pixels = 0;
    for (auto _ : state) {
        engine().step(1.0 / 60.0);
        if (out.renderIfChanged()) {
            ++shown;
            for (const PixelRect& r : out.lastDrawnRects()) pixels += static_cast<double>(r.area());
        }
    }
    const double steps = static_cast<double>(state.iterations());
    state.counters["drawables"] = static_cast<double>(out.stats().drawables);
    state.counters["shown"] = shown / steps;
    state.counters["drawn_share"] = pixels / (steps * 1280.0 * 720.0);
    Engine::reset();
}

// A match played by the automatic player: the cost per step of a table in play, quiet steps
// included.
void BM_GameTablePlayedStep(benchmark::State& state) {
    startTable(5, true);
    playSteps(state);
}
BENCHMARK(BM_GameTablePlayedStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The title screen at rest: only its two logo stars turn. The cost of one such frame, step and
// drawing together, as the window pays it 60 times a second.
void BM_TitleStarFrame(benchmark::State& state) {
    loadArtOnce();
    Engine::reset();
    Input::install();
    static const std::string store =
        (std::filesystem::temp_directory_path() / "mindi-bench-render-title.json").string();
    PrefsStore::instance().open(store);
    registerAllScenes();
    engine().loadSceneNow(TITLE_SCENE);
    engine().advance(6.0);  // past the splash and the coin's wobble
    playSteps(state);
}
BENCHMARK(BM_TitleStarFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
