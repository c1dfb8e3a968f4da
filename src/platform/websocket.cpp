// The desktop's WebSocket client: every connection runs on one worker thread of its own (an Asio event
// loop), so a name lookup, a TLS handshake or loading the system's certificates never stalls a frame.
// The worker hands what happens to the frame thread under a mutex; the socket shows it in poll().
#include "platform/websocket.h"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine.h"

namespace platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const char* USER_AGENT = "Mindi/0.1";

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What the player can read of a failure: the cause, not Asio's category names.
std::string describe(const beast::error_code& ec) {
    if (ec == asio::error::connection_refused) return "connection refused";
    if (ec == asio::error::connection_reset) return "connection reset";
    if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again)
        return "host not found";
    if (ec == beast::error::timeout) return "timed out";
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return "connection lost";
    if (ec == websocket::error::closed) return "closed";
    if (ec == websocket::error::message_too_big) return "message too large";
    return oneLine(ec.message());
}

bool isLoopbackAddress(const asio::ip::address& a) {
    if (a.is_v4()) return a.to_v4().is_loopback();
    if (a.is_v6()) {
        const auto v6 = a.to_v6();
        return v6.is_loopback() ||
               (v6.is_v4_mapped() && asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback());
    }
    return false;
}

}  // namespace

// --- the worker --------------------------------------------------------------------------------------------

class SocketWorker {
  public:
    SocketWorker() : mGuard(asio::make_work_guard(mIoc)), mThread([this] { mIoc.run(); }) {}
    ~SocketWorker() {
        mGuard.reset();
        mIoc.stop();
        mThread.join();
    }
    asio::io_context& ioc() { return mIoc; }
    // Made on the worker at the first wss:// connection: the system's certificates take tens of
    // milliseconds to load.
    asio::ssl::context& tls() {
        if (!mTls) {
            mTls.emplace(asio::ssl::context::tls_client);
            mTls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                              asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                              asio::ssl::context::no_tlsv1_1);
            beast::error_code ec;
            mTls->set_default_verify_paths(ec);
            mTls->set_verify_mode(asio::ssl::verify_peer);
        }
        return *mTls;
    }

  private:
    std::optional<asio::ssl::context> mTls;  // outlives the event loop and the streams on it
    asio::io_context mIoc;
    asio::executor_work_guard<asio::io_context::executor_type> mGuard;
    std::thread mThread;
};

namespace {

std::mutex gWorkerMutex;
std::unique_ptr<SocketWorker> gWorker;

SocketWorker& worker() {
    std::lock_guard<std::mutex> lock(gWorkerMutex);
    if (!gWorker) gWorker = std::make_unique<SocketWorker>();
    return *gWorker;
}

}  // namespace

// What the worker tells the frame thread, and the connection's own end of it.
struct WebSocketCore {
    std::mutex mutex;  // guards the four below
    bool opened = false;
    bool closed = false;
    std::string why;
    std::deque<std::string> arrived;

    // Set once the connection is made; the frame thread asks it to send and to close.
    std::function<void(std::string)> send;
    std::function<void()> close;
    std::deque<std::string> early;  // sent before the connection had its functions (frame thread)

    void finish(std::string reason) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed) return;
            closed = true;
            why = std::move(reason);
        }
        WebSocket::wake();
    }
};

namespace {

// One connection on the worker: lookup, connect, TLS (for wss://), the upgrade, then reads and
// writes until it closes. Stream is a plain or a TLS stream.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
  public:
    template <class... Args>
    Session(std::shared_ptr<WebSocketCore> core, WebSocketUrl url, WebSocketLimits limits, Args&&... args)
        : mCore(std::move(core)),
          mUrl(std::move(url)),
          mLimits(limits),
          mResolver(worker().ioc()),
          mWs(std::forward<Args>(args)...) {}

    void start() {
        auto self = this->shared_from_this();
        mResolver.async_resolve(mUrl.host, std::to_string(mUrl.port),
                                [self](beast::error_code ec, tcp::resolver::results_type found) {
                                    self->resolved(ec, std::move(found));
                                });
    }

