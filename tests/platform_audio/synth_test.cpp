/*
 * Renders the sounds through platform::synthesize and checks the PCM that comes back: length,
 * loudness, clipping, DC offset, silence at the ends and repeatability. One table of expected
 * durations serves both the name check and the per-sound limits, so a new name in synthNames()
 * needs a row there. The effects run through a parameterized suite, while the music is rendered
 * once in its own test, which also checks the loop seam and looks for quiet stretches.
 */
#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace {

using platform::PcmClip;

// Peaks and limits are fractions of this. A sample of -32768 would give 32768 / 32767, just above
// 1.0.
constexpr double FULL_SCALE = 32767.0;

struct Expected {
    const char* name;
    double minSeconds;
    double maxSeconds;
};

const Expected EXPECTED[] = {
    {"card_deal", 0.1, 0.4},   {"card_draw", 0.1, 0.4}, {"card_drop", 0.08, 0.4}, {"trump_set", 0.5, 1.5},
    {"mindi", 0.6, 1.8},       {"win", 1.2, 2.0},       {"loss", 0.9, 1.6},       {"coin_jiggle", 0.3, 1.0},
    {"button_tap", 0.03, 0.2}, {"dialog", 0.15, 0.6},   {"music", 16.0, 30.0},
};

// A missing row throws, so the test fails with the sound's name instead of running against default
// bounds.
const Expected& expectedFor(const std::string& name) {
    for (const Expected& e : EXPECTED) {
        if (name == e.name) return e;
    }
    throw std::logic_error("no expectation for " + name);
}

double peakOf(const PcmClip& clip, int channel) {
    int peak = 0;
    // Samples are interleaved left, right, so channel 0 reads the even indexes and channel 1 the
    // odd ones. An empty clip gives a peak of 0.
    for (std::size_t i = static_cast<std::size_t>(channel); i < clip.samples.size(); i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(clip.samples[i])));
    }
    return peak / FULL_SCALE;
}

TEST(SynthNames, CoverExactlyTheGameSounds) {
    std::set<std::string> expected;
    for (const Expected& e : EXPECTED) expected.insert(e.name);
    const auto& names = platform::synthNames();
    // Comparing as sets ignores order but also hides duplicates, which is why the sizes are
    // compared afterwards.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size()) << "a name is listed twice";
}

TEST(Synthesize, RejectsUnknownNames) {
    for (const char* bad : {"", "Music", "card deal", "win ", "explosion"}) {
        EXPECT_THROW(platform::synthesize(bad), std::invalid_argument) << '"' << bad << '"';
    }
}

TEST(PcmClip, DurationCountsWholeFrames) {
    PcmClip clip;
    // 88201 samples over two channels make 44100 whole frames, exactly one second.
    clip.samples.assign(44100 * 2 + 1, 0);  // a stray half frame does not count
    EXPECT_EQ(clip.frames(), 44100u);
    EXPECT_DOUBLE_EQ(clip.seconds(), 1.0);
    clip.channels = 1;
    clip.sampleRate = 22050;
    // In mono each of the 88201 samples is a frame, and 88201 / 22050 is four seconds plus one
    // frame.
    EXPECT_DOUBLE_EQ(clip.seconds(), 4.0 + 1.0 / 22050);
    clip.channels = 0;
    // No channels or no sample rate must give 0 seconds, not a division by zero.
    EXPECT_EQ(clip.seconds(), 0.0);
    clip.channels = 2;
    clip.sampleRate = 0;
    EXPECT_EQ(clip.seconds(), 0.0);
}

