/*
 * Picks random opponents with the queries a concrete store supplies, and chooses which store to
 * open for a database address. A draw takes the slot count from mKnownSlots, asks for a few random
 * slots and checks that count against the one returned with the rows. When the attempts run out,
 * the sorting query answers instead.
 */
#include "server/profile_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "server/postgres_store.h"
#include "server/sqlite_store.h"

namespace mindi::server {

namespace {

// One generator per thread, so draws need no lock.
std::mt19937_64& threadRandom() {
    thread_local std::mt19937_64 random{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                        std::random_device{}()};
    return random;
}

// `want` distinct numbers from 0..n-1, each subset equally likely (Floyd's algorithm).
std::vector<std::int64_t> distinctSlots(std::int64_t n, std::int64_t want) {
    std::vector<std::int64_t> picked;
    // `want` must not exceed n. With n = 4 and want = 2, j is 2 and then 3: if both draws give 1,
    // the second becomes 3, which cannot be taken yet because earlier picks are below j.
    for (std::int64_t j = n - want; j < n; ++j) {
        std::int64_t t = std::uniform_int_distribution<std::int64_t>(0, j)(threadRandom());
        picked.push_back(std::find(picked.begin(), picked.end(), t) == picked.end() ? t : j);
    }
    return picked;
}

constexpr int DRAW_ATTEMPTS = 3;

}  // namespace

std::vector<PlayerRecord> ProfileStore::randomOpponents(const std::string& excludeId, int count) {
    if (count <= 0) {
        return {};
    }
    if (count > MAX_DRAWN_BY_SLOT) {
        return randomOpponentsBySorting(excludeId, count);
    }
    std::int64_t slots = mKnownSlots.load(std::memory_order_relaxed);
    if (slots < 0) {
        slots = opponentsAtSlots({}).mSlotCount;
        // Relaxed order is enough, as the count is only a guess that each draw checks; a stale one
        // costs another attempt.
        mKnownSlots.store(slots, std::memory_order_relaxed);
    }
    for (int attempt = 0; attempt < DRAW_ATTEMPTS; ++attempt) {
        // One spare, in case the caller is one of the opponents drawn.
        const std::int64_t want = std::min<std::int64_t>(count + 1, slots);
        SlotDraw draw = opponentsAtSlots(distinctSlots(slots, want));
        const bool complete = static_cast<std::int64_t>(draw.mPlayers.size()) == want;
        const bool sameSize = draw.mSlotCount == slots;
        slots = draw.mSlotCount;
        mKnownSlots.store(slots, std::memory_order_relaxed);
        if (!complete || !sameSize) {
            continue;  // the roster grew, or a slot is empty: draw again with the current count
        }
        std::vector<PlayerRecord>& players = draw.mPlayers;
        players.erase(std::remove_if(players.begin(), players.end(),
                                     [&](const PlayerRecord& p) { return p.mId == excludeId; }),
                      players.end());
        // Shuffled before the cut, so that the spare dropped is a random one and not whichever row
        // the store returned last.
        std::shuffle(players.begin(), players.end(), threadRandom());
        if (players.size() > static_cast<std::size_t>(count)) {
            players.resize(static_cast<std::size_t>(count));
        }
        return players;
    }
    return randomOpponentsBySorting(excludeId, count);
}

bool isPostgresAddress(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string describeDatabase(const std::string& db) {
    if (isPostgresAddress(db)) {
        return describePostgresUri(db);
    }
    return db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
}

std::unique_ptr<ProfileStore> openProfileStore(const std::string& db, const StoreSettings& settings) {
    if (isPostgresAddress(db)) {
        return std::make_unique<PostgresProfileStore>(db, settings);
    }
    std::string path = db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
    // Reached by an empty address as well as by a bare "sqlite:".
    if (path.empty()) {
        throw StoreError("an SQLite database needs a path: sqlite:PATH");
    }
    return std::make_unique<SqliteProfileStore>(path, settings);
}

}  // namespace mindi::server
