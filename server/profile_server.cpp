#include "server/profile_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace mindi::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

constexpr std::size_t MAX_HEADER_BYTES = 8 * 1024;
// After a refusal the rest of what the client sends is read and dropped for a moment, so that it sees
// the reply instead of a reset; past these bounds the connection is simply closed.
constexpr std::size_t DRAIN_BYTES = 256 * 1024;
constexpr std::chrono::milliseconds DRAIN_TIME{1000};
constexpr std::chrono::milliseconds TLS_SHUTDOWN_TIME{1000};
// Descriptors kept back from the connection cap for database connections, files and the listener.
constexpr int RESERVED_DESCRIPTORS = 64;
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
// Requests waiting for a worker; past this many the server is too far behind to answer in time, and
// says so at once.
constexpr long MAX_QUEUED_WORK = 2048;

std::string bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? fmt::format("[{}]", host) : host;
}

// Gives -1 for anything but a hex digit, which lets decoded() tell a real escape from a stray '%'.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; in a query '+' is a space. A '%' not followed by two hex digits stays as it is.
std::string decoded(std::string_view text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Two more characters must follow: in "%41" the test is 2 < 3 and passes, while a trailing
        // "%4" is copied unchanged.
        if (c == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the character '/'. The result is not scanned
                // again, so "%2541" gives "%41" and not "A".
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(query && c == '+' ? ' ' : c);
    }
    return out;
}

// Splits on '&' and '=' before decoding, so an encoded "%26" or "%3D" stays inside its key or
// value. "a=1&&b" gives a = "1" and b = "", as empty pairs are skipped.
QueryParams parseQuery(std::string_view query) {
    QueryParams params;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        // The first '=' divides the pair, so "a=b=c" has the value "b=c". With no '=' at all,
        // substr() takes the whole pair as the key.
        std::string key = decoded(pair.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? std::string() : decoded(pair.substr(eq + 1), true);
        params.emplace(std::move(key), std::move(value));
    }
    return params;
}

// Neither '.', '/' nor '%' passes, so an avatar id cannot carry a path separator even after
// percent-decoding.
bool isIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

using AddressKey = std::array<unsigned char, 16>;

AddressKey keyOf(const asio::ip::address& address) {
    const asio::ip::address_v6 v6 =
        address.is_v4() ? asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()) : address.to_v6();
    return v6.to_bytes();
}

// Whom a client's allowances belong to: its IPv4 address, or the /64 of its IPv6 one (one subscriber's
// network, which hands its hosts as many addresses as they like).
std::string clientKeyOf(const asio::ip::address& address) {
    if (address.is_v4()) return address.to_string();
    const asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
    asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::make_address_v6(bytes).to_string() + "/64";
}

// The standard library has no hash for std::array, so the 16 bytes are hashed as a string view.
// The length is passed explicitly because addresses often contain zero bytes.
struct AddressHash {
    std::size_t operator()(const AddressKey& key) const {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    }
};

// The descriptor limit decides how many sockets can be open; servers commonly take the hard limit.
int connectionCapFromLimits() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // With the limit unknown, 1024 descriptors are assumed, which leaves 1024 - 64 = 960
        // connections.
        return 1024 - RESERVED_DESCRIPTORS;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        // Raising the soft limit to the hard one affects the whole process. If it is refused, the
        // cap is worked out from the soft limit as it was.
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    // Bounded to 1048576 before the cast, since an unlimited value would not fit an int.
    const rlim_t usable = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    // A limit of 1024 gives 960; limits below 80 still give 16, so the server can accept
    // something.
    return std::max(16, static_cast<int>(usable) - RESERVED_DESCRIPTORS);
}

}  // namespace

int defaultThreadCount() {
    // The cores this process may run on (a container's or taskset's share), not all of the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    unsigned cores = std::thread::hardware_concurrency();
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return static_cast<int>(std::clamp(cores, 1U, 64U));
}

