#pragma once

// Servers on loopback for the HTTP client tests.

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace testing_http {

// An httplib server on an ephemeral loopback port, served from its own thread.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : mServer(std::move(server)) {}
    ~LoopbackServer() { stop(); }

    httplib::Server& routes() { return *mServer; }

    void start() {
        mServer->set_tcp_nodelay(true);  // else Nagle holds a reply back ~40 ms on a reused connection
        mPort = mServer->bind_to_any_port("127.0.0.1");
        if (mPort <= 0) throw std::runtime_error("cannot bind a loopback port");
        mThread = std::thread([this] { mServer->listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so wait for it.
        while (!mServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        if (mThread.joinable()) {
            mServer->stop();
            mThread.join();
        }
    }
    int port() const { return mPort; }
    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(mPort) + path;
    }

  private:
    std::unique_ptr<httplib::Server> mServer;
    std::thread mThread;
    int mPort = 0;
};

// Listens but never accepts: connections complete in the kernel's backlog and no reply ever comes.
class SilentServer {
  public:
    SilentServer() {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (mFd < 0 || ::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(mFd, 16) != 0 || ::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("cannot open the silent server");
        }
        mPort = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(mFd); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }

  private:
    int mFd = -1;
    int mPort = 0;
};

// A throw-away self-signed certificate for 127.0.0.1, which no trust store knows.
struct SelfSignedCertificate {
    SelfSignedCertificate() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        if (key == nullptr || X509_sign(cert, key, EVP_sha256()) == 0) {
            throw std::runtime_error("cannot make a test certificate");
        }
    }
    ~SelfSignedCertificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// Drives the client like a frame loop until every request is done; the bound only stops a broken run.
inline void pollUntilDone(platform::HttpClient& client, const std::vector<platform::HttpRequestPtr>& requests,
                          std::chrono::seconds bound = std::chrono::seconds(10)) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    auto allDone = [&] {
        for (const auto& r : requests) {
            if (!r->isDone()) return false;
        }
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() < giveUp) {
        client.waitForReplies(std::chrono::milliseconds(50));
        client.poll();
    }
}

inline void pollUntilDone(platform::HttpClient& client, const platform::HttpRequestPtr& request) {
    pollUntilDone(client, std::vector<platform::HttpRequestPtr>{request});
}

}  // namespace testing_http
