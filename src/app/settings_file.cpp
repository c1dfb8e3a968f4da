/*
 * Settles which profile service address a run uses. profileServiceUrl takes the flag's text or,
 * failing that, the settings file's, and hands it to useServerUrl, which completes it and has
 * serverUrlProblem judge the result. Failure travels as a returned reason in which empty means
 * success, while the address comes back through an out parameter that stays empty unless it was
 * accepted.
 */
#include "app/settings_file.h"

#include <fmt/format.h>

#include <filesystem>

#include "cards/constants.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace app {

using platform::Log;

std::string serverUrlProblem(const std::string& url) {
    if (url.size() > MAX_SERVER_URL_LENGTH)
        return fmt::format("{} characters long, at most {}", url.size(), MAX_SERVER_URL_LENGTH);
    std::string why;
    if (!platform::HttpClient::isAllowedUrl(url, &why)) return why;
    return "";
}

std::string useServerUrl(const std::string& given, std::string& url) {
    url.clear();
    // The length is tested before completion and again after it, since the added scheme and path
    // can carry a given text of 2040 characters past the limit of 2048.
    if (given.size() > MAX_SERVER_URL_LENGTH)
        return fmt::format("{} characters long, at most {}", given.size(), MAX_SERVER_URL_LENGTH);
    std::string full;
    if (!Constants::serverUrlFrom(given, full)) return "not an address";
    std::string why;
    if (full.size() > MAX_SERVER_URL_LENGTH) {
        // The length quoted is the one given; what the game adds to it is said apart.
        why = fmt::format(
            "{} characters long, and {} with the scheme and the service's path the game adds; "
            "at most {} in all",
            given.size(), full.size(), MAX_SERVER_URL_LENGTH);
    } else {
        why = serverUrlProblem(full);
    }
    if (why.empty()) url = full;
    return why;
}

std::string serverUrlSetting(const std::string& text, const std::string& source) {
    auto doc = platform::parseJson(text);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::warning("settings: '" + source + "' is not a JSON object; using defaults");
        return "";
    }
    auto it = doc.find("server_url");
    if (it == doc.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    Log::warning("settings: server_url is not a text; ignored");
    return "";
}

std::string readServerUrlSetting(const std::string& path) {
    std::error_code ec;
    // The error_code overload keeps exists from throwing: a path that cannot be examined gives
    // false and passes for a missing file, with no warning.
    if (path.empty() || !std::filesystem::exists(path, ec)) return "";
    // Only a regular file of a sane size: a FIFO in its place would hang the start.
    std::string text, why;
    if (!platform::readRegularFile(path, platform::PrefsStore::MAX_FILE_BYTES, text, why)) {
        Log::warning("settings: '" + path + "' cannot be read (" + why + "); using defaults");
        return "";
    }
    return serverUrlSetting(text, path);
}

bool profileServiceUrl(const std::string& flag, const std::string& settingsFile, std::string& url,
                       std::ostream& err) {
    url.clear();
    const bool fromFlag = !flag.empty();
    // A flag hides the settings file altogether: the file is not even opened, so none of its
    // warnings appear.
    const std::string given = fromFlag ? flag : readServerUrlSetting(settingsFile);
    if (given.empty()) return true;
    const std::string why = useServerUrl(given, url);
    if (why.empty()) return true;
    // Cut before it is escaped, so a very long address cannot flood the terminal or the log: of
    // 2500 characters the first 200 and three dots are shown, while the reason still quotes the
    // full length.
    const std::string shown = Log::escapeControl(given.size() > 200 ? given.substr(0, 200) + "..." : given);
    if (fromFlag) {
        err << fmt::format(
            "mindi: '{}' is not a usable profile service address (https://, or http:// to this "
            "machine): {}\n",
            shown, why);
        return false;
    }
    // A deployment's file with a bad address must not keep the player from playing.
    const std::string warning = fmt::format(
        "the settings file's server_url '{}' is not a usable profile service address ({}); "
        "playing without the profile service",
        shown, why);
    err << "mindi: warning: " << warning << "\n";
    Log::warning("settings: " + warning);
    return true;
}

}  // namespace app
