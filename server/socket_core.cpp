/*
 * Gives a listening server the parts below its protocol: limits on open connections, TLS set-up,
 * the listening socket and the Origin check. addressKeyOf makes the key that AddressCounter counts
 * by, and an admit that returned true has to be matched by one release. Failures in makeTlsContext
 * and listenOn throw ServerError, while a refused client or origin is a plain false.
 */
#include "server/socket_core.h"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/ssl.hpp>
#include <filesystem>

#include "server/profile_server.h"

namespace mindi::server {

namespace {

// Descriptors kept back from the connection cap for database connections, files and the listener.
constexpr int RESERVED_DESCRIPTORS = 64;

}  // namespace

AddressKey addressKeyOf(const boost::asio::ip::address& address) {
    namespace ip = boost::asio::ip;
    const ip::address_v6 v6 =
        address.is_v4() ? ip::make_address_v6(ip::v4_mapped, address.to_v4()) : address.to_v6();
    return v6.to_bytes();
}

std::size_t AddressCounter::Hash::operator()(const AddressKey& key) const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// A new address starts at 0, and as the cap is above 0 by then it is admitted, so a refusal leaves
// no empty entry behind. With a cap of 2 the third open connection is refused.
bool AddressCounter::admit(const AddressKey& key) {
    if (mCap <= 0) return true;
    std::lock_guard lock(mMutex);
    int& count = mCounts[key];
    if (count >= mCap) return false;
    ++count;
    return true;
}

// Call it once for an admitted connection and not for a refused one, which would take away another
// connection's count. The entry goes at zero, so the map does not grow with every address seen.
void AddressCounter::release(const AddressKey& key) {
    if (mCap <= 0) return;
    std::lock_guard lock(mMutex);
    auto found = mCounts.find(key);
    if (found != mCounts.end() && --found->second <= 0) mCounts.erase(found);
}

int connectionCapFromLimits() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024 - RESERVED_DESCRIPTORS;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // The limit may be "infinity", so it is cut to 1048576 before it has to fit an int. A limit of
    // 256 gives 192; one of 64 gives 0, which is lifted to 16.
    const rlim_t usable = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    return std::max(16, static_cast<int>(usable) - RESERVED_DESCRIPTORS);
}

std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& certFile,
                                                          const std::string& keyFile) {
    namespace ssl = boost::asio::ssl;
    for (const std::string* file : {&certFile, &keyFile}) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(*file, error))
            throw ServerError(fmt::format("cannot read {}", *file));
    }
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    boost::system::error_code ec;
    context->use_certificate_chain_file(certFile, ec);
    if (!ec) context->use_private_key_file(keyFile, ssl::context::pem, ec);
    // Two files that load well on their own may still not belong together; this compares the key
    // with the certificate.
    if (ec || SSL_CTX_check_private_key(context->native_handle()) != 1) {
        throw ServerError(fmt::format("cannot use certificate {} with key {}", certFile, keyFile));
    }
    return context;
}

void listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, int port) {
    namespace asio = boost::asio;
    boost::system::error_code ec;
    const asio::ip::address address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) throw ServerError(fmt::format("cannot listen on {} port {}: not an IP address", host, port));
    const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    // Each step runs only if the one before went through, so ec still holds the first failure when
    // it is reported. The close has an error code of its own for the same reason.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        throw ServerError(fmt::format("cannot listen on {} port {}: {}", host, port, ec.message()));
    }
}

std::string OriginCheck::normalised(std::string_view origin) {
    std::string text(origin);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!text.empty() && text.back() == '/') text.pop_back();
    std::string_view rest;
    if (text.rfind("https://", 0) == 0)
        rest = std::string_view(text).substr(8);
    else if (text.rfind("http://", 0) == 0)
        rest = std::string_view(text).substr(7);
    else
        return {};
    if (rest.empty()) return {};
    for (char c : rest) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                        c == ':' || c == '[' || c == ']';
        if (!ok) return {};
    }
    return text;
}

OriginCheck::OriginCheck(std::vector<std::string> allowed, bool loopbackToo) : mLoopbackToo(loopbackToo) {
    for (const std::string& origin : allowed) {
        std::string n = normalised(origin);
        if (!n.empty()) mAllowed.push_back(std::move(n));
    }
}

bool OriginCheck::allows(std::string_view origin) const {
    if (origin.empty()) return true;
    const std::string n = normalised(origin);
    if (n.empty()) return false;
    if (std::find(mAllowed.begin(), mAllowed.end(), n) != mAllowed.end()) return true;
    if (!mLoopbackToo) return false;
    // n came through normalised, so "://" is there. The port is cut off next: "[::1]:8080" leaves
    // "[::1]", since colons inside brackets belong to the address, and "localhost:3000" leaves
    // "localhost".
    std::string_view host = std::string_view(n).substr(n.find("://") + 3);
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return isLoopbackAddress(host);
}

}  // namespace mindi::server
