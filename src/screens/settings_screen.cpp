#include "screens/settings_screen.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "screens/sound_manager.h"

using platform::Key;
using platform::Keys;
using platform::Log;

namespace {

void setSwitch(platform::Image* img, bool on) {
    if (img) img->setSprite(on ? "switchOn" : "switchOff");
}

}  // namespace

void applyMusicSetting(bool on) {
    Kx_SoundManager* music = Kx_SoundManager::myInstance;
    if (!music || !music->mBGAudio) return;
    if (on && !music->mBGAudio->isPlaying())
        music->playBGAudio();
    else if (!on)
        music->stopAudio();
}

void Kx_SettingsSceneScript::start() {
    mSettings = settings::load();
    mLevels = settings::loadLevels();
    refresh();
    applyMusicSetting(mSettings.music);
    platform::engine().setLabelScale(mSettings.textScale());
}

void Kx_SettingsSceneScript::update() {
    if (platform::Input::backPressed()) {
        close();
        return;
    }
    if (Keys::pressed(Key::Up)) moveFocus(-1);
    if (Keys::pressed(Key::Down)) moveFocus(1);
    if (Keys::pressed(Key::Left)) stepRow(mFocus, -1);
    if (Keys::pressed(Key::Right)) stepRow(mFocus, 1);
    if (Keys::confirmPressed()) toggleRow(mFocus);
}

void Kx_SettingsSceneScript::moveFocus(int step) {
    int row = std::clamp(static_cast<int>(mFocus) + step, 0, static_cast<int>(ROW_COUNT) - 1);
    mFocus = static_cast<Row>(row);
    refresh();
}

void Kx_SettingsSceneScript::toggleRow(Row row) {
    switch (row) {
        case EFFECTS:
            setEffects(!mSettings.effects);
            break;
        case MUSIC:
            setMusic(!mSettings.music);
            break;
        case SPEED: {
            // Enter walks round the speeds.
            int next = settings::stepSpeed(mSettings.speedPercent, 1);
            setSpeed(next == mSettings.speedPercent ? settings::SPEEDS.front() : next);
            break;
        }
        case FOUR_COLOUR:
            setFourColourDeck(!mSettings.fourColourDeck);
            break;
        case OPPONENTS:
        case PARTNER: {
            // Enter walks round the levels.
            const std::string& now = row == OPPONENTS ? mLevels.opponents : mLevels.partner;
            std::string next = settings::stepLevel(now, 1);
            if (next == now) next = settings::levelNames().front();
            row == OPPONENTS ? setOpponentsLevel(next) : setPartnerLevel(next);
            break;
        }
        case TEXT_SIZE: {
            // Enter walks round the sizes.
            int next = settings::stepTextSize(mSettings.textPercent, 1);
            setTextSize(next == mSettings.textPercent ? settings::TEXT_SIZES.front() : next);
            break;
        }
        case ROW_COUNT:
            break;
    }
}

void Kx_SettingsSceneScript::stepRow(Row row, int step) {
    switch (row) {
        case EFFECTS:
            setEffects(step > 0);
            break;
        case MUSIC:
            setMusic(step > 0);
            break;
        case SPEED:
            setSpeed(settings::stepSpeed(mSettings.speedPercent, step));
            break;
        case FOUR_COLOUR:
            setFourColourDeck(step > 0);
            break;
        case OPPONENTS:
            setOpponentsLevel(settings::stepLevel(mLevels.opponents, step));
            break;
        case PARTNER:
            setPartnerLevel(settings::stepLevel(mLevels.partner, step));
            break;
        case TEXT_SIZE:
            setTextSize(settings::stepTextSize(mSettings.textPercent, step));
            break;
        case ROW_COUNT:
            break;
    }
}

void Kx_SettingsSceneScript::setEffects(bool on) {
    settings::Settings next = mSettings;
    next.effects = on;
    changed(next);
}

void Kx_SettingsSceneScript::setMusic(bool on) {
    settings::Settings next = mSettings;
    next.music = on;
    changed(next);
    applyMusicSetting(on);
}

void Kx_SettingsSceneScript::setSpeed(int percent) {
    if (std::find(settings::SPEEDS.begin(), settings::SPEEDS.end(), percent) == settings::SPEEDS.end()) {
        Log::warning(fmt::format("settings: {} is not one of the animation speeds; ignored", percent));
        return;
    }
    settings::Settings next = mSettings;
    next.speedPercent = percent;
    changed(next);
}

void Kx_SettingsSceneScript::setFourColourDeck(bool on) {
    settings::Settings next = mSettings;
    next.fourColourDeck = on;
    changed(next);
}