    void send(std::string text) {
        if (mDone || mClosing) return;
        mQueued += text.size();
        if (mQueued > mLimits.maxQueuedBytes) {
            fail(fmt::format("more than {} bytes waited to be sent", mLimits.maxQueuedBytes));
            return;
        }
        mOut.push_back(std::move(text));
        if (mOpen && !mWriting) write();
    }

    // What was sent before goes out first (a goodbye before the close); a write in flight is never
    // overtaken, as one stream takes one write at a time.
    void close() {
        if (mDone || mClosing) return;
        if (!mOpen) {
            mDone = true;
            mResolver.cancel();
            beast::error_code ignored;
            beast::get_lowest_layer(mWs).socket().close(ignored);
            return;
        }
        mClosing = true;
        if (!mWriting) closeNow();
    }

  private:
    static constexpr bool TLS = !std::is_same_v<Stream, beast::tcp_stream>;

    void fail(std::string why) {
        if (!mDone) {
            mDone = true;
            beast::error_code ignored;
            beast::get_lowest_layer(mWs).socket().close(ignored);
        }
        mCore->finish(std::move(why));
    }

    void resolved(beast::error_code ec, tcp::resolver::results_type found) {
        if (mDone) return;
        if (ec) return fail(fmt::format("cannot find {}: {}", mUrl.host, describe(ec)));
        std::vector<tcp::endpoint> endpoints;
        for (const auto& entry : found) {
            // Plain ws:// only ever reaches this machine, whatever the name resolves to.
            if (!mUrl.secure && !isLoopbackAddress(entry.endpoint().address())) continue;
            endpoints.push_back(entry.endpoint());
        }
        if (endpoints.empty())
            return fail(
                fmt::format("plain ws:// is allowed only to this machine; {} is elsewhere", mUrl.host));
        beast::get_lowest_layer(mWs).expires_after(std::chrono::milliseconds(mLimits.connectTimeoutMs));
        auto self = this->shared_from_this();
        beast::get_lowest_layer(mWs).async_connect(
            endpoints, [self](beast::error_code ec, const tcp::endpoint&) { self->connected(ec); });
    }

    void connected(beast::error_code ec) {
        if (mDone) return;
        if (ec) return fail(fmt::format("cannot connect to {}: {}", mUrl.host, describe(ec)));
        beast::get_lowest_layer(mWs).socket().set_option(tcp::no_delay(true), ec);  // a card is one packet
        if constexpr (TLS) {
            auto& ssl = mWs.next_layer();
            beast::error_code notAnAddress;
            asio::ip::make_address(mUrl.host, notAnAddress);
            // The name the certificate must be for (a server with several names picks by it).
            if (notAnAddress) SSL_set_tlsext_host_name(ssl.native_handle(), mUrl.host.c_str());
            ssl.set_verify_callback(asio::ssl::host_name_verification(mUrl.host));
            auto self = this->shared_from_this();
            ssl.async_handshake(asio::ssl::stream_base::client,
                                [self](beast::error_code ec) { self->secured(ec); });
        } else {
            upgrade();
        }
    }

    void secured(beast::error_code ec) {
        if (mDone) return;
        if (ec) return fail(fmt::format("no secure connection to {}: {}", mUrl.host, describe(ec)));
        upgrade();
    }

