// Audio output over SDL2_mixer. Clips are PCM buffers; a source is a channel-like handle that holds a
// clip, a loop flag and a playing state. Without a usable device everything still works "silently":
// the state is kept and a source's playing time runs on the game's clock (advance()), so a headless run
// behaves like one with speakers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/synth.h"

struct Mix_Chunk;

namespace platform {

class AudioDevice {
  public:
    enum class Mode { Real, Silent };

    // One per process.
    static AudioDevice& instance();

    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens SDL audio and the mixer. If no device opens, or allowReal is false, the device goes Silent:
    // no mixer runs, and when no device could be found the clips let their samples go (those loaded
    // until close() keep none either), since nothing will be heard. The outcome is logged once.
    // Returns true when the mixer runs (mode() == Real). Calling it again while open changes nothing.
    bool open(bool allowReal = true);
    // Releases the mixer and goes Silent. Clips and sources stay valid, and sources that were playing go
    // on playing silently on the game's clock.
    void close();
    Mode mode() const { return mMode; }
    bool isOpen() const { return mOpened; }
    // SDL's audio driver in use ("alsa", "pulseaudio", "dummy", ...); empty when Silent.
    const std::string& driverName() const { return mDriver; }

    // Returns a clip id > 0, or 0 (with a logged warning) for a malformed clip.
    int loadClip(const PcmClip& clip);
    // Stops the sources playing it; they keep no clip.
    void unloadClip(int clip);
    double clipSeconds(int clip) const;

    int createSource();
    void destroySource(int source);
    // A new clip stops the source first.
    void setClip(int source, int clip);
    // Takes effect at the next play().
    void setLoop(int source, bool loop);
    // Starts the clip from the beginning, also when it is already playing. No clip: nothing happens.
    void play(int source);
    void stop(int source);
    // Real: what the mixer is doing. Silent: true after play() until stop(), or until the clip's
    // duration has passed on the clock fed to advance() (never for a looping source).
    bool isPlaying(int source) const;
    int clipOf(int source) const;
    bool isLooping(int source) const;

    // The game's clock: seconds since the last call. Negative or non-finite steps are ignored.
    void advance(double seconds);

    // Receives the device's log lines; an empty function restores the default (standard error).
    void setLogger(std::function<void(const std::string&)> logger);

  private:
    struct Clip;
    struct Source;

    AudioDevice();
    ~AudioDevice();

    void log(const std::string& line);
    bool tryOpenMixer(std::string& error);
    void shutDownSdlAudio();
    void buildChunk(Clip& clip);
    void freeChunk(Clip& clip);
    void releaseSamples(Clip& clip);
    void ensureChannels(int needed);
    int takeChannel();
    Source* findSource(int source);
    const Source* findSource(int source) const;

    Mode mMode = Mode::Silent;
    bool mOpened = false;
    bool mSdlAudioInitialised = false;
    bool mNoDevice = false;  // a device was looked for and none found
    bool mPlayErrorLogged = false;
    std::string mDriver;
    int mDeviceRate = 0;
    int mDeviceChannels = 0;
    unsigned short mDeviceFormat = 0;
    int mAllocatedChannels = 0;
    std::vector<int> mFreeChannels;
    int mNextChannel = 0;
    int mNextClipId = 1;
    int mNextSourceId = 1;
    std::map<int, std::unique_ptr<Clip>> mClips;
    std::map<int, Source> mSources;
    std::function<void(const std::string&)> mLogger;
};

}  // namespace platform
