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

std::string useServerUrl(const std::string& given) {
    if (given.size() > MAX_SERVER_URL_LENGTH)
        return fmt::format("{} characters long, at most {}", given.size(), MAX_SERVER_URL_LENGTH);
    if (!Constants::setServerUrl(given)) {
        Constants::SERVER_URL.clear();
        return "not an address";
    }
    std::string why;
    const std::string& full = Constants::SERVER_URL;
    if (full.size() > MAX_SERVER_URL_LENGTH) {
        // The length quoted is the one given; what the game adds to it is said apart.
        why = fmt::format(
            "{} characters long, and {} with the scheme and the service's path the game adds; "
            "at most {} in all",
            given.size(), full.size(), MAX_SERVER_URL_LENGTH);
    } else {
        why = serverUrlProblem(full);
    }
    if (!why.empty()) Constants::SERVER_URL.clear();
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
    if (path.empty() || !std::filesystem::exists(path, ec)) return "";
    // Only a regular file of a sane size: a FIFO in its place would hang the start.
    std::string text, why;
    if (!platform::readRegularFile(path, platform::PrefsStore::MAX_FILE_BYTES, text, why)) {
        Log::warning("settings: '" + path + "' cannot be read (" + why + "); using defaults");
        return "";
    }
    return serverUrlSetting(text, path);
}

}  // namespace app
