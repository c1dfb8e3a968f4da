// The audio device of the browser build: clips become Web Audio buffers and every source is a
// voice of the page's AudioContext. Browsers start sound only after the player touches the page;
// until then (and always when sound is off) sources play on the game's clock alone, as in a
// headless run. A source's state follows the game's clock in every mode, so a stalled tab or a
// muted phone never changes what the game sees.
#include <fmt/core.h>

#include <cmath>
#include <limits>

#include "platform/audio.h"
#include "platform/web/page.h"

namespace platform {

struct AudioDevice::Clip {
    double seconds = 0.0;
    int handle = 0;  // the page's AudioBuffer; 0 while sound is off
    PcmClip pcm;     // kept until the page has the buffer
};

struct AudioDevice::Source {
    int clip = 0;
    bool loop = false;
    bool playing = false;
    bool playingLoop = false;
    double elapsed = 0.0;
    int channel = -1;  // the page's voice
};

AudioDevice& AudioDevice::instance() {
    static AudioDevice device;
    return device;
}

AudioDevice::AudioDevice() = default;

AudioDevice::~AudioDevice() {
    close();
}

void AudioDevice::setLogger(std::function<void(const std::string&)> logger) {
    mLogger = std::move(logger);
}

void AudioDevice::log(const std::string& line) {
    if (mLogger) {
        mLogger(line);
    } else {
        fmt::print(stderr, "{}\n", line);
    }
}

void AudioDevice::buildChunk(Clip& clip) {
    if (mMode != Mode::Real || clip.handle || clip.pcm.samples.empty()) return;
    clip.handle = mindi_audio_clip(clip.pcm.samples.data(), static_cast<int>(clip.pcm.frames()),
                                   clip.pcm.channels, clip.pcm.sampleRate);
    if (!clip.handle) {
        log("audio: warning: the page refused a clip");
        return;
    }
    clip.pcm = PcmClip{};  // the page holds the samples now
}

bool AudioDevice::open(bool allowReal) {
    if (mOpened) return mMode == Mode::Real;
    mOpened = true;
    mMode = Mode::Silent;
    if (!allowReal) {
        log("audio: sound output off, playing silently");
        return false;
    }
    mMode = Mode::Real;
    mDriver = "webaudio";
    log("audio: device opened (driver webaudio; sound starts with the first touch)");
    for (auto& [id, clip] : mClips) buildChunk(*clip);
    // Looping sources (the music) that ran silently carry on audibly.
    for (auto& [id, source] : mSources) {
        auto it = mClips.find(source.clip);
        if (source.playing && source.playingLoop && it != mClips.end() && it->second->handle)
            mindi_audio_play(source.channel, it->second->handle, 1);
    }
    return true;
}

void AudioDevice::close() {
    if (!mOpened) return;
    if (mMode == Mode::Real)
        for (auto& [id, source] : mSources) mindi_audio_stop(source.channel);
    mMode = Mode::Silent;
    mOpened = false;
    mDriver.clear();
}

int AudioDevice::loadClip(const PcmClip& pcm) {
    if (pcm.channels < 1 || pcm.channels > 8 || pcm.sampleRate < 8000 || pcm.sampleRate > 384000 ||
        pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0 ||
        pcm.samples.size() * sizeof(int16_t) >
            static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 8)) {
        log(fmt::format("audio: warning: rejected a clip ({} channels, {} Hz, {} samples)", pcm.channels,
                        pcm.sampleRate, pcm.samples.size()));
        return 0;
    }
    auto clip = std::make_unique<Clip>();
    clip->pcm = pcm;
    clip->seconds = pcm.seconds();
    buildChunk(*clip);
    int id = mNextClipId++;
    mClips.emplace(id, std::move(clip));
    return id;
}

void AudioDevice::unloadClip(int clipId) {
    auto it = mClips.find(clipId);
    if (it == mClips.end()) return;
    for (auto& [id, source] : mSources) {
        if (source.clip == clipId) {
            stop(id);
            source.clip = 0;
        }
    }
    if (it->second->handle) mindi_handle_release(it->second->handle);
    mClips.erase(it);
}

double AudioDevice::clipSeconds(int clipId) const {
    auto it = mClips.find(clipId);
    return it == mClips.end() ? 0.0 : it->second->seconds;
}

AudioDevice::Source* AudioDevice::findSource(int source) {
    auto it = mSources.find(source);
    return it == mSources.end() ? nullptr : &it->second;
}

const AudioDevice::Source* AudioDevice::findSource(int source) const {
    auto it = mSources.find(source);
    return it == mSources.end() ? nullptr : &it->second;
}

int AudioDevice::createSource() {
    Source source;
    int id = mNextSourceId++;
    source.channel = id;
    mSources.emplace(id, source);
    return id;
}

void AudioDevice::destroySource(int source) {
    if (!findSource(source)) return;
    stop(source);
    mSources.erase(source);
}

void AudioDevice::setClip(int source, int clipId) {
    Source* s = findSource(source);
    if (!s) return;
    if (clipId != 0 && mClips.find(clipId) == mClips.end()) clipId = 0;
    if (s->clip == clipId) return;
    stop(source);
    s->clip = clipId;
}

void AudioDevice::setLoop(int source, bool loop) {
    if (Source* s = findSource(source)) s->loop = loop;
}

void AudioDevice::play(int source) {
    Source* s = findSource(source);
    if (!s) return;
    auto it = mClips.find(s->clip);
    if (it == mClips.end()) return;
    const Clip& clip = *it->second;
    s->playingLoop = s->loop;
    s->elapsed = 0.0;
    s->playing = clip.seconds > 0.0;
    // A second play() restarts the voice, as on the desktop.
    if (mMode == Mode::Real && clip.handle) mindi_audio_play(s->channel, clip.handle, s->playingLoop ? 1 : 0);
}

void AudioDevice::stop(int source) {
    Source* s = findSource(source);
    if (!s) return;
    s->playing = false;
    s->elapsed = 0.0;
    if (mMode == Mode::Real) mindi_audio_stop(s->channel);
}

bool AudioDevice::isPlaying(int source) const {
    const Source* s = findSource(source);
    return s && s->playing;
}

int AudioDevice::clipOf(int source) const {
    const Source* s = findSource(source);
    return s ? s->clip : 0;
}

bool AudioDevice::isLooping(int source) const {
    const Source* s = findSource(source);
    return s && s->loop;
}

void AudioDevice::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    for (auto& [id, source] : mSources) {
        if (!source.playing) continue;
        auto it = mClips.find(source.clip);
        double length = it == mClips.end() ? 0.0 : it->second->seconds;
        source.elapsed += seconds;
        if (length <= 0.0) {
            source.playing = false;
        } else if (source.playingLoop) {
            source.elapsed = std::fmod(source.elapsed, length);
        } else if (source.elapsed >= length) {
            source.playing = false;
            source.elapsed = 0.0;
        }
    }
}

}  // namespace platform
