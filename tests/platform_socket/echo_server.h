#pragma once
// A small WebSocket server for the client's tests, on a free loopback port: it echoes each text it
// is sent, and a few texts make it misbehave on purpose ("close" closes with a code and a reason,
// "big" answers with a message of a megabyte and more, "binary" answers with a binary frame). With
// a certificate it speaks TLS. Each connection runs on a thread of its own.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace socket_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A throw-away self-signed certificate for localhost (not for 127.0.0.1), written as PEM files.
struct TestCertificate {
    explicit TestCertificate(const std::string& dir) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (const char* ext : {"subjectAltName", "basicConstraints"}) {
            const char* value = std::string(ext) == "subjectAltName" ? "DNS:localhost" : "CA:TRUE";
            X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &ctx, ext, value);
            X509_add_ext(cert, e, -1);
            X509_EXTENSION_free(e);
        }
        if (key == nullptr || X509_sign(cert, key, EVP_sha256()) == 0)
            throw std::runtime_error("cannot make a test certificate");
        certFile = dir + "/cert.pem";
        keyFile = dir + "/key.pem";
        FILE* c = std::fopen(certFile.c_str(), "w");
        FILE* k = std::fopen(keyFile.c_str(), "w");
        if (!c || !k) throw std::runtime_error("cannot write the test certificate");
        PEM_write_X509(c, cert);
        PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(c);
        std::fclose(k);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string certFile, keyFile;
};

class EchoServer {
  public:
    // tls: the certificate to serve with; none: plain ws://.
    explicit EchoServer(const TestCertificate* tls = nullptr) : mAcceptor(mIoc) {
        if (tls) {
            mTls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
            mTls->use_certificate_chain_file(tls->certFile);
            mTls->use_private_key_file(tls->keyFile, asio::ssl::context::pem);
        }
        tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
        mAcceptor.open(at.protocol());
        mAcceptor.set_option(tcp::acceptor::reuse_address(true));
        mAcceptor.bind(at);
        mAcceptor.listen();
        mPort = mAcceptor.local_endpoint().port();
        mThread = std::thread([this] { acceptLoop(); });
    }
    ~EchoServer() {
        mStopping = true;
        // A shutdown, not a close, wakes a thread blocked on the socket.
        ::shutdown(mAcceptor.native_handle(), SHUT_RDWR);
        if (mThread.joinable()) mThread.join();
        cutAll();
        for (auto& t : mConnections) t.join();
    }
    int port() const { return mPort; }
    std::string url(const std::string& host = "127.0.0.1") const {
        return (mTls ? "wss://" : "ws://") + host + ":" + std::to_string(mPort) + "/table";
    }
    int accepted() const { return mAccepted; }
    // Cuts every connection without a word (as a network that goes away does).
    void cutAll() {
        std::lock_guard<std::mutex> lock(mMutex);
        beast::error_code ignored;
        for (auto& s : mSockets) s->shutdown(tcp::socket::shutdown_both, ignored);
    }

  private:
    void acceptLoop() {
        while (!mStopping) {
            auto socket = std::make_shared<tcp::socket>(mIoc);
            beast::error_code ec;
            mAcceptor.accept(*socket, ec);
            if (ec) return;
            ++mAccepted;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mSockets.push_back(socket);
            }
            mConnections.emplace_back([this, socket] {
                try {
                    if (mTls) {
                        websocket::stream<beast::ssl_stream<tcp::socket&>> ws(*socket, *mTls);
                        ws.next_layer().handshake(asio::ssl::stream_base::server);
                        serve(ws);
                    } else {
                        websocket::stream<tcp::socket&> ws(*socket);
                        serve(ws);
                    }
                } catch (const std::exception&) {
                    // A client that went away, or a handshake that failed (the refusal tests).
                }
            });
        }
    }

    template <class Ws>
    void serve(Ws& ws) {
        ws.accept();
        for (;;) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            std::string text = beast::buffers_to_string(buffer.data());
            if (text == "close") {
                ws.close(websocket::close_reason(websocket::close_code::going_away, "server stops"));
                beast::flat_buffer rest;
                beast::error_code ec;
                ws.read(rest, ec);
                return;
            }
            if (text == "big") {
                ws.text(true);
                ws.write(asio::buffer(std::string((1 << 20) + 10, 'x')));
                continue;
            }
            if (text == "binary") {
                ws.binary(true);
                ws.write(asio::buffer(std::string("\x01\x02")));
                ws.text(true);
                continue;
            }
            ws.text(true);
            ws.write(asio::buffer(text));
        }
    }

    asio::io_context mIoc;
    tcp::acceptor mAcceptor;
    std::unique_ptr<asio::ssl::context> mTls;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<int> mAccepted{0};
    std::thread mThread;
    std::vector<std::thread> mConnections;
    std::mutex mMutex;
    std::vector<std::shared_ptr<tcp::socket>> mSockets;
};

}  // namespace socket_test
