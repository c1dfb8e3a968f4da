/*
 * Gives scene tests a fresh engine and a scratch store, and takes both down afterwards, the engine
 * first while the store still exists. A test calls start() to load the scene and get its
 * GameManager, then runUntil() to move the clock until a condition holds or the time runs out.
 */
#pragma once
// Runs the real game scene headless on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "cards/constants.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "scenes/game_scene.h"
#include "support/scratch_store.h"

class GameSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mScratch.emplace("scene");
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        Constants::IS_GUEST = true;
        Constants::sNetworkReachable = true;
    }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
        GameManager::mGameMode = 0;
    }
    // Seed and mode are set before the load, so the scene's first frame already runs with them.
    GameManager* start(int mode, uint64_t seed) {
        platform::Random::seed(seed);
        GameManager::mGameMode = mode;
        platform::engine().loadSceneNow("GameScene");
        platform::engine().step(0.0);  // the scene's first frame
        return GameManager::current;
    }
    bool runUntil(const std::function<bool()>& pred, double seconds = 60.0) {
        return platform::engine().runFastUntil(pred, seconds);
    }
    std::optional<ScratchStore> mScratch;
};
