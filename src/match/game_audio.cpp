// The game controller's sound operations.
#include "match/game_manager.h"

void GameManager::getSoundSettings() {
    mSounds.readSetting();
}

void GameManager::saveSoundPreferences() {
    mSounds.saveSetting();
}

void GameManager::onSoundSettingChanged() {
    // Effects follow at once; music is left as it is.
    mSounds.setEnabled(!mSounds.enabled());
    saveSoundPreferences();
}

void GameManager::playSound(int soundId) {
    if (soundId < CARD_DEAL || soundId > COIN_JIGGLE) return;
    mSounds.play(soundId);
}

void GameManager::playBGAudio() {
    mSounds.playMusic();
}
