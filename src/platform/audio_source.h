#pragma once
// Scene-side audio: clips by name and a source component over the audio device.
#include <memory>
#include <string>

#include "platform/scene.h"
#include "platform/synth.h"

namespace platform {

// A sound loaded into the audio device.
struct AudioClip {
    std::string name;
    int id = 0;  // the device's clip id
    double seconds = 0.0;
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// The game's clips by name ("card_deal", "win", "music", ...): synthesised and loaded on first use,
// then shared.
class AudioClips {
  public:
    // nullptr, with one logged warning, for a name the synthesiser does not know or a clip the
    // device refuses.
    static AudioClipPtr get(const std::string& name);
    // Loads a clip that was synthesised elsewhere under its name, so that get() finds it made (the
    // browser build synthesises in a worker while the page loads). A name already loaded keeps its
    // clip. nullptr, with one logged warning, when the device refuses the clip.
    static AudioClipPtr preload(const std::string& name, const PcmClip& pcm);
    // A clip that preload() will bring later (the browser fetches the music while the title shows):
    // until it does, get() gives a clip that is silent and takes no time to make, rather than
    // synthesising it on the frame; a looping source set to play it starts once it comes.
    static void expect(const std::string& name);
    // Clips loaded so far.
    static size_t count();
    // Keeps rendered clips in `folder`/sound-`version`/ and reads them back on later runs; the
    // version names the synthesiser's code, so a changed one renders anew. Empty: no disk cache.
    static void setDiskCache(const std::string& folder, const std::string& version);
};

// Feeds the engine's virtual clock into the audio device at the start of every frame, so sounds end on
// game time when no device plays them (headless, tests, fast simulation). Every AudioSource installs it;
// calling it again does nothing, and after Engine::reset it installs itself anew.
void installAudioClock();

// One voice of a scene object: a clip, a loop flag, play and stop. A muted source plays nothing until
// it is unmuted.
class AudioSource : public Component {
  public:
    AudioSource();
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // A new clip stops the source first.
    void setClip(const AudioClipPtr& clip);
    const AudioClipPtr& clip() const { return mClip; }
    // Takes effect at the next play().
    void setLoop(bool loop);
    bool loop() const { return mLoop; }
    // Starts the clip from its beginning, also when it already plays. No clip or muted: nothing.
    void play();
    void stop();
    bool isPlaying() const;
    // Muting stops what plays.
    void setMute(bool mute);
    bool mute() const { return mMute; }

    int deviceSource() const { return mSource; }

    void onDestroy() override;
    // The expected clip this source holds has come (AudioClips::preload).
    void clipArrived();

  private:
    void release();

    AudioClipPtr mClip;
    bool mLoop = false;
    bool mMute = false;
    // Played while its clip was still expected: a loop starts when the clip comes.
    bool mPlayWanted = false;
    int mSource = 0;
};

}  // namespace platform
