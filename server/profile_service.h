#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/profile_store.h"

namespace mindi::server {

constexpr std::string_view SERVICE_PATH = "/webserver/Vantor_Server.php";
constexpr std::string_view AVATAR_PATH_PREFIX = "/webserver/avatars/";
constexpr int RANDOM_PLAYER_COUNT = 3;

using QueryParams = std::multimap<std::string, std::string>;

struct ServiceReply {
    int mStatus = 200;
    std::string mContentType;
    std::string mBody;
};

struct ServiceSettings {
    // Players made by getPlayer; a cap keeps anonymous callers from growing the file without bound.
    std::int64_t mMaxPlayers = 100000;
    std::size_t mAvatarCacheBytes = 16 * 1024 * 1024;
};

// A JSON error document: {"error": {"code": ..., "message": ...}}.
ServiceReply errorReply(int status, std::string_view code, std::string_view message);

// "scheme://host[:port]" for URLs that point back at this server, from what the request came in on.
// A Host header that is not a plain host name or address is ignored in favour of the local address.
std::string baseUrlFor(bool tls, std::string_view hostHeader, std::string_view localAddress, int localPort);

// Answers the game's two commands and serves avatar pictures; knows nothing of sockets.
class ProfileService {
  public:
    explicit ProfileService(ProfileStore& store, ServiceSettings settings = {});

    // The service script: command=getPlayer|getRandomPlayers, id=...; `baseUrl` prefixes avatar URLs.
    ServiceReply handleCommand(const QueryParams& query, const std::string& baseUrl);

    // The picture of player `id` at width x height from the query (AVATAR_DEFAULT_SIZE when absent).
    ServiceReply handleAvatar(const std::string& id, const QueryParams& query);
    // The avatar reply when it needs neither the store nor drawing (a picture drawn before, a bad
    // request); nothing when handleAvatar must do the work. Cheap: the server answers it at once.
    std::optional<ServiceReply> quickAvatar(const std::string& id, const QueryParams& query);

    static std::string avatarUrl(const std::string& baseUrl, const std::string& id);

  private:
    struct AvatarRequest {
        std::optional<ServiceReply> mRefusal;  // a bad request, answered as it is
        int mWidth = 0;
        int mHeight = 0;
        std::string mKey;  // the cache's key
    };
    AvatarRequest readAvatarRequest(const std::string& id, const QueryParams& query) const;
    ServiceReply getPlayer(const std::string& id, const std::string& baseUrl);
    ServiceReply getRandomPlayers(const std::string& id, const std::string& baseUrl);
    std::optional<PlayerRecord> createPlayer();
    std::optional<std::string> cachedAvatar(const std::string& key);
    void rememberAvatar(const std::string& key, const std::string& png);

    ProfileStore& mStore;
    ServiceSettings mSettings;

    // Drawn pictures by player id and size, least recently used first out, bounded by total bytes.
    std::mutex mCacheMutex;
    std::list<std::pair<std::string, std::string>> mCacheOrder;
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> mCacheIndex;
    std::size_t mCacheBytes = 0;
};

}  // namespace mindi::server
