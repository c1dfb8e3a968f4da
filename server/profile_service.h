#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/client_limits.h"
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
    int mRetryAfter = 0;  // seconds, for a refusal that a later try may pass (0: the server's default)
};

struct ServiceSettings {
    // Players made by getPlayer, a guard for the disk: when it is reached, made players that were never
    // used again (made at least mReclaimAfter ago) give their places, oldest first; only a store full of
    // players in use refuses a new one.
    std::int64_t mMaxPlayers = 100000;
    std::size_t mAvatarCacheBytes = 16 * 1024 * 1024;
    // New players one client may make: this many at once, one more back every mCreationRefill.
    int mCreationsPerClient = 10;
    std::chrono::seconds mCreationRefill{360};
    std::chrono::seconds mReclaimAfter{std::chrono::hours(24)};
    // A made player never asked for again is removed after this long in any case.
    std::chrono::seconds mUnusedLifetime{std::chrono::hours(24 * 30)};
    // Pictures being drawn (they were not in the cache) for one client at once: the game asks for three.
    int mDrawsPerClient = 4;
    // Clients whose allowances are remembered (the least recently seen are forgotten first).
    std::size_t mClientsRemembered = 65536;
    // The time (tests set their own); empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> mClock;
};

// Avatars are drawn at a few sizes only: a size asked for is served at the next of these (the game's
// own 122 among them), so that every size a client may name costs at most one drawing per player.
constexpr int AVATAR_SIDES[] = {16, 32, 48, 64, 96, 122, 128, 192, 256, 384, 512};
int snapAvatarSide(int side);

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
    // `client` names the caller for its allowances (see client_limits.h); empty: not limited.
    ServiceReply handleCommand(const QueryParams& query, const std::string& baseUrl,
                               const std::string& client = "");

    // The picture of player `id` for width x height from the query (AVATAR_DEFAULT_SIZE when absent),
    // drawn at the snapped size (snapAvatarSide).
    ServiceReply handleAvatar(const std::string& id, const QueryParams& query,
                              const std::string& client = "");
    // The avatar reply when it needs neither the store nor drawing (a picture drawn before, a bad
    // request, a client with as many pictures being drawn as it may); nothing when handleAvatar must do
    // the work. Cheap: the server answers it at once.
    std::optional<ServiceReply> quickAvatar(const std::string& id, const QueryParams& query,
                                            const std::string& client = "");

    // handleAvatar in two steps, for a server that draws on threads of their own: what needs the store
    // (and takes the client's place for the drawing), then the drawing itself.
    struct AvatarWork {
        std::optional<ServiceReply> mReply;  // set: answered without drawing
        std::uint64_t mSeed = 0;
        int mWidth = 0;
        int mHeight = 0;
        std::string mKey;
        ClientWork::Place mPlace;
    };
    AvatarWork prepareAvatar(const std::string& id, const QueryParams& query, const std::string& client = "");
    ServiceReply drawAvatar(AvatarWork& work);

    static std::string avatarUrl(const std::string& baseUrl, const std::string& id);

  private:
    struct AvatarRequest {
        std::optional<ServiceReply> mRefusal;  // a bad request, answered as it is
        int mWidth = 0;
        int mHeight = 0;
        std::string mKey;  // the cache's key
    };
    AvatarRequest readAvatarRequest(const std::string& id, const QueryParams& query) const;
    ServiceReply getPlayer(const std::string& id, const std::string& baseUrl, const std::string& client);
    ServiceReply getRandomPlayers(const std::string& id, const std::string& baseUrl);
    std::optional<PlayerRecord> createPlayer(std::int64_t now);
    // Removes players made long ago and never used again, at most once an hour.
    void sweepUnusedPlayers(std::int64_t now);
    std::chrono::system_clock::time_point now() const;
    std::optional<std::string> cachedAvatar(const std::string& key);
    void rememberAvatar(const std::string& key, const std::string& png);

    ProfileStore& mStore;
    ServiceSettings mSettings;
    ClientAllowance mCreations;
    ClientWork mDrawing;
    std::atomic<std::int64_t> mLastSweep{0};

    // Drawn pictures by player id and size, least recently used first out, bounded by total bytes.
    std::mutex mCacheMutex;
    std::list<std::pair<std::string, std::string>> mCacheOrder;
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> mCacheIndex;
    std::size_t mCacheBytes = 0;
};

}  // namespace mindi::server
