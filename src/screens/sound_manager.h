#pragma once
// The one music player of a run. The first manager created keeps itself across scene loads; a
// manager in a later scene removes its own object, so the music plays on without a restart.
#include <string>

#include "platform/audio_source.h"
#include "platform/engine.h"

class Kx_SoundManager : public platform::Component {
  public:
    // The store key of the sound setting (int: 1 on, 0 off; missing reads as on), for both scenes.
    static inline const std::string PREFERENCE_SOUND = "sound";

    static inline Kx_SoundManager* myInstance = nullptr;

    platform::AudioSource* mBGAudio = nullptr;

    void awake() override;
    void onDestroy() override;

    // Loops the music from its beginning, also when it already plays.
    void playBGAudio();
    void stopAudio();

    // The stored effects setting: as "sound_effects", or else as "sound" (true unless it holds
    // something other than 1).
    static bool readSoundSetting();
    // The stored music setting, likewise.
    static bool readMusicSetting();
    // Stores the effects setting as 1 or 0 and flushes the store.
    static void writeSoundSetting(bool on);
};
