#pragma once
// The table service's address: where the deployment's settings file or --table-server gives it, and
// the rule it must follow (the profile service's: secure, or plain only to this machine).
#include <cstddef>
#include <string>

namespace online {

// The path the table service answers on when an address names none.
inline constexpr const char* TABLE_SERVICE_PATH = "/table";
constexpr std::size_t MAX_TABLE_SERVER_URL_LENGTH = 2048;

// The address as a client connects to it: a bare host ("cards.example.org", "127.0.0.1:8090") is
// taken as wss:// (ws:// for this machine), and an address without a path gets TABLE_SERVICE_PATH.
// Empty, with the reason, when it cannot be used: not wss://, plain ws:// to another machine, too
// long, or not an address at all.
std::string tableServerUrl(const std::string& given, std::string* why);

// The "table_server" of a settings text (the deployment's settings.json); empty when there is none.
// A text that is not a JSON object, or a table_server that is not a text, is logged as a warning
// naming source and ignored.
std::string tableServerSetting(const std::string& text, const std::string& source);

}  // namespace online
