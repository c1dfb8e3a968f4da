#include "platform/audio_source.h"

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/disk_cache.h"
#include "platform/engine.h"
#include "platform/frame_diff.h"
#include "platform/log.h"
#include "platform/synth.h"

namespace platform {

namespace {

// Sources can outlive the device at process exit (the engine's objects are static too); once the
// device is gone they must not call it.
bool gDeviceGone = false;

// Null once the guard is destroyed at exit, so callers test the result each time. The flag is a
// plain bool and can still be read then.
AudioDevice* device() {
    if (gDeviceGone) return nullptr;
    static AudioDevice& d = AudioDevice::instance();
    // Built after the device, so destroyed before it.
    static struct Guard {
        ~Guard() { gDeviceGone = true; }
    } guard;
    return &d;
}

// Rendered clips kept on disk between runs (see AudioClips::setDiskCache).
struct DiskCache {
    // Empty means no disk cache.
    std::string folder;
    std::string version;
};
DiskCache& disk() {
    static DiskCache d;
    return d;
}

// Far more than any effect or tune the game makes (a minute of stereo at 48 kHz is 11 MB).
constexpr uint64_t MAX_CACHED_CLIP_BYTES = 64u * 1024 * 1024;

// The version goes into the key: version "3" and name "click" give the fingerprint of
// "sound|3|click".
uint64_t clipKey(const std::string& name) {
    std::string id = "sound|" + disk().version + "|" + name;
    return fingerprint(id.data(), id.size());
}

// The clip from the disk cache, or else rendered (and saved there).
PcmClip renderClip(const std::string& name) {
    const std::string file = disk().folder.empty() ? "" : disk().folder + "/" + name + ".pcm";
    std::vector<uint8_t> bytes;
    if (!file.empty() && readCacheFile(file, clipKey(name), bytes, MAX_CACHED_CLIP_BYTES) &&
        bytes.size() >= 8 && (bytes.size() - 8) % sizeof(int16_t) == 0) {
        PcmClip pcm;
        int32_t head[2];
        std::memcpy(head, bytes.data(), sizeof head);
        if (head[0] > 0 && head[0] <= 192000 && head[1] > 0 && head[1] <= 8) {
            pcm.sampleRate = head[0];
            pcm.channels = head[1];
            pcm.samples.resize((bytes.size() - 8) / sizeof(int16_t));
            std::memcpy(pcm.samples.data(), bytes.data() + 8, bytes.size() - 8);
            if (pcm.samples.size() % static_cast<size_t>(pcm.channels) == 0) return pcm;
        }
    }
    PcmClip pcm = synthesize(name);
    if (!file.empty()) {
        std::vector<uint8_t> out(8 + pcm.samples.size() * sizeof(int16_t));
        int32_t head[2] = {pcm.sampleRate, pcm.channels};
        std::memcpy(out.data(), head, sizeof head);
        if (!pcm.samples.empty())
            std::memcpy(out.data() + 8, pcm.samples.data(), pcm.samples.size() * sizeof(int16_t));
        writeCacheFile(file, clipKey(name), out.data(), out.size());
    }
    return pcm;
}

struct ClipCache {
    std::map<std::string, AudioClipPtr> clips;
    std::map<std::string, bool> failed;
    std::set<std::string> expected;
    // Sources holding a clip that has not come yet.
    std::set<AudioSource*> waiting;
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
    // A device that is gone does not mark the name as failed.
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
    if (c.expected.count(name)) {
        auto clip = std::make_shared<AudioClip>(AudioClip{name, 0, 0.0});
        c.clips[name] = clip;
        return clip;
    }
    PcmClip pcm;
    try {
        pcm = renderClip(name);
    } catch (const std::exception& e) {
        c.failed[name] = true;
        Log::warning(fmt::format("audio: unknown clip \"{}\" ({})", name, e.what()));
        return nullptr;
    }
    return loadClip(name, pcm);
}

AudioClipPtr AudioClips::preload(const std::string& name, const PcmClip& pcm) {
    ClipCache& c = cache();
    c.expected.erase(name);
    auto it = c.clips.find(name);
    if (it == c.clips.end()) return loadClip(name, pcm);
    AudioClipPtr clip = it->second;
    if (clip->id != 0) return clip;
    // The expected clip has come: the sources that hold it hear it from now on.
    AudioDevice* d = device();
    const int id = d ? d->loadClip(pcm) : 0;
    if (id == 0) {
        Log::warning(fmt::format("audio: clip \"{}\" could not be loaded", name));
        return clip;
    }
    clip->id = id;
    clip->seconds = d->clipSeconds(id);
    const std::set<AudioSource*> waiting = c.waiting;
    for (AudioSource* s : waiting)
        if (s->clip() == clip) s->clipArrived();
    return clip;
}

void AudioClips::expect(const std::string& name) {
    ClipCache& c = cache();
    if (!c.clips.count(name)) c.expected.insert(name);
}

void AudioClips::setDiskCache(const std::string& folder, const std::string& version) {
    // Folder "cache" with version "3" becomes "cache/sound-3"; if either is empty the cache is
    // off.
    disk() = {folder.empty() || version.empty() ? "" : folder + "/sound-" + version, version};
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
    // Without the clock, a one-shot played in Silent mode would never end.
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
    cache().waiting.erase(this);
    if (mSource == 0) return;
    if (AudioDevice* d = device()) d->destroySource(mSource);
    mSource = 0;
}

void AudioSource::setClip(const AudioClipPtr& clip) {
    mClip = clip;
    mPlayWanted = false;
    if (clip && clip->id == 0)
        cache().waiting.insert(this);
    else
        cache().waiting.erase(this);
    if (AudioDevice* d = device(); d && mSource) d->setClip(mSource, clip ? clip->id : 0);
}

void AudioSource::clipArrived() {
    cache().waiting.erase(this);
    AudioDevice* d = device();
    if (!d || !mSource || !mClip) return;
    d->setClip(mSource, mClip->id);
    d->setLoop(mSource, mLoop);
    // A sound effect that was due then is not played late; the music is.
    if (mPlayWanted && mLoop && !mMute) d->play(mSource);
    mPlayWanted = false;
}

void AudioSource::setLoop(bool loop) {
    mLoop = loop;
    if (AudioDevice* d = device(); d && mSource) d->setLoop(mSource, loop);
}

void AudioSource::play() {
    if (mMute || !mClip) return;
    if (mClip->id == 0) {
        mPlayWanted = true;
        return;
    }
    if (AudioDevice* d = device(); d && mSource) d->play(mSource);
}

void AudioSource::stop() {
    mPlayWanted = false;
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
