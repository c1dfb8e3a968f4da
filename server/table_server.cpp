/*
 * Carries the table service over WebSocket, on plain TCP or TLS. Each accepted connection is given
 * to one of several io_contexts, each run by one thread, and its reads, writes and closing take
 * place there. Calls into the TableService are posted to the game loop, and answers are posted
 * back to the connection through a Link that holds it weakly. Context 0 also runs the acceptor,
 * which counts connections in before a session exists; the session's destructor counts them out.
 * bind() has to come before run(), which blocks until stop() has let every context run out of
 * work.
 */
#include "server/table_server.h"

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_set>

#include "mindi/build_info.h"
#include "server/profile_server.h"
#include "server/socket_core.h"

namespace mindi::table {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using server::AddressKey;
using server::ServerError;

namespace {

constexpr std::size_t MAX_HEADER_BYTES = 8 * 1024;
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
// A close frame's reason may be at most 123 bytes.
constexpr std::size_t MAX_CLOSE_REASON = 120;

// An IPv6 address needs brackets in a URL to keep its colons apart from the port's: "::1" becomes
// "[::1]".
std::string bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? fmt::format("[{}]", host) : host;
}

}  // namespace

// Lets one Book hold plain and TLS sessions alike, which are different template instances.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    virtual void stopSoftly() = 0;
};

// mContexts, mBooks and mGuards run in parallel: the same index means the same context, its
// sessions and the guard that keeps it running.
class TableServer::Impl {
  public:
    Impl(TableService& service, GameLoop& loop, const TableServerSettings& settings, bool tls)
        : mService(service),
          mLoop(loop),
          mSettings(settings),
          mPerAddress(settings.mMaxConnectionsPerAddress),
          mOrigins(settings.mAllowedOrigins, true) {
        mMaxConnections =
            settings.mMaxConnections > 0 ? settings.mMaxConnections : server::connectionCapFromLimits();
        // hardware_concurrency() may return 0 when the number is unknown, and the clamp makes that
        // 1. A machine with 16 threads gets 4, while a positive setting is taken as it is.
        const int threads = settings.mThreads > 0
                                ? settings.mThreads
                                : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
        for (int i = 0; i < threads; ++i) {
            mContexts.push_back(std::make_unique<asio::io_context>(1));
            mBooks.push_back(std::make_unique<Book>());
        }
        // Without a guard, run() on a context that has no connection yet would return at once and
        // its thread would be gone.
        for (auto& context : mContexts) mGuards.emplace_back(asio::make_work_guard(*context));
        mAcceptPause.emplace(*mContexts[0]);
        if (tls) mTls = server::makeTlsContext(settings.mCertFile, settings.mKeyFile);
    }

    // Destroying the contexts destroys their pending handlers, and with them the sessions those
    // handlers kept alive. The flag is set first so that these sessions leave the books alone. The
    // acceptor, the timer and the guards refer to a context and so must go before it.
    ~Impl() {
        mTearingDown = true;
        mAcceptor.reset();
        mAcceptPause.reset();
        mGuards.clear();
        mContexts.clear();
    }

    // Returns the port really in use, which differs from the one asked for when that was 0 and the
    // system chose.
    int bind(const std::string& host, int port) {
        mAcceptor.emplace(*mContexts[0]);
        server::listenOn(*mAcceptor, host, port);
        return mAcceptor->local_endpoint().port();
    }

