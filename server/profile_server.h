#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/profile_service.h"

namespace httplib {
class Server;
}

namespace mindi::server {

constexpr int DEFAULT_PORT = 8080;

struct ServerSettings {
    std::string mBindAddress = "127.0.0.1";
    int mPort = DEFAULT_PORT;  // 0 picks a free port
    std::string mCertFile;     // both set: HTTPS; both empty: plain HTTP, loopback only
    std::string mKeyFile;
    std::string mPublicUrl;  // when set, avatar URLs start with it instead of the request's host
    int mThreads = 8;
    bool mLogRequests = false;
    std::function<void(const std::string&)> mLog;  // one line per call; empty: silent
};

class ServerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackAddress(std::string_view host);

// The service behind cpp-httplib. Construct, bind(), then run() on some thread; stop() from any other
// thread ends run() after the requests in progress have been answered.
class ProfileServer {
  public:
    // Throws ServerError for plain HTTP on a non-loopback address or an unusable certificate or key.
    ProfileServer(ProfileService& service, ServerSettings settings);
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

  private:
    enum class RunState { Idle, Entered, Done };

    void installRoutes();
    void log(const std::string& line) const;

    ProfileService& mService;
    ServerSettings mSettings;
    bool mTls = false;
    int mPort = -1;
    std::unique_ptr<httplib::Server> mHttp;
    std::atomic<RunState> mRunState{RunState::Idle};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mStopIssued{false};
};

}  // namespace mindi::server
