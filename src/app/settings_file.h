#pragma once
// The deployment's settings file (settings.json): where it is, and the profile service address in
// it. Its "ads" object is read by ads::loadAdSettings.
#include <string>

namespace app {

// <data-dir>/settings.json, or else the one installed beside the program. Empty when there is none.
std::string findSettingsFile(const std::string& dataDir);

// The "server_url" of a settings text; empty when there is none. A text that is not a JSON object,
// or a server_url that is not a text, is logged as a warning naming source and ignored.
std::string serverUrlSetting(const std::string& text, const std::string& source);
// The same, read from a file; a missing file means none, an unreadable one a warning.
std::string readServerUrlSetting(const std::string& path);

}  // namespace app
