// Procedural sound for the game: every effect and the background music are rendered from code,
// so the repo carries no audio files and headless runs still get real clips with real durations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 16-bit PCM, interleaved by channel.
struct PcmClip {
    int sampleRate = 44100;
    int channels = 2;
    std::vector<int16_t> samples;

    // Number of whole frames (one sample per channel).
    std::size_t frames() const;
    double seconds() const;
};

// Renders the named sound. Deterministic: the same name always gives the same samples.
// Throws std::invalid_argument for a name not in synthNames().
PcmClip synthesize(const std::string& name);

// Every name synthesize() accepts: "card_deal", "card_draw", "card_drop", "trump_set", "mindi", "win",
// "loss", "coin_jiggle", "button_tap", "dialog" and "music" (a seamless loop).
const std::vector<std::string>& synthNames();

}  // namespace platform
