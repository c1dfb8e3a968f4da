#pragma once
// The profile service address in the deployment's settings file (settings.json). Its "ads" object
// is read by ads::loadAdSettings.
#include <string>

namespace app {

// The "server_url" of a settings text; empty when there is none. A text that is not a JSON object,
// or a server_url that is not a text, is logged as a warning naming source and ignored.
std::string serverUrlSetting(const std::string& text, const std::string& source);
// The same, read from a file; a missing file means none, an unreadable one a warning.
std::string readServerUrlSetting(const std::string& path);

}  // namespace app
