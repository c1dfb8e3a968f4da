// The parts of the WebSocket client that both back ends share: reading an address, and what a caller
// sees of a socket between polls.
#include <fmt/format.h>

#include <mutex>

#include "platform/websocket.h"

namespace platform {

namespace {

// parseWebSocketUrl works through an address from left to right and stops at the first refusal,
// leaving one line of reason in `why`. It rules out unwanted characters, splits off scheme,
// authority and target, and then has the small checks here judge the host. Those checks know lower
// case only, so both parseWebSocketUrl and isLoopbackName lower the text before calling them.
// Apart from that, receive() hands out the inbox from the front, and setWaker() and wake() share
// one process-wide callback under one mutex.
bool fail(std::string* why, std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isIpv4(std::string_view h) {
    int parts = 0;
    size_t i = 0;
    // i may equal the size so that a trailing dot is seen: "1.2.3." comes round with i = 6, finds
    // no digit and is refused.
    while (i <= h.size()) {
        size_t j = i;
        int value = 0;
        while (j < h.size() && h[j] >= '0' && h[j] <= '9' && j - i < 3) value = value * 10 + (h[j++] - '0');
        if (j == i || value > 255) return false;
        ++parts;
        if (j == h.size()) return parts == 4;
        if (h[j] != '.') return false;
        i = j + 1;
    }
    return false;
}

bool isIpv6(std::string_view h) {
    if (h.size() < 2) return false;
    int colons = 0;
    for (char c : h) {
        if (c == ':') {
            ++colons;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '.')) {
            return false;  // no zone ids: nothing a table service is reached by
        }
    }
    return colons >= 2;
}

bool isHostName(std::string_view h) {
    if (h.empty() || h.size() > 253 || h.front() == '.' || h.front() == '-' || h.back() == '-') return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return h.find("..") == std::string_view::npos;
}

// Function-local statics are built at first use, so a waker can be set even while other globals
// are still being constructed.
std::mutex& wakerMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& waker() {
    static std::function<void()> w;
    return w;
}

}  // namespace

std::string WebSocketUrl::text() const {
    const bool defaultPort = port == (secure ? 443 : 80);
    const std::string h = ipv6 ? "[" + host + "]" : host;
    return fmt::format("{}://{}{}{}", secure ? "wss" : "ws", h, defaultPort ? "" : fmt::format(":{}", port),
                       target);
}

bool isLoopbackName(std::string_view host) {
    std::string h;
    for (char c : host) h += lower(c);
    if (!h.empty() && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h == "localhost" || h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
    // The whole text must be an IPv4 address first; the prefix alone would let a name like
    // "127.example.org" pass for this machine.
    return isIpv4(h) && h.rfind("127.", 0) == 0;
}

std::optional<WebSocketUrl> parseWebSocketUrl(std::string_view url, std::string* why) {
    // fail() is called for its effect on `why`; the comma drops its false and returns nullopt,
    // here and below.
    if (url.empty()) return fail(why, "empty address"), std::nullopt;
    // Done before any splitting, so no part cut out later can hold a space, a line break or
    // another control character.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return fail(why, "the address holds a blank or a character outside ASCII"), std::nullopt;
    WebSocketUrl out;
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return fail(why, "no scheme (wss://)"), std::nullopt;
    std::string scheme;
    for (char c : url.substr(0, sep)) scheme += lower(c);
    if (scheme == "wss") {
        out.secure = true;
        out.port = 443;
    } else if (scheme == "ws") {
        out.secure = false;
        out.port = 80;
    } else {
        return fail(why, fmt::format("scheme \"{}\" is not a WebSocket's (wss://)", scheme)), std::nullopt;
    }
    std::string_view rest = url.substr(sep + 3);
    if (rest.find('#') != std::string_view::npos)
        return fail(why, "a fragment (#) has no place in it"), std::nullopt;
    // "h:8443?x=1" gives authority "h:8443" and target "/?x=1". With neither mark, pathAt is npos,
    // the authority is all of rest and target stays "/".
    const size_t pathAt = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathAt);
    if (pathAt != std::string_view::npos) {
        out.target = std::string(rest.substr(pathAt));
        if (out.target.front() == '?') out.target = "/" + out.target;
    }
    // Looks at the authority only; an '@' in the path or query is allowed.
    if (authority.find('@') != std::string_view::npos)
        return fail(why, "no user name or password belongs in the address"), std::nullopt;
    std::string_view hostPart = authority, portPart;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return fail(why, "an IPv6 address without its ']'"), std::nullopt;
        // For "[::1]:8443" close is 4, so the host is "::1" and ":8443" is left over for the port.
        hostPart = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return fail(why, "something after the IPv6 address"), std::nullopt;
            portPart = after.substr(1);
            if (portPart.empty()) return fail(why, "an empty port"), std::nullopt;
        }
        out.ipv6 = true;
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        // Splits at the last colon, so an IPv6 address without brackets is refused: "::1" becomes
        // host ":" with port "1", and ":" is no host name.
        hostPart = authority.substr(0, colon);
        portPart = authority.substr(colon + 1);
        // Refused here because an empty portPart further down means that no port was given.
        if (portPart.empty()) return fail(why, "an empty port"), std::nullopt;
    }
    for (char c : hostPart) out.host += lower(c);
    if (out.host.empty()) return fail(why, "no host in the address"), std::nullopt;
    if (out.ipv6 ? !isIpv6(out.host) : !(isIpv4(out.host) || isHostName(out.host)))
        return fail(why, fmt::format("\"{}\" is not a host name or address", out.host)), std::nullopt;
    if (!portPart.empty()) {
        int port = 0;
        for (char c : portPart) {
            // Testing the value before the next digit is added keeps it below 655360, so a long
            // row of digits cannot overflow the int.
            if (c < '0' || c > '9' || port > 65535)
                return fail(why, "the port is not a number"), std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return fail(why, "the port is out of range"), std::nullopt;
        out.port = port;
    }
    if (!out.secure && !isLoopbackName(out.host))
        return fail(why, fmt::format("plain ws:// is allowed only to this machine, not to \"{}\"", out.host)),
               std::nullopt;
    return out;
}

std::optional<std::string> WebSocket::receive() {
    if (mInbox.empty()) return std::nullopt;
    std::string text = std::move(mInbox.front());
    mInbox.pop_front();
    return text;
}

void WebSocket::setWaker(std::function<void()> wake) {
    // wake() runs the callback under this same mutex, so once setWaker() returns, the old callback
    // is no longer running and will not be called again.
    std::lock_guard<std::mutex> lock(wakerMutex());
    waker() = std::move(wake);
}

void WebSocket::wake() {
    std::lock_guard<std::mutex> lock(wakerMutex());
    // The mutex is not recursive: the callback must not call wake() or setWaker() itself, and
    // should be brief, since other threads wait here.
    if (waker()) waker()();
}

}  // namespace platform
