// The game controller's sound operations.
#include "match/game_manager.h"
#include "platform/audio_source.h"
#include "screens/sound_manager.h"

void GameManager::getSoundSettings() {
    mIsSoundEnabled = Kx_SoundManager::readSoundSetting();
}

void GameManager::saveSoundPreferences() {
    Kx_SoundManager::writeSoundSetting(mIsSoundEnabled);
}

void GameManager::onSoundSettingChanged() {
    // Effects follow at once; music is left as it is.
    mIsSoundEnabled = !mIsSoundEnabled;
    saveSoundPreferences();
}

void GameManager::playSound(int soundId) {
    if (!mIsSoundEnabled) return;
    if (soundId < CARD_DEAL || soundId > COIN_JIGGLE) return;
    if (soundId >= static_cast<int>(mAudioClips.size())) return;
    const auto& clip = mAudioClips[soundId];
    if (!clip || !mAudioSource) return;
    // One source for every effect: a new one cuts off the last.
    mAudioSource->setClip(clip);
    mAudioSource->play();
}

void GameManager::playBGAudio() {
    if (!Kx_SoundManager::readMusicSetting() || !mBGAudio) return;
    mBGAudio->setLoop(true);
    mBGAudio->play();
}
