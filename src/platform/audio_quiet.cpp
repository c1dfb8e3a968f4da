#include "platform/audio_quiet.h"

#include <dlfcn.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> gHeldBack{0};

// ALSA's error handler shape; the library formats nothing unless the handler does.
extern "C" void holdBackAlsaMessage(const char*, int, const char*, int, const char*, ...) {
    gHeldBack.fetch_add(1, std::memory_order_relaxed);
}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaHandler = int (*)(AlsaHandler);

}  // namespace

int quietAudioLibraries() {
    // SDL carries ALSA with it (linked, or loaded when audio starts); look it up rather than
    // depend on it, so a build without ALSA is unaffected.
    static bool done = false;
    if (!done) {
        done = true;
        void* setter = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler");
        if (!setter) {
            if (void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL))
                setter = dlsym(lib, "snd_lib_error_set_handler");
        }
        if (setter) reinterpret_cast<SetAlsaHandler>(setter)(holdBackAlsaMessage);
    }
    return gHeldBack.load(std::memory_order_relaxed);
}

}  // namespace platform