// Checks shared by every sound, music included.
void expectSaneClip(const std::string& name, const PcmClip& clip) {
    const Expected& e = expectedFor(name);
    EXPECT_EQ(clip.sampleRate, 44100);
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(clip.channels, 2);
    ASSERT_FALSE(clip.samples.empty());
    EXPECT_EQ(clip.samples.size() % 2, 0u);
    EXPECT_GE(clip.seconds(), e.minSeconds);
    EXPECT_LE(clip.seconds(), e.maxSeconds);

    // Loud enough, never clipped, and both speakers get something.
    double peak = std::max(peakOf(clip, 0), peakOf(clip, 1));
    EXPECT_GE(peak, 0.3);
    EXPECT_LE(peak, 1.0);
    EXPECT_EQ(std::count(clip.samples.begin(), clip.samples.end(), int16_t{-32768}), 0);
    EXPECT_GT(peakOf(clip, 0), 0.05);
    EXPECT_GT(peakOf(clip, 1), 0.05);

    double sum = 0.0;
    for (int16_t s : clip.samples) sum += s;
    // The mean runs over both channels together and may be at most about 328 steps away from zero.
    EXPECT_LT(std::fabs(sum / static_cast<double>(clip.samples.size())), 0.01 * FULL_SCALE) << "DC offset";
}

std::vector<std::string> effectNames() {
    std::vector<std::string> out;
    for (const std::string& name : platform::synthNames()) {
        if (name != "music") out.push_back(name);
    }
    return out;
}

class EveryEffect : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryEffect, IsASaneStereoClip) {
    expectSaneClip(GetParam(), platform::synthesize(GetParam()));
}

TEST_P(EveryEffect, StartsAndEndsInSilence) {
    const PcmClip clip = platform::synthesize(GetParam());
    const std::size_t n = clip.samples.size();
    // Keeps n - 2 from wrapping around and the first and last frames apart.
    ASSERT_GE(n, 4u);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, n - 2, n - 1}) {
        EXPECT_LE(std::abs(clip.samples[i]), 0.01 * FULL_SCALE) << "sample " << i;
    }
}

TEST_P(EveryEffect, IsTheSameEveryTime) {
    // Two renders in one process must match sample for sample, so state carried over from one call
    // to the next would show here.
    EXPECT_TRUE(platform::synthesize(GetParam()).samples == platform::synthesize(GetParam()).samples);
}

// The names become test name suffixes, where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Synth, EveryEffect, ::testing::ValuesIn(effectNames()),
                         [](const auto& info) { return info.param; });

// The music takes a while to render (much longer in sanitizer builds), so it is rendered once here.
TEST(Music, IsASeamlessLoop) {
    const PcmClip clip = platform::synthesize("music");
    expectSaneClip("music", clip);
    const std::size_t frames = clip.frames();
    // More than a second of audio also guarantees that the step list and the quarter-second
    // windows below are not empty.
    ASSERT_GT(frames, 44100u);

    for (int c = 0; c < 2; ++c) {
        auto at = [&](std::size_t frame) { return static_cast<int>(clip.samples[frame * 2 + c]); };
        std::vector<int> steps;
        steps.reserve(frames);
        for (std::size_t i = 1; i < frames; ++i) steps.push_back(std::abs(at(i) - at(i - 1)));
        // Puts the 99th percentile step in its sorted place without sorting the rest; with 1000
        // steps that is index 990. The jump from the last frame back to the first may be no larger
        // than this.
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
        int p99 = steps[steps.size() * 99 / 100];
        int seam = std::abs(at(0) - at(frames - 1));
        EXPECT_LE(seam, p99) << "channel " << c;
        // Starts near a zero crossing, so the first play does not click either.
        EXPECT_LE(std::abs(at(0)), 0.02 * FULL_SCALE) << "channel " << c;
    }

    // No fade and no gap anywhere: either would be heard as a hole every time round.
    const std::size_t window = 44100 / 4;
    // Windows of 11025 frames lie end to end; a remainder shorter than one window is not measured.
    for (std::size_t start = 0; start + window <= frames; start += window) {
        double energy = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            double l = clip.samples[2 * i], r = clip.samples[2 * i + 1];
            energy += l * l + r * r;
        }
        double rms = std::sqrt(energy / (2.0 * static_cast<double>(window))) / FULL_SCALE;
        EXPECT_GT(rms, 0.01) << "quarter second starting at frame " << start;
    }
}

}  // namespace