void Kx_SettingsSceneScript::setTextSize(int percent) {
    if (std::find(settings::TEXT_SIZES.begin(), settings::TEXT_SIZES.end(), percent) ==
        settings::TEXT_SIZES.end()) {
        Log::warning(fmt::format("settings: {} is not one of the text sizes; ignored", percent));
        return;
    }
    settings::Settings next = mSettings;
    next.textPercent = percent;
    changed(next);
    platform::engine().setLabelScale(mSettings.textScale());
}

void Kx_SettingsSceneScript::setOpponentsLevel(const std::string& level) {
    settings::Levels next = mLevels;
    next.opponents = level;
    levelsChanged(next);
}

void Kx_SettingsSceneScript::setPartnerLevel(const std::string& level) {
    settings::Levels next = mLevels;
    next.partner = level;
    levelsChanged(next);
}

void Kx_SettingsSceneScript::levelsChanged(const settings::Levels& next) {
    const std::vector<std::string>& names = settings::levelNames();
    if (std::find(names.begin(), names.end(), next.opponents) == names.end() ||
        std::find(names.begin(), names.end(), next.partner) == names.end()) {
        Log::warning("settings: not a level on offer; ignored");
        return;
    }
    if (next == mLevels) {
        refresh();
        return;
    }
    mLevels = next;
    settings::saveLevels(mLevels);
    Log::info(fmt::format("settings: opponents {}, partner {}", mLevels.opponents, mLevels.partner));
    tap();
    refresh();
}

void Kx_SettingsSceneScript::changed(const settings::Settings& next) {
    if (next == mSettings) {
        refresh();
        return;
    }
    mSettings = next;
    settings::save(mSettings);
    Log::info(fmt::format("settings: effects {}, music {}, speed {}, four-colour deck {}, text {}",
                          mSettings.effects ? "on" : "off", mSettings.music ? "on" : "off",
                          settings::speedLabel(mSettings.speedPercent),
                          mSettings.fourColourDeck ? "on" : "off",
                          settings::textSizeLabel(mSettings.textPercent)));
    // Heard only when effects are (now) on.
    tap();
    refresh();
}

void Kx_SettingsSceneScript::tap() {
    if (!mSettings.effects || !mAudioSource || !mTapClip) return;
    mAudioSource->setClip(mTapClip);
    mAudioSource->play();
}

void Kx_SettingsSceneScript::refresh() {
    setSwitch(mEffectsSwitch, mSettings.effects);
    setSwitch(mMusicSwitch, mSettings.music);
    setSwitch(mFourColourSwitch, mSettings.fourColourDeck);
    for (size_t i = 0; i < mSpeedButtons.size(); ++i)
        if (mSpeedButtons[i])
            mSpeedButtons[i]->setSprite(settings::SPEEDS[i] == mSettings.speedPercent ? "buttonGold"
                                                                                      : "buttonDim");
    if (mPreviewClub) mPreviewClub->setSprite(mSettings.fourColourDeck ? "ClubGreenSmall" : "ClubSmall");
    if (mPreviewDiamond)
        mPreviewDiamond->setSprite(mSettings.fourColourDeck ? "DiamondBlueSmall" : "DiamondSmall");
    const std::vector<std::string>& names = settings::levelNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (i < mOpponentButtons.size() && mOpponentButtons[i])
            mOpponentButtons[i]->setSprite(names[i] == mLevels.opponents ? "buttonGold" : "buttonDim");
        if (i < mPartnerButtons.size() && mPartnerButtons[i])
            mPartnerButtons[i]->setSprite(names[i] == mLevels.partner ? "buttonGold" : "buttonDim");
    }
    if (mOpponentsSummary) mOpponentsSummary->setText(settings::levelSummary(mLevels.opponents));
    if (mPartnerSummary) mPartnerSummary->setText(settings::levelSummary(mLevels.partner));
    for (size_t i = 0; i < mTextSizeButtons.size(); ++i)
        if (mTextSizeButtons[i])
            mTextSizeButtons[i]->setSprite(settings::TEXT_SIZES[i] == mSettings.textPercent ? "buttonGold"
                                                                                            : "buttonDim");
    if (mFocusRing) {
        platform::SceneObject* row = mRows[static_cast<size_t>(mFocus)];
        mFocusRing->setActive(row != nullptr);
        if (row) mFocusRing->setLocalPosition(row->localPosition());
    }
}

void Kx_SettingsSceneScript::reload() {
    mSettings = settings::load();
    mLevels = settings::loadLevels();
    refresh();
    platform::engine().setLabelScale(mSettings.textScale());
}

void Kx_SettingsSceneScript::close() {
    platform::engine().loadScene("TitleScene");
}
