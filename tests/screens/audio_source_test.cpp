// The audio source plays, loops and stops on the game's clock with no sound device.
#include "platform/audio_source.h"

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

using platform::AudioClips;
using platform::AudioSource;
using platform::engine;
using platform::SceneObject;

namespace {

// Drives audio sources through the engine and asks whether they are still playing. Each test
// starts from a reset engine with one source on a fresh object. It then sets a clip, calls play
// and moves time with advance or step, so results depend on clip lengths and not on real waiting.
// The source belongs to the scene, so a reset or a destroyed object ends it and the pointer must
// not be used afterwards. The last test fills clips that sources already hold.
class AudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::AudioDevice::instance().open(false);  // silent: time runs on the virtual clock
        platform::Engine::reset();
        mSource = SceneObject::create("Speaker")->addComponent<AudioSource>();
    }
    void TearDown() override { platform::Engine::reset(); }
    AudioSource* mSource = nullptr;
};

TEST_F(AudioSourceTest, ClipsAreSynthesisedOnceAndUnknownNamesGiveNothing) {
    auto drop = AudioClips::get("card_drop");
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->name, "card_drop");
    EXPECT_GT(drop->id, 0);
    EXPECT_GT(drop->seconds, 0.0);
    EXPECT_EQ(AudioClips::get("card_drop"), drop);

    // The capture starts after the lookups that succeed. Two failed lookups of one name must leave
    // a single log line, so a missing clip asked for again and again does not flood the log.
    platform::LogCapture log;
    EXPECT_EQ(AudioClips::get("no_such_sound"), nullptr);
    EXPECT_EQ(AudioClips::get("no_such_sound"), nullptr);
    EXPECT_EQ(log.withPrefix("audio: unknown clip \"no_such_sound\"").size(), 1u);
}

TEST_F(AudioSourceTest, APlayEndsWhenTheClipHasRunOnTheEngineClock) {
    auto clip = AudioClips::get("card_deal");
    ASSERT_TRUE(clip);
    mSource->setClip(clip);
    mSource->play();
    EXPECT_TRUE(mSource->isPlaying());
    engine().advance(clip->seconds * 0.5);
    EXPECT_TRUE(mSource->isPlaying());
    // Together the two steps make the clip's full length plus 0.1 s, so the check does not fall on
    // the exact end.
    engine().advance(clip->seconds * 0.5 + 0.1);
    EXPECT_FALSE(mSource->isPlaying());
}

TEST_F(AudioSourceTest, ALoopPlaysUntilStopped) {
    auto clip = AudioClips::get("coin_jiggle");
    ASSERT_TRUE(clip);
    mSource->setClip(clip);
    mSource->setLoop(true);
    mSource->play();
    // At 3.5 lengths the source is in the middle of its fourth pass, where a source that ignored
    // the loop flag would long have ended.
    engine().advance(clip->seconds * 3.5);
    EXPECT_TRUE(mSource->isPlaying());
    mSource->stop();
    EXPECT_FALSE(mSource->isPlaying());
}

TEST_F(AudioSourceTest, NothingPlaysWithoutAClipOrWhileMuted) {
    mSource->play();
    EXPECT_FALSE(mSource->isPlaying());

    mSource->setClip(AudioClips::get("win"));
    mSource->play();
    mSource->setMute(true);
    EXPECT_FALSE(mSource->isPlaying()) << "muting stops what plays";
    mSource->play();
    EXPECT_FALSE(mSource->isPlaying());
    mSource->setMute(false);
    // Play is called again after unmuting, so this test does not settle whether sound would resume
    // by itself.
    mSource->play();
    EXPECT_TRUE(mSource->isPlaying());
}

TEST_F(AudioSourceTest, TheClockFeedsTheDeviceAgainAfterAnEngineReset) {
    platform::Engine::reset();
    // The second reset took the fixture's source with it, so the test needs a new one.
    auto* source = SceneObject::create("Speaker")->addComponent<AudioSource>();
    auto clip = AudioClips::get("button_tap");
    ASSERT_TRUE(clip);
    source->setClip(clip);
    source->play();
    engine().advance(clip->seconds + 0.1);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ADestroyedSourceFreesItsVoice) {
    mSource->setClip(AudioClips::get("music"));
    mSource->setLoop(true);
    mSource->play();
    // The voice number is read while the source exists, because the device has to be asked about
    // it after the source is gone.
    int voice = mSource->deviceSource();
    ASSERT_TRUE(platform::AudioDevice::instance().isPlaying(voice));
    mSource->sceneObject()->destroy();
    // A step of zero seconds lets the engine carry out the destruction without moving the clock.
    // The clip also loops, so the voice cannot have ended through time.
    engine().step(0.0);
    EXPECT_FALSE(platform::AudioDevice::instance().isPlaying(voice));
}

}  // namespace

namespace {

// The length follows from the frame count at 22050 frames a second: 22050 frames last 1 s and 2205
// last 0.1 s.
platform::PcmClip tone(int frames) {
    platform::PcmClip pcm;
    pcm.sampleRate = 22050;
    pcm.channels = 1;
    pcm.samples.assign(static_cast<size_t>(frames), 1000);
    return pcm;
}

}  // namespace

// The browser brings the music after the title has started: the clip it expects is silent and made
// at once until then; the music set to play starts when it comes, an effect due earlier does not.
TEST_F(AudioSourceTest, AnExpectedClipIsSilentUntilItComesAndThenTheLoopWaitingForItPlays) {
    AudioClips::expect("expected_tune");
    AudioClips::expect("expected_click");
    auto tune = AudioClips::get("expected_tune");
    auto click = AudioClips::get("expected_click");
    ASSERT_TRUE(tune && click);
    // Id 0 marks a clip that has no sound yet; a filled clip has an id above 0.
    EXPECT_EQ(tune->id, 0);
    EXPECT_EQ(AudioClips::get("expected_tune"), tune);

    mSource->setClip(tune);
    mSource->setLoop(true);
    mSource->play();
    EXPECT_FALSE(mSource->isPlaying());
    auto* effect = SceneObject::create("Effect")->addComponent<AudioSource>();
    effect->setClip(click);
    effect->play();
    auto* stopped = SceneObject::create("Stopped")->addComponent<AudioSource>();
    stopped->setClip(tune);
    stopped->setLoop(true);
    stopped->play();
    stopped->stop();
    engine().advance(1.0);

    // Preload fills the clip in place and returns the same pointer, which is how sources that were
    // given it earlier get the sound.
    EXPECT_EQ(AudioClips::preload("expected_tune", tone(22050)), tune);
    EXPECT_GT(tune->id, 0);
    EXPECT_NEAR(tune->seconds, 1.0, 1e-6);
    EXPECT_TRUE(mSource->isPlaying()) << "the music waiting for its clip starts";
    EXPECT_FALSE(stopped->isPlaying()) << "a source stopped meanwhile stays quiet";
    AudioClips::preload("expected_click", tone(2205));
    EXPECT_GT(click->id, 0);
    EXPECT_FALSE(effect->isPlaying()) << "an effect is not played late";
    effect->play();
    EXPECT_TRUE(effect->isPlaying());
    // Five seconds outlast the 0.1 s effect many times over, while the looping 1 s tune goes on.
    engine().advance(5.0);
    EXPECT_TRUE(mSource->isPlaying());
    EXPECT_FALSE(effect->isPlaying());
}