    void upgrade() {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(mLimits.connectTimeoutMs);
        t.idle_timeout = mLimits.idleTimeoutMs > 0 ? std::chrono::milliseconds(mLimits.idleTimeoutMs)
                                                   : websocket::stream_base::none();
        t.keep_alive_pings = mLimits.idleTimeoutMs > 0;
        beast::get_lowest_layer(mWs).expires_never();  // the stream's own timeouts from here on
        mWs.set_option(t);
        mWs.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& r) { r.set(beast::http::field::user_agent, USER_AGENT); }));
        mWs.read_message_max(mLimits.maxMessageBytes);
        mWs.text(true);
        const bool defaultPort = mUrl.port == (mUrl.secure ? 443 : 80);
        const std::string host = (mUrl.ipv6 ? "[" + mUrl.host + "]" : mUrl.host) +
                                 (defaultPort ? std::string() : fmt::format(":{}", mUrl.port));
        auto self = this->shared_from_this();
        mWs.async_handshake(host, mUrl.target, [self](beast::error_code ec) { self->upgraded(ec); });
    }

    void upgraded(beast::error_code ec) {
        if (mDone) return;
        if (ec) {
            if (ec == websocket::error::upgrade_declined)
                return fail(fmt::format("{} is not a table service (the upgrade was declined)", mUrl.host));
            return fail(fmt::format("no WebSocket at {}: {}", mUrl.host, describe(ec)));
        }
        mOpen = true;
        {
            std::lock_guard<std::mutex> lock(mCore->mutex);
            mCore->opened = true;
        }
        WebSocket::wake();
        read();
        if (!mOut.empty()) write();
    }

    void read() {
        auto self = this->shared_from_this();
        mWs.async_read(mBuffer, [self](beast::error_code ec, std::size_t) { self->readDone(ec); });
    }

    void readDone(beast::error_code ec) {
        if (ec) {
            if (mDone && ec == websocket::error::closed) return mCore->finish({});
            if (ec == websocket::error::closed) {
                const auto& reason = mWs.reason();
                return fail(reason.reason.empty()
                                ? fmt::format("closed by the server ({})", static_cast<int>(reason.code))
                                : fmt::format("closed by the server ({}: {})", static_cast<int>(reason.code),
                                              oneLine(std::string(reason.reason.c_str()))));
            }
            return fail(mDone ? std::string() : describe(ec));
        }
        if (!mWs.got_text()) {
            mBuffer.consume(mBuffer.size());
            return fail("the server sent a binary message");
        }
        std::string text = beast::buffers_to_string(mBuffer.data());
        mBuffer.consume(mBuffer.size());
        {
            std::lock_guard<std::mutex> lock(mCore->mutex);
            mCore->arrived.push_back(std::move(text));
        }
        WebSocket::wake();
        read();
    }

    void closeNow() {
        mDone = true;
        auto self = this->shared_from_this();
        // A peer that never answers the close is let go after the stream's handshake time.
        mWs.async_close(websocket::close_code::normal, [self](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->mWs).socket().close(ignored);
        });
    }

    void write() {
        if (mOut.empty() || mDone) {
            mWriting = false;
            if (mClosing && !mDone) closeNow();
            return;
        }
        mWriting = true;
        auto self = this->shared_from_this();
        mWs.async_write(asio::buffer(mOut.front()), [self](beast::error_code ec, std::size_t) {
            if (ec) return self->fail(self->mDone ? std::string() : self->describeWrite(ec));
            self->mQueued -= std::min(self->mQueued, self->mOut.front().size());
            self->mOut.pop_front();
            self->write();
        });
    }

    std::string describeWrite(const beast::error_code& ec) { return describe(ec); }

    std::shared_ptr<WebSocketCore> mCore;
    WebSocketUrl mUrl;
    WebSocketLimits mLimits;
    tcp::resolver mResolver;
    websocket::stream<Stream> mWs;
    beast::flat_buffer mBuffer;
    std::deque<std::string> mOut;
    std::size_t mQueued = 0;
    bool mOpen = false;
    bool mWriting = false;
    bool mClosing = false;  // a close waits for the writes before it
    bool mDone = false;     // closed or failed: nothing more starts
};

// The sockets the frame hook polls (frame thread only).
std::vector<std::weak_ptr<WebSocket>>& live() {
    static std::vector<std::weak_ptr<WebSocket>> sockets;
    return sockets;
}

int gHook = 0;

void hookIntoEngine() {
    Engine& e = Engine::get();
    if (gHook != 0 && e.hasFrameHook(gHook)) return;
    gHook = e.addFrameHook([] { return WebSocket::pollAll(); });
}

