// The browser's WebSocket client: each socket is one WebSocket of the page, whose news the page
// hands back through the mindi_ws_* functions below. What a caller sees changes only in poll(), as on
// the desktop; the page's thread is the frame loop's, so no lock is needed.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/web/page.h"
#include "platform/websocket.h"

namespace platform {

// The page's callbacks fill this in between frames and poll() empties it into the socket. The
// socket owns it, so news for a dropped socket has nowhere to land.
struct WebSocketCore {
    int id = 0;
    bool opened = false;
    bool closed = false;
    std::string why;
    std::deque<std::string> arrived;
};

namespace {

// Weak entries, so the map never keeps a core alive after its socket has gone.
std::map<int, std::weak_ptr<WebSocketCore>>& cores() {
    static std::map<int, std::weak_ptr<WebSocketCore>> m;
    return m;
}
std::vector<std::weak_ptr<WebSocket>>& live() {
    static std::vector<std::weak_ptr<WebSocket>> sockets;
    return sockets;
}
// Ids only go up, so late news of a closed socket cannot reach a newer one.
int gNextId = 1;
int gHook = 0;

// Runs at each connect but adds a hook only when the engine no longer holds the last one;
// otherwise one frame would poll the sockets several times.
void hookIntoEngine() {
    Engine& e = Engine::get();
    if (gHook != 0 && e.hasFrameHook(gHook)) return;
    gHook = e.addFrameHook([] { return WebSocket::pollAll(); });
}

std::shared_ptr<WebSocketCore> coreOf(int id) {
    auto it = cores().find(id);
    if (it == cores().end()) return nullptr;
    return it->second.lock();
}

// Line breaks become spaces before the end is trimmed, so "gone\r\n" gives "gone"; leading spaces
// stay.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Never returns null: a refused address gives a socket that is already Closed, with the reason in
// mError and no core.
std::shared_ptr<WebSocket> WebSocket::connect(const std::string& url, WebSocketLimits limits) {
    std::shared_ptr<WebSocket> socket(new WebSocket());
    socket->mUrl = url;
    std::string why;
    std::optional<WebSocketUrl> parsed = parseWebSocketUrl(url, &why);
    if (!parsed) {
        socket->mState = SocketState::Closed;
        socket->mError = oneLine("address not allowed: " + why);
        return socket;
    }
    socket->mCore = std::make_shared<WebSocketCore>();
    socket->mCore->id = gNextId++;
    // Registered before the page is asked to open, so news given during that call already finds
    // its core.
    cores()[socket->mCore->id] = socket->mCore;
    hookIntoEngine();
    live().push_back(socket);
    mindi_ws_open(socket->mCore->id, parsed->text().c_str(), static_cast<int>(limits.connectTimeoutMs),
                  static_cast<int>(std::min<std::size_t>(limits.maxMessageBytes, 0x7fffffff)));
    return socket;
}

WebSocket::~WebSocket() {
    close();
}

// The page keeps what is sent before the socket opens, as the desktop's worker does.
bool WebSocket::send(std::string text) {
    // True means the text was handed to the page, not that it was delivered.
    if (mState == SocketState::Closed || !mCore) return false;
    mindi_ws_send(mCore->id, text.data(), static_cast<int>(text.size()));
    return true;
}

// Messages not yet read are dropped and the error is left empty, which sets a caller's own close
// apart from one that poll() reports.
void WebSocket::close() {
    if (mState == SocketState::Closed) return;
    mState = SocketState::Closed;
    mError.clear();
    mInbox.clear();
    if (!mCore) return;
    mCore->closed = true;
    // Erased first, so a closing notice from the page finds no core and changes nothing.
    cores().erase(mCore->id);
    mindi_ws_close(mCore->id);
}

void WebSocket::closeWith(std::string why) {
    mState = SocketState::Closed;
    mError = oneLine(std::move(why));
}

void WebSocket::poll() {
    if (mState == SocketState::Closed || !mCore) return;
    if (mCore->opened && mState == SocketState::Connecting) mState = SocketState::Open;
    while (!mCore->arrived.empty()) {
        mInbox.push_back(std::move(mCore->arrived.front()));
        mCore->arrived.pop_front();
    }
    // Comes after the inbox is filled, so messages that arrived before the close can still be
    // read. A socket that opened and closed between two polls ends here as Closed too.
    if (mCore->closed) {
        mState = SocketState::Closed;
        mError = mCore->why.empty() ? "connection closed" : mCore->why;
        cores().erase(mCore->id);
    }
}

// Returns true while a socket is still connecting; open ones do not count as busy.
bool WebSocket::pollAll() {
    bool busy = false;
    // Strong references keep each socket alive until the loop and the clean-up below are done.
    std::vector<std::shared_ptr<WebSocket>> now;
    for (auto& w : live())
        if (auto s = w.lock()) now.push_back(std::move(s));
    for (auto& s : now) {
        s->poll();
        busy = busy || s->mState == SocketState::Connecting;
    }
    auto& sockets = live();
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [](const std::weak_ptr<WebSocket>& w) {
                                     auto s = w.lock();
                                     return !s || s->mState == SocketState::Closed;
                                 }),
                  sockets.end());
    return busy;
}

// close() leaves live() alone, so the list can be walked here and cleared afterwards.
void WebSocket::shutdown() {
    for (auto& w : live())
        if (auto s = w.lock()) s->close();
    live().clear();
}

}  // namespace platform

// The page's news of a socket (see mindi_web.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void mindi_ws_opened(int id) {
    if (auto core = platform::coreOf(id)) core->opened = true;
    platform::WebSocket::wake();
}

// The length comes from the byte count, so a message may hold zero bytes; a negative count gives
// an empty one.
EMSCRIPTEN_KEEPALIVE void mindi_ws_message(int id, const char* text, int bytes) {
    if (auto core = platform::coreOf(id))
        core->arrived.emplace_back(text ? text : "", static_cast<std::size_t>(std::max(0, bytes)));
    platform::WebSocket::wake();
}

EMSCRIPTEN_KEEPALIVE void mindi_ws_closed(int id, const char* why) {
    if (auto core = platform::coreOf(id)) {
        core->closed = true;
        // A null or blank reason ends up empty, and poll() then shows "connection closed".
        core->why = platform::oneLine(why ? why : "");
    }
    platform::WebSocket::wake();
}
}
