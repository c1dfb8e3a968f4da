// One frame of a full table drawn offscreen with the software renderer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/art_sprites.h"
#include "app/demo_scene.h"
#include "platform/engine.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"

using namespace platform;

namespace {

void loadArtOnce() {
    static bool loaded = false;
    if (!loaded) {
        app::loadArtSprites(1.0f);
        loaded = true;
    }
}

// 60 cards (face with rank and suit, or back) at assorted angles, and 20 labels, on the felt.
void buildBusyTable() {
    SceneObject* root = SceneObject::create("Busy");
    root->addComponent<Image>()->setSprite("table");
    for (int i = 0; i < 60; ++i) {
        SceneObject* c = SceneObject::create(fmt::format("Card{}", i), root);
        c->setLocalPosition({-560.0f + (i % 15) * 80.0f, 240.0f - (i / 15) * 160.0f, 0});
        c->setLocalEulerAngles({0, 0, (i % 7 - 3) * 6.0f});
        c->setLocalScale(glm::vec3(0.5f));
        bool face = i % 4 != 0;
        c->addComponent<Image>()->setSprite(face ? "cardFace" : "cardBack");
        if (!face) continue;
        SceneObject* rank = SceneObject::create("Rank", c);
        rank->setLocalPosition({-76, 104, 0});
        auto* t = rank->addComponent<Text>();
        t->mText = std::to_string(2 + i % 9);
        t->mFontSize = 42;
        t->mColor = {0.8f, 0.1f, 0.1f, 1};
        SceneObject* suit = SceneObject::create("Suit", c);
        suit->setLocalPosition({0, 0, 0});
        suit->addComponent<Image>()->setSprite("Heart");
    }
    for (int i = 0; i < 20; ++i) {
        SceneObject* l = SceneObject::create(fmt::format("Label{}", i), root);
        l->setLocalPosition({-500.0f + (i % 5) * 250.0f, -300.0f + (i / 5) * 30.0f, 0});
        auto* t = l->addComponent<Text>();
        t->mText = fmt::format("Player {} - {} chips", i, 1000 * i);
        t->mFontSize = 20;
        t->mShadow = i % 2 == 0;
    }
}

void frames(benchmark::State& state, void (*build)()) {
    loadArtOnce();
    Engine::reset();
    build();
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

void BM_BusyTableFrame(benchmark::State& state) {
    frames(state, buildBusyTable);
}
BENCHMARK(BM_BusyTableFrame)->Unit(benchmark::kMillisecond);

void BM_DemoTableFrame(benchmark::State& state) {
    frames(state, app::buildDemoTable);
}
BENCHMARK(BM_DemoTableFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
