#pragma once
// Which language the player reads: the languages the game speaks, the one the desktop's
// environment or the browser asks for, the one stored in the settings, and switching between
// them (which activates that language's catalogue, catalogue.h).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The writing systems of the game's languages, each with its own fonts.
enum class Script { Latin, Devanagari, Gujarati };

struct LanguageInfo {
    const char* code;         // "gu": the catalogue's name and the stored setting's value
    const char* englishName;  // "Gujarati", for the log
    const char* nativeName;   // "ગુજરાતી", for the language row
    Script script;
};

// English first; the rest in the order the settings row shows them.
const std::vector<LanguageInfo>& supportedLanguages();
// The language of a code ("gu"), or null.
const LanguageInfo* findLanguage(std::string_view code);
inline constexpr const char* SOURCE_LANGUAGE = "en";

// The language part of a POSIX locale name: "gu_IN.UTF-8" -> "gu", "C" and "POSIX" -> "en".
std::string languageOfLocale(std::string_view locale);
// The language the environment asks for, as gettext reads it: the first supported entry of
// LANGUAGE (a list, "fr:gu"), else the locale of LC_ALL, LC_MESSAGES or LANG (the first that is
// set); English when none of those names a language the game speaks.
using EnvironmentReader = std::function<const char*(const char*)>;
std::string languageFromEnvironment(const EnvironmentReader& getenv);
std::string languageFromEnvironment();
// The same for a browser's list of languages ("gu-IN", "en-GB", ...): the first supported one.
std::string languageFromList(const std::vector<std::string>& tags);

// Where compiled catalogues are: <folder>/<code>/LC_MESSAGES/mindi.mo.
void setCatalogueFolder(const std::string& folder);
const std::string& catalogueFolder();
std::string cataloguePath(const std::string& code);

// The language every text and number is shown in now; "en" until one is chosen.
const std::string& currentLanguage();
// Makes `code` the language shown, reading its catalogue. A language without a catalogue that
// can be read is shown in English (logged); an unknown code changes nothing and returns false.
bool setLanguage(const std::string& code);

// What the player has chosen, kept in the progress store under "language": a code, or nothing
// for the system's (environment's) language.
inline constexpr const char* LANGUAGE_KEY = "language";
std::string storedLanguage();
// Stores the player's choice and saves the store; false when it could not be written.
bool storeLanguage(const std::string& code);
// The language a run shows: `forced` (--lang) if given, else the stored choice if it names a
// supported language (otherwise warned about, once), else `system`.
std::string chooseLanguage(const std::string& forced, const std::string& stored, const std::string& system);

// Gets what showing a language needs (in the browser its fonts and catalogue are fetched the
// first time), then calls done(true), or done(false) when they cannot be had. At once on the
// desktop, where they are on disk.
void prepareLanguage(const std::string& code, std::function<void(bool ok)> done);

}  // namespace platform
