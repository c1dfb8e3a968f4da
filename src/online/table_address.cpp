/*
 * Turns an address as given into the one a socket connects to, and reads such an address from a
 * settings text. tableServerUrl() fills in scheme and path and leaves the verdict to the WebSocket
 * parser; tableServerSetting() hands back the text without checking it as an address.
 */
#include "online/table_address.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/websocket.h"

namespace online {

std::string tableServerUrl(const std::string& given, std::string* why) {
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return std::string();
    };
    if (given.empty()) return fail("empty address");
    if (given.size() > MAX_TABLE_SERVER_URL_LENGTH)
        return fail(fmt::format("longer than {} characters", MAX_TABLE_SERVER_URL_LENGTH));
    std::string url = given;
    if (url.find("://") == std::string::npos) {
        // A bare host: secure, unless it is this machine (a table service run for a local game).
        const std::string host = url.substr(0, url.find_first_of(":/?"));
        url =
            (platform::isLoopbackName(host) || (!host.empty() && host.front() == '[') ? "ws://" : "wss://") +
            url;
    }
    std::string reason;
    std::optional<platform::WebSocketUrl> parsed = platform::parseWebSocketUrl(url, &reason);
    if (!parsed) return fail(reason);
    if (parsed->target == "/" && url.find_first_of("/?", url.find("://") + 3) == std::string::npos)
        parsed->target = TABLE_SERVICE_PATH;
    return parsed->text();
}

std::string tableServerSetting(const std::string& text, const std::string& source) {
    // The false makes the parser return a discarded value for bad text instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        platform::Log::warning(fmt::format("settings: {} is not a JSON object; no table service", source));
        return {};
    }
    auto it = doc.find("table_server");
    if (it == doc.end() || it->is_null()) return {};
    if (!it->is_string()) {
        platform::Log::warning(
            fmt::format("settings: {}: table_server is not a text; no table service", source));
        return {};
    }
    return it->get<std::string>();
}

}  // namespace online
