/*
 * Keeps a single music player alive across scene loads, and reads and writes the sound switches
 * through the settings store.
 */
#include "screens/sound_manager.h"

#include "wallet/settings.h"

void Kx_SoundManager::awake() {
    if (!platform::claimSingleInstance(this, myInstance)) return;
    sceneObject()->dontDestroyOnLoad();
}

void Kx_SoundManager::onDestroy() {
    // A duplicate being destroyed must not clear the pointer to the manager that stays.
    if (myInstance == this) myInstance = nullptr;
}

void Kx_SoundManager::playBGAudio() {
    if (!mBGAudio) return;
    mBGAudio->setLoop(true);
    mBGAudio->play();
}

void Kx_SoundManager::stopAudio() {
    if (mBGAudio) mBGAudio->stop();
}

bool Kx_SoundManager::readSoundSetting() {
    return settings::load().effects;
}

bool Kx_SoundManager::readMusicSetting() {
    return settings::load().music;
}

void Kx_SoundManager::writeSoundSetting(bool on) {
    settings::Settings s = settings::load();
    s.effects = on;
    settings::save(s);
}
