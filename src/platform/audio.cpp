/*
 * Plays PCM clips through SDL_mixer and keeps a record of what each source is playing, so that
 * playback state goes on without a device. Clips and sources sit in maps under integer ids; play()
 * looks up the source's clip, restarts its clock state and, in Real mode, starts the clip's chunk
 * on the mixer channel the source has held since it was created. Clips and sources may be made
 * before or after open(), which builds the chunks and channels still owing. The clock state runs
 * in both modes, so looping sources survive a switch between them.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/audio_quiet.h"

namespace platform {

namespace {

constexpr int WANTED_RATE = 44100;
constexpr int WANTED_CHANNELS = 2;
constexpr int CHUNK_SIZE = 1024;
constexpr int MIN_MIXER_CHANNELS = 16;

// The low byte of an SDL format is its bit size: AUDIO_S16SYS gives 16 / 8 = 2.
int bytesPerSample(Uint16 format) {
    return static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8;
}

}  // namespace

struct AudioDevice::Clip {
    PcmClip pcm;
    // Worked out at load time, so it still holds once the samples are released.
    double seconds = 0.0;
    // Device-format copy, only when the device's format differs from the clip's.
    std::vector<Uint8> converted;
    // Points into pcm.samples or converted without owning them; neither buffer may be resized
    // while this is set.
    Mix_Chunk* chunk = nullptr;
};

struct AudioDevice::Source {
    int clip = 0;
    bool loop = false;
    // State of the current play, kept on the game's clock in every mode.
    bool playing = false;
    // The loop flag as it was at play(); a later setLoop() leaves the current play alone.
    bool playingLoop = false;
    double elapsed = 0.0;
    // Reserved from createSource() to destroySource(), in Silent mode too, so open() can use it at
    // once.
    int channel = -1;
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

// Records the format the mixer reports, which may differ from the one asked for. On failure the
// SDL audio subsystem may still be up, and the caller has to shut it down.
bool AudioDevice::tryOpenMixer(std::string& error) {
    if (!mSdlAudioInitialised) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        mSdlAudioInitialised = true;
    }
    if (Mix_OpenAudio(WANTED_RATE, AUDIO_S16SYS, WANTED_CHANNELS, CHUNK_SIZE) != 0) {
        error = Mix_GetError();
        return false;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || rate <= 0 || channels <= 0) {
        error = fmt::format("the mixer reports no usable format ({})", Mix_GetError());
        Mix_CloseAudio();
        return false;
    }
    mDeviceRate = rate;
    mDeviceFormat = format;
    mDeviceChannels = channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    mDriver = driver ? driver : "";
    return true;
}

// The mixer re-initialises the audio subsystem when it opens, with whatever driver the hint names, so a
// retry on another driver needs the subsystem fully down first.
void AudioDevice::shutDownSdlAudio() {
    // The subsystem is reference counted, so one quit may not bring it down; the bound keeps the
    // loop finite.
    for (int i = 0; i < 64 && SDL_WasInit(SDL_INIT_AUDIO) != 0; ++i) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mSdlAudioInitialised = false;
}

bool AudioDevice::open(bool allowReal) {
    if (mOpened) return mMode == Mode::Real;
    mOpened = true;
    mMode = Mode::Silent;
    // mNoDevice stays false on this path, so clips keep their samples and can be heard after
    // close() and a new open().
    if (!allowReal) {
        log("audio: sound output off, playing silently");
        return false;
    }
    // Probing for a device must not spill the sound library's own lines onto the terminal.
    quietAudioLibraries();
    std::string error;
    if (tryOpenMixer(error)) {
        mMode = Mode::Real;
        log(fmt::format("audio: device opened (driver {}, {} Hz, {} channels)", mDriver, mDeviceRate,
                        mDeviceChannels));
    } else {
        // Typically no sound card. Nothing is heard, so nothing is mixed: no mixer thread, and no
        // samples kept (a clip keeps its length, which is all that playing silently needs).
        shutDownSdlAudio();
        mDriver.clear();
        mNoDevice = true;
        for (auto& [id, clip] : mClips) releaseSamples(*clip);
        log(fmt::format("audio: no device, playing silently ({})", error));
    }
    if (mMode != Mode::Real) return false;

    mAllocatedChannels = 0;
    // Covers sources created while silent: with 20 channels handed out, 20 are allocated rather
    // than 16.
    ensureChannels(std::max(MIN_MIXER_CHANNELS, mNextChannel));
    for (auto& [id, clip] : mClips) buildChunk(*clip);
    // Looping sources (the music) that ran silently carry on audibly.
    for (auto& [id, source] : mSources) {
        // A one-shot begun in silence is not resumed, and a loop starts from its beginning, not
        // from elapsed.
        if (source.playing && source.playingLoop) {
            auto it = mClips.find(source.clip);
            if (it != mClips.end() && it->second->chunk)
                Mix_PlayChannel(source.channel, it->second->chunk, -1);
        }
    }
    return true;
}

void AudioDevice::close() {
    if (!mOpened) return;
    if (mMode == Mode::Real) {
        Mix_HaltChannel(-1);
        // Done while the mixer is still open. It also drops the converted copies, which fit only
        // this device's format; the next open() builds new ones.
        for (auto& [id, clip] : mClips) freeChunk(*clip);
        Mix_CloseAudio();
    }
    if (mSdlAudioInitialised) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mSdlAudioInitialised = false;
    }
    mMode = Mode::Silent;
    // A later open() looks for a device again; clips loaded from now on keep their samples.
    mNoDevice = false;
    mOpened = false;
    mAllocatedChannels = 0;
    mDriver.clear();
}

void AudioDevice::ensureChannels(int needed) {
    if (mMode != Mode::Real || needed <= mAllocatedChannels) return;
    // Growth at least doubles: needing 17 with 16 allocated gives max(17, 16, 32) = 32.
    int count = std::max({needed, MIN_MIXER_CHANNELS, mAllocatedChannels * 2});
    mAllocatedChannels = Mix_AllocateChannels(count);
}

// Freed channels are reused first, so the numbering never goes beyond the largest number of
// sources alive at once.
int AudioDevice::takeChannel() {
    if (!mFreeChannels.empty()) {
        int channel = mFreeChannels.back();
        mFreeChannels.pop_back();
        return channel;
    }
    return mNextChannel++;
}

// On any failure the chunk stays null; the clip remains loaded and play() still runs its clock
// state.
void AudioDevice::buildChunk(Clip& clip) {
    if (mMode != Mode::Real || clip.chunk || clip.pcm.samples.empty()) return;
    const PcmClip& pcm = clip.pcm;
    std::size_t bytes = pcm.samples.size() * sizeof(int16_t);
    if (mDeviceFormat == AUDIO_S16SYS && mDeviceChannels == pcm.channels && mDeviceRate == pcm.sampleRate) {
        // The mixer plays straight from the clip's own buffer.
        clip.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(pcm.samples.data())),
                                       static_cast<Uint32>(bytes));
    } else {
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(pcm.channels), pcm.sampleRate,
                              mDeviceFormat, static_cast<Uint8>(mDeviceChannels), mDeviceRate) < 0) {
            log(fmt::format("audio: warning: cannot convert a clip to the device format ({})",
                            SDL_GetError()));
            return;
        }
        // SDL converts in place, so the buffer needs room for the largest stage: 1000 bytes with a
        // len_mult of 2 take 2000.
        clip.converted.assign(bytes * static_cast<std::size_t>(std::max(1, cvt.len_mult)), 0);
        std::memcpy(clip.converted.data(), pcm.samples.data(), bytes);
        cvt.buf = clip.converted.data();
        cvt.len = static_cast<int>(bytes);
        std::size_t outBytes = bytes;
        if (cvt.needed) {
            if (SDL_ConvertAudio(&cvt) != 0) {
                log(fmt::format("audio: warning: clip conversion failed ({})", SDL_GetError()));
                clip.converted.clear();
                return;
            }
            outBytes = static_cast<std::size_t>(cvt.len_cvt);
        }
        // Whole frames only.
        std::size_t frame = static_cast<std::size_t>(bytesPerSample(mDeviceFormat) * mDeviceChannels);
        // With 16-bit stereo a frame is 2 * 2 = 4 bytes, so 4099 bytes are cut to 4096.
        outBytes -= outBytes % frame;
        // Must come before the chunk is made, because the chunk keeps this buffer's address and
        // length.
        clip.converted.resize(outBytes);
        if (outBytes == 0) return;
        clip.chunk = Mix_QuickLoad_RAW(clip.converted.data(), static_cast<Uint32>(outBytes));
    }
    if (!clip.chunk) log(fmt::format("audio: warning: the mixer refused a clip ({})", Mix_GetError()));
}

void AudioDevice::freeChunk(Clip& clip) {
    if (clip.chunk) {
        // Halts any channel still playing it; the samples belong to the clip, not to the chunk.
        Mix_FreeChunk(clip.chunk);
        clip.chunk = nullptr;
    }
    clip.converted.clear();
    clip.converted.shrink_to_fit();
}

// The chunk goes first because it may point straight into pcm.samples. clear() alone would keep
// the memory allocated.
void AudioDevice::releaseSamples(Clip& clip) {
    freeChunk(clip);
    clip.pcm.samples.clear();
    clip.pcm.samples.shrink_to_fit();
}

// The channel check comes first, which keeps the modulo from dividing by zero. The size limit,
// 268,435,455 bytes, lets the byte count fit the int that buildChunk() passes to SDL.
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
    clip->seconds = pcm.seconds();
    if (mNoDevice) {
        clip->pcm.sampleRate = pcm.sampleRate;
        clip->pcm.channels = pcm.channels;
    } else {
        clip->pcm = pcm;
    }
    buildChunk(*clip);
    // Ids only count up, so an old id finds nothing rather than some newer clip.
    int id = mNextClipId++;
    mClips.emplace(id, std::move(clip));
    return id;
}

void AudioDevice::unloadClip(int clipId) {
    auto it = mClips.find(clipId);
    if (it == mClips.end()) return;
    // Sources are stopped and detached before the samples go, since the mixer may be reading them.
    for (auto& [id, source] : mSources) {
        if (source.clip == clipId) {
            stop(id);
            source.clip = 0;
        }
    }
    freeChunk(*it->second);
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
    source.channel = takeChannel();
    // Channels count from 0, so channel 16 needs 17 of them. In Silent mode this does nothing and
    // open() catches up.
    ensureChannels(source.channel + 1);
    int id = mNextSourceId++;
    mSources.emplace(id, source);
    return id;
}

void AudioDevice::destroySource(int source) {
    Source* s = findSource(source);
    if (!s) return;
    stop(source);
    // Only after stop(), so the next owner gets a quiet channel, and before erase(), which leaves
    // s dangling.
    mFreeChannels.push_back(s->channel);
    mSources.erase(source);
}

void AudioDevice::setClip(int source, int clipId) {
    Source* s = findSource(source);
    if (!s) return;
    // An unknown id counts as no clip. Setting the clip already held returns below without
    // interrupting it.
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
    // A clip of zero length never counts as playing.
    s->playing = clip.seconds > 0.0;
    if (mMode != Mode::Real) return;
    if (!clip.chunk) {
        Mix_HaltChannel(s->channel);
        return;
    }
    // Playing on a busy channel restarts it, which is what a second play() means.
    if (Mix_PlayChannel(s->channel, clip.chunk, s->playingLoop ? -1 : 0) < 0 && !mPlayErrorLogged) {
        // Nothing resets this flag, so a failure that repeats on every play is logged once.
        mPlayErrorLogged = true;
        log(fmt::format("audio: warning: cannot play a clip ({})", Mix_GetError()));
    }
}

void AudioDevice::stop(int source) {
    Source* s = findSource(source);
    if (!s) return;
    s->playing = false;
    s->elapsed = 0.0;
    if (mMode == Mode::Real) Mix_HaltChannel(s->channel);
}

bool AudioDevice::isPlaying(int source) const {
    const Source* s = findSource(source);
    if (!s) return false;
    if (mMode == Mode::Real) {
        auto it = mClips.find(s->clip);
        if (it == mClips.end() || !it->second->chunk) return false;
        // Mix_GetChunk still returns the last chunk of a channel that has finished, so both tests
        // are needed.
        return Mix_Playing(s->channel) != 0 && Mix_GetChunk(s->channel) == it->second->chunk;
    }
    return s->playing;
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
        // A missing clip counts as length 0, which ends the play below and keeps zero out of fmod.
        double length = it == mClips.end() ? 0.0 : it->second->seconds;
        source.elapsed += seconds;
        if (length <= 0.0) {
            source.playing = false;
        } else if (source.playingLoop) {
            // On a 4 s loop at 3.5 s, a step of 1 s gives 4.5, which wraps to 0.5; steps longer
            // than the clip wrap too.
            source.elapsed = std::fmod(source.elapsed, length);
        } else if (source.elapsed >= length) {
            source.playing = false;
            source.elapsed = 0.0;
        }
    }
}

}  // namespace platform