// Decides whether plain HTTP is allowed, so it errs towards false: no name but "localhost" is
// accepted, and nothing is looked up.
bool isLoopbackAddress(std::string_view host) {
    std::string text(host);
    if (text == "localhost") {
        return true;
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        // "[::1]" becomes "::1", the form inet_pton() understands.
        text = text.substr(1, text.size() - 2);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// A connection as the stop path sees it: it can be asked to finish.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    // Ends the connection now if it is waiting for a request; one being answered finishes first.
    virtual void stopSoftly() = 0;
};

// Loads the certificate chain and its key into `context`; throws ServerError when they are unusable.
void useCertificate(ssl::context& context, const ServerSettings& settings) {
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    error_code ec;
    context.use_certificate_chain_file(settings.mCertFile, ec);
    if (!ec) {
        context.use_private_key_file(settings.mKeyFile, ssl::context::pem, ec);
    }
    if (ec || SSL_CTX_check_private_key(context.native_handle()) != 1) {
        throw ServerError(
            fmt::format("cannot use certificate {} with key {}", settings.mCertFile, settings.mKeyFile));
    }
}

class ProfileServer::Impl {
  public:
    Impl(ProfileService& service, const ServerSettings& settings, bool tls)
        : mService(service),
          mSettings(settings),
          mTlsOn(tls),
          mWorkers(static_cast<std::size_t>(workerCount(settings))),
          mDrawers(static_cast<std::size_t>(drawerCount(settings))) {
        mMaxConnections = settings.mMaxConnections > 0 ? settings.mMaxConnections : connectionCapFromLimits();
        const int threads = settings.mThreads > 0 ? settings.mThreads : defaultThreadCount();
        for (int i = 0; i < threads; ++i) {
            mContexts.push_back(std::make_unique<asio::io_context>(1));
            mBooks.push_back(std::make_unique<Book>());
        }
        for (auto& context : mContexts) {
            mGuards.emplace_back(asio::make_work_guard(*context));
        }
        mAcceptPause.emplace(*mContexts[0]);
        if (tls) {
            mTls.emplace(ssl::context::tls_server);
            useCertificate(*mTls, settings);
        }
    }

    static int workerCount(const ServerSettings& settings) {
        if (settings.mWorkers > 0) return settings.mWorkers;
        return (settings.mThreads > 0 ? settings.mThreads : defaultThreadCount()) + 1;
    }
    static int drawerCount(const ServerSettings& settings) {
        if (settings.mDrawers > 0) return settings.mDrawers;
        return std::max(1, defaultThreadCount() / 2);
    }

    ~Impl() {
        // Work in progress ends first: it hands its replies to the contexts below.
        mWorkers.join();
        mDrawers.join();
        mTearingDown = true;
        mAcceptor.reset();
        mAcceptPause.reset();
        mGuards.clear();
        // Sessions still queued in a context are destroyed with it; they leave their books on the way.
        mContexts.clear();
    }

    int bind(const std::string& host, int port) {
        error_code ec;
        // Only "localhost" is translated; other host names are rejected here, not resolved.
        asio::ip::address address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
        if (ec) {
            throw ServerError(fmt::format("cannot listen on {} port {}: not an IP address", host, port));
        }
        tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        mAcceptor.emplace(*mContexts[0]);
        mAcceptor->open(endpoint.protocol(), ec);
        // Lets a restarted server take its port again while old connections are still timing out.
        // Each step here runs only if the earlier ones worked, so ec keeps the first error.
        if (!ec) mAcceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) mAcceptor->bind(endpoint, ec);
        if (!ec) mAcceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            // An acceptor that is open but not listening must not stay behind, since accept()
            // takes an open one as ready.
            mAcceptor.reset();
            throw ServerError(fmt::format("cannot listen on {} port {}: {}", host, port, ec.message()));
        }
        // Asks the socket rather than returning the argument: with port 0 the system has picked a
        // free one.
        return mAcceptor->local_endpoint().port();
    }

    void run() {
        // A stop() that came before run() is honoured here, without starting any threads.
        if (mStopRequested) {
            return;
        }
        // Posted so that the first accept() already runs on context 0, the one place where the
        // acceptor and mNextContext are used.
        asio::post(*mContexts[0], [this] { accept(); });
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < mContexts.size(); ++i) {
            threads.emplace_back([this, i] { mContexts[i]->run(); });
        }
        // The calling thread serves context 0 itself, so four contexts need three extra threads.
        mContexts[0]->run();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    void stop() {
        // The exchange makes repeated calls harmless; the destructor of ProfileServer calls stop()
        // again after an explicit one.
        if (mStopRequested.exchange(true)) {
            return;
        }
        for (std::size_t i = 0; i < mContexts.size(); ++i) {
            asio::post(*mContexts[i], [this, i] {
                // Set on the context's own thread and before the sessions are told, so a session
                // whose start() is still queued finds it and drops out.
                mBooks[i]->mStopping = true;
                if (i == 0) {
                    error_code ignored;
                    // A pending accept then ends with operation_aborted, and its handler does not
                    // start another.
                    if (mAcceptor) mAcceptor->close(ignored);
                    if (mAcceptPause) mAcceptPause->cancel();
                }
                // Copied first: a session that stops may leave the book at once.
                std::vector<SessionBase*> sessions(mBooks[i]->mSessions.begin(), mBooks[i]->mSessions.end());
                for (SessionBase* session : sessions) {
                    session->stopSoftly();
                }
                // From here run() may return on this context, which it does once the sessions
                // being answered have finished.
                mGuards[i].reset();
            });
        }
    }

    bool stopping() const { return mStopRequested; }
    int openConnections() const { return mOpen.load(); }

    // Every session belongs to one context and is entered in that context's book, only ever touched by the
    // context's own thread.
    struct Book {
        // Plain pointers that keep nothing alive. A session enters itself in start() and takes
        // itself out in its destructor.
        std::unordered_set<SessionBase*> mSessions;
        bool mStopping = false;
    };
    Book& book(std::size_t context) { return *mBooks[context]; }
    bool tearingDown() const { return mTearingDown; }

    // Gives back the connection's places in the caps when it ends.
    void release(const AddressKey& key) {
        // Called once from each session's destructor, as the counterpart of the counting in
        // admit(). An address is erased at zero, so the map does not grow with past clients.
        --mOpen;
        if (mSettings.mMaxConnectionsPerAddress > 0) {
            std::lock_guard lock(mAddressMutex);
            auto found = mPerAddress.find(key);
            if (found != mPerAddress.end() && --found->second <= 0) {
                mPerAddress.erase(found);
            }
        }
    }

    using Response = http::response<http::string_body>;
    using Request = http::request<http::string_body>;
    // Answers on the session's own thread what needs neither the database nor drawing (a wrong path,
    // a picture drawn before), and hands the rest to a worker, so that a stuck database or a costly
    // picture never holds up the other connections of the thread. `done` runs on the session's
    // context in either case.
    void answer(std::shared_ptr<const Request> request, const tcp::endpoint& local,
                const tcp::endpoint& remote, std::size_t context, std::function<void(Response)> done);
    const ServerSettings& settings() const { return mSettings; }
    ssl::context& tls() { return *mTls; }

  private:
    void accept();
    void admit(tcp::socket socket, std::size_t context);
    void refuseAtTheDoor(tcp::socket& socket, const char* code, const char* message);
    void log(const std::string& line) const {
        // The callback is optional. It can be called on several context threads at once, as
        // answer() logs without a lock.
        if (mSettings.mLog) mSettings.mLog(line);
    }
    // One line a second at most while the database is away, however many requests it fails.
    void logUnavailable(const std::string& what);

    ProfileService& mService;
    ServerSettings mSettings;
    bool mTlsOn;
    int mMaxConnections = 0;
    std::atomic<int> mOpen{0};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mTearingDown{false};
    std::mutex mAddressMutex;
    std::unordered_map<AddressKey, int, AddressHash> mPerAddress;
    std::mutex mLogMutex;
    std::chrono::steady_clock::time_point mLastUnavailableLog{};
    long mUnavailableSinceLog = 0;
    std::optional<ssl::context> mTls;
    // Declared after everything a session touches when it ends, so contexts (and their sessions) go first.
    std::vector<std::unique_ptr<Book>> mBooks;
    std::vector<std::unique_ptr<asio::io_context>> mContexts;
    std::vector<std::optional<asio::executor_work_guard<asio::io_context::executor_type>>> mGuards;
    std::optional<tcp::acceptor> mAcceptor;
    std::optional<asio::steady_timer> mAcceptPause;
    std::size_t mNextContext = 0;
    // Threads for the requests that may wait on the database, and for drawing pictures: a picture
    // being drawn holds up no request that only needs the database.
    asio::thread_pool mWorkers;
    asio::thread_pool mDrawers;
    std::atomic<long> mQueuedWork{0};
};