    // The calling thread runs context 0 and each other context gets a thread of its own. A stop()
    // that came earlier makes this return without accepting anything.
    void run() {
        if (mStopRequested) return;
        asio::post(*mContexts[0], [this] { accept(); });
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < mContexts.size(); ++i)
            threads.emplace_back([this, i] { mContexts[i]->run(); });
        mContexts[0]->run();
        for (std::thread& thread : threads) thread.join();
    }

    // Only the first call does anything. The work is posted to each context so that books,
    // sessions and the acceptor are touched on their own thread.
    void stop() {
        if (mStopRequested.exchange(true)) return;
        for (std::size_t i = 0; i < mContexts.size(); ++i) {
            asio::post(*mContexts[i], [this, i] {
                mBooks[i]->mStopping = true;
                if (i == 0) {
                    error_code ignored;
                    if (mAcceptor) mAcceptor->close(ignored);
                    if (mAcceptPause) mAcceptPause->cancel();
                }
                // A copy, because a session that goes away erases itself from the set, which would
                // upset a loop over the set itself.
                std::vector<SessionBase*> sessions(mBooks[i]->mSessions.begin(), mBooks[i]->mSessions.end());
                for (SessionBase* session : sessions) session->stopSoftly();
                // From here run() returns as soon as the remaining handlers of this context have
                // finished, so closing connections still get their time.
                mGuards[i].reset();
            });
        }
    }

    // What one context knows of its connections. start() and stop() use it on that context's
    // thread, so the check for stopping and the insertion cannot be split by a stop.
    struct Book {
        std::unordered_set<SessionBase*> mSessions;
        bool mStopping = false;
    };
    Book& book(std::size_t context) { return *mBooks[context]; }
    bool tearingDown() const { return mTearingDown; }
    int openConnections() const { return mOpen.load(); }
    // Undoes the two counts taken in admit(); to be called once for each connection admitted
    // there.
    void release(const AddressKey& key) {
        --mOpen;
        mPerAddress.release(key);
    }
    TableService& service() { return mService; }
    GameLoop& loop() { return mLoop; }
    const TableServerSettings& settings() const { return mSettings; }
    const server::OriginCheck& origins() const { return mOrigins; }
    ssl::context& tls() { return *mTls; }
    void log(const std::string& line) const {
        if (mSettings.mLog) mSettings.mLog(line);
    }

  private:
    void accept();
    void admit(tcp::socket socket, std::size_t context);

    TableService& mService;
    GameLoop& mLoop;
    TableServerSettings mSettings;
    int mMaxConnections = 0;
    std::atomic<int> mOpen{0};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mTearingDown{false};
    server::AddressCounter mPerAddress;
    server::OriginCheck mOrigins;
    std::unique_ptr<ssl::context> mTls;
    std::vector<std::unique_ptr<Book>> mBooks;
    std::vector<std::unique_ptr<asio::io_context>> mContexts;
    std::vector<std::optional<asio::executor_work_guard<asio::io_context::executor_type>>> mGuards;
    std::optional<tcp::acceptor> mAcceptor;
    std::optional<asio::steady_timer> mAcceptPause;
    std::size_t mNextContext = 0;
};

namespace {

// One client over WebSocket on `Next` (TCP, or TLS over TCP).
template <class Next>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Next>> {
  public:
    Session(TableServer::Impl& server, std::size_t context, tcp::socket socket, AddressKey key)
        : mServer(server), mContext(context), mWs(makeStream(server, std::move(socket))), mKey(key) {
        // The peer may already be gone, and then there is no address to ask for; the log shows "?"
        // instead.
        error_code ec;
        const tcp::endpoint remote = lowest().socket().remote_endpoint(ec);
        mAddress = ec ? "?" : remote.address().to_string();
    }

    // Runs when the last handler or posted job holding the session is done. The counts are given
    // back even if start() never entered the session in its book, in which case the erase finds
    // nothing.
    ~Session() override {
        if (!mServer.tearingDown()) mServer.book(mContext).mSessions.erase(this);
        mServer.release(mKey);
    }

    void start() {
        // Returning without starting an operation lets go of the last reference, which closes the
        // socket.
        if (mServer.book(mContext).mStopping) return;
        mServer.book(mContext).mSessions.insert(this);
        // One deadline for the TLS handshake and the upgrade request together, so a client that
        // connects and stays silent does not hold its place. onUpgrade() lifts it.
        lowest().expires_after(mServer.settings().mHandshakeTimeout);
        if constexpr (IS_TLS) {
            mWs.next_layer().async_handshake(ssl::stream_base::server,
                                             [self = this->shared_from_this()](error_code ec) {
                                                 if (!ec) self->readUpgrade();
                                             });
        } else {
            readUpgrade();
        }
    }

    // Before the upgrade is accepted there is no WebSocket to send a close frame on, so the socket
    // is simply closed.
    void stopSoftly() override {
        if (!mOpen) {
            lowest().close();
            return;
        }
        closeWith(websocket::close_code::going_away, "the server is stopping");
    }

    // ---- from the game loop's thread ----
    class Link final : public ClientLink {
      public:
        // Holds the session weakly, so a link kept by the service does not keep a dead connection
        // alive; sending or closing through it then does nothing.
        explicit Link(std::weak_ptr<Session> session) : mSession(std::move(session)) {}
        void send(const Frame& frame) override {
            if (auto session = mSession.lock()) {
                asio::post(session->mWs.get_executor(), [session, frame] { session->queue(frame); });
            }
        }
        void close(std::string_view reason) override {
            if (auto session = mSession.lock()) {
                // The reason is copied because the view may no longer be valid when the posted job
                // runs.
                asio::post(session->mWs.get_executor(), [session, why = std::string(reason)] {
                    session->closeWith(websocket::close_code::normal, why);
                });
            }
        }

      private:
        std::weak_ptr<Session> mSession;
    };

  private:
    static constexpr bool IS_TLS = !std::is_same_v<Next, beast::tcp_stream>;

    // Only the TLS branch may call server.tls(): without TLS the context pointer behind it is
    // null.
    static websocket::stream<Next> makeStream(TableServer::Impl& server, tcp::socket socket) {
        if constexpr (IS_TLS) {
            return websocket::stream<Next>(std::move(socket), server.tls());
        } else {
            return websocket::stream<Next>(std::move(socket));
        }
    }

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(mWs); }

