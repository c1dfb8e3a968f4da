/*
 * Runs the settings screen: keys and buttons ask for a new value, and the pictures are then drawn
 * again from the values it holds. Keyboard input goes from update() through toggleRow() or
 * stepRow() to the same setters the controls are bound to. A setter edits a copy and hands it to
 * changed() or levelsChanged(), which drop a copy equal to the current values and otherwise keep,
 * store, log and sound it before refresh() shows it. The language takes a longer way: it is
 * prepared first, then the scene loads again and a surviving object carries the focused row
 * across.
 */
#include "screens/settings_screen.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/catalogue.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "screens/sound_manager.h"

using platform::Key;
using platform::Keys;
using platform::Log;

namespace {

const std::string SETTINGS_SCENE_NAME = "SettingsScene";
// Where a switch's word sits: left of the middle when on (the knob at the right), right when off.
constexpr float SWITCH_WORD_X = -14.0f;

// The language before (-1) or after (+1) `code` in the row; at an end, the same one, or with
// `round` the first again.
std::string stepLanguage(const std::string& code, int step, bool round) {
    const auto& all = platform::supportedLanguages();
    int at = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (code == all[i].code) at = static_cast<int>(i);
    // With three languages last is 2: from the third, a step of 1 gives 3, which becomes 0 with
    // round and 2 without. A step of -1 from the first gives -1 and stays at 0, with or without
    // round.
    int next = at + step, last = static_cast<int>(all.size()) - 1;
    if (next > last) next = round ? 0 : last;
    if (next < 0) next = 0;
    return all[static_cast<size_t>(next)].code;
}

// The switch's picture, and its word on the free side of the track (a child "<name>Word").
void setSwitch(platform::Image* img, bool on) {
    if (!img) return;
    img->setSprite(on ? "switchOn" : "switchOff");
    platform::SceneObject* o = img->sceneObject();
    if (auto* word = o->findChild(o->name() + "Word")) {
        if (auto* t = word->getComponent<platform::Text>()) {
            t->setText(on ? platform::tr("ON") : platform::tr("OFF"));
            t->mColor.a = on ? 0.95f : 0.7f;
        }
        // On puts the word at -14, off at 14 + 1 = 15.
        word->setLocalPosition({on ? SWITCH_WORD_X : -SWITCH_WORD_X + 1.0f, 0.0f, 0.0f});
    }
}

}  // namespace

void applyMusicSetting(bool on) {
    Kx_SoundManager* music = Kx_SoundManager::myInstance;
    if (!music || !music->mBGAudio) return;
    // playBGAudio() begins the music again even while it plays, so it is called only when the
    // player is silent; otherwise each visit to this screen with music on would restart the tune.
    if (on && !music->mBGAudio->isPlaying())
        music->playBGAudio();
    else if (!on)
        music->stopAudio();
}

void Kx_SettingsSceneScript::start() {
    mSettings = settings::load();
    mLevels = settings::loadLevels();
    mChosenLanguage = platform::currentLanguage();
    // Present only when setLanguage() loaded this scene again. The object survives scene loads, so
    // it is destroyed once read; left alone, it would set the focus on later visits too.
    if (auto* reopened = platform::engine().findComponent<Kx_SettingsReopened>(true)) {
        mFocus = reopened->mFocus;
        reopened->sceneObject()->destroy();
    }
    refresh();
    applyMusicSetting(mSettings.music);
    platform::engine().setLabelScale(mSettings.textScale());
}

void Kx_SettingsSceneScript::update() {
    if (platform::Input::backPressed()) {
        close();
        return;
    }
    // Up and Down come first, so a Left, Right or confirm in the same frame acts on the row the
    // ring has just reached.
    if (Keys::pressed(Key::Up)) moveFocus(-1);
    if (Keys::pressed(Key::Down)) moveFocus(1);
    if (Keys::pressed(Key::Left)) stepRow(mFocus, -1);
    if (Keys::pressed(Key::Right)) stepRow(mFocus, 1);
    if (Keys::confirmPressed()) toggleRow(mFocus);
}

