#pragma once
// Runs the real game scene headless on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/game_scene.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "support/scratch_store.h"
#include "support/table_scene.h"

class GameSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mScratch.emplace("scene");
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
    }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }
    // The game scene, seeded, after its first frame; with `link`, playing that table.
    GameManager* start(int mode, uint64_t seed, TableLink* link = nullptr) {
        Kx_RunSession::get().mRun.seed = seed;
        Kx_RunSession::get().mGameMode = mode;
        platform::engine().loadSceneNow("GameScene");
        if (link && GameManager::current) GameManager::current->setLink(link);
        platform::engine().step(0.0);  // the scene's first frame
        return GameManager::current;
    }
    bool runUntil(const std::function<bool()>& pred, double seconds = 60.0) {
        return platform::engine().runFastUntil(pred, seconds);
    }
    // The first match dealt and its first turn shown.
    bool firstTurnReached(GameManager* gm) {
        return runUntil([&] { return table_scene::dealt(gm); }, 20);
    }
    // The human's seat plays by itself from now on.
    AutoPlayer* autoplay() { return platform::SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>(); }
    bool resultShowing(GameManager* gm) {
        return (gm->winDialog() && gm->winDialog()->isShowing) ||
               (gm->lossDialog() && gm->lossDialog()->isShowing);
    }
    std::optional<ScratchStore> mScratch;
};
