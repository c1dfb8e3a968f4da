/*
 * Makes the M key a mute switch for the whole run, through a single component whose object
 * outlives scene loads. With the title open, its own toggle does the work; elsewhere the settings
 * are flipped and saved here, then passed to the music, the table and the settings screen.
 */
#include "scenes/shortcuts.h"

#include "match/game_manager.h"
#include "platform/catalogue.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "screens/settings_screen.h"
#include "screens/title_scene_script.h"
#include "screens/toast.h"
#include "wallet/settings.h"

void Kx_Shortcuts::awake() {
    if (!platform::claimSingleInstance(this, myInstance)) return;
    sceneObject()->dontDestroyOnLoad();
}

void Kx_Shortcuts::onDestroy() {
    // A duplicate being destroyed must not clear the pointer to the instance that holds the claim.
    if (myInstance == this) myInstance = nullptr;
}

void Kx_Shortcuts::update() {
    if (platform::Keys::pressed(platform::Key::M)) toggleMute();
}

void Kx_Shortcuts::toggleMute() {
    // The title's own button does exactly this, with its icon.
    if (auto* title = platform::engine().findComponent<Kx_TitleSceneScript>()) {
        title->onSoundToggle();
        showToast(settings::load().anySound() ? platform::tr("Sound on") : platform::tr("Sound off"));
        return;
    }
    settings::Settings s = settings::load();
    // One flag drives both settings: effects on with music off counts as sound, so the first press
    // turns both off and the next turns both on.
    const bool on = !s.anySound();
    s.effects = s.music = on;
    settings::save(s);
    platform::Log::info(on ? "sound: on" : "sound: muted");
    // Said for a moment: a key gives no other sign on a screen without a sound button.
    showToast(on ? platform::tr("Sound on") : platform::tr("Sound off"));
    applyMusicSetting(on);
    if (GameManager* table = GameManager::current; table && !table->isDestroyedFlag())
        table->getSoundSettings();
    if (auto* screen = platform::engine().findComponent<Kx_SettingsSceneScript>()) screen->reload();
}

void installShortcuts() {
    if (Kx_Shortcuts::myInstance) return;
    platform::SceneObject::create("Shortcuts")->addComponent<Kx_Shortcuts>();
}