void Kx_SettingsSceneScript::moveFocus(int step) {
    // The ring stops at the ends and does not wrap: Up on row 0 gives -1 and stays at 0, Down on
    // LANGUAGE (8) gives ROW_COUNT (9) and is held at 8.
    int row = std::clamp(static_cast<int>(mFocus) + step, 0, static_cast<int>(ROW_COUNT) - 1);
    mFocus = static_cast<Row>(row);
    refresh();
}

// Changes a row with the one confirm key: a switch flips, and a row of choices goes to the next
// one and from the last back to the first, so each choice can be reached without Left and Right.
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
        case TRICK_PAUSE: {
            // Enter walks round the pauses.
            const int now = static_cast<int>(mSettings.trickPause);
            // The remainder does the wrapping: with three pauses, 2 goes to (2 + 1) % 3 = 0. It
            // relies on the enum's values running from 0 in step with TRICK_PAUSES.
            setTrickPause(static_cast<settings::TrickPause>((now + 1) %
                                                            static_cast<int>(settings::TRICK_PAUSES.size())));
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
        case LANGUAGE:
            // ... and round the languages.
            setLanguage(stepLanguage(mChosenLanguage, 1, true));
            break;
        case ROW_COUNT:
            break;
    }
}

// Unlike toggleRow(), this does not wrap or flip: Left sets a switch off and Right sets it on,
// whatever it was. Pressing again in the same direction ends in changed() with equal settings,
// which stores and sounds nothing.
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
        case TRICK_PAUSE: {
            const int last = static_cast<int>(settings::TRICK_PAUSES.size()) - 1;
            setTrickPause(static_cast<settings::TrickPause>(
                std::clamp(static_cast<int>(mSettings.trickPause) + (step > 0 ? 1 : -1), 0, last)));
            break;
        }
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
        case LANGUAGE:
            setLanguage(stepLanguage(mChosenLanguage, step, false));
            break;
        case ROW_COUNT:
            break;
    }
}

void Kx_SettingsSceneScript::setLanguage(const std::string& code) {
    if (!platform::findLanguage(code)) {
        Log::warning(fmt::format("settings: '{}' is not a language of the game; ignored", code));
        return;
    }
    if (code == mChosenLanguage) {
        refresh();
        return;
    }
    // Set before the preparation starts: the gold button moves at once, and the callback compares
    // its own code with this to tell whether it is still wanted.
    mChosenLanguage = code;
    platform::storeLanguage(code);
    Log::info(fmt::format("settings: language {}", code));
    tap();
    refresh();
    // The preparation may end after this screen is gone. The token is tested before any member is
    // touched, because the captured object may then no longer exist.
    std::weak_ptr<void> alive = aliveToken();
    platform::prepareLanguage(code, [this, alive, code](bool ok) {
        // Gone meanwhile, or chosen again since: the later choice shows.
        if (alive.expired() || code != mChosenLanguage) return;
        if (!ok) {
            mChosenLanguage = platform::currentLanguage();
            refresh();
            return;
        }
        // The language is switched before the load, so that the new screen's texts are built in
        // it.
        platform::setLanguage(code);
        // Every text of the screen is written when the screen is built: build it again.
        platform::SceneObject* keep = platform::SceneObject::create("SettingsReopened");
        keep->dontDestroyOnLoad();
        keep->addComponent<Kx_SettingsReopened>()->mFocus = mFocus;
        platform::engine().loadScene(SETTINGS_SCENE_NAME);
    });
}

// Like the other setters, works on a copy: changed() needs the old settings still in place to see
// whether anything is different.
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
    // Must follow changed(), since the scale is read from mSettings; before it, the labels would
    // get the previous size.
    platform::engine().setLabelScale(mSettings.textScale());
}