namespace {

// One client connection over `Stream` (plain TCP or TLS over TCP). It reads a request header under a
// deadline, refuses an oversized body before reading it, answers, and waits for the next request.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  public:
    // Runs on context 0, inside admit(); nothing asynchronous begins before start(). The buffer
    // may grow to the header limit plus the body limit, with 1024 bytes to spare.
    Session(ProfileServer::Impl& server, std::size_t context, tcp::socket socket, AddressKey key)
        : mServer(server),
          mContext(context),
          mStream(makeStream(server, std::move(socket))),
          mBuffer(MAX_HEADER_BYTES + server.settings().mMaxBodyBytes + 1024),
          mKey(key) {
        error_code ec;
        // Taken now because a closed socket can no longer tell its endpoints. A failure is ignored
        // and leaves the default endpoint.
        mLocal = lowest().socket().local_endpoint(ec);
        mRemote = lowest().socket().remote_endpoint(ec);
    }

    // Runs when the last handler holding the shared pointer is gone. Erasing is harmless for a
    // session that never entered the book, and its places in the caps are given back either way.
    ~Session() override {
        if (!mServer.tearingDown()) {
            mServer.book(mContext).mSessions.erase(this);
        }
        mServer.release(mKey);
    }

    void start() {
        if (mServer.book(mContext).mStopping) {
            return;  // dropped: the server stopped while this connection was being handed over
        }
        mServer.book(mContext).mSessions.insert(this);
        if constexpr (IS_TLS) {
            mPhase = Phase::Waiting;
            // The handshake has this time to itself; readRequest() then sets a new deadline for
            // the first request.
            lowest().expires_after(mServer.settings().mHeaderTimeout);
            mStream.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](error_code ec) {
                                        // After a failed handshake nothing refers to the session
                                        // any more, so it is destroyed and its socket closes.
                                        if (!ec) self->readRequest();
                                    });
        } else {
            readRequest();
        }
    }

    // Called on the session's own context, so mPhase needs no lock. In Writing nothing is done
    // here: the write handler leads to finish() or to readRequest(), which sees mStopping and
    // closes.
    void stopSoftly() override {
        // Closed, not just cancelled: a read that finished a moment ago would otherwise start the next one
        // and wait out its deadline.
        if (mPhase == Phase::Waiting || mPhase == Phase::Draining) {
            lowest().close();
        }
    }

  private:
    static constexpr bool IS_TLS = !std::is_same_v<Stream, beast::tcp_stream>;
    enum class Phase { Waiting, Answering, Writing, Draining, Closing };

    static Stream makeStream(ProfileServer::Impl& server, tcp::socket socket) {
        if constexpr (IS_TLS) {
            return Stream(std::move(socket), server.tls());
        } else {
            return Stream(std::move(socket));
        }
    }

    // Deadlines and the raw socket belong to the TCP layer, which lies beneath the TLS stream when
    // there is one.
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(mStream); }

    void readRequest() {
        // Kept-alive connections pass here after a reply, so this is where they notice a stop that
        // came while they were writing.
        if (mServer.book(mContext).mStopping) {
            return close();
        }
        mPhase = Phase::Waiting;
        // A parser handles one message, so each request gets a new one. mBuffer is kept, as it may
        // already hold the start of the next request.
        mParser.emplace();
        mParser->header_limit(static_cast<std::uint32_t>(MAX_HEADER_BYTES));
        mParser->body_limit(mServer.settings().mMaxBodyBytes);
        // One deadline covers waiting for the request and reading its header, so a client that drips
        // its header a byte at a time is cut off like one that sends nothing.
        lowest().expires_after(mFirstRequest ? mServer.settings().mHeaderTimeout
                                             : mServer.settings().mIdleTimeout);
        http::async_read_header(
            mStream, mBuffer, *mParser,
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(error_code ec) {
        if (ec) {
            return onReadError(ec);
        }
        // A request without a body is complete once its header is parsed, so a usual GET goes
        // straight to respond().
        if (!mParser->is_done()) {
            // A body within the cap: read it (nothing here uses one) to keep the connection in step.
            lowest().expires_after(mServer.settings().mHeaderTimeout);
            http::async_read(mStream, mBuffer, *mParser,
                             [self = this->shared_from_this()](error_code ec, std::size_t) {
                                 if (ec) return self->onReadError(ec);
                                 self->respond();
                             });
            return;
        }
        respond();
    }

    void onReadError(error_code ec) {
        // The two limits are tested first because they share a category with the parse errors
        // below and would otherwise be answered with 400.
        if (ec == http::error::body_limit) {
            return refuse(
                413, "body_too_large",
                fmt::format("a request body may be at most {} bytes", mServer.settings().mMaxBodyBytes));
        }
        if (ec == http::error::header_limit) {
            return refuse(431, "header_too_large", "the request header is too large");
        }
        // Any value of http::error gives the category to compare with; bad_target is just an
        // example. A client that closes between requests or in the middle of one is no parse error
        // and gets no reply. Timeouts and socket errors have other categories.
        const bool parseError =
            &ec.category() == &http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (parseError) {
            return refuse(400, "bad_request", "the request was not understood");
        }
        close();  // the client went away, went quiet past the deadline, or the server is stopping
    }

    void respond() {
        auto request = std::make_shared<const http::request<http::string_body>>(mParser->release());
        const bool wantsKeepAlive = request->keep_alive();
        mPhase = Phase::Answering;
        mServer.answer(
            std::move(request), mLocal, mRemote, mContext,
            [self = this->shared_from_this(), wantsKeepAlive](ProfileServer::Impl::Response response) {
                self->mResponse = std::move(response);
                const bool keepAlive = wantsKeepAlive && !self->mServer.stopping();
                self->mResponse.keep_alive(keepAlive);
                self->write(keepAlive);
            });
    }

    void refuse(int status, std::string_view code, const std::string& message) {
        ServiceReply reply = errorReply(status, code, message);
        // A refused request was never fully read, so the reply is built here without going through
        // answer().
        mResponse = {};
        mResponse.result(static_cast<unsigned>(status));
        mResponse.set(http::field::content_type, reply.mContentType);
        mResponse.set("X-Content-Type-Options", "nosniff");
        mResponse.set(http::field::cache_control, "no-store");
        mResponse.body() = std::move(reply.mBody);
        mResponse.prepare_payload();
        // The unread rest of the request would be taken for the next one, so the connection cannot
        // be used again.
        mResponse.keep_alive(false);
        mDrainAfterWrite = true;
        write(false);
    }

    void write(bool keepAlive) {
        // From here until the reply is out, stopSoftly() leaves the connection alone.
        mPhase = Phase::Writing;
        lowest().expires_after(mServer.settings().mWriteTimeout);
        http::async_write(mStream, mResponse,
                          [self = this->shared_from_this(), keepAlive](error_code ec, std::size_t) {
                              if (ec) return;  // the client stopped reading: drop it
                              if (!keepAlive) return self->finish();
                              // Later requests are awaited under the idle timeout instead of the
                              // header timeout.
                              self->mFirstRequest = false;
                              self->readRequest();
                          });
    }

    // Says goodbye after the last reply. After a refusal, what the client still sends is read and dropped
    // for a moment, so that it sees the reply rather than a reset.
    void finish() {
        if constexpr (IS_TLS) {
            mPhase = Phase::Closing;
            // stopSoftly() does not touch a connection in Closing, so this deadline is what ends a
            // shutdown the client does not answer.
            lowest().expires_after(TLS_SHUTDOWN_TIME);
            mStream.async_shutdown([self = this->shared_from_this()](error_code) { self->close(); });
        } else {
            error_code ignored;
            // Ends only the sending side: the client sees the end of the reply while its own data
            // can still be received.
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            if (!mDrainAfterWrite) {
                return close();
            }
            mPhase = Phase::Draining;
            // Allocated only for refused connections, so that ordinary ones do not carry 4096
            // unused bytes.
            mDrain = std::make_unique<std::array<char, 4096>>();
            lowest().expires_after(DRAIN_TIME);
            drain();
        }
    }

    void drain() {
        lowest().async_read_some(asio::buffer(*mDrain),
                                 [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                     self->mDrained += n;
                                     // The sum may reach 262144 bytes, which is 64 full reads, and
                                     // the next byte closes the connection. The client's end of
                                     // stream and the deadline arrive as ec.
                                     if (ec || self->mDrained > DRAIN_BYTES) return self->close();
                                     self->drain();
                                 });
    }

    void close() {
        mPhase = Phase::Closing;
        error_code ignored;
        // Operations still pending end with an error. Their handlers then let go of the session,
        // which destroys it.
        lowest().socket().close(ignored);
    }

    ProfileServer::Impl& mServer;
    std::size_t mContext;
    Stream mStream;
    beast::flat_buffer mBuffer;
    std::optional<http::request_parser<http::string_body>> mParser;
    http::response<http::string_body> mResponse;
    // Kept for the destructor, which must lower the same count that admit() raised.
    AddressKey mKey;
    tcp::endpoint mLocal;
    tcp::endpoint mRemote;
    Phase mPhase = Phase::Waiting;
    bool mFirstRequest = true;
    bool mDrainAfterWrite = false;
    std::unique_ptr<std::array<char, 4096>> mDrain;
    std::size_t mDrained = 0;
};

void applyReply(const ServiceReply& reply, http::response<http::string_body>& response, bool head) {
    response.result(static_cast<unsigned>(reply.mStatus));
    response.set(http::field::content_type, reply.mContentType);
    response.set("X-Content-Type-Options", "nosniff");
    // Depends on status and type together, so an error reply for a picture's address is not
    // cached.
    const bool picture = reply.mStatus == 200 && reply.mContentType == "image/png";
    // A player's picture never changes; replies about players may.
    response.set(http::field::cache_control, picture ? "public, max-age=86400" : "no-store");
    if (head) {
        // A HEAD reply states the length that GET would send, say 1234, with no body.
        // prepare_payload() would count the empty body instead.
        response.content_length(reply.mBody.size());
    } else {
        response.body() = reply.mBody;
        response.prepare_payload();
    }
}

}  // namespace

