#pragma once
// The long music of the game, synthesised once by the native build and stored as Ogg Vorbis for
// the browser, which would otherwise spend the first second of every visit making it.
#include <cstdint>
#include <vector>

#include "platform/synth.h"

namespace bake {

// Ogg Vorbis of a clip at a quality of -0.1 to 1 (libvorbis' VBR scale); empty on failure. The
// stream keeps the clip's exact length in samples.
std::vector<uint8_t> encodeVorbis(const platform::PcmClip& clip, float quality);

}  // namespace bake
