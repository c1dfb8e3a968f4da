#pragma once
// The profile service address: the start's check of it, and where the deployment's settings file
// (settings.json) gives it. The file's "ads" object is read by ads::loadAdSettings.
#include <cstddef>
#include <ostream>
#include <string>

namespace app {

// A profile service address no request could use: longer than this, or not https:// (plain
// http:// only to this machine). The reason, or empty when the address is usable.
constexpr size_t MAX_SERVER_URL_LENGTH = 2048;
std::string serverUrlProblem(const std::string& url);

// The profile service's full address from the given one (a flag's or the settings file's),
// completed with the scheme and the service's path (Constants::serverUrlFrom), into `url`. The
// reason it cannot be used, or empty when it can; a refused address leaves `url` empty.
std::string useServerUrl(const std::string& given, std::string& url);

// The "server_url" of a settings text; empty when there is none. A text that is not a JSON object,
// or a server_url that is not a text, is logged as a warning naming source and ignored.
std::string serverUrlSetting(const std::string& text, const std::string& source);
// The same, read from a file; a missing file means none, an unreadable one a warning.
std::string readServerUrlSetting(const std::string& path);

// The run's profile service address, into `url` (empty: none): the flag's when one is given, else
// the settings file's. Checked here, once, rather than at every request. A bad flag is said on
// `err` and stops the start (false); a bad file's address is warned about on `err` and in the log,
// and the game plays without the service.
bool profileServiceUrl(const std::string& flag, const std::string& settingsFile, std::string& url,
                       std::ostream& err);

}  // namespace app
