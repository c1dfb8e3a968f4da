/*
 * Turns parsed query parameters into finished replies: player profiles as JSON and avatar pictures
 * as PNG. A command passes its parameter checks, then reads players from the store, creating one
 * when getPlayer finds none. An avatar request is checked, looked up in the memory cache, given a
 * place in its client's drawing allowance, matched to the seed stored for the player, then drawn
 * and cached. AvatarWork carries the state from prepareAvatar to drawAvatar, so the two may run on
 * different threads. The cache is shared under one mutex, and the time of the last sweep is an
 * atomic.
 */
#include "server/profile_service.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "server/avatar_painter.h"
#include "server/opponent_roster.h"
#include "server/player_id.h"

namespace mindi::server {

namespace {

constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";
// Bounds the loop in createPlayer; making room in a full store uses up one of these attempts too.
constexpr int ID_ATTEMPTS = 8;
// Made players removed at once to make room under the cap, and by one sweep.
constexpr int RECLAIM_BATCH = 64;
// What one sweep leaves over waits for a later one, which keeps a single creation from paying for
// a huge removal.
constexpr int SWEEP_BATCH = 1000;
constexpr std::int64_t SWEEP_EVERY_SECONDS = 3600;
// A player that comes back is noted at most this often (the first time always): a write per visit
// would cost more than it tells.
constexpr std::int64_t SEEN_EVERY_SECONDS = 24 * 3600;
// Pictures being drawn for all clients together are bounded by the server's drawing threads.
constexpr int DRAWS_IN_ALL = 1 << 30;

// Exactly one value for `key`: absent is fine, a repeated key is ambiguous and refused.
struct Param {
    // Empty when the key is absent; for a repeated key it holds the first value, so callers check
    // mRepeated before using it.
    std::optional<std::string> mValue;
    bool mRepeated = false;
};

Param param(const QueryParams& query, const std::string& key) {
    Param result;
    auto [begin, end] = query.equal_range(key);
    if (begin != end) {
        result.mValue = begin->second;
        result.mRepeated = std::next(begin) != end;
    }
    return result;
}

void appendHex(std::string& out, unsigned value) {
    out += fmt::format("\\u{:04x}", value);
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8Length(std::string_view text) {
    // The cast matters where char is signed: 0xC3 would otherwise compare as a negative number.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The bounds check comes first, so a sequence cut off by the end of the text counts as
    // malformed instead of being read past.
    const auto continues = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    // Needs a non-empty text; appendJsonString calls this with at least one byte left.
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could start only overlong forms of ASCII, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
    // A second byte below 0xA0 would spell a code point that fits in two bytes, which UTF-8
    // forbids.
    if (lead == 0xE0) return continues(1, 0xA0) && continues(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return continues(1) && continues(2) ? 3 : 0;
    // Stopping at 0x9F keeps out the surrogates U+D800 to U+DFFF.
    if (lead == 0xED) return continues(1, 0x80, 0x9F) && continues(2) ? 3 : 0;
    // As with 0xE0, a second byte below 0x90 would be an overlong form.
    if (lead == 0xF0) return continues(1, 0x90) && continues(2) && continues(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return continues(1) && continues(2) && continues(3) ? 4 : 0;
    // 0xF4 0x8F 0xBF 0xBF is U+10FFFF, the last code point there is.
    if (lead == 0xF4) return continues(1, 0x80, 0x8F) && continues(2) && continues(3) ? 4 : 0;
    return 0;
}

// `text` as a JSON string. Readers expect UTF-8, so a byte that does not belong to a well-formed
// sequence (a name edited into the database by hand, say) becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            switch (c) {
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    appendHex(out, c);
            }
        } else if (c >= 0x80) {
            const std::size_t length = utf8Length(text.substr(i));
            if (length == 0) {
                appendHex(out, 0xFFFD);
                // Skips one byte, not the length the lead byte promised, so valid text after it
                // survives: 0xC3 0x41 gives U+FFFD and then "A".
                ++i;
                continue;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    out.push_back('"');
}

// {"Profiles":{"player":[{"avatarUrl":...,"id":...,"name":...},...]}}, written directly: this is the
// reply to nearly every request, and building a document tree for it cost as much as the database.
ServiceReply profilesReply(const std::vector<PlayerRecord>& players, const std::string& baseUrl) {
    // With no players the loop adds nothing and the reply still has its full shape, with an empty
    // array.
    std::string out = "{\"Profiles\":{\"player\":[";
    for (std::size_t i = 0; i < players.size(); ++i) {
        out += i ? ",{\"avatarUrl\":" : "{\"avatarUrl\":";
        appendJsonString(out, ProfileService::avatarUrl(baseUrl, players[i].mId));
        out += ",\"id\":";
        appendJsonString(out, players[i].mId);
        out += ",\"name\":";
        appendJsonString(out, players[i].mName);
        out += "}";
    }
    out += "]}}";
    return ServiceReply{200, std::string(JSON_TYPE), std::move(out)};
}

// Brackets and colons are allowed for IPv6 hosts and ports. A '/', '@', quote or space fails, so a
// header cannot add a path or user part to the URLs built from it.
bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
}

// Accepts the whole text or nothing: "12px" stops before the end, an overflowing number sets the
// error, and from_chars takes no leading space or '+'. "-5" does parse, so the range check is left
// to the caller.
std::optional<int> parseSize(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Both texts must be UTF-8, since dump() throws on anything else.
ServiceReply errorReply(int status, std::string_view code, std::string_view message) {
    nlohmann::json document = {{"error", {{"code", code}, {"message", message}}}};
    return ServiceReply{status, std::string(JSON_TYPE), document.dump()};
}

std::string baseUrlFor(bool tls, std::string_view hostHeader, std::string_view localAddress, int localPort) {
    const char* scheme = tls ? "https" : "http";
    bool usable = !hostHeader.empty() && hostHeader.size() <= 255;
    for (char c : hostHeader) {
        usable = usable && isHostChar(c);
    }
    // A usable header is taken as it stands, including its port if it has one; localPort counts
    // only in the fallback.
    if (usable) {
        return fmt::format("{}://{}", scheme, hostHeader);
    }
    bool ipv6 = localAddress.find(':') != std::string_view::npos;
    return ipv6 ? fmt::format("{}://[{}]:{}", scheme, localAddress, localPort)
                : fmt::format("{}://{}:{}", scheme, localAddress, localPort);
}

// Relies on AVATAR_SIDES being in ascending order: 100 gives 122, 122 stays 122, and anything
// above 512 gives 512.
int snapAvatarSide(int side) {
    for (int snapped : AVATAR_SIDES) {
        if (side <= snapped) return snapped;
    }
    return AVATAR_SIDES[std::size(AVATAR_SIDES) - 1];
}

// The limits are read from mSettings because the parameter has been moved from by then. This works
// because mSettings is declared before mCreations and mDrawing. The store is held by reference and
// must outlive the service.
ProfileService::ProfileService(ProfileStore& store, ServiceSettings settings)
    : mStore(store),
      mSettings(std::move(settings)),
      mCreations(mSettings.mCreationsPerClient, mSettings.mCreationRefill, mSettings.mClientsRemembered),
      mDrawing(mSettings.mDrawsPerClient, DRAWS_IN_ALL) {}

std::chrono::system_clock::time_point ProfileService::now() const {
    return mSettings.mClock ? mSettings.mClock() : std::chrono::system_clock::now();
}

std::string ProfileService::avatarUrl(const std::string& baseUrl, const std::string& id) {
    return fmt::format("{}{}{}.png", baseUrl, AVATAR_PATH_PREFIX, id);
}

ServiceReply ProfileService::handleCommand(const QueryParams& query, const std::string& baseUrl,
                                           const std::string& client) {
    Param command = param(query, "command");
    Param id = param(query, "id");
    if (command.mRepeated || id.mRepeated) {
        return errorReply(400, "bad_request", "each of command and id may be given only once");
    }
    if (!command.mValue) {
        return errorReply(400, "missing_command", "the command parameter is required");
    }
    // An absent id and an empty one are treated alike from here on; getPlayer takes either as a
    // request for a new player.
    const std::string playerId = id.mValue.value_or("");
    if (!playerId.empty() && !isValidPlayerId(playerId)) {
        return errorReply(
            400, "bad_id",
            fmt::format("a player id is 1 to {} letters, digits, '-' or '_'", PLAYER_ID_MAX_LENGTH));
    }
    if (*command.mValue == "getPlayer") {
        return getPlayer(playerId, baseUrl, client);
    }
    if (*command.mValue == "getRandomPlayers") {
        return getRandomPlayers(playerId, baseUrl);
    }
    return errorReply(400, "unknown_command", "command must be getPlayer or getRandomPlayers");
}

ServiceReply ProfileService::getPlayer(const std::string& id, const std::string& baseUrl,
                                       const std::string& client) {
    // One reading of the clock serves the allowance, the timestamps and the sweep, so they agree
    // within a request.
    const auto at = now();
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    std::optional<PlayerRecord> player;
    if (!id.empty()) {
        player = mStore.findPlayer(id);
    }
    // createPlayer stores equal times, so mLastSeen <= mCreatedAt means the player has not been
    // noted since it was made. After that, a last visit at 1010 is noted anew from 1010 + 86400 =
    // 87410 on. Opponents are left out.
    if (player && !player->mOpponent &&
        (player->mLastSeen <= player->mCreatedAt || player->mLastSeen + SEEN_EVERY_SECONDS <= seconds)) {
        // Back again: no longer a player that was made and never used.
        mStore.notePlayerSeen(player->mId, seconds);
    }
    // An unknown id gets a fresh one rather than the caller's, so no caller chooses ids.
    if (!player) {
        // Taken before createPlayer runs, so a refused client causes neither a sweep nor an
        // insert.
        if (!mCreations.take(client, at)) {
            ServiceReply refusal = errorReply(429, "too_many_new_players",
                                              "too many new players from your address; try again later");
            // At least 1, because 0 in mRetryAfter stands for the server's default.
            refusal.mRetryAfter = static_cast<int>(std::max<long>(1, mCreations.waitFor(client, at).count()));
            return refusal;
        }
        player = createPlayer(seconds);
        if (!player) {
            return errorReply(503, "player_limit", "no more players can be created");
        }
    }
    return profilesReply({*player}, baseUrl);
}

void ProfileService::sweepUnusedPlayers(std::int64_t now) {
    std::int64_t last = mLastSweep.load();
    // Of several threads that find the sweep due, the exchange lets one through; the others see a
    // changed value and leave. The time is set before the removal, so nobody waits for it. With a
    // last sweep at 3600, the next is due at 7200.
    if (now - last < SWEEP_EVERY_SECONDS || !mLastSweep.compare_exchange_strong(last, now)) {
        return;
    }
    mStore.removeUnusedPlayers(now - mSettings.mUnusedLifetime.count(), SWEEP_BATCH);
}

// Returns nothing when the store is full and no room could be made, and throws StoreError when the
// attempts run out. Each attempt draws a new id, seed and name.
std::optional<PlayerRecord> ProfileService::createPlayer(std::int64_t now) {
    sweepUnusedPlayers(now);
    std::random_device device;
    bool reclaimed = false;
    for (int attempt = 0; attempt < ID_ATTEMPTS; ++attempt) {
        PlayerRecord player;
        player.mId = generatePlayerId();
        std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) | device();
        player.mName = makeGuestName(seed >> 2);
        player.mAvatarSeed = seed;
        player.mCreatedAt = now;
        // Equal to mCreatedAt on purpose: getPlayer recognises a player's first return by it.
        player.mLastSeen = now;
        switch (mStore.insertPlayer(player, mSettings.mMaxPlayers)) {
            case InsertResult::Inserted:
                return player;
            case InsertResult::Full:
                // The cap guards the disk; players made and never used again make room for new ones.
                if (reclaimed ||
                    mStore.removeUnusedPlayers(now - mSettings.mReclaimAfter.count(), RECLAIM_BATCH) == 0) {
                    return std::nullopt;
                }
                // Room is made once per call; a second Full gives up instead of removing another
                // batch.
                reclaimed = true;
                break;
            case InsertResult::IdTaken:
                break;
        }
    }
    // Reached when no attempt ended in an insert or in giving up, which is kept apart from the
    // "player_limit" refusal.
    throw StoreError("could not find a free player id");
}

ServiceReply ProfileService::getRandomPlayers(const std::string& id, const std::string& baseUrl) {
    return profilesReply(mStore.randomOpponents(id, RANDOM_PLAYER_COUNT), baseUrl);
}

// Uses neither the store nor shared state, so quickAvatar and prepareAvatar can both call it. The
// other fields count only when mRefusal is empty.
ProfileService::AvatarRequest ProfileService::readAvatarRequest(const std::string& id,
                                                                const QueryParams& query) const {
    AvatarRequest request;
    if (!isValidPlayerId(id)) {
        request.mRefusal = errorReply(400, "bad_id", "not a player id");
        return request;
    }
    int size[2] = {AVATAR_DEFAULT_SIZE, AVATAR_DEFAULT_SIZE};
    const char* keys[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
        Param value = param(query, keys[i]);
        if (value.mRepeated) {
            request.mRefusal = errorReply(400, "bad_size", fmt::format("{} may be given only once", keys[i]));
            return request;
        }
        if (!value.mValue) {
            continue;
        }
        std::optional<int> parsed = parseSize(*value.mValue);
        if (!parsed || *parsed < AVATAR_MIN_SIZE || *parsed > AVATAR_MAX_SIZE) {
            request.mRefusal = errorReply(400, "bad_size",
                                          fmt::format("{} must be a whole number from {} to {}", keys[i],
                                                      AVATAR_MIN_SIZE, AVATAR_MAX_SIZE));
            return request;
        }
        size[i] = *parsed;
    }
    // Snapping comes before the key is built, so sizes drawn alike share one cache entry: 100 by
    // 130 for player abc gives "abc:122x192".
    request.mWidth = snapAvatarSide(size[0]);
    request.mHeight = snapAvatarSide(size[1]);
    request.mKey = fmt::format("{}:{}x{}", id, request.mWidth, request.mHeight);
    return request;
}

namespace {
ServiceReply tooManyPictures() {
    return errorReply(429, "too_many_pictures",
                      "too many pictures are being drawn for your address; try again shortly");
}
}  // namespace

std::optional<ServiceReply> ProfileService::quickAvatar(const std::string& id, const QueryParams& query,
                                                        const std::string& client) {
    AvatarRequest request = readAvatarRequest(id, query);
    if (request.mRefusal) {
        return std::move(*request.mRefusal);
    }
    // A player's picture never changes, so a picture drawn once is served again without asking the
    // database (which also keeps known pictures coming while the database is away).
    if (std::optional<std::string> png = cachedAvatar(request.mKey)) {
        return ServiceReply{200, "image/png", std::move(*png)};
    }
    // One client cannot keep the drawing threads to itself; told at once rather than after waiting.
    if (!mDrawing.clientHasRoom(client)) {
        return tooManyPictures();
    }
    return std::nullopt;
}

ProfileService::AvatarWork ProfileService::prepareAvatar(const std::string& id, const QueryParams& query,
                                                         const std::string& client) {
    AvatarWork work;
    // Checked again even if the caller has already tried quickAvatar, since another thread may
    // have cached the picture meanwhile.
    if (std::optional<ServiceReply> quick = quickAvatar(id, query, client)) {
        work.mReply = std::move(*quick);
        return work;
    }
    // Cannot be a refusal here: quickAvatar read the same arguments and would have returned it.
    AvatarRequest request = readAvatarRequest(id, query);
    // The client's place is held from here until its picture is drawn.
    work.mPlace = mDrawing.enter(client);
    // Can fail although quickAvatar saw room, when another request of the same client took the
    // last place in between.
    if (!work.mPlace) {
        work.mReply = tooManyPictures();
        return work;
    }
    std::optional<PlayerRecord> player = mStore.findPlayer(id);
    if (!player) {
        work.mReply = errorReply(404, "unknown_player", "no such player");
        return work;
    }
    work.mSeed = player->mAvatarSeed;
    work.mWidth = request.mWidth;
    work.mHeight = request.mHeight;
    work.mKey = std::move(request.mKey);
    return work;
}

// Call it once per AvatarWork: a ready reply is moved out, and the place is given up after
// drawing.
ServiceReply ProfileService::drawAvatar(AvatarWork& work) {
    if (work.mReply) {
        return std::move(*work.mReply);
    }
    std::string png = renderAvatarPng(work.mSeed, work.mWidth, work.mHeight);
    // Cached before the place is released and before the bytes are moved into the reply, so the
    // cache gets the full picture.
    rememberAvatar(work.mKey, png);
    work.mPlace = {};
    return ServiceReply{200, "image/png", std::move(png)};
}

ServiceReply ProfileService::handleAvatar(const std::string& id, const QueryParams& query,
                                          const std::string& client) {
    AvatarWork work = prepareAvatar(id, query, client);
    return drawAvatar(work);
}

std::optional<std::string> ProfileService::cachedAvatar(const std::string& key) {
    std::lock_guard lock(mCacheMutex);
    auto found = mCacheIndex.find(key);
    if (found == mCacheIndex.end()) {
        return std::nullopt;
    }
    // Moves the entry to the recently used end. splice relinks the list node without copying it,
    // so the iterator in mCacheIndex stays valid.
    mCacheOrder.splice(mCacheOrder.end(), mCacheOrder, found->second);
    // A copy made under the lock, because another thread may evict the entry as soon as the lock
    // is gone.
    return found->second->second;
}

// Two threads may draw the same picture once each; the second one finds it remembered already.
void ProfileService::rememberAvatar(const std::string& key, const std::string& png) {
    std::lock_guard lock(mCacheMutex);
    // A picture larger than the whole cache would push out everything, itself included. A key
    // already present would gain a second list entry that the index does not point to.
    if (png.size() > mSettings.mAvatarCacheBytes || mCacheIndex.find(key) != mCacheIndex.end()) {
        return;
    }
    mCacheOrder.emplace_back(key, png);
    mCacheIndex.emplace(key, std::prev(mCacheOrder.end()));
    // Counts picture bytes alone; keys and container overhead come on top of the limit.
    mCacheBytes += png.size();
    // Evicts from the least recently used end. With a limit of 100, entries of 60 and 30 and a new
    // one of 40 make 130; dropping the 60 leaves 70. The new entry survives, as it fits the limit
    // by itself.
    while (mCacheBytes > mSettings.mAvatarCacheBytes) {
        mCacheBytes -= mCacheOrder.front().second.size();
        // The index goes first because its key is read from the list entry that pop_front
        // destroys.
        mCacheIndex.erase(mCacheOrder.front().first);
        mCacheOrder.pop_front();
    }
}

}  // namespace mindi::server