    void readUpgrade() {
        mParser.emplace();
        mParser->header_limit(static_cast<std::uint32_t>(MAX_HEADER_BYTES));
        mParser->body_limit(0);
        http::async_read(
            mWs.next_layer(), mBuffer, *mParser,
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->onUpgrade(ec); });
    }

    // Checks the request before any WebSocket exists, so each refusal is still a plain HTTP
    // answer: 404 for the path, 426 for a request that is no upgrade, 403 for the origin. A client
    // that closed without asking anything gets no answer.
    void onUpgrade(error_code ec) {
        if (ec)
            return refuseHttp(ec == http::error::end_of_stream ? 0 : 400, "the request was not understood");
        // Kept as a member: the accept below reads it after this function returns.
        mRequest = mParser->release();
        const http::request<http::empty_body>& request = mRequest;
        const auto target = request.target();
        // find() gives npos when there is no '?', and min() then keeps the whole target. "/a?b=1"
        // is compared as "/a".
        const std::string_view path(target.data(), std::min(target.size(), target.find('?')));
        if (path != SOCKET_PATH) return refuseHttp(404, "connect to /table");
        if (!websocket::is_upgrade(request)) return refuseHttp(426, "this is a WebSocket endpoint");
        const auto origin = request[http::field::origin];
        if (!mServer.origins().allows(std::string_view(origin.data(), origin.size()))) {
            mServer.log(
                fmt::format("refused a connection from {}: origin '{}' is not allowed", mAddress,
                            std::string_view(origin.data(), std::min<std::size_t>(origin.size(), 80))));
            return refuseHttp(403, "this page may not connect to the table service");
        }
        // From here the WebSocket stream keeps its own timeouts, and Beast requires the TCP
        // stream's timer to be off while it does.
        lowest().expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = mServer.settings().mHandshakeTimeout;
        timeouts.idle_timeout = mServer.settings().mIdleTimeout;
        timeouts.keep_alive_pings = true;
        mWs.set_option(timeouts);
        mWs.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, fmt::format("mindi-table-server/{}", MINDI_VERSION));
        }));
        // A larger message fails the read with message_too_big, which onRead() logs before ending
        // the session.
        mWs.read_message_max(MAX_MESSAGE_BYTES);
        mWs.auto_fragment(false);
        mWs.async_accept(request, [self = this->shared_from_this()](error_code ec) { self->onAccepted(ec); });
    }

    // Status 0 means close without an answer. The response is held by the write's handler, since
    // async_write only refers to it and it must last until the write is done.
    void refuseHttp(int status, const char* message) {
        if (status == 0) return lowest().close();
        auto response = std::make_shared<http::response<http::string_body>>();
        response->result(static_cast<unsigned>(status));
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->set(http::field::server, fmt::format("mindi-table-server/{}", MINDI_VERSION));
        if (status == 426) response->set(http::field::upgrade, "websocket");
        response->body() = std::string(message) + "\n";
        response->keep_alive(false);
        response->prepare_payload();
        lowest().expires_after(mServer.settings().mHandshakeTimeout);
        http::async_write(
            mWs.next_layer(), *response,
            [self = this->shared_from_this(), response](error_code, std::size_t) { self->lowest().close(); });
    }

    void onAccepted(error_code ec) {
        if (ec) return;
        mOpen = true;
        auto link = std::make_shared<Link>(this->weak_from_this());
        auto& service = mServer.service();
        // The id is still 0 until this job has run. Messages are posted after it, so they find the
        // id filled in as long as the loop runs its jobs in order.
        mServer.loop().post(
            [id = mId, link, &service, address = mAddress] { *id = service.connect(link, address); });
        read();
    }

    // Called again only after the previous message was copied out, because clearing the buffer
    // ends that message's life. There is one read at a time.
    void read() {
        mBuffer.clear();
        mWs.async_read(mBuffer,
                       [self = this->shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                mServer.log(fmt::format("closing a connection from {}: a message over {} bytes", mAddress,
                                        MAX_MESSAGE_BYTES));
            }
            return ended();
        }
        // Taken before the message is handed over, so the time it waits for the game loop is not
        // counted as the client's.
        const TimePoint received = Clock::now();
        if (!mWs.got_text()) {
            queue(std::make_shared<const std::string>(
                errorMessage(ErrorCode::BadMessage, "messages are text frames holding JSON")));
            return read();
        }
        auto& service = mServer.service();
        mServer.loop().post([id = mId, &service, text = beast::buffers_to_string(mBuffer.data()), received] {
            service.receive(*id, text, received);
        });
        read();
    }

    // The service hears of a disconnect at most once, and only for a connection it was told about:
    // before mOpen is set, no connect was posted.
    void ended() {
        if (mEnded) return;
        mEnded = true;
        if (!mOpen) return;
        auto& service = mServer.service();
        mServer.loop().post([id = mId, &service] { service.disconnect(*id); });
    }

    // Counts the frame being written as well as those waiting. With a limit of 1000 bytes and 900
    // queued, a frame of 150 makes 1050 and the connection is dropped. It is cut at once, since a
    // close frame would have to wait behind data the client is not taking.
    void queue(const Frame& frame) {
        if (mClosing || mEnded || !frame) return;
        mQueuedBytes += frame->size();
        if (mQueuedBytes > mServer.settings().mMaxQueuedBytes) {
            mServer.log(
                fmt::format("dropping a connection from {}: it does not take in what is sent", mAddress));
            mClosing = true;
            lowest().close();
            return;
        }
        mQueue.push_back(frame);
        if (!mWriting) write();
    }

    // Beast allows one write at a time, so mWriting stays set until the queue is empty and queue()
    // then only appends. The front frame stays queued until its write is done because the buffer
    // points into it.
    void write() {
        mWriting = true;
        mWs.text(true);
        mWs.async_write(asio::buffer(*mQueue.front()),
                        [self = this->shared_from_this()](error_code ec, std::size_t) {
                            self->mQueuedBytes -= self->mQueue.front()->size();
                            self->mQueue.pop_front();
                            // A failed write only stops the writing; the session is ended from the
                            // read side, in onRead().
                            if (ec) {
                                self->mWriting = false;
                                return;
                            }
                            if (!self->mQueue.empty()) return self->write();
                            self->mWriting = false;
                            if (self->mCloseAfterWrites) self->closeNow();
                        });
    }

    // Closes once what was queued before has gone out.
    void closeWith(websocket::close_code code, std::string reason) {
        if (mClosing || mEnded) return;
        if (!mOpen) {
            lowest().close();
            return;
        }
        // Cut to 120 bytes, within the 123 that a close frame has room for beside its code.
        if (reason.size() > MAX_CLOSE_REASON) reason.resize(MAX_CLOSE_REASON);
        mCloseReason = websocket::close_reason(code, reason);
        // mClosing stays false until the queue is empty, so frames queued in the meantime still go
        // out before the close.
        mCloseAfterWrites = true;
        if (!mWriting) closeNow();
    }

    void closeNow() {
        if (mClosing) return;
        mClosing = true;
        // The empty handler is there to keep the session alive until the close has finished.
        mWs.async_close(mCloseReason, [self = this->shared_from_this()](error_code) {});
    }

    TableServer::Impl& mServer;
    std::size_t mContext;
    websocket::stream<Next> mWs;
    AddressKey mKey;
    std::string mAddress;
    beast::flat_buffer mBuffer;
    std::optional<http::request_parser<http::empty_body>> mParser;
    http::request<http::empty_body> mRequest;
    // Shared with the jobs posted to the game loop, which may run after the session is gone.
    std::shared_ptr<ClientId> mId = std::make_shared<ClientId>(0);  // filled and read on the game loop only
    std::deque<Frame> mQueue;
    std::size_t mQueuedBytes = 0;
    bool mWriting = false;
    // Set once the upgrade is accepted and not taken back; it decides between a close frame and a
    // bare socket close, and whether the service must hear of the end.
    bool mOpen = false;
    bool mEnded = false;
    // Once set, no frame is queued and no second close is started.
    bool mClosing = false;
    bool mCloseAfterWrites = false;
    websocket::close_reason mCloseReason;
};

}  // namespace

