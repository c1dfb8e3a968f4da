#pragma once
// The real game scene (with the title's scenes registered) headless on the virtual clock, for the
// table's comforts. MINDI_SHOTS=DIR loads the real art and saves the pictures shot() asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/art_sprites.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"
#include "scenes/title_scene.h"
#include "support/scratch_store.h"
#include "support/table_scene.h"

class TableFixture : public ::testing::Test {
  protected:
    static constexpr double FRAME = 1.0 / 60.0;

    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        if (std::getenv("MINDI_SHOTS")) app::loadArtSprites(1.0f);
    }
    void SetUp() override {
        mScratch.emplace("table");
        fresh();
    }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }
    void fresh() {
        platform::Engine::reset();
        platform::Input::install();
        platform::Keys::clear();
        registerAllScenes();
    }

    // The table in a mode; with `selfPlaying` our seat plays itself but leaves the result
    // dialogs to the test.
    GameManager* start(int mode, uint64_t seed, bool selfPlaying = false) {
        Kx_RunSession::get().mRun.seed = seed;
        Kx_RunSession::get().mGameMode = mode;
        platform::engine().loadSceneNow("GameScene");
        if (selfPlaying) {
            auto* player = platform::SceneObject::create("AutoPlayer");
            player->dontDestroyOnLoad();
            mPlayer = player->addComponent<AutoPlayer>();
            mPlayer->mCloseDialogs = false;
        }
        platform::engine().step(0.0);
        return GameManager::current;
    }
    // A HIDE MODE table on which we lead the first trick, and so hide the card: the first seed
    // that deals it so.
    GameManager* startWhereWeLead() {
        for (uint64_t seed = 1; seed < 40; ++seed) {
            fresh();
            GameManager* gm = start(GameManager::HIDE_MODE, seed);
            if (platform::engine().runFastUntil([&] { return table_scene::dealt(gm); }, 300.0) &&
                gm->match()->firstSeat() == rules::YOU)
                return gm;
        }
        return nullptr;
    }

    void key(platform::Key k) {
        platform::Keys::press(k);
        platform::engine().step(FRAME);
    }
    void back() {
        platform::Input::pressBack();
        platform::engine().step(FRAME);
    }
    static bool active(const std::string& name) {
        auto* o = platform::engine().findObject(name, true);
        return o && o->activeInHierarchy();
    }
    static std::string text(const std::string& name) {
        auto* o = platform::engine().findObject(name, true);
        return o ? o->getComponent<platform::Text>()->text() : "?";
    }
    static void shot(const std::string& name) {
        const char* dir = std::getenv("MINDI_SHOTS");
        if (!dir) return;
        platform::OffscreenRenderer r(1280, 720);
        std::string why;
        EXPECT_TRUE(r.saveScreenshot(std::string(dir) + "/" + name + ".png", why)) << why;
    }

    std::optional<ScratchStore> mScratch;
    AutoPlayer* mPlayer = nullptr;
};
