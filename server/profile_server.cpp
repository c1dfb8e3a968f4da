#include "server/profile_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace mindi::server {

namespace {

constexpr std::size_t MAX_REQUEST_BODY = 16 * 1024;
constexpr time_t SOCKET_TIMEOUT_SECONDS = 5;
constexpr std::size_t KEEP_ALIVE_REQUESTS = 100;

void applyReply(const ServiceReply& reply, httplib::Response& res) {
    res.status = reply.mStatus;
    res.set_content(reply.mBody, reply.mContentType.c_str());
    res.set_header("X-Content-Type-Options", "nosniff");
    bool picture = reply.mStatus == 200 && reply.mContentType == "image/png";
    // A player's picture never changes; replies about players may.
    res.set_header("Cache-Control", picture ? "public, max-age=86400" : "no-store");
}

std::string bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? fmt::format("[{}]", host) : host;
}

}  // namespace

bool isLoopbackAddress(std::string_view host) {
    std::string text(host);
    if (text == "localhost") {
        return true;
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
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

ProfileServer::ProfileServer(ProfileService& service, ServerSettings settings)
    : mService(service), mSettings(std::move(settings)) {
    if (mSettings.mCertFile.empty() != mSettings.mKeyFile.empty()) {
        throw ServerError("--cert and --key must be given together");
    }
    mTls = !mSettings.mCertFile.empty();
    if (!mTls && !isLoopbackAddress(mSettings.mBindAddress)) {
        throw ServerError(fmt::format(
            "refusing plain HTTP on non-loopback address {}: give --cert and --key to serve HTTPS",
            mSettings.mBindAddress));
    }
    if (mTls) {
        for (const std::string* file : {&mSettings.mCertFile, &mSettings.mKeyFile}) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(*file, error)) {
                throw ServerError(fmt::format("cannot read {}", *file));
            }
        }
        mHttp = std::make_unique<httplib::SSLServer>(mSettings.mCertFile.c_str(), mSettings.mKeyFile.c_str());
        if (!mHttp->is_valid()) {
            throw ServerError(fmt::format("cannot use certificate {} with key {}", mSettings.mCertFile,
                                          mSettings.mKeyFile));
        }
    } else {
        mHttp = std::make_unique<httplib::Server>();
    }
    const int threads = mSettings.mThreads > 0 ? mSettings.mThreads : 1;
    mHttp->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    mHttp->set_read_timeout(SOCKET_TIMEOUT_SECONDS, 0);
    mHttp->set_write_timeout(SOCKET_TIMEOUT_SECONDS, 0);
    mHttp->set_keep_alive_timeout(SOCKET_TIMEOUT_SECONDS);
    mHttp->set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
    // Replies go out in more than one write; without this a kept-alive client waits out delayed ACKs.
    mHttp->set_tcp_nodelay(true);
    mHttp->set_payload_max_length(MAX_REQUEST_BODY);
    installRoutes();
}

ProfileServer::~ProfileServer() {
    stop();
}

void ProfileServer::log(const std::string& line) const {
    if (mSettings.mLog) {
        mSettings.mLog(line);
    }
}

void ProfileServer::installRoutes() {
    const std::string servicePath(SERVICE_PATH);
    mHttp->Get(servicePath, [this](const httplib::Request& req, httplib::Response& res) {
        std::string base = mSettings.mPublicUrl;
        if (base.empty()) {
            base = baseUrlFor(mTls, req.get_header_value("Host"), req.local_addr, req.local_port);
        }
        applyReply(mService.handleCommand(req.params, base), res);
    });
    mHttp->Post(servicePath, [](const httplib::Request&, httplib::Response& res) {
        applyReply(errorReply(405, "method_not_allowed", "use GET"), res);
    });
    // Ids are checked again by the service; the pattern just keeps odd paths out of it.
    mHttp->Get(fmt::format("{}([A-Za-z0-9_-]+)\\.png", AVATAR_PATH_PREFIX),
               [this](const httplib::Request& req, httplib::Response& res) {
                   applyReply(mService.handleAvatar(req.matches[1].str(), req.params), res);
               });
    mHttp->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            applyReply(errorReply(res.status, res.status == 404 ? "not_found" : "bad_request",
                                  res.status == 404 ? "no such resource" : "the request was not understood"),
                       res);
        }
    });
    mHttp->set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            log(fmt::format("error: {} {}: {}", req.method, req.path, what));
            applyReply(errorReply(500, "internal_error", "the server could not answer this request"), res);
        });
    if (mSettings.mLogRequests) {
        mHttp->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            log(fmt::format("{} {} {} {}", req.remote_addr, req.method, req.path, res.status));
        });
    }
}

int ProfileServer::bind() {
    if (mSettings.mPort == 0) {
        mPort = mHttp->bind_to_any_port(mSettings.mBindAddress);
    } else {
        mPort = mHttp->bind_to_port(mSettings.mBindAddress, mSettings.mPort) ? mSettings.mPort : -1;
    }
    if (mPort < 0) {
        throw ServerError(
            fmt::format("cannot listen on {} port {}", mSettings.mBindAddress, mSettings.mPort));
    }
    return mPort;
}

void ProfileServer::run() {
    mRunState = RunState::Entered;
    if (!mStopRequested) {
        mHttp->listen_after_bind();
    }
    mRunState = RunState::Done;
}

void ProfileServer::stop() {
    mStopRequested = true;
    // httplib's stop() does nothing until its loop has started, so wait for run() to get there (or give up).
    while (mRunState == RunState::Entered && !mHttp->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mRunState == RunState::Entered && !mStopIssued.exchange(true)) {
        mHttp->stop();
    }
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