void TableServer::Impl::accept() {
    if (!mAcceptor || !mAcceptor->is_open()) return;
    // Hands connections out in turn: with three contexts they go to 0, 1, 2, 0 and so on. The
    // socket belongs to the chosen context, while this handler runs on context 0 with the
    // acceptor.
    const std::size_t context = mNextContext++ % mContexts.size();
    mAcceptor->async_accept(*mContexts[context], [this, context](error_code ec, tcp::socket socket) {
        // stop() closes the acceptor, and this ends the chain of accepts so that context 0 can run
        // out of work.
        if (ec == asio::error::operation_aborted || !mAcceptor || !mAcceptor->is_open()) return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE) {
            // Out of descriptors: wait a little instead of spinning on the listener.
            mAcceptPause->expires_after(ACCEPT_PAUSE);
            mAcceptPause->async_wait([this](error_code waitError) {
                if (!waitError) accept();
            });
            return;
        }
        if (!ec) admit(std::move(socket), context);
        // Other errors concern a single connection attempt, so the listener goes on with the next
        // one.
        accept();
    });
}

void TableServer::Impl::admit(tcp::socket socket, std::size_t context) {
    error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) return;
    // Refused at the door, without a word: a WebSocket client sees a failed connection and backs off.
    if (mOpen.load() >= mMaxConnections) {
        socket.close(ec);
        return;
    }
    const AddressKey key = server::addressKeyOf(remote.address());
    // A successful admit() has counted the address already. From here the session's destructor
    // must give it back, together with mOpen.
    if (!mPerAddress.admit(key)) {
        socket.close(ec);
        return;
    }
    ++mOpen;
    // Game messages are small, and without this TCP may hold them back to join them with later
    // ones.
    socket.set_option(tcp::no_delay(true), ec);
    if (mTls) {
        auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, context, std::move(socket), key);
        // Posted because this runs on context 0's thread, while the session may only be worked on
        // by its own context's.
        asio::post(*mContexts[context], [session] { session->start(); });
    } else {
        auto session = std::make_shared<Session<beast::tcp_stream>>(*this, context, std::move(socket), key);
        asio::post(*mContexts[context], [session] { session->start(); });
    }
}

