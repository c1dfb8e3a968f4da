// The sound half of the browser build: the game's synthesiser on its own, run by the page in a
// worker while it loads, so the page's own thread never waits for the music to be made.
#include <emscripten/emscripten.h>

#include <stdexcept>
#include <string>

#include "platform/synth.h"

namespace {
platform::PcmClip gClip;  // the last clip made, until the next call
std::string gNames;
}  // namespace

extern "C" {

// Every clip's name, comma-separated.
EMSCRIPTEN_KEEPALIVE const char* mindi_synth_names() {
    gNames.clear();
    for (const std::string& n : platform::synthNames()) gNames += (gNames.empty() ? "" : ",") + n;
    return gNames.c_str();
}

// Makes one clip: its samples (interleaved 16-bit) stay valid until the next call; frames,
// channels and sample rate go to out[0..2]. nullptr for a name the synthesiser does not know.
EMSCRIPTEN_KEEPALIVE const int16_t* mindi_synth(const char* name, int* out) {
    try {
        gClip = platform::synthesize(name ? name : "");
    } catch (const std::exception&) {
        return nullptr;
    }
    out[0] = static_cast<int>(gClip.frames());
    out[1] = gClip.channels;
    out[2] = gClip.sampleRate;
    return gClip.samples.data();
}
}
