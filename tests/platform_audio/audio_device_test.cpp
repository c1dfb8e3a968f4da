/*
 * Tests the one shared AudioDevice in both its modes: silent, where advance moves playback by
 * hand, and real, where a mixer runs on a thread of its own. The fixture selects SDL's dummy
 * driver, closes the device and collects its log lines, and each test then opens the device in the
 * mode it needs. Clips and sources are integer handles: a loaded clip is set on a source, which is
 * then played, stopped and queried. Silent tests can step to chosen times, while real ones check
 * states or wait with a deadline.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/synth.h"

namespace {

using platform::AudioDevice;
using platform::PcmClip;

// Builds a 440 Hz sine with the same value in each channel of a frame. The frame count is cut to a
// whole number: 0.5 seconds at 44100 gives 22050 frames, or 44100 samples in stereo.
PcmClip tone(double seconds, int rate = 44100, int channels = 2) {
    PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < frames; ++i) {
        auto s =
            static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) clip.samples.push_back(s);
    }
    return clip;
}

// Looks for a part of a line, so a test needn't fix the whole wording; an empty log gives false.
bool containsText(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// The device outlives each test, and sources survive a close, so a test should only judge handles
// it made itself.
class AudioDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before any open, since SDL reads this variable when its audio starts. The last
        // argument overwrites a value from the environment, so no sound hardware is needed.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // An open device ignores another open, so it has to be closed first. Doing this before the
        // logger is set keeps closing out of mLog, whose size some tests check exactly.
        mDevice.close();
        mDevice.setLogger([this](const std::string& line) { mLog.push_back(line); });
    }
    void TearDown() override {
        mDevice.close();
        // The logger holds a pointer to this fixture, which is destroyed after the test while the
        // device lives on.
        mDevice.setLogger({});
        // One test names a driver that doesn't exist; this puts the usual one back.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Returns a source that is ready but not started. The clip's handle isn't returned, but
    // clipOf(source) gives it.
    int sourceWith(const PcmClip& clip, bool loop = false) {
        int source = mDevice.createSource();
        mDevice.setClip(source, mDevice.loadClip(clip));
        mDevice.setLoop(source, loop);
        return source;
    }

    // The mixer runs on its own thread; give it generous time to finish a short clip.
    bool waitUntilStopped(int source) {
        // The deadline turns a clip that doesn't end into a failed check instead of a hanging
        // test.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mDevice.isPlaying(source) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asks again, so a clip that ends right at the deadline still counts as stopped.
        return !mDevice.isPlaying(source);
    }

    AudioDevice& mDevice = AudioDevice::instance();
    std::vector<std::string> mLog;
};

TEST_F(AudioDeviceTest, SilentModeLogsOnceAndIgnoresASecondOpen) {
    EXPECT_FALSE(mDevice.open(false));
    // Asking for a real device now changes nothing: the mode holds until close, and the second
    // call adds no log line.
    EXPECT_FALSE(mDevice.open(true));
    EXPECT_EQ(mDevice.mode(), AudioDevice::Mode::Silent);
    EXPECT_TRUE(mDevice.driverName().empty());
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_NE(mLog[0].find("playing silently"), std::string::npos) << mLog[0];
}

TEST_F(AudioDeviceTest, SilentPlaybackFollowsTheGameClock) {
    mDevice.open(false);
    int source = sourceWith(tone(0.5));
    EXPECT_FALSE(mDevice.isPlaying(source));
    mDevice.play(source);
    EXPECT_TRUE(mDevice.isPlaying(source));
    mDevice.advance(0.3);
    EXPECT_TRUE(mDevice.isPlaying(source));
    // 0.3 + 0.25 = 0.55 seconds, just past the clip's 0.5.
    mDevice.advance(0.25);
    EXPECT_FALSE(mDevice.isPlaying(source));
    mDevice.advance(1.0);
    EXPECT_FALSE(mDevice.isPlaying(source));
}

TEST_F(AudioDeviceTest, SilentPlayRestartsAndStopEnds) {
    mDevice.open(false);
    int source = sourceWith(tone(0.5));
    mDevice.play(source);
    mDevice.advance(0.4);
    mDevice.play(source);  // from the beginning again
    // 0.8 seconds in all would be past the end, so the source can only still be playing if the
    // second play started over.
    mDevice.advance(0.4);
    EXPECT_TRUE(mDevice.isPlaying(source));
    mDevice.stop(source);
    EXPECT_FALSE(mDevice.isPlaying(source));
    mDevice.advance(0.01);
    EXPECT_FALSE(mDevice.isPlaying(source));
}

TEST_F(AudioDeviceTest, SilentLoopPlaysUntilStopped) {
    mDevice.open(false);
    int source = sourceWith(tone(0.5), true);
    EXPECT_TRUE(mDevice.isLooping(source));
    mDevice.play(source);
    // 37 seconds are 74 lengths of the clip. As 0.37 doesn't divide 0.5, the steps cross the loop
    // point at different places.
    for (int i = 0; i < 100; ++i) mDevice.advance(0.37);
    EXPECT_TRUE(mDevice.isPlaying(source));
    mDevice.stop(source);
    EXPECT_FALSE(mDevice.isPlaying(source));
}

TEST_F(AudioDeviceTest, LoopFlagAppliesFromTheNextPlay) {
    mDevice.open(false);
    int source = sourceWith(tone(0.5));
    mDevice.play(source);
    // The running play keeps the flag it started with and ends by 0.6; the next play picks up the
    // loop.
    mDevice.setLoop(source, true);
    mDevice.advance(0.6);
    EXPECT_FALSE(mDevice.isPlaying(source));
    mDevice.play(source);
    mDevice.advance(0.6);
    EXPECT_TRUE(mDevice.isPlaying(source));
}

TEST_F(AudioDeviceTest, ClockIgnoresBogusSteps) {
    mDevice.open(false);
    int source = sourceWith(tone(0.5));
    mDevice.play(source);
    // Neither a step back, nor NaN, nor an infinite step may end the clip. Positive infinity is
    // the telling case, as adding it would run past any length.
    for (double step : {-10.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        mDevice.advance(step);
        EXPECT_TRUE(mDevice.isPlaying(source)) << step;
    }
}

TEST_F(AudioDeviceTest, ANewClipCutsOffTheOldOne) {
    mDevice.open(false);
    int first = mDevice.loadClip(tone(0.5));
    int second = mDevice.loadClip(tone(0.5));
    int source = mDevice.createSource();
    mDevice.setClip(source, first);
    mDevice.play(source);
    mDevice.setClip(source, first);  // same clip: keeps playing
    EXPECT_TRUE(mDevice.isPlaying(source));
    // A different clip stops the source and doesn't start by itself; play has to be called again.
    mDevice.setClip(source, second);
    EXPECT_EQ(mDevice.clipOf(source), second);
    EXPECT_FALSE(mDevice.isPlaying(source));
}

TEST_F(AudioDeviceTest, BadHandlesAreHarmless) {
    mDevice.open(false);
    int source = mDevice.createSource();
    mDevice.play(source);  // no clip yet
    EXPECT_FALSE(mDevice.isPlaying(source));
    mDevice.setClip(source, 987654);  // unknown clip
    // 0 stands for no clip, so an unknown handle isn't kept on the source.
    EXPECT_EQ(mDevice.clipOf(source), 0);
    for (int bogus : {0, -1, 987654}) {
        mDevice.setClip(bogus, 1);
        mDevice.setLoop(bogus, true);
        mDevice.play(bogus);
        mDevice.stop(bogus);
        mDevice.destroySource(bogus);
        mDevice.unloadClip(bogus);
        EXPECT_FALSE(mDevice.isPlaying(bogus));
        EXPECT_EQ(mDevice.clipSeconds(bogus), 0.0);
    }
}

TEST_F(AudioDeviceTest, MalformedClipsAreRejectedWithAWarning) {
    PcmClip noChannels = tone(0.1);
    noChannels.channels = 0;
    PcmClip halfFrame = tone(0.1);
    // One extra sample leaves a stereo clip with an odd count, so its last frame has only one
    // channel.
    halfFrame.samples.push_back(0);
    PcmClip noRate = tone(0.1);
    noRate.sampleRate = 0;
    for (const PcmClip& bad : {noChannels, halfFrame, noRate}) {
        // Cleared for each clip, so that one warning can't pass for all three.
        mLog.clear();
        EXPECT_EQ(mDevice.loadClip(bad), 0);
        EXPECT_TRUE(containsText(mLog, "rejected a clip"));
    }
}

TEST_F(AudioDeviceTest, AnEmptyClipLoadsButNeverPlays) {
    for (bool real : {false, true}) {
        // Needed on the second round, because open does nothing while the silent mode is already
        // open.
        mDevice.close();
        mDevice.open(real);
        int source = sourceWith(PcmClip{});
        // A handle other than 0 shows that the empty clip was accepted, unlike a malformed one, so
        // the source is silent for lack of samples.
        ASSERT_NE(mDevice.clipOf(source), 0);
        mDevice.play(source);
        EXPECT_FALSE(mDevice.isPlaying(source)) << (real ? "real" : "silent");
    }
}

TEST_F(AudioDeviceTest, UnloadingAClipStopsItsSources) {
    mDevice.open(false);
    int clip = mDevice.loadClip(tone(0.5));
    int source = mDevice.createSource();
    mDevice.setClip(source, clip);
    mDevice.play(source);
    // Unloading also clears the handle on the source, and the old handle then reports a length of
    // 0.
    mDevice.unloadClip(clip);
    EXPECT_FALSE(mDevice.isPlaying(source));
    EXPECT_EQ(mDevice.clipOf(source), 0);
    EXPECT_EQ(mDevice.clipSeconds(clip), 0.0);
}

TEST_F(AudioDeviceTest, DummyDriverOpensAMixer) {
    EXPECT_TRUE(mDevice.open());
    EXPECT_EQ(mDevice.mode(), AudioDevice::Mode::Real);
    EXPECT_EQ(mDevice.driverName(), "dummy");
    // A successful open logs one line too, which is why later tests expect exactly one.
    EXPECT_EQ(mLog.size(), 1u);
}

TEST_F(AudioDeviceTest, WithoutADeviceItPlaysSilentlyAndMixesNothing) {
    // Made and played before any open: the device already takes clips and sources while closed.
    int before = sourceWith(tone(0.5), true);
    mDevice.play(before);
    // SDL has no driver of this name, so starting its audio fails even though a real device is
    // asked for.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_FALSE(mDevice.open());
    EXPECT_EQ(mDevice.mode(), AudioDevice::Mode::Silent);
    EXPECT_EQ(mDevice.driverName(), "");
    ASSERT_EQ(mLog.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks the line's beginning and
    // leaves the reason in the brackets open.
    EXPECT_EQ(mLog[0].rfind("audio: no device, playing silently (", 0), 0u) << mLog[0];
    // No mixer runs on a thread of its own.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Clips loaded before and after keep their length and play on the game's clock.
    int after = sourceWith(tone(0.25));
    EXPECT_DOUBLE_EQ(mDevice.clipSeconds(mDevice.clipOf(after)), 0.25);
    EXPECT_DOUBLE_EQ(mDevice.clipSeconds(mDevice.clipOf(before)), 0.5);
    mDevice.play(after);
    EXPECT_TRUE(mDevice.isPlaying(before));
    EXPECT_TRUE(mDevice.isPlaying(after));
    mDevice.advance(0.2);
    EXPECT_TRUE(mDevice.isPlaying(after));
    // 0.2 + 0.1 is past the 0.25 of the second clip, while the first one loops and goes on.
    mDevice.advance(0.1);
    EXPECT_FALSE(mDevice.isPlaying(after));
    EXPECT_TRUE(mDevice.isPlaying(before));
    // The next open looks for the named driver again.
    mDevice.close();
    // Leaves only the second attempt's line to be counted.
    mLog.clear();
    EXPECT_FALSE(mDevice.open());
    ASSERT_EQ(mLog.size(), 1u);
    EXPECT_NE(mLog[0].find("no device"), std::string::npos) << mLog[0];
}

TEST_F(AudioDeviceTest, RealPlaybackEndsLoopsAndStops) {
    ASSERT_TRUE(mDevice.open());
    int once = sourceWith(tone(0.03));
    int looped = sourceWith(tone(0.03), true);
    mDevice.play(once);
    mDevice.play(looped);
    EXPECT_TRUE(mDevice.isPlaying(once));
    EXPECT_TRUE(mDevice.isPlaying(looped));
    // Waits on the mixer's thread, as advance isn't what moves playback here.
    EXPECT_TRUE(waitUntilStopped(once));
    EXPECT_TRUE(mDevice.isPlaying(looped));  // well past one length by now
    mDevice.stop(looped);
    // Checked without a wait: a stop must show at once to the caller, whatever the mixer is doing.
    EXPECT_FALSE(mDevice.isPlaying(looped));
    mDevice.play(once);  // and again
    EXPECT_TRUE(mDevice.isPlaying(once));
    mDevice.stop(once);
    EXPECT_FALSE(mDevice.isPlaying(once));
}

TEST_F(AudioDeviceTest, RealPlaybackConvertsOtherFormats) {
    ASSERT_TRUE(mDevice.open());
    for (auto [rate, channels] : {std::pair{22050, 1}, std::pair{48000, 2}, std::pair{11025, 2}}) {
        // Looping keeps the clip from running out before the check, however slowly the test runs.
        int source = sourceWith(tone(0.5, rate, channels), true);
        mDevice.play(source);
        EXPECT_TRUE(mDevice.isPlaying(source)) << rate << " Hz, " << channels << " channels";
        mDevice.stop(source);
        // Still only the line from open, so none of the formats caused a warning.
        EXPECT_EQ(mLog.size(), 1u) << mLog.back();
    }
}

TEST_F(AudioDeviceTest, ManySourcesPlayAtOnce) {
    ASSERT_TRUE(mDevice.open());
    int clip = mDevice.loadClip(tone(0.2));
    std::vector<int> sources;
    for (int i = 0; i < 40; ++i) {
        int source = mDevice.createSource();
        mDevice.setClip(source, clip);
        // Looped, so that the first sources can't end while the later ones are being started.
        mDevice.setLoop(source, true);
        mDevice.play(source);
        sources.push_back(source);
    }
    for (int source : sources) EXPECT_TRUE(mDevice.isPlaying(source)) << source;
    // A destroyed source hands its channel on without disturbing the others.
    mDevice.destroySource(sources[3]);
    EXPECT_FALSE(mDevice.isPlaying(sources[3]));
    int reused = mDevice.createSource();
    mDevice.setClip(reused, clip);
    mDevice.play(reused);
    EXPECT_TRUE(mDevice.isPlaying(reused));
    // Index 3 was destroyed above; the other 39 must have kept playing while its place was given
    // to a new source.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i != 3) {
            EXPECT_TRUE(mDevice.isPlaying(sources[i])) << i;
        }
    }
    // The device is shared, so these looping sources would otherwise stay behind for the tests
    // that follow.
    for (int source : sources) mDevice.destroySource(source);
    mDevice.destroySource(reused);
}

TEST_F(AudioDeviceTest, StateCarriesAcrossOpenAndClose) {
    mDevice.open(false);
    int music = sourceWith(tone(0.5), true);
    int effect = sourceWith(tone(0.5));
    mDevice.play(music);
    // Closing has to come first, because an open in silent mode would refuse to switch to a real
    // device.
    mDevice.close();
    ASSERT_TRUE(mDevice.open());
    // Music that ran silently is heard once a device is there; clips loaded earlier play.
    EXPECT_TRUE(mDevice.isPlaying(music));
    mDevice.play(effect);
    EXPECT_TRUE(mDevice.isPlaying(effect));
    mDevice.stop(effect);
    // Losing the device: the music goes on silently on the game clock.
    mDevice.close();
    EXPECT_EQ(mDevice.mode(), AudioDevice::Mode::Silent);
    EXPECT_TRUE(mDevice.isPlaying(music));
    // Six lengths of the clip, so only a loop that survived the change of mode can still be
    // playing.
    mDevice.advance(3.0);
    EXPECT_TRUE(mDevice.isPlaying(music));
    // It was stopped before the close, and losing the device must not start it again.
    EXPECT_FALSE(mDevice.isPlaying(effect));
}

TEST_F(AudioDeviceTest, SynthesisedSoundsPlay) {
    ASSERT_TRUE(mDevice.open());
    int source = sourceWith(platform::synthesize("card_drop"));
    // The length must be that of the clip as it was made, whatever format the mixer plays it in.
    EXPECT_DOUBLE_EQ(mDevice.clipSeconds(mDevice.clipOf(source)),
                     platform::synthesize("card_drop").seconds());
    mDevice.play(source);
    EXPECT_TRUE(mDevice.isPlaying(source));
    EXPECT_TRUE(waitUntilStopped(source));
}

}  // namespace