TableServer::TableServer(TableService& service, GameLoop& loop, TableServerSettings settings)
    : mSettings(std::move(settings)) {
    if (mSettings.mCertFile.empty() != mSettings.mKeyFile.empty())
        throw ServerError("--cert and --key must be given together");
    mTls = !mSettings.mCertFile.empty();
    if (!mTls && !server::isLoopbackAddress(mSettings.mBindAddress)) {
        throw ServerError(fmt::format(
            "refusing plain ws:// on non-loopback address {}: give --cert and --key to serve wss://",
            mSettings.mBindAddress));
    }
    mImpl = std::make_unique<Impl>(service, loop, mSettings, mTls);
}

// run() must have returned by now: stop() only posts its work, and the contexts are destroyed
// right after.
TableServer::~TableServer() {
    stop();
}

int TableServer::bind() {
    // Keeps the port really bound, which localUrl() needs; before bind() that URL has no port to
    // rely on.
    mPort = mImpl->bind(mSettings.mBindAddress, mSettings.mPort);
    return mPort;
}

void TableServer::run() {
    mImpl->run();
}

void TableServer::stop() {
    mImpl->stop();
}

int TableServer::openConnections() const {
    return mImpl->openConnections();
}

std::string TableServer::localUrl() const {
    std::string host = mSettings.mBindAddress;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    return fmt::format("{}://{}:{}{}", mTls ? "wss" : "ws", bracketed(host), mPort, SOCKET_PATH);
}

}  // namespace mindi::table
