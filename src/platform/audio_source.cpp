#include "platform/audio_source.h"

#include <map>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/synth.h"

namespace platform {

namespace {

// Sources can outlive the device at process exit (the engine's objects are static too); once the
// device is gone they must not call it.
bool gDeviceGone = false;

AudioDevice* device() {
    if (gDeviceGone) return nullptr;
    static AudioDevice& d = AudioDevice::instance();
    // Built after the device, so destroyed before it.
    static struct Guard {
        ~Guard() { gDeviceGone = true; }
    } guard;
    return &d;
}

struct ClipCache {
    std::map<std::string, AudioClipPtr> clips;
    std::map<std::string, bool> failed;
};

ClipCache& cache() {
    static ClipCache c;
    return c;
}

std::weak_ptr<int> gClockAlive;

}  // namespace

namespace {

AudioClipPtr loadClip(const std::string& name, const PcmClip& pcm) {
    ClipCache& c = cache();
    AudioDevice* d = device();
    if (!d) return nullptr;
    int id = d->loadClip(pcm);
    if (id == 0) {
        c.failed[name] = true;
        Log::warning(fmt::format("audio: clip \"{}\" could not be loaded", name));
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>(AudioClip{name, id, d->clipSeconds(id)});
    c.clips[name] = clip;
    return clip;
}

}  // namespace

AudioClipPtr AudioClips::get(const std::string& name) {
    ClipCache& c = cache();
    if (auto it = c.clips.find(name); it != c.clips.end()) return it->second;
    if (c.failed.count(name)) return nullptr;
    if (!device()) return nullptr;
    PcmClip pcm;
    try {
        pcm = synthesize(name);
    } catch (const std::exception& e) {
        c.failed[name] = true;
        Log::warning(fmt::format("audio: unknown clip \"{}\" ({})", name, e.what()));
        return nullptr;
    }
    return loadClip(name, pcm);
}

AudioClipPtr AudioClips::preload(const std::string& name, const PcmClip& pcm) {
    ClipCache& c = cache();
    if (auto it = c.clips.find(name); it != c.clips.end()) return it->second;
    return loadClip(name, pcm);
}

size_t AudioClips::count() {
    return cache().clips.size();
}

void installAudioClock() {
    if (!gClockAlive.expired()) return;
    // The hook owns the token: Engine::reset drops the hooks, the token expires, and the next
    // source installs the clock again.
    auto token = std::make_shared<int>(0);
    gClockAlive = token;
    engine().addFrameHook([token]() {
        if (AudioDevice* d = device()) d->advance(engine().deltaTime());
        return false;
    });
}

AudioSource::AudioSource() {
    installAudioClock();
    if (AudioDevice* d = device()) mSource = d->createSource();
}

AudioSource::~AudioSource() {
    release();
}

void AudioSource::onDestroy() {
    release();
}

void AudioSource::release() {
    if (mSource == 0) return;
    if (AudioDevice* d = device()) d->destroySource(mSource);
    mSource = 0;
}

void AudioSource::setClip(const AudioClipPtr& clip) {
    mClip = clip;
    if (AudioDevice* d = device(); d && mSource) d->setClip(mSource, clip ? clip->id : 0);
}

void AudioSource::setLoop(bool loop) {
    mLoop = loop;
    if (AudioDevice* d = device(); d && mSource) d->setLoop(mSource, loop);
}

void AudioSource::play() {
    if (mMute || !mClip) return;
    if (AudioDevice* d = device(); d && mSource) d->play(mSource);
}

void AudioSource::stop() {
    if (AudioDevice* d = device(); d && mSource) d->stop(mSource);
}

bool AudioSource::isPlaying() const {
    AudioDevice* d = device();
    return d && mSource && d->isPlaying(mSource);
}

void AudioSource::setMute(bool mute) {
    mMute = mute;
    if (mute) stop();
}

}  // namespace platform
