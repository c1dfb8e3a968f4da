// Clips made elsewhere (the browser build synthesises in a worker) are found by name afterwards,
// and never replace a clip that is already loaded.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/audio_source.h"
#include "platform/synth.h"

namespace {

using platform::AudioClips;
using platform::PcmClip;

PcmClip silence(double seconds) {
    PcmClip clip;
    clip.samples.assign(static_cast<size_t>(seconds * clip.sampleRate) * clip.channels, 0);
    return clip;
}

TEST(ClipPreload, GetFindsThePreloadedClipAndAnEarlierClipStays) {
    platform::AudioDevice::instance().open(false);
    // Not a name the synthesiser knows: only the preload can have made it.
    auto made = AudioClips::preload("made_elsewhere", silence(0.5));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(AudioClips::get("made_elsewhere"), made);
    EXPECT_DOUBLE_EQ(made->seconds, 0.5);

    auto synthesised = AudioClips::get("card_drop");
    ASSERT_NE(synthesised, nullptr);
    EXPECT_EQ(AudioClips::preload("card_drop", silence(3.0)), synthesised);
    EXPECT_DOUBLE_EQ(AudioClips::get("card_drop")->seconds, platform::synthesize("card_drop").seconds());
}

TEST(ClipPreload, AMalformedClipIsRefused) {
    platform::AudioDevice::instance().open(false);
    PcmClip odd;
    odd.channels = 2;
    odd.samples = {1, 2, 3};  // half a frame short
    EXPECT_EQ(AudioClips::preload("odd_clip", odd), nullptr);
    EXPECT_EQ(AudioClips::get("odd_clip"), nullptr);
}

}  // namespace
