// The sound setting, the game controller's effects and the music manager across scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/audio_source.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "screens/dialog_builders.h"
#include "screens/sound_manager.h"

using platform::AudioClips;
using platform::AudioSource;
using platform::engine;
using platform::PrefsStore;
using platform::SceneObject;

namespace {

// Runs the sound code against a silent device and a real preference file, so tests can check both
// what plays and what was stored. The store and Kx_SoundManager::myInstance are shared by the
// whole process, so SetUp opens the store on a file named after the test and TearDown resets the
// engine and deletes the file. makeController() wires a GameManager by hand without running its
// scene start, which means a test must call getSoundSettings() itself before it relies on the
// sound flag.
class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::AudioDevice::instance().open(false);
        platform::Engine::reset();
        mPath = (std::filesystem::temp_directory_path() /
                 ("mindi_sound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                    .string();
        // The same name can come up in a later run, and a file left by an aborted one would bring
        // in a stale setting.
        std::filesystem::remove(mPath);
        PrefsStore::instance().open(mPath);
    }
    void TearDown() override {
        platform::Engine::reset();
        std::filesystem::remove(mPath);
    }

    // A controller with its sound sources and clips, as the game scene gives them. No frame runs, so
    // the scene start never happens.
    GameManager* makeController() {
        SceneObject* o = SceneObject::create("GameManager");
        auto* gm = o->addComponent<GameManager>();
        gm->mAudioSource = SceneObject::create("Effects", o)->addComponent<AudioSource>();
        gm->mBGAudio = SceneObject::create("Music", o)->addComponent<AudioSource>();
        gm->mBGAudio->setClip(AudioClips::get("music"));
        // The order matters: a sound id is an index into this list. CARD_DRAW_SOUND has to find
        // card_draw at 1 and CARD_DROP_SOUND card_drop at 2.
        for (const char* name :
             {"card_deal", "card_draw", "card_drop", "trump_set", "mindi", "win", "loss", "coin_jiggle"})
            gm->mAudioClips.push_back(AudioClips::get(name));
        return gm;
    }
    int storedSound() const {
        // A separate store reads the file afresh, so a value that sits only in the shared store's
        // memory is not seen. The default of -100 tells a missing entry from a stored 0 or 1.
        PrefsStore onDisk;
        onDisk.open(mPath);
        return onDisk.getInt("sound", -100);
    }

    std::string mPath;
};

TEST_F(SoundTest, TheStoredSettingReadsAsOnOnlyForOneOrNothing) {
    struct Case {
        bool stored;
        int value;
        bool on;
    };
    // Nothing stored and 1 mean on. 2 and -1 show that the test is for exactly 1, not for any
    // value other than zero.
    for (const Case& c : {Case{false, 0, true}, Case{true, 1, true}, Case{true, 0, false},
                          Case{true, 2, false}, Case{true, -1, false}}) {
        SCOPED_TRACE(c.stored ? std::to_string(c.value) : "missing");
        // Clears what the previous case stored, so that the missing case really has nothing to
        // read.
        PrefsStore::instance().deleteAll();
        if (c.stored) PrefsStore::instance().setInt("sound", c.value);
        GameManager* gm = makeController();
        gm->getSoundSettings();
        EXPECT_EQ(gm->mIsSoundEnabled, c.on);
        // The manager reads the same key by its own path, and the two must agree in every case.
        EXPECT_EQ(Kx_SoundManager::readSoundSetting(), c.on);
    }
}

TEST_F(SoundTest, EffectsPlayByIdOnOneSource) {
    GameManager* gm = makeController();
    gm->getSoundSettings();
    ASSERT_TRUE(gm->mIsSoundEnabled) << "an empty store means sound on";

    gm->playSound(GameManager::CARD_DROP_SOUND);
    EXPECT_EQ(gm->mAudioSource->clip(), gm->mAudioClips[2]);
    EXPECT_TRUE(gm->mAudioSource->isPlaying());
    gm->playSound(GameManager::CARD_DRAW_SOUND);
    EXPECT_EQ(gm->mAudioSource->clip(), gm->mAudioClips[1]) << "the new effect cuts off the last";

    // 8 is one past the last of the eight clips. The source is stopped before each call, so
    // silence means the call started nothing, and the unchanged clip shows that the id was turned
    // down before the source was touched.
    for (int id : {8, -1, 100}) {
        gm->mAudioSource->stop();
        gm->playSound(id);
        EXPECT_FALSE(gm->mAudioSource->isPlaying()) << id;
        EXPECT_EQ(gm->mAudioSource->clip(), gm->mAudioClips[1]) << id;
    }

    gm->mAudioClips.resize(3);  // a scene that gives fewer clips
    // This id was good with eight clips and is out of range with three, so the limit has to come
    // from the list's length.
    gm->playSound(GameManager::COIN_JIGGLE);
    EXPECT_FALSE(gm->mAudioSource->isPlaying());
}

TEST_F(SoundTest, SwitchingSoundOffSilencesEffectsAtOnceButNotTheMusic) {
    GameManager* gm = makeController();
    gm->getSoundSettings();
    gm->playBGAudio();
    ASSERT_TRUE(gm->mBGAudio->isPlaying());
    EXPECT_TRUE(gm->mBGAudio->loop());

    // The call takes no value: it flips the setting, stores it and flushes it. Calling it twice
    // therefore returns to the start.
    gm->onSoundSettingChanged();
    EXPECT_FALSE(gm->mIsSoundEnabled);
    EXPECT_EQ(storedSound(), 0) << "stored and flushed at once";
    gm->playSound(GameManager::WIN_SOUND);
    EXPECT_FALSE(gm->mAudioSource->isPlaying());
    EXPECT_TRUE(gm->mBGAudio->isPlaying()) << "the music goes on";

    gm->onSoundSettingChanged();
    EXPECT_TRUE(gm->mIsSoundEnabled);
    EXPECT_EQ(storedSound(), 1);
    gm->playSound(GameManager::WIN_SOUND);
    EXPECT_TRUE(gm->mAudioSource->isPlaying());
}

TEST_F(SoundTest, NoMusicWhenSoundIsOff) {
    // Stored before getSoundSettings() runs, since that is when the controller picks it up.
    PrefsStore::instance().setInt("sound", 0);
    GameManager* gm = makeController();
    gm->getSoundSettings();
    gm->playBGAudio();
    EXPECT_FALSE(gm->mBGAudio->isPlaying());
}

TEST_F(SoundTest, OneMusicManagerOutlivesSceneLoads) {
    // Both scenes build a manager, as happens when each scene carries its own. The first takes the
    // slot in myInstance, and a later one that finds it taken has to go.
    engine().registerScene("First", [] { buildSoundManager(); });
    engine().registerScene("Second", [] {
        SceneObject::create("Table");
        buildSoundManager();
    });
    engine().loadSceneNow("First");
    Kx_SoundManager* manager = Kx_SoundManager::myInstance;
    ASSERT_NE(manager, nullptr);
    manager->playBGAudio();
    ASSERT_TRUE(manager->mBGAudio->isPlaying());

    engine().loadSceneNow("Second");
    // Lets frames run after the load, so the duplicate has had time to disappear before managers
    // are counted.
    engine().advance(1.0);
    EXPECT_EQ(Kx_SoundManager::myInstance, manager);
    EXPECT_EQ(engine().findComponents<Kx_SoundManager>().size(), 1u) << "the second one removed itself";
    // Shows that the second scene really was loaded; without this the other checks would also pass
    // if the load did nothing.
    EXPECT_NE(engine().findObject("Table"), nullptr);
    EXPECT_TRUE(manager->mBGAudio->isPlaying()) << "the music plays on across the load";

    manager->stopAudio();
    EXPECT_FALSE(manager->mBGAudio->isPlaying());
    manager->playBGAudio();
    EXPECT_TRUE(manager->mBGAudio->isPlaying());

    // From here on manager points to a destroyed object, so only the slot may be looked at.
    platform::Engine::reset();
    EXPECT_EQ(Kx_SoundManager::myInstance, nullptr) << "a destroyed manager leaves the slot free";
}

}  // namespace