// One accept is pending at a time: the handler starts the next one, or leaves that to the pause
// timer.
void ProfileServer::Impl::accept() {
    if (!mAcceptor || !mAcceptor->is_open()) {
        return;
    }
    // With three contexts the sockets go to 0, 1, 2, 0 and so on. The socket is created on the
    // chosen context, while the handler below runs on context 0.
    const std::size_t context = mNextContext++ % mContexts.size();
    mAcceptor->async_accept(*mContexts[context], [this, context](error_code ec, tcp::socket socket) {
        // The acceptor is tested as well as the error, since an accept may have succeeded just
        // before stop() closed the listener.
        if (ec == asio::error::operation_aborted || !mAcceptor || !mAcceptor->is_open()) {
            return;
        }
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE) {
            // Out of descriptors: wait a little instead of spinning on the listener.
            mAcceptPause->expires_after(ACCEPT_PAUSE);
            mAcceptPause->async_wait([this](error_code waitError) {
                // stop() cancels the timer, which arrives as an error and ends the chain of
                // accepts.
                if (!waitError) accept();
            });
            return;
        }
        // Other errors, such as a client that left before it was accepted, cost that one
        // connection and not the listener.
        if (!ec) {
            admit(std::move(socket), context);
        }
        accept();
    });
}

void ProfileServer::Impl::refuseAtTheDoor(tcp::socket& socket, const char* code, const char* message) {
    // Over TLS no handshake has taken place, so a plain text reply would be unreadable; such a
    // client is just closed.
    if (!mTlsOn) {
        // Best effort, never blocking: a client told why is better than one merely cut off.
        ServiceReply reply = errorReply(503, code, message);
        std::string text = fmt::format(
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: {}\r\nContent-Length: {}\r\nRetry-After: 5\r\n"
            "Connection: close\r\n\r\n{}",
            reply.mContentType, reply.mBody.size(), reply.mBody);
        error_code ignored;
        // This runs on context 0, where a blocking write to a slow client would hold up all
        // further accepts.
        socket.non_blocking(true, ignored);
        socket.write_some(asio::buffer(text), ignored);
        socket.shutdown(tcp::socket::shutdown_send, ignored);
    }
    error_code ignored;
    socket.close(ignored);
}

