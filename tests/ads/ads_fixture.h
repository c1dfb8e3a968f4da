/*
 * Gives each ad test a fresh engine, ad network and scratch store, and helpers to drive the scenes
 * by taps and virtual time. SetUp only fills mSettings; start hands them to installAds, so a test
 * changes settings and stored chips before calling start. After that, taps and clock steps move
 * the game on, and storedChips checks what was really saved.
 */
#pragma once
// Runs the ad placements over the stand-in network with the real title and game scenes, headless
// on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ads/ads.h"
#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/ads_standin.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/title_scene.h"
#include "screens/title_scene_script.h"
#include "support/scratch_store.h"

class AdsTest : public ::testing::Test {
  protected:
    static constexpr double FRAME = 1.0 / 60.0;
    static constexpr double LOAD_DELAY = 1.0;

    static void SetUpTestSuite() { platform::AudioDevice::instance().open(false); }

    void SetUp() override {
        mScratch.emplace("ads");
        platform::Engine::reset();
        platform::AdNetwork::reset();
        platform::Input::install();
        registerAllScenes();
        // A fixed seed keeps whatever is drawn from it the same from run to run.
        Kx_RunSession::get().mRun.seed = 7;
        mSettings.mediationAppKey = "1a2b3c4d";
        mSettings.gameId = "1234567";
        mSettings.fillRate = 1.0;
        mSettings.loadDelaySeconds = LOAD_DELAY;
        mSettings.autoResult = platform::ShowResult::Finished;
    }

    // The scratch store goes last, so it outlives the engine and the ad network.
    void TearDown() override {
        platform::Engine::reset();
        platform::AdNetwork::reset();
        mScratch.reset();
    }

    // Installs the ads, opens a scene and waits until the first ads have loaded.
    void start(const std::string& scene = TITLE_SCENE) {
        installAds(mSettings);
        platform::engine().loadSceneNow(scene);
        platform::engine().step(0.0);
        // Half a second more than the load delay: 1.5 virtual seconds against 1.0.
        platform::engine().advanceFast(LOAD_DELAY + 0.5);
    }

    // These look the component up on each call, so no pointer is kept across a scene change.
    Kx_TitleSceneScript* title() const { return platform::engine().findComponent<Kx_TitleSceneScript>(); }
    AdRewarded* rewarded() const { return platform::engine().findComponent<AdRewarded>(); }
    AdInterstitial* interstitial() const { return platform::engine().findComponent<AdInterstitial>(); }

    // Takes text, not a number, so a damaged wallet can be stored as well.
    void setStoredChips(const std::string& chips) {
        platform::PrefsStore::instance().setString("chips", chips);
        platform::PrefsStore::instance().save();
    }
    // What reached the disk, read by a store of its own.
    std::optional<std::string> storedChips() const {
        platform::PrefsStore disk;
        disk.open(mScratch->prefsPath());
        if (!disk.hasKey("chips")) return std::nullopt;
        return disk.getString("chips");
    }

    // A failed ASSERT leaves only this helper; the calling test runs on. The step gives the engine
    // one frame to act on the tap.
    void tap(const std::string& name) {
        ASSERT_TRUE(platform::Input::tapObject(name)) << name;
        platform::engine().step(FRAME);
    }

    std::optional<ScratchStore> mScratch;
    ads::AdSettings mSettings;
};
