#include "screens/sound_manager.h"

#include "platform/prefs.h"

void Kx_SoundManager::awake() {
    if (!platform::claimSingleInstance(this, myInstance)) return;
    sceneObject()->dontDestroyOnLoad();
}

void Kx_SoundManager::onDestroy() {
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
    return platform::PrefsStore::instance().getInt(PREFERENCE_SOUND, 1) == 1;
}

void Kx_SoundManager::writeSoundSetting(bool on) {
    auto& store = platform::PrefsStore::instance();
    store.setInt(PREFERENCE_SOUND, on ? 1 : 0);
    store.save();
}