void ProfileServer::Impl::admit(tcp::socket socket, std::size_t context) {
    error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) {
        return;  // gone already
    }
    // Checking and then counting is enough without a lock: admit() runs only on context 0, and the
    // other threads can only lower the count.
    if (mOpen.load() >= mMaxConnections) {
        return refuseAtTheDoor(socket, "server_busy",
                               "the server has too many open connections; try again shortly");
    }
    const AddressKey key = keyOf(remote.address());
    if (mSettings.mMaxConnectionsPerAddress > 0) {
        std::lock_guard lock(mAddressMutex);
        // A new address starts at 0. With a cap of 2, the third connection finds 2 >= 2 and is
        // refused without being counted.
        int& count = mPerAddress[key];
        if (count >= mSettings.mMaxConnectionsPerAddress) {
            if (count == 0) mPerAddress.erase(key);
            return refuseAtTheDoor(socket, "too_many_connections",
                                   "too many open connections from your address");
        }
        ++count;
    }
    // Reached only after the last refusal, so a refused socket has nothing to give back.
    ++mOpen;
    // Small replies are sent at once instead of waiting for more data. A failure here is harmless
    // and ignored.
    socket.set_option(tcp::no_delay(true), ec);
    // Counted from here on: the session's destructor gives the places back, whatever happens.
    if (mTlsOn) {
        auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, context, std::move(socket), key);
        // Moves the session to its own thread before it touches its book. The queued handler owns
        // it, so a context destroyed before running it still frees the session.
        asio::post(*mContexts[context], [session] { session->start(); });
    } else {
        auto session = std::make_shared<Session<beast::tcp_stream>>(*this, context, std::move(socket), key);
        asio::post(*mContexts[context], [session] { session->start(); });
    }
}

