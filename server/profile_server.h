#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/profile_service.h"

namespace mindi::server {

constexpr int DEFAULT_PORT = 8080;

struct ServerSettings {
    std::string mBindAddress = "127.0.0.1";
    int mPort = DEFAULT_PORT;  // 0 picks a free port
    std::string mCertFile;     // both set: HTTPS; both empty: plain HTTP, loopback only
    std::string mKeyFile;
    std::string mPublicUrl;  // when set, avatar URLs start with it instead of the request's host
    int mThreads = 0;        // request threads; 0: one per core
    // Threads for requests that wait on the database; 0: one more than mThreads.
    int mWorkers = 0;
    // Threads that draw pictures not drawn before; 0: half the cores, at least one.
    int mDrawers = 0;
    int mMaxConnections = 0;  // open connections in all; 0: what the descriptor limit allows
    // Open connections from one client address; 0: no cap (behind a proxy every client shares its address).
    int mMaxConnectionsPerAddress = 64;
    // A new connection must deliver its first request header, and a kept-alive one its next, in time;
    // a reply the client does not take in is dropped after the write time-out.
    std::chrono::milliseconds mHeaderTimeout{5000};
    std::chrono::milliseconds mIdleTimeout{5000};
    std::chrono::milliseconds mWriteTimeout{10000};
    std::size_t mMaxBodyBytes = 16 * 1024;  // a larger body is refused before it is read, on any method
    bool mLogRequests = false;
    std::function<void(const std::string&)> mLog;  // one line per call; empty: silent
};

class ServerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackAddress(std::string_view host);

// Request threads by default: one per core.
int defaultThreadCount();

// The service over HTTP/1.1 with keep-alive, event-driven: each request thread runs an event loop over
// many connections, so a connection that sends nothing holds no thread. Construct, bind(), then run() on
// some thread; stop() from any other thread ends run() after the requests in progress have been answered.
class ProfileServer {
  public:
    // Throws ServerError for plain HTTP on a non-loopback address or an unusable certificate or key.
    ProfileServer(ProfileService& service, ServerSettings settings);
    // The same checks alone, so a program can refuse bad settings before it opens (or creates) a
    // database for a server that would never start.
    static void checkSettings(const ServerSettings& settings);
    ~ProfileServer();
    ProfileServer(const ProfileServer&) = delete;
    ProfileServer& operator=(const ProfileServer&) = delete;

    // Binds the listening socket and returns the port; throws ServerError when it cannot.
    int bind();
    // Serves until stop(). Returns at once if stop() came first.
    void run();
    void stop();

    bool usesTls() const { return mTls; }
    int port() const { return mPort; }
    // Where a client on this machine reaches the server, e.g. "http://127.0.0.1:8080".
    std::string localUrl() const;

    // Connections open right now (for tests and the log).
    int openConnections() const;

    class Impl;

  private:
    ServerSettings mSettings;
    bool mTls = false;
    int mPort = -1;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace mindi::server
