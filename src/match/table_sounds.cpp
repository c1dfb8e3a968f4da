/*
 * Plays effects by clip index on one audio source and looping music on another. attach comes
 * first: without sources and clips, the play calls do nothing.
 */
#include "match/table_sounds.h"

#include "platform/audio_source.h"
#include "screens/sound_manager.h"

void TableSounds::attach(platform::AudioSource* effects, platform::AudioSource* music,
                         std::vector<std::shared_ptr<platform::AudioClip>> clips) {
    mEffects = effects;
    mMusic = music;
    mClips = std::move(clips);
}

void TableSounds::readSetting() {
    // Effects stay silent until this or setEnabled, as mEnabled starts false.
    mEnabled = Kx_SoundManager::readSoundSetting();
}

void TableSounds::saveSetting() const {
    Kx_SoundManager::writeSoundSetting(mEnabled);
}

void TableSounds::play(int soundId) {
    if (!mEnabled || soundId < 0 || soundId >= static_cast<int>(mClips.size())) return;
    const auto& clip = mClips[static_cast<size_t>(soundId)];
    if (!clip || !mEffects) return;
    mEffects->setClip(clip);
    mEffects->play();
}

void TableSounds::playMusic() {
    // Read afresh at each call, unlike the effects' setting.
    if (!Kx_SoundManager::readMusicSetting() || !mMusic) return;
    mMusic->setLoop(true);
    mMusic->play();
}
