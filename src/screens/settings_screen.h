#pragma once
// The settings screen: sound effects and music each on or off, the table's animation speed, the
// four-colour deck, the levels of the computer opponents and partner (each level's one-line
// summary under its row), and the size of the labels. Every change is stored at once and takes
// effect at once: the music stops or starts, the labels grow, the next table deals with the new
// speed, colours and levels. Esc (the back key) or the close button return to the title.
//
// Keyboard: Up/Down move the focus ring over the rows (it shows from the start, on the first),
// Left/Right change the focused row, Enter or Space switch it.
#include <array>
#include <string>
#include <vector>

#include "platform/audio_source.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "wallet/level_settings.h"
#include "wallet/settings.h"

class Kx_SettingsSceneScript : public platform::Component {
  public:
    enum Row {
        EFFECTS,
        MUSIC,
        SPEED,
        TRICK_PAUSE,
        FOUR_COLOUR,
        OPPONENTS,
        PARTNER,
        TEXT_SIZE,
        LANGUAGE,
        ROW_COUNT
    };

    // ---- set by the scene ----
    std::array<platform::SceneObject*, ROW_COUNT> mRows{};  // the rows, where the focus ring goes
    platform::Image* mEffectsSwitch = nullptr;
    platform::Image* mMusicSwitch = nullptr;
    platform::Image* mFourColourSwitch = nullptr;
    std::array<platform::Image*, settings::SPEEDS.size()> mSpeedButtons{};
    // The preview of the deck's four suits: clubs and diamonds change colour.
    platform::Image* mPreviewClub = nullptr;
    platform::Image* mPreviewDiamond = nullptr;
    // The computer seats' levels: one button per level on each row (settings::levelNames()), the
    // chosen one gold, and what the chosen level does under the row's caption.
    std::vector<platform::Image*> mOpponentButtons;
    std::vector<platform::Image*> mPartnerButtons;
    platform::Text* mOpponentsSummary = nullptr;
    platform::Text* mPartnerSummary = nullptr;
    std::array<platform::Image*, settings::TEXT_SIZES.size()> mTextSizeButtons{};
    std::array<platform::Image*, settings::TRICK_PAUSES.size()> mTrickPauseButtons{};
    // One button per language (platform::supportedLanguages()), each named in its own language;
    // the one shown now is gold.
    std::vector<platform::Image*> mLanguageButtons;
    platform::SceneObject* mFocusRing = nullptr;
    platform::AudioSource* mAudioSource = nullptr;
    platform::AudioClipPtr mTapClip;

    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }

    // ---- bound to the controls ----
    void setEffects(bool on);
    void setMusic(bool on);
    void setSpeed(int percent);
    void setFourColourDeck(bool on);
    void setOpponentsLevel(const std::string& level);
    void setPartnerLevel(const std::string& level);
    void setTextSize(int percent);
    void setTrickPause(settings::TrickPause pause);
    // Stores the player's language and shows the screen again in it (in the browser once its
    // fonts and texts have come), the ring still on the language row.
    void setLanguage(const std::string& code);
    void toggleRow(Row row);
    // Left (-1) or right (+1) on a row.
    void stepRow(Row row, int step);
    void close();
    // Reads the stored settings again (they were changed elsewhere, by the M key).
    void reload();

    const settings::Settings& current() const { return mSettings; }
    const settings::Levels& levels() const { return mLevels; }
    Row focusedRow() const { return mFocus; }

  private:
    void changed(const settings::Settings& next);
    void refresh();
    void moveFocus(int step);
    void tap();

    void levelsChanged(const settings::Levels& next);

    settings::Settings mSettings;
    settings::Levels mLevels;
    Row mFocus = EFFECTS;
    std::string mChosenLanguage;  // stored, and shown once it is ready
};

// Left behind by a settings screen that is shown again in another language, for the new one to
// find: which row the ring was on.
class Kx_SettingsReopened : public platform::Component {
  public:
    Kx_SettingsSceneScript::Row mFocus = Kx_SettingsSceneScript::EFFECTS;
};

// Applies the music setting to the run's music player: starts it when it should play and does
// not, stops it when it should not.
void applyMusicSetting(bool on);