void Kx_SettingsSceneScript::setTrickPause(settings::TrickPause pause) {
    settings::Settings next = mSettings;
    next.trickPause = pause;
    changed(next);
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

// The single way in for a change the player makes to mSettings. An equal copy only redraws, so
// repeated presses do not write to the store.
void Kx_SettingsSceneScript::changed(const settings::Settings& next) {
    if (next == mSettings) {
        refresh();
        return;
    }
    // Comes first, because the save, the log line, the tap and the redraw below all read the new
    // mSettings.
    mSettings = next;
    settings::save(mSettings);
    // The log stays in English.
    const char* pause = mSettings.trickPause == settings::TrickPause::OneSecond  ? "a second"
                        : mSettings.trickPause == settings::TrickPause::UntilTap ? "until a tap"
                                                                                 : "as now";
    Log::info(fmt::format(
        "settings: effects {}, music {}, speed {}, four-colour deck {}, text {}, after a trick {}",
        mSettings.effects ? "on" : "off", mSettings.music ? "on" : "off",
        settings::speedLabel(mSettings.speedPercent), mSettings.fourColourDeck ? "on" : "off",
        settings::textSizeLabel(mSettings.textPercent), pause));
    // Heard only when effects are (now) on.
    tap();
    refresh();
}

void Kx_SettingsSceneScript::tap() {
    if (!mSettings.effects || !mAudioSource || !mTapClip) return;
    mAudioSource->setClip(mTapClip);
    mAudioSource->play();
}

// Draws everything from mSettings, mLevels, mChosenLanguage and mFocus and changes none of them,
// so it can be called again without harm. A picture or text the scene has not set is left out.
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
    // These button lists are filled by the scene and may be shorter than the names, or empty; the
    // size tests keep the index inside them.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i < mOpponentButtons.size() && mOpponentButtons[i])
            mOpponentButtons[i]->setSprite(names[i] == mLevels.opponents ? "buttonGold" : "buttonDim");
        if (i < mPartnerButtons.size() && mPartnerButtons[i])
            mPartnerButtons[i]->setSprite(names[i] == mLevels.partner ? "buttonGold" : "buttonDim");
    }
    if (mOpponentsSummary)
        mOpponentsSummary->setText(platform::tr(settings::levelSummary(mLevels.opponents)));
    if (mPartnerSummary) mPartnerSummary->setText(platform::tr(settings::levelSummary(mLevels.partner)));
    for (size_t i = 0; i < mTrickPauseButtons.size(); ++i)
        if (mTrickPauseButtons[i])
            mTrickPauseButtons[i]->setSprite(
                settings::TRICK_PAUSES[i] == static_cast<int>(mSettings.trickPause) ? "buttonGold"
                                                                                    : "buttonDim");
    for (size_t i = 0; i < mTextSizeButtons.size(); ++i)
        if (mTextSizeButtons[i])
            mTextSizeButtons[i]->setSprite(settings::TEXT_SIZES[i] == mSettings.textPercent ? "buttonGold"
                                                                                            : "buttonDim");
    const auto& languages = platform::supportedLanguages();
    for (size_t i = 0; i < mLanguageButtons.size() && i < languages.size(); ++i)
        if (mLanguageButtons[i])
            mLanguageButtons[i]->setSprite(languages[i].code == mChosenLanguage ? "buttonGold" : "buttonDim");
    if (mFocusRing) {
        // mRows must follow the order of the Row enum. A row without an object hides the ring
        // rather than leaving it on the row before.
        platform::SceneObject* row = mRows[static_cast<size_t>(mFocus)];
        mFocusRing->setActive(row != nullptr);
        // Local positions are copied, so the ring lines up only if its parent sits where the rows'
        // parent does.
        if (row) mFocusRing->setLocalPosition(row->localPosition());
    }
}

// Nothing is written back or sounded here, as the values come from the store. The music player is
// not touched and the chosen language is not read again; the focus stays where it was.
void Kx_SettingsSceneScript::reload() {
    mSettings = settings::load();
    mLevels = settings::loadLevels();
    refresh();
    platform::engine().setLabelScale(mSettings.textScale());
}

// Nothing is left to save here: changed(), levelsChanged() and setLanguage() have stored each
// change as it was made.
void Kx_SettingsSceneScript::close() {
    platform::engine().loadScene("TitleScene");
}
