#pragma once
// What a listening server of ours needs below its protocol: the per-address connection count, the cap
// the descriptor limit allows, the TLS context, a listening socket, and the check of a browser's
// Origin. The table server builds on it; the profile server keeps its own copies of the same rules for
// now (see its file), and can move onto this one.
#include <array>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mindi::server {

// A client address as a key: IPv4 addresses as their IPv6-mapped form, so both count alike.
using AddressKey = std::array<unsigned char, 16>;
AddressKey addressKeyOf(const boost::asio::ip::address& address);

// Open connections per client address, under a cap (0: none). Thread-safe.
class AddressCounter {
  public:
    explicit AddressCounter(int cap) : mCap(cap) {}
    // Counts one more from the address; false (and nothing counted) when it already has the cap.
    bool admit(const AddressKey& key);
    void release(const AddressKey& key);

  private:
    struct Hash {
        std::size_t operator()(const AddressKey& key) const;
    };
    int mCap;
    std::mutex mMutex;
    std::unordered_map<AddressKey, int, Hash> mCounts;
};

// The descriptor limit raised to its hard limit, less what a server keeps for its own files and
// database: how many sockets it may hold open.
int connectionCapFromLimits();

// A TLS server context for the certificate chain and key (PEM), TLS 1.2 and later; throws ServerError
// (profile_server.h) when they cannot be used.
std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& certFile,
                                                          const std::string& keyFile);

// A listening socket on host:port (port 0: any free one); throws ServerError when it cannot listen.
void listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, int port);

// A browser's Origin header against the origins a server allows: exact "scheme://host[:port]" entries,
// and any loopback origin when `loopbackToo` (a game page served on this machine). No Origin (not a
// browser) is always allowed.
class OriginCheck {
  public:
    OriginCheck(std::vector<std::string> allowed, bool loopbackToo);
    bool allows(std::string_view origin) const;
    // An origin as it must be given: "http(s)://host[:port]", lower case, no path; empty when not one.
    static std::string normalised(std::string_view origin);

  private:
    std::vector<std::string> mAllowed;
    bool mLoopbackToo;
};

}  // namespace mindi::server
