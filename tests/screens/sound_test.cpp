// The sound setting, the game controller's effects and the music manager across scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "match/game_manager.h"
#include "match/table_sounds.h"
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

// Tests the stored sound switch and what it silences, using real audio sources on a silent device.
// Each test has its own preference file and a reset engine. makeSounds builds the sources and
// clips that a table needs; a test then has the table read the setting before it plays effects or
// music. The final test leaves the table out and follows one music manager through two scene
// loads.
class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::AudioDevice::instance().open(false);
        platform::Engine::reset();
        // The seed and the test's name go into the file name, so different tests do not share a
        // store.
        mPath = (std::filesystem::temp_directory_path() /
                 ("mindi_sound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                    .string();
        // A file left by an earlier run would otherwise supply a setting to tests that expect an
        // empty store.
        std::filesystem::remove(mPath);
        PrefsStore::instance().open(mPath);
    }
    void TearDown() override {
        platform::Engine::reset();
        std::filesystem::remove(mPath);
    }

    // The table's sounds with their sources and clips, as the game scene gives them.
    struct Sounds {
        AudioSource* effects = nullptr;
        AudioSource* music = nullptr;
        std::vector<std::shared_ptr<platform::AudioClip>> clips;
        TableSounds table;
    };
    // The scene owns both sources and the result merely points at them, so it must not be used
    // after an engine reset.
    std::unique_ptr<Sounds> makeSounds(size_t clipCount = 8) {
        auto s = std::make_unique<Sounds>();
        SceneObject* o = SceneObject::create("Sound");
        s->effects = o->addComponent<AudioSource>();
        s->music = SceneObject::create("Music", o)->addComponent<AudioSource>();
        s->music->setClip(AudioClips::get("music"));
        // The order matters because an effect's id is its index here: CARD_DROP_SOUND picks
        // clips[2], "card_drop". A clipCount of 3 keeps the first three names.
        for (const char* name :
             {"card_deal", "card_draw", "card_drop", "trump_set", "mindi", "win", "loss", "coin_jiggle"})
            if (s->clips.size() < clipCount) s->clips.push_back(AudioClips::get(name));
        s->table.attach(s->effects, s->music, s->clips);
        return s;
    }
    // A second store opened on the same path sees what reached the file, not what the shared
    // instance holds in memory. The default of -100 tells a missing value from a stored 0 or 1.
    int storedSound() const {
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
    for (const Case& c : {Case{false, 0, true}, Case{true, 1, true}, Case{true, 0, false},
                          Case{true, 2, false}, Case{true, -1, false}}) {
        SCOPED_TRACE(c.stored ? std::to_string(c.value) : "missing");
        // Clearing the store keeps one case's value from leaking into the next and makes the
        // "missing" case truly empty.
        PrefsStore::instance().deleteAll();
        if (c.stored) PrefsStore::instance().setInt("sound", c.value);
        auto s = makeSounds();
        s->table.readSetting();
        EXPECT_EQ(s->table.enabled(), c.on);
        // The table and the music manager each read the setting, and they must agree on odd values
        // such as 2 and -1, which count as off.
        EXPECT_EQ(Kx_SoundManager::readSoundSetting(), c.on);
    }
}

TEST_F(SoundTest, EffectsPlayByIdOnOneSource) {
    auto s = makeSounds();
    s->table.readSetting();
    ASSERT_TRUE(s->table.enabled()) << "an empty store means sound on";

    s->table.play(GameManager::CARD_DROP_SOUND);
    EXPECT_EQ(s->effects->clip(), s->clips[2]);
    EXPECT_TRUE(s->effects->isPlaying());
    s->table.play(GameManager::CARD_DRAW_SOUND);
    EXPECT_EQ(s->effects->clip(), s->clips[1]) << "the new effect cuts off the last";

    // With eight clips the valid ids are 0 to 7, so 8 is the first one past the end. The source is
    // stopped first so that an earlier effect cannot pass for a new one, and the unchanged clip
    // shows that a refused id touches nothing.
    for (int id : {8, -1, 100}) {
        s->effects->stop();
        s->table.play(id);
        EXPECT_FALSE(s->effects->isPlaying()) << id;
        EXPECT_EQ(s->effects->clip(), s->clips[1]) << id;
    }

    auto fewer = makeSounds(3);  // a scene that gives fewer clips
    fewer->table.readSetting();
    // This id is valid for the full set of clips but lies beyond the three given here, so the
    // bound has to come from the list's real size.
    fewer->table.play(GameManager::COIN_JIGGLE);
    EXPECT_FALSE(fewer->effects->isPlaying());
}

TEST_F(SoundTest, SwitchingSoundOffSilencesEffectsAtOnceButNotTheMusic) {
    auto s = makeSounds();
    s->table.readSetting();
    s->table.playMusic();
    ASSERT_TRUE(s->music->isPlaying());
    EXPECT_TRUE(s->music->loop());

    s->table.setEnabled(false);
    s->table.saveSetting();
    EXPECT_EQ(storedSound(), 0) << "stored and flushed at once";
    s->table.play(GameManager::WIN_SOUND);
    EXPECT_FALSE(s->effects->isPlaying());
    EXPECT_TRUE(s->music->isPlaying()) << "the music goes on";

    s->table.setEnabled(true);
    s->table.saveSetting();
    EXPECT_EQ(storedSound(), 1);
    s->table.play(GameManager::WIN_SOUND);
    EXPECT_TRUE(s->effects->isPlaying());
}

TEST_F(SoundTest, NoMusicWhenSoundIsOff) {
    PrefsStore::instance().setInt("sound", 0);
    auto s = makeSounds();
    s->table.readSetting();
    // The setting is checked when music starts. Switching sound off later leaves running music
    // alone, as the test before this one shows.
    s->table.playMusic();
    EXPECT_FALSE(s->music->isPlaying());
}

TEST_F(SoundTest, OneMusicManagerOutlivesSceneLoads) {
    engine().registerScene("First", [] { buildSoundManager(); });
    engine().registerScene("Second", [] {
        // The extra object proves that the second scene was really built, and not merely that the
        // first one stayed.
        SceneObject::create("Table");
        buildSoundManager();
    });
    engine().loadSceneNow("First");
    Kx_SoundManager* manager = Kx_SoundManager::myInstance;
    ASSERT_NE(manager, nullptr);
    manager->playBGAudio();
    ASSERT_TRUE(manager->mBGAudio->isPlaying());

    engine().loadSceneNow("Second");
    // Advancing gives the engine time to remove the duplicate manager before the managers are
    // counted.
    engine().advance(1.0);
    EXPECT_EQ(Kx_SoundManager::myInstance, manager);
    EXPECT_EQ(engine().findComponents<Kx_SoundManager>().size(), 1u) << "the second one removed itself";
    EXPECT_NE(engine().findObject("Table"), nullptr);
    EXPECT_TRUE(manager->mBGAudio->isPlaying()) << "the music plays on across the load";

    manager->stopAudio();
    EXPECT_FALSE(manager->mBGAudio->isPlaying());
    manager->playBGAudio();
    EXPECT_TRUE(manager->mBGAudio->isPlaying());

    platform::Engine::reset();
    EXPECT_EQ(Kx_SoundManager::myInstance, nullptr) << "a destroyed manager leaves the slot free";
}

}  // namespace
