#pragma once
// WebSocket client of the engine, for the table service. On the desktop the connection runs on one
// worker thread (Boost.Beast over Asio, TLS by OpenSSL with the peer verified); in the browser it is
// the page's own WebSocket. Either way what a caller can see of a socket (its state, the messages that
// came, why it closed) changes only in poll(), on the frame-loop thread, once a frame:
//
//     auto ws = WebSocket::connect("wss://cards.example.org/table");
//     ws->send(R"({"type":"hello","version":1})");      // kept until the socket is open
//     while (auto text = ws->receive()) handle(*text);   // in the frame, after poll()
//
// Only wss:// goes anywhere; plain ws:// only to this machine (127.0.0.0/8, localhost, [::1]), and on
// the desktop the address connected to must be a loopback one too. Messages are text frames.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A WebSocket address, read strictly: scheme, host, port and the path with its query.
struct WebSocketUrl {
    bool secure = true;  // wss://
    std::string host;    // as written, lower case; an IPv6 address without its brackets
    int port = 443;
    std::string target = "/";  // the path and query
    bool ipv6 = false;

    // "wss://host:port/path" with the default port left out.
    std::string text() const;
};

// Reads a ws:// or wss:// address: no user or password in it, no fragment, a host of letters,
// digits, dots and dashes (or an IPv4 address, or an IPv6 one in brackets), a port from 1 to 65535.
// None, with the reason, for anything else.
std::optional<WebSocketUrl> parseWebSocketUrl(std::string_view url, std::string* why = nullptr);
// Whether a host name or address is this machine by its spelling.
bool isLoopbackName(std::string_view host);

struct WebSocketLimits {
    long connectTimeoutMs = 5000;            // name lookup, connection, TLS and the upgrade together
    std::size_t maxMessageBytes = 1 << 20;   // a larger message closes the socket
    std::size_t maxQueuedBytes = 256 << 10;  // unsent messages beyond this close the socket
    // Desktop: a connection silent this long is pinged, and given up when silent as long again (a
    // link that went dead without a word). 0: never (a protocol with pings of its own watches it).
    long idleTimeoutMs = 0;
};

enum class SocketState { Connecting, Open, Closed };

struct WebSocketCore;

class WebSocket {
  public:
    // Starts connecting at once and returns; an address the rules do not allow gives a socket that
    // is Closed from the start, with the reason in error().
    static std::shared_ptr<WebSocket> connect(const std::string& url, WebSocketLimits limits = {});
    // Closes the connection if it is still there.
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    SocketState state() const { return mState; }
    bool isOpen() const { return mState == SocketState::Open; }
    bool isClosed() const { return mState == SocketState::Closed; }
    const std::string& url() const { return mUrl; }
    // Why the socket closed, in one line ("connection refused", "closed by the server (1001)");
    // empty while it is not closed, or after close().
    const std::string& error() const { return mError; }

    // Sends one text message; while connecting it waits for the socket to open. False (and nothing
    // sent) once the socket is closed.
    bool send(std::string text);
    // The next message that came, each once, in order; none when there is none (yet).
    std::optional<std::string> receive();
    bool hasMessage() const { return !mInbox.empty(); }
    // Closes the connection (a normal close); the socket is Closed at once and takes no more.
    void close();

    // Every open socket's news, once a frame; the engine's frame hook calls it (tests without a
    // frame loop may too). Returns whether a socket is connecting or has news on its way.
    static bool pollAll();
    // Closes every socket and stops the worker (the end of the program, tests).
    static void shutdown();
    // Told, on any thread, when news arrives for a socket, so a frame loop that rests until input
    // can wake for it. One for the process; empty to stop.
    static void setWaker(std::function<void()> wake);
    static void wake();

  private:
    WebSocket() = default;
    void poll();
    void closeWith(std::string why);

    std::string mUrl;
    SocketState mState = SocketState::Connecting;
    std::string mError;
    std::deque<std::string> mInbox;
    std::shared_ptr<WebSocketCore> mCore;
};

using WebSocketPtr = std::shared_ptr<WebSocket>;

}  // namespace platform