void ProfileServer::Impl::logUnavailable(const std::string& what) {
    std::lock_guard lock(mLogMutex);
    const auto now = std::chrono::steady_clock::now();
    // Counted before the time test. After a line at 0.0 s, failures at 0.2 and 0.7 s are held
    // back, and one at 1.1 s logs "3 failed requests".
    ++mUnavailableSinceLog;
    if (now - mLastUnavailableLog < std::chrono::seconds(1)) {
        return;
    }
    log(fmt::format("database unavailable ({} failed request{} since the last line): {}",
                    mUnavailableSinceLog, mUnavailableSinceLog == 1 ? "" : "s", what));
    mLastUnavailableLog = now;
    mUnavailableSinceLog = 0;
}

namespace {

// What a request asks for, read on the session's thread before any work is done.
struct Route {
    enum class Kind { NotFound, NotAllowed, Command, Avatar };
    Kind mKind = Kind::NotFound;
    std::string mPath;
    QueryParams mQuery;
    std::string mId;       // Avatar
    std::string mBaseUrl;  // Command
    std::string mClient;   // whose allowances the request spends
};

}  // namespace

void ProfileServer::Impl::answer(std::shared_ptr<const Request> request, const tcp::endpoint& local,
                                 const tcp::endpoint& remote, std::size_t context,
                                 std::function<void(Response)> done) {
    const std::string_view target(request->target().data(), request->target().size());
    const std::size_t question = target.find('?');
    auto route = std::make_shared<Route>();
    route->mClient = clientKeyOf(remote.address());
    route->mPath = decoded(target.substr(0, question), false);
    route->mQuery =
        parseQuery(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
    const bool head = request->method() == http::verb::head;
    const bool readable = request->method() == http::verb::get || head;
    const std::string& path = route->mPath;
    if (path == SERVICE_PATH) {
        route->mKind = Route::Kind::Command;
        std::string base = mSettings.mPublicUrl;
        if (base.empty()) {
            const auto host = (*request)[http::field::host];
            base = baseUrlFor(mTlsOn, std::string_view(host.data(), host.size()), local.address().to_string(),
                              local.port());
        }
        route->mBaseUrl = std::move(base);
    } else if (path.rfind(AVATAR_PATH_PREFIX, 0) == 0 && path.size() > AVATAR_PATH_PREFIX.size() + 4 &&
               path.compare(path.size() - 4, 4, ".png") == 0) {
        route->mId = path.substr(AVATAR_PATH_PREFIX.size(), path.size() - AVATAR_PATH_PREFIX.size() - 4);
        // Ids are checked again by the service; this just keeps odd paths out of it.
        if (std::all_of(route->mId.begin(), route->mId.end(), isIdChar)) route->mKind = Route::Kind::Avatar;
    }
    if (route->mKind != Route::Kind::NotFound && !readable) route->mKind = Route::Kind::NotAllowed;

    // The reply as the client gets it, with the request's log line.
    auto respond = [this, request, route, remote, head](const ServiceReply& reply) {
        Response response;
        response.version(request->version());
        applyReply(reply, response, head);
        if (reply.mStatus == 405) {
            response.set(http::field::allow, "GET, HEAD");
        } else if (reply.mStatus == 503 || reply.mStatus == 429) {
            response.set(http::field::retry_after, std::to_string(std::max(1, reply.mRetryAfter)));
        }
        if (mSettings.mLogRequests) {
            log(fmt::format(
                "{} {} {} {}", remote.address().to_string(),
                std::string_view(request->method_string().data(), request->method_string().size()),
                route->mPath, reply.mStatus));
        }
        return response;
    };

    std::optional<ServiceReply> quick;
    switch (route->mKind) {
        case Route::Kind::NotFound:
            quick = errorReply(404, "not_found", "no such resource");
            break;
        case Route::Kind::NotAllowed:
            quick = errorReply(405, "method_not_allowed", "use GET");
            break;
        case Route::Kind::Avatar:
            quick = mService.quickAvatar(route->mId, route->mQuery, route->mClient);
            break;
        case Route::Kind::Command:
            break;
    }
    if (quick) {
        return done(respond(*quick));
    }
    if (mQueuedWork.load() >= MAX_QUEUED_WORK) {
        return done(
            respond(errorReply(503, "server_busy", "the server is too busy to answer; try again shortly")));
    }
    // The guard keeps the session's context running until the reply is handed back to it.
    auto guard = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(
        asio::make_work_guard(*mContexts[context]));
    auto hand = [this, context, guard, respond, done = std::move(done)](const ServiceReply& reply) mutable {
        asio::post(*mContexts[context], [done = std::move(done), response = respond(reply)]() mutable {
            done(std::move(response));
        });
        guard->reset();
    };
    const std::string method(request->method_string());
    auto attempt = [this, route, method](auto&& work) -> ServiceReply {
        try {
            return work();
        } catch (const StoreUnavailable& e) {
            logUnavailable(e.what());
            return errorReply(503, "store_unavailable",
                              "the profile database is not available; try again shortly");
        } catch (const std::exception& e) {
            log(fmt::format("error: {} {}: {}", method, route->mPath, e.what()));
            return errorReply(500, "internal_error", "the server could not answer this request");
        }
    };
    ++mQueuedWork;
    asio::post(mWorkers, [this, route, hand = std::move(hand), attempt]() mutable {
        --mQueuedWork;
        if (route->mKind == Route::Kind::Command) {
            return hand(attempt(
                [&] { return mService.handleCommand(route->mQuery, route->mBaseUrl, route->mClient); }));
        }
        auto work = std::make_shared<ProfileService::AvatarWork>();
        // What needs the store here; the drawing on a thread of its own.
        const ServiceReply failed = attempt([&] {
            *work = mService.prepareAvatar(route->mId, route->mQuery, route->mClient);
            return ServiceReply{};
        });
        if (failed.mStatus != 200) {
            return hand(failed);
        }
        if (work->mReply) {
            return hand(*work->mReply);
        }
        ++mQueuedWork;
        asio::post(mDrawers, [this, work, hand = std::move(hand), attempt]() mutable {
            --mQueuedWork;
            hand(attempt([&] { return mService.drawAvatar(*work); }));
        });
    });
}

void ProfileServer::checkSettings(const ServerSettings& settings) {
    if (settings.mCertFile.empty() != settings.mKeyFile.empty()) {
        throw ServerError("--cert and --key must be given together");
    }
    const bool tls = !settings.mCertFile.empty();
    if (!tls && !isLoopbackAddress(settings.mBindAddress)) {
        throw ServerError(fmt::format(
            "refusing plain HTTP on non-loopback address {}: give --cert and --key to serve HTTPS",
            settings.mBindAddress));
    }
    if (tls) {
        for (const std::string* file : {&settings.mCertFile, &settings.mKeyFile}) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(*file, error)) {
                throw ServerError(fmt::format("cannot read {}", *file));
            }
        }
        ssl::context probe(ssl::context::tls_server);
        useCertificate(probe, settings);
    }
}

ProfileServer::ProfileServer(ProfileService& service, ServerSettings settings)
    : mSettings(std::move(settings)) {
    checkSettings(mSettings);
    mTls = !mSettings.mCertFile.empty();
    mImpl = std::make_unique<Impl>(service, mSettings, mTls);
}

// stop() posts its work and does not wait for it, so run() must have returned before the server is
// destroyed.
ProfileServer::~ProfileServer() {
    stop();
}

int ProfileServer::bind() {
    // Replaces the configured port by the real one, which localUrl() needs; call bind() first.
    mPort = mImpl->bind(mSettings.mBindAddress, mSettings.mPort);
    return mPort;
}

void ProfileServer::run() {
    mImpl->run();
}

void ProfileServer::stop() {
    mImpl->stop();
}

int ProfileServer::openConnections() const {
    return mImpl->openConnections();
}

std::string ProfileServer::localUrl() const {
    std::string host = mSettings.mBindAddress;
    if (host == "0.0.0.0") {
        host = "127.0.0.1";
    } else if (host == "::") {
        host = "::1";
    }
    return fmt::format("{}://{}:{}", mTls ? "https" : "http", bracketed(host), mPort);
}

}  // namespace mindi::server
