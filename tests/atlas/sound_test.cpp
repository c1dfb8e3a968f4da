// The baked music: Ogg Vorbis that decodes to the clip's own length, rate and channels, and
// sounds like it.
#include "sound.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

namespace {

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t readMemory(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

TEST(BakedSound, VorbisKeepsTheClipsLengthAndShape) {
    platform::PcmClip clip;
    clip.sampleRate = 44100;
    clip.channels = 2;
    const size_t frames = 44100 + 1234;  // not a whole number of blocks
    for (size_t i = 0; i < frames; ++i) {
        auto s = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
        clip.samples.push_back(s);
        clip.samples.push_back(static_cast<int16_t>(-s));
    }
    std::vector<uint8_t> ogg = bake::encodeVorbis(clip, 0.3f);
    ASSERT_GT(ogg.size(), 1000u);
    Memory m{&ogg};
    OggVorbis_File vf;
    ov_callbacks cb{readMemory, nullptr, nullptr, nullptr};
    ASSERT_EQ(ov_open_callbacks(&m, &vf, nullptr, 0, cb), 0);
    vorbis_info* info = ov_info(&vf, -1);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->rate, 44100);
    std::vector<int16_t> back;
    char buf[8192];
    int section = 0;
    for (long n; (n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0;)
        back.insert(back.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + n));
    ov_clear(&vf);
    ASSERT_EQ(back.size(), clip.samples.size());  // the end of the stream trims the last block
    double error = 0, power = 0;
    for (size_t i = 0; i < back.size(); ++i) {
        error += std::pow(double(back[i]) - clip.samples[i], 2);
        power += std::pow(double(clip.samples[i]), 2);
    }
    EXPECT_LT(error / power, 0.01);  // better than 20 dB signal to noise
}

TEST(BakedSound, NoEncoderForClipsItCannotHold) {
    platform::PcmClip clip;
    clip.channels = 6;
    clip.samples.assign(600, 0);
    EXPECT_TRUE(bake::encodeVorbis(clip, 0.3f).empty());
}

}  // namespace
