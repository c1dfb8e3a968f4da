/*
 * Decides which language the game speaks and loads its text catalogue. Locale names from the
 * environment or a list of tags are cut down to a bare language code and matched against the
 * supported table; chooseLanguage() then weighs a forced, a stored and a system code.
 * setLanguage() makes the result current and swaps the active catalogue, with English text as the
 * fallback whenever none can be read. The catalogue folder must be set before setLanguage(), which
 * reads it at that moment.
 */
#include "platform/language.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace platform {

const std::vector<LanguageInfo>& supportedLanguages() {
    // Built once and never changed, so the pointers findLanguage() returns stay valid.
    static const std::vector<LanguageInfo> languages{
        {"en", "English", "English", Script::Latin},
        {"hi", "Hindi", "हिन्दी", Script::Devanagari},
        {"gu", "Gujarati", "ગુજરાતી", Script::Gujarati},
        {"mr", "Marathi", "मराठी", Script::Devanagari},
    };
    return languages;
}

const LanguageInfo* findLanguage(std::string_view code) {
    for (const LanguageInfo& l : supportedLanguages())
        if (code == l.code) return &l;
    return nullptr;
}

std::string languageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    size_t end = locale.find_first_of("_.@-");
    // With no separator, end is npos and the whole text is taken. "mr_IN.UTF-8" gives "mr",
    // "hi-IN" gives "hi", and "C.UTF-8" gives "c", which the test below turns into the source
    // language.
    std::string lang(locale.substr(0, end));
    std::transform(lang.begin(), lang.end(), lang.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lang == "c" || lang == "posix") return SOURCE_LANGUAGE;
    return lang;
}

std::string languageFromEnvironment(const EnvironmentReader& getenv) {
    auto value = [&](const char* name) -> std::string_view {
        const char* v = getenv(name);
        return v ? std::string_view(v) : std::string_view();
    };
    // LANGUAGE is a list of preferences and, when set, the only thing gettext reads.
    std::string_view list = value("LANGUAGE");
    // The first supported entry wins: "fr:gu_IN:hi" gives "gu". Empty entries match nothing and
    // are passed over. If no entry is supported the answer is the source language, and the
    // variables below are not consulted.
    if (!list.empty()) {
        size_t at = 0;
        while (at <= list.size()) {
            size_t end = list.find(':', at);
            std::string lang =
                languageOfLocale(list.substr(at, end == std::string_view::npos ? end : end - at));
            if (findLanguage(lang)) return lang;
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
        return SOURCE_LANGUAGE;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string_view locale = value(name);
        if (locale.empty()) continue;
        std::string lang = languageOfLocale(locale);
        // The first variable that is set decides, even when its language is not supported:
        // LC_ALL=fr_FR with LANG=hi_IN gives the source language, not Hindi.
        return findLanguage(lang) ? lang : SOURCE_LANGUAGE;
    }
    return SOURCE_LANGUAGE;
}

std::string languageFromEnvironment() {
    return languageFromEnvironment([](const char* name) { return std::getenv(name); });
}

std::string languageFromList(const std::vector<std::string>& tags) {
    // Unlike the single locale variables, an unsupported tag here just passes the choice on:
    // "fr-FR", "gu-IN" gives "gu".
    for (const std::string& tag : tags) {
        std::string lang = languageOfLocale(tag);
        if (findLanguage(lang)) return lang;
    }
    return SOURCE_LANGUAGE;
}

namespace {

std::string& folder() {
    static std::string f;
    return f;
}

std::string& current() {
    static std::string code = SOURCE_LANGUAGE;
    return code;
}

}  // namespace

void setCatalogueFolder(const std::string& f) {
    folder() = f;
}

const std::string& catalogueFolder() {
    return folder();
}

std::string cataloguePath(const std::string& code) {
    return folder() + "/" + code + "/LC_MESSAGES/mindi.mo";
}

const std::string& currentLanguage() {
    return current();
}

bool setLanguage(const std::string& code) {
    const LanguageInfo* info = findLanguage(code);
    // The one case that returns false; the current language and the active catalogue are left as
    // they were.
    if (!info) return false;
    // Set before the catalogue is read, so currentLanguage() reports the chosen code even when
    // loading fails and the texts stay English.
    current() = code;
    // English is the catalogues' own text: nothing to read, and nothing to say in the log.
    if (code == SOURCE_LANGUAGE) {
        setActiveCatalogue(nullptr);
        return true;
    }
    std::string why;
    const std::string path = cataloguePath(code);
    // With no folder the path would start at the file system's root, so loading is not tried at
    // all.
    std::optional<Catalogue> cat = folder().empty() ? std::nullopt : Catalogue::load(path, why);
    if (!cat) {
        setActiveCatalogue(nullptr);
        Log::warning(fmt::format("language: cannot read the {} catalogue {} ({}); texts are shown in English",
                                 info->englishName, folder().empty() ? std::string("(no folder)") : path,
                                 folder().empty() ? "no catalogue folder is known" : why));
        return true;
    }
    for (const std::string& d : cat->dropped())
        Log::warning(
            fmt::format("language: the {} text for \"{}\" has other placeholders than the English; "
                        "the English is shown there",
                        info->englishName, Log::excerpt(d, 60)));
    Log::info(fmt::format("language: {} ({} texts from {})", info->englishName, cat->size(), path));
    // The move empties cat, so the dropped texts and the size have to be logged before it.
    setActiveCatalogue(std::make_shared<const Catalogue>(std::move(*cat)));
    return true;
}

std::string storedLanguage() {
    return PrefsStore::instance().getString(LANGUAGE_KEY, "");
}

bool storeLanguage(const std::string& code) {
    PrefsStore& store = PrefsStore::instance();
    // This writes the preference alone; the running language changes through setLanguage(). The
    // result tells whether the save succeeded.
    store.setString(LANGUAGE_KEY, code);
    return store.save();
}

std::string chooseLanguage(const std::string& forced, const std::string& stored, const std::string& system) {
    // An unsupported forced code is passed over without a log line, while an unsupported stored
    // one is logged. With nothing forced, "xx" stored and "hi" from the system, the warning is
    // written and "hi" is returned.
    if (!forced.empty() && findLanguage(forced)) return forced;
    if (!stored.empty()) {
        if (findLanguage(stored)) return stored;
        Log::warning(
            fmt::format("settings: stored language '{}' is not one the game speaks; using the system's",
                        stored.size() > 40 ? Log::excerpt(stored, 40) : stored));
    }
    return findLanguage(system) ? system : SOURCE_LANGUAGE;
}

}  // namespace platform