template <class Stream, class... Args>
void startSession(const std::shared_ptr<WebSocketCore>& core, const WebSocketUrl& url,
                  const WebSocketLimits& limits, Args&&... args) {
    auto session = std::make_shared<Session<Stream>>(core, url, limits, std::forward<Args>(args)...);
    std::weak_ptr<Session<Stream>> weak = session;
    auto& ioc = worker().ioc();
    // Under the lock, so a message the frame thread sends now comes after those it sent before.
    std::lock_guard<std::mutex> lock(core->mutex);
    if (core->closed) return;  // closed before it began
    core->send = [weak, &ioc](std::string text) {
        asio::post(ioc, [weak, text = std::move(text)]() mutable {
            if (auto s = weak.lock()) s->send(std::move(text));
        });
    };
    core->close = [weak, &ioc] {
        asio::post(ioc, [weak] {
            if (auto s = weak.lock()) s->close();
        });
    };
    asio::post(ioc, [session, early = std::move(core->early)]() mutable {
        for (std::string& text : early) session->send(std::move(text));
        session->start();
    });
}

}  // namespace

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
    limits.connectTimeoutMs = std::max(1L, limits.connectTimeoutMs);
    socket->mCore = std::make_shared<WebSocketCore>();
    hookIntoEngine();
    Engine::get().expectExternalWork();  // connecting, until the hook sees otherwise
    live().push_back(socket);
    SocketWorker& w = worker();
    if (parsed->secure) {
        // The TLS context lives on the worker; the session is made there too.
        auto core = socket->mCore;
        asio::post(w.ioc(), [core, u = *parsed, limits, &w] {
            startSession<beast::ssl_stream<beast::tcp_stream>>(core, u, limits, w.ioc(), w.tls());
        });
    } else {
        startSession<beast::tcp_stream>(socket->mCore, *parsed, limits, w.ioc());
    }
    return socket;
}

WebSocket::~WebSocket() {
    close();
}

bool WebSocket::send(std::string text) {
    if (mState == SocketState::Closed || !mCore) return false;
    std::function<void(std::string)> sender;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        if (!mCore->send) {
            mCore->early.push_back(std::move(text));
            return true;
        }
        sender = mCore->send;
    }
    sender(std::move(text));
    return true;
}

void WebSocket::close() {
    if (mState == SocketState::Closed) return;
    mState = SocketState::Closed;
    mError.clear();
    mInbox.clear();
    if (!mCore) return;
    std::function<void()> closer;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        mCore->closed = true;  // nothing more is delivered
        closer = mCore->close;
    }
    if (closer) closer();
}

void WebSocket::closeWith(std::string why) {
    mState = SocketState::Closed;
    mError = oneLine(std::move(why));
}

void WebSocket::poll() {
    if (mState == SocketState::Closed || !mCore) return;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    if (mCore->opened && mState == SocketState::Connecting) mState = SocketState::Open;
    while (!mCore->arrived.empty()) {
        mInbox.push_back(std::move(mCore->arrived.front()));
        mCore->arrived.pop_front();
    }
    if (mCore->closed) {
        mState = SocketState::Closed;
        mError = mCore->why.empty() ? "connection closed" : mCore->why;
    }
}

bool WebSocket::pollAll() {
    bool busy = false;
    auto& sockets = live();
    // A socket's owner may make or drop sockets while it reads; poll a copy.
    std::vector<std::shared_ptr<WebSocket>> now;
    for (auto& w : sockets)
        if (auto s = w.lock()) now.push_back(std::move(s));
    for (auto& s : now) {
        s->poll();
        busy = busy || s->mState == SocketState::Connecting;
    }
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [](const std::weak_ptr<WebSocket>& w) {
                                     auto s = w.lock();
                                     return !s || s->mState == SocketState::Closed;
                                 }),
                  sockets.end());
    return busy;
}

void WebSocket::shutdown() {
    for (auto& w : live())
        if (auto s = w.lock()) s->close();
    live().clear();
    std::unique_ptr<SocketWorker> gone;
    {
        std::lock_guard<std::mutex> lock(gWorkerMutex);
        gone = std::move(gWorker);
    }
    gone.reset();  // joins the worker; sessions still on it go with its event loop
}

}  // namespace platform
