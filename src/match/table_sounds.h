#pragma once
// The table's sounds: one source for the effects (a new one cuts the last off), the music's
// source, the effects by sound id, and the player's sound setting.
#include <memory>
#include <vector>

namespace platform {
class AudioSource;
struct AudioClip;
}  // namespace platform

class TableSounds {
  public:
    void attach(platform::AudioSource* effects, platform::AudioSource* music,
                std::vector<std::shared_ptr<platform::AudioClip>> clips);

    // The stored setting: effects on or off.
    void readSetting();
    void saveSetting() const;
    bool enabled() const { return mEnabled; }
    void setEnabled(bool on) { mEnabled = on; }

    // Plays the effect of a sound id (nothing while sound is off or for an unknown id).
    void play(int soundId);
    // The music, looping, when the music setting is on.
    void playMusic();

    platform::AudioSource* effects() const { return mEffects; }
    platform::AudioSource* music() const { return mMusic; }
    const std::vector<std::shared_ptr<platform::AudioClip>>& clips() const { return mClips; }

  private:
    platform::AudioSource* mEffects = nullptr;
    platform::AudioSource* mMusic = nullptr;
    std::vector<std::shared_ptr<platform::AudioClip>> mClips;
    bool mEnabled = false;
};
