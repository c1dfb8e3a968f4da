#include "server/postgres_store.h"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <thread>

namespace mindi::server {

namespace {

// Held for the length of a transaction while the schema is made or opponents are seeded, so two
// servers starting at once take turns.
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(7308892318541373440)";

constexpr const char* PLAYER_COLUMNS = "id, name, avatar_seed, is_opponent, created_at, last_seen";

const char* const CREATE_SCHEMA[] = {
    "CREATE TABLE players ("
    "  id TEXT PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  avatar_seed BIGINT NOT NULL,"
    "  is_opponent BOOLEAN NOT NULL DEFAULT FALSE,"
    "  created_at BIGINT NOT NULL,"
    "  opponent_slot INTEGER,"
    "  last_seen BIGINT NOT NULL DEFAULT 0)",
    "CREATE INDEX players_by_opponent ON players (is_opponent)",
    "CREATE INDEX players_unused ON players (created_at) WHERE NOT is_opponent AND last_seen = created_at",
    "CREATE UNIQUE INDEX players_by_slot ON players (opponent_slot) WHERE opponent_slot IS NOT NULL",
    "CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    "INSERT INTO counters (name, value) VALUES ('created_players', 0), ('opponent_slots', 0)",
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "INSERT INTO schema_version (version) VALUES (2)",
};

// Version 1 did not know when a player was last asked for; its players count as not used since made.
const char* const UPGRADE_FROM_1[] = {
    "ALTER TABLE players ADD COLUMN last_seen BIGINT NOT NULL DEFAULT 0",
    "UPDATE players SET last_seen = created_at",
    "CREATE INDEX players_unused ON players (created_at) WHERE NOT is_opponent AND last_seen = created_at",
    "UPDATE schema_version SET version = 2",
};

struct PreparedSql {
    const char* mName;
    std::string mSql;
    int mParams;
};

const std::vector<PreparedSql>& preparedStatements() {
    static const std::vector<PreparedSql> statements = {
        {"find", fmt::format("SELECT {} FROM players WHERE id = $1", PLAYER_COLUMNS), 1},
        {"draw",
         "SELECT c.value, p.id, p.name, p.avatar_seed, p.is_opponent, p.created_at, p.last_seen FROM "
         "counters AS c "
         "LEFT JOIN players AS p ON p.opponent_slot = ANY ($1::integer[]) WHERE c.name = 'opponent_slots'",
         1},
        {"sorted_draw",
         fmt::format("SELECT {} FROM players WHERE is_opponent AND id <> $1 ORDER BY random() LIMIT $2",
                     PLAYER_COLUMNS),
         2},
        {"claim_created",
         "UPDATE counters SET value = value + 1 WHERE name = 'created_players' AND value < $1", 1},
        {"insert_guest",
         "INSERT INTO players (id, name, avatar_seed, is_opponent, created_at, last_seen) "
         "VALUES ($1, $2, $3, FALSE, $4, $4) ON CONFLICT DO NOTHING",
         4},
        {"note_seen",
         "UPDATE players SET last_seen = $2 WHERE id = $1 AND NOT is_opponent AND last_seen < $2", 2},
        {"remove_unused",
         "DELETE FROM players WHERE id IN (SELECT id FROM players WHERE NOT is_opponent AND last_seen = "
         "created_at "
         "AND created_at < $1 ORDER BY created_at LIMIT $2)",
         2},
        {"release_created",
         "UPDATE counters SET value = GREATEST(0, value - $1) WHERE name = 'created_players'", 1},
        {"slot_count", "SELECT value FROM counters WHERE name = 'opponent_slots'", 0},
        {"set_slot_count", "UPDATE counters SET value = $1 WHERE name = 'opponent_slots'", 1},
        {"seed",
         "INSERT INTO players (id, name, avatar_seed, is_opponent, created_at, opponent_slot, last_seen) "
         "VALUES ($1, $2, $3, TRUE, $4, $5, $4) ON CONFLICT DO NOTHING",
         5},
        {"count_all", "SELECT COUNT(*) FROM players", 0},
        {"count_opponents", "SELECT COUNT(*) FROM players WHERE is_opponent", 0},
    };
    return statements;
}

// A null message becomes an empty string. Trailing newlines go first, so that they do not turn
// into trailing spaces below.
std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    // libpq's messages can run over several lines; a log line is one.
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

// Null, empty or non-numeric text gives 0, and so does a number too large for 64 bits, because
// from_chars leaves the value untouched on failure.
std::int64_t toInteger(const char* text) {
    std::int64_t value = 0;
    std::string_view view(text ? text : "");
    std::from_chars(view.data(), view.data() + view.size(), value);
    return value;
}

// libpq allocates results itself, so they must be released with PQclear.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// SQLSTATE classes that mean "try again later" rather than "this query is wrong".
bool isTransient(const char* sqlState) {
    // The first three tests match by prefix, the rest are exact codes. 57014 is what a cancelled
    // statement reports, so one that overruns the statement_timeout set on connecting counts as
    // transient. A missing state matches nothing; check() then goes by the state of the
    // connection.
    const std::string_view state(sqlState ? sqlState : "");
    return state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 || state.rfind("57P", 0) == 0 ||
           state == "40001" || state == "40P01" || state == "55P03" || state == "57014";
}

}  // namespace

// Copies only the user, host, port and dbname, so a password in the URI does not end up in the
// description that error messages quote. Missing parts take their separators with them: without a
// user there is no '@', without a port no ':'.
std::string describePostgresUri(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return "postgresql://(unreadable URI)";
    }
    std::string user;
    std::string host;
    std::string port;
    std::string dbname;
    // libpq returns every option it knows, ended by an entry with a null keyword; those the URI
    // does not set and that have no default carry a null value.
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        std::string_view keyword(option->keyword);
        if (keyword == "user") user = option->val;
        if (keyword == "host") host = option->val;
        if (keyword == "port") port = option->val;
        if (keyword == "dbname") dbname = option->val;
    }
    PQconninfoFree(options);
    return fmt::format("postgresql://{}{}{}{}/{}", user, user.empty() ? "" : "@", host,
                       port.empty() ? "" : ":" + port, dbname);
}

namespace {

using Clock = std::chrono::steady_clock;

// Cancel requests still being sent; each is a short connection of its own to a database that may
// not answer it, so only a few are tried at once and the rest rely on the statement time-out.
constexpr int MAX_CANCELS_IN_FLIGHT = 4;
std::atomic<int> gCancelsInFlight{0};

// Asks the database to stop what the connection runs, off the request's thread: PQcancel waits for
// the database, which may be the one that stopped answering.
void cancelInBackground(PGconn* connection) {
    if (gCancelsInFlight.fetch_add(1) >= MAX_CANCELS_IN_FLIGHT) {
        --gCancelsInFlight;
        return;
    }
    PGcancel* cancel = PQgetCancel(connection);
    if (cancel == nullptr) {
        --gCancelsInFlight;
        return;
    }
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        --gCancelsInFlight;
    }).detach();
}

// Waits until the connection's socket is ready for `events` or the deadline passes (false).
bool waitForSocket(PGconn* connection, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{PQsocket(connection), events, 0};
        if (fd.fd < 0) return true;  // no socket: the next libpq call reports why
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;
    }
}

}  // namespace

class PostgresProfileStore::Connection {
  public:
    Connection(const std::string& uri, const std::string& description, std::chrono::milliseconds queryTimeout,
               std::chrono::milliseconds callDeadline)
        : mDescription(description), mCallDeadline(callDeadline) {
        // A request thread waits on each call, so nothing may wait for ever, whatever the database does:
        // each call has a deadline of our own (a database stopped dead enforces no time-out of its own),
        // a statement is also cancelled by the database after the query time-out, and a server that
        // vanished without closing the connection is noticed by TCP keep-alives and the user time-out.
        // The URI comes last and may override any of these.
        const std::array<const char*, 9> keywords = {"connect_timeout",
                                                     "fallback_application_name",
                                                     "options",
                                                     "keepalives_idle",
                                                     "keepalives_interval",
                                                     "keepalives_count",
                                                     "tcp_user_timeout",
                                                     "dbname",
                                                     nullptr};
        const std::string options = fmt::format("-c statement_timeout={}", queryTimeout.count());
        const std::array<const char*, 9> values = {
            "5", "mindi-profile-server", options.c_str(), "5", "2", "3", "15000", uri.c_str(), nullptr};
        // Connected step by step under the call's deadline: a database that takes the connection and
        // then says nothing must not hold the request.
        mConn = PQconnectStartParams(keywords.data(), values.data(), 1);
        const Clock::time_point deadline = Clock::now() + mCallDeadline;
        PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
        while (mConn && PQstatus(mConn) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
               polling != PGRES_POLLING_FAILED) {
            const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
            if (!waitForSocket(mConn, events, deadline)) {
                PQfinish(mConn);
                throw StoreUnavailable(
                    fmt::format("cannot connect to profile database {}: no answer within {} ms", description,
                                mCallDeadline.count()));
            }
            polling = PQconnectPoll(mConn);
        }
        if (!mConn || PQstatus(mConn) != CONNECTION_OK) {
            std::string message = mConn ? trimmed(PQerrorMessage(mConn)) : "out of memory";
            PQfinish(mConn);
            throw StoreUnavailable(
                fmt::format("cannot connect to profile database {}: {}", description, message));
        }
        // Sending never blocks either; the calls below wait for the socket themselves.
        PQsetnonblocking(mConn, 1);
        // Notices (e.g. "relation already exists, skipping") are not for the server's log.
        PQsetNoticeProcessor(
            mConn, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(mConn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void prepareAll() {
        for (const PreparedSql& statement : preparedStatements()) {
            call("cannot prepare a statement", [&] {
                return PQsendPrepare(mConn, statement.mName, statement.mSql.c_str(), statement.mParams,
                                     nullptr);
            });
        }
    }

    // A plain command without parameters (BEGIN, COMMIT, the schema's fixed statements).
    Result command(const char* sql) {
        return call("query failed", [&] { return PQsendQuery(mConn, sql); });
    }

    // A prepared statement with its parameters as text.
    Result run(const char* name, std::initializer_list<std::string> params = {}) {
        std::array<const char*, 8> values{};
        std::size_t n = 0;
        for (const std::string& param : params) {
            values[n++] = param.c_str();
        }
        return call("query failed", [&] {
            return PQsendQueryPrepared(mConn, name, static_cast<int>(n), values.data(), nullptr, nullptr, 0);
        });
    }

    // Lost (closed by the database, timed out on our side): it is closed rather than used again.
    bool broken() const { return mLost || PQstatus(mConn) != CONNECTION_OK; }
    // The last call got no answer before its deadline: the database, not this connection, is stuck.
    bool timedOut() const { return mTimedOut; }
    int statementsRun() const { return mStatementsRun; }
    void startUse() { mStatementsRun = 0; }

  private:
    // Sends one statement and waits for its result under the call's deadline. Past it the statement
    // is cancelled, the connection given up, and the call is StoreUnavailable.
    template <typename Send>
    Result call(const char* what, Send&& send) {
        ++mStatementsRun;
        const Clock::time_point deadline = Clock::now() + mCallDeadline;
        if (send() != 1) return check(nullptr, what);
        for (;;) {
            const int flushed = PQflush(mConn);
            if (flushed == 0) break;
            if (flushed < 0) return check(nullptr, what);
            if (!waitForSocket(mConn, POLLIN | POLLOUT, deadline)) return timedOut(what);
            if (!PQconsumeInput(mConn)) return check(nullptr, what);
        }
        Result kept;
        for (;;) {
            if (!PQconsumeInput(mConn)) return check(nullptr, what);
            while (!PQisBusy(mConn)) {
                PGresult* next = PQgetResult(mConn);
                if (next == nullptr) return check(std::move(kept), what);
                // The first error is the one to report; otherwise the last result.
                if (!kept || !failed(kept.get()))
                    kept.reset(next);
                else
                    PQclear(next);
            }
            if (!waitForSocket(mConn, POLLIN, deadline)) return timedOut(what);
        }
    }

    static bool failed(const PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    }

    Result timedOut(const char* what) {
        mLost = true;
        mTimedOut = true;
        cancelInBackground(mConn);
        throw StoreUnavailable(fmt::format("profile database {}: {}: no answer within {} ms", mDescription,
                                           what, mCallDeadline.count()));
    }

    Result check(Result result, const char* what) {
        if (result && !failed(result.get())) {
            return result;
        }
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        std::string message =
            fmt::format("profile database {}: {}: {}", mDescription, what,
                        trimmed(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(mConn)));
        // An error without a SQLSTATE is libpq's own, not the database's: the connection failed (the
        // database crashed or went away mid-call), whatever the connection's status says yet.
        if (state == nullptr) {
            mLost = true;
        }
        if (broken() || isTransient(state)) {
            throw StoreUnavailable(message);
        }
        throw StoreError(message);
    }

    PGconn* mConn = nullptr;
    std::string mDescription;
    std::chrono::milliseconds mCallDeadline;
    int mStatementsRun = 0;
    bool mLost = false;
    bool mTimedOut = false;
};

namespace {

using Connection = PostgresProfileStore::Connection;

// Rolls back unless committed; a broken connection has nothing to roll back.
class Transaction {
  public:
    // If BEGIN fails the constructor throws and the destructor does not run, so no ROLLBACK is
    // sent for a transaction that was not opened.
    explicit Transaction(Connection& connection) : mConnection(connection) { connection.command("BEGIN"); }
    ~Transaction() {
        if (!mDone && !mConnection.broken()) {
            try {
                // Often runs while another exception is unwinding, so a StoreError from the
                // ROLLBACK is swallowed to let the first error through.
                mConnection.command("ROLLBACK");
            } catch (const StoreError&) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        // Set before COMMIT is sent, so a failing COMMIT is not followed by a ROLLBACK.
        mDone = true;
        mConnection.command("COMMIT");
    }

  private:
    Connection& mConnection;
    bool mDone = false;
};

PlayerRecord playerAt(const PGresult* result, int row, int first = 0) {
    return PlayerRecord{PQgetvalue(result, row, first),
                        PQgetvalue(result, row, first + 1),
                        static_cast<std::uint64_t>(toInteger(PQgetvalue(result, row, first + 2))),
                        std::string_view(PQgetvalue(result, row, first + 3)) == "t",
                        toInteger(PQgetvalue(result, row, first + 4)),
                        toInteger(PQgetvalue(result, row, first + 5))};
}

// libpq gives the affected row count as text. An INSERT skipped by ON CONFLICT DO NOTHING reports
// 0, which is how callers detect a duplicate.
bool changedRows(const PGresult* result) {
    return toInteger(PQcmdTuples(const_cast<PGresult*>(result))) > 0;
}

void ensureSchema(Connection& connection, const std::string& description) {
    Transaction transaction(connection);
    connection.command(SCHEMA_LOCK);
    Result found = connection.command(
        "SELECT to_regclass('schema_version') IS NOT NULL, to_regclass('players') IS NOT NULL");
    const bool versioned = std::string_view(PQgetvalue(found.get(), 0, 0)) == "t";
    const bool players = std::string_view(PQgetvalue(found.get(), 0, 1)) == "t";
    if (!versioned) {
        if (players) {
            throw StoreError(fmt::format(
                "profile database {} has a players table that this server did not make; refusing to use it",
                description));
        }
        for (const char* sql : CREATE_SCHEMA) {
            connection.command(sql);
        }
    } else {
        Result version = connection.command("SELECT MAX(version) FROM schema_version");
        const std::int64_t current = toInteger(PQgetvalue(version.get(), 0, 0));
        if (current > PostgresProfileStore::SCHEMA_VERSION) {
            throw StoreError(
                fmt::format("profile database {} has schema version {}, newer than this server's {}",
                            description, current, PostgresProfileStore::SCHEMA_VERSION));
        }
        if (current == 1) {
            for (const char* sql : UPGRADE_FROM_1) {
                connection.command(sql);
            }
        }
    }
    transaction.commit();
}

}  // namespace

PostgresProfileStore::PostgresProfileStore(const std::string& uri, const StoreSettings& settings)
    : mUri(uri),
      mDescription(describePostgresUri(uri)),
      mQueryTimeout(settings.mQueryTimeout),
      mCallDeadline(settings.mCallDeadline.count() > 0 ? settings.mCallDeadline
                                                       : settings.mQueryTimeout + CALL_DEADLINE_MARGIN) {
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &error);
    if (!parsed) {
        std::string message = trimmed(error);
        PQfreemem(error);
        throw StoreError(fmt::format("not a usable PostgreSQL URI: {}", message));
    }
    PQconninfoFree(parsed);
    mPool = std::make_unique<ConnectionPool<Connection>>(
        settings.mConnections,
        [this] {
            auto connection = std::make_unique<Connection>(mUri, mDescription, mQueryTimeout, mCallDeadline);
            connection->prepareAll();
            return connection;
        },
        settings.mReconnectPause);
    // The first connection makes or checks the schema before any statement is prepared against it.
    Connection first(mUri, mDescription, mQueryTimeout, mCallDeadline);
    ensureSchema(first, mDescription);
}

PostgresProfileStore::~PostgresProfileStore() = default;

// Runs `work` on a pooled connection. A connection that turns out dead on its first statement had been
// idle across a database restart; nothing was done on it, so the work is tried again on another.
template <typename Work>
auto PostgresProfileStore::withConnection(Work&& work) {
    constexpr int ATTEMPTS = 16;
    for (int attempt = 1;; ++attempt) {
        auto lease = mPool->acquire();
        lease->startUse();
        try {
            auto result = work(*lease);
            mPool->markUp();
            return result;
        } catch (const StoreUnavailable& e) {
            const bool broken = lease->broken();
            // A database that did not answer in time is not asked again by the next caller either.
            if (lease->timedOut()) {
                lease.discard();
                mPool->markDown(e.what());
                throw;
            }
            const bool stale = broken && !lease.fresh() && lease->statementsRun() <= 1;
            if (broken) {
                lease.discard();
            }
            if (!stale || attempt == ATTEMPTS) {
                throw;
            }
        }
    }
}

// Can be run at every start: opponents already present are skipped and the return value counts
// just the new ones. On an empty database 36 opponents take slots 0 to 35 and the counter becomes
// 36; a second run adds none and leaves it at 36.
int PostgresProfileStore::seedOpponents(const std::vector<OpponentSeed>& opponents) {
    return withConnection([&](Connection& connection) {
        Transaction transaction(connection);
        connection.command(SCHEMA_LOCK);
        // The temporary Result lives until the end of the full expression, long enough for
        // toInteger to read the text it owns.
        std::int64_t slots = toInteger(PQgetvalue(connection.run("slot_count").get(), 0, 0));
        int added = 0;
        const std::string now = std::to_string(std::time(nullptr));
        for (const OpponentSeed& opponent : opponents) {
            Result inserted =
                connection.run("seed", {opponent.mId, opponent.mName,
                                        std::to_string(static_cast<std::int64_t>(opponent.mAvatarSeed)), now,
                                        std::to_string(slots)});
            // The slot number advances only on a real insert, so a skipped opponent leaves no gap
            // in the numbering.
            if (changedRows(inserted.get())) {
                ++slots;
                ++added;
            }
        }
        // Written in the same transaction as the rows, so readers do not see a slot count that
        // disagrees with the opponents stored.
        connection.run("set_slot_count", {std::to_string(slots)});
        transaction.commit();
        return added;
    });
}

std::optional<PlayerRecord> PostgresProfileStore::findPlayer(const std::string& id) {
    return withConnection([&](Connection& connection) -> std::optional<PlayerRecord> {
        Result result = connection.run("find", {id});
        // The id is the primary key, so there is one row or none.
        if (PQntuples(result.get()) == 0) {
            return std::nullopt;
        }
        return playerAt(result.get(), 0);
    });
}

InsertResult PostgresProfileStore::insertPlayer(const PlayerRecord& player, std::int64_t maxPlayers) {
    return withConnection([&](Connection& connection) {
        Transaction transaction(connection);
        // The counter's row lock makes servers that create players at the same moment take turns.
        if (!changedRows(connection.run("claim_created", {std::to_string(maxPlayers)}).get())) {
            return InsertResult::Full;
        }
        const std::int64_t made = player.mCreatedAt > 0 ? player.mCreatedAt : std::time(nullptr);
        Result inserted =
            connection.run("insert_guest", {player.mId, player.mName,
                                            std::to_string(static_cast<std::int64_t>(player.mAvatarSeed)),
                                            std::to_string(made)});
        if (!changedRows(inserted.get())) {
            return InsertResult::IdTaken;  // the transaction rolls back the claimed place
        }
        transaction.commit();
        return InsertResult::Inserted;
    });
}

void PostgresProfileStore::notePlayerSeen(const std::string& id, std::int64_t now) {
    withConnection([&](Connection& connection) {
        connection.run("note_seen", {id, std::to_string(now)});
        return 0;
    });
}

int PostgresProfileStore::removeUnusedPlayers(std::int64_t madeBefore, int limit) {
    return withConnection([&](Connection& connection) {
        Transaction transaction(connection);
        Result removed = connection.run("remove_unused", {std::to_string(madeBefore), std::to_string(limit)});
        const int count = static_cast<int>(toInteger(PQcmdTuples(removed.get())));
        if (count > 0) {
            connection.run("release_created", {std::to_string(count)});
        }
        transaction.commit();
        return count;
    });
}

// Fetches the slot count and the chosen opponents in one query. Slots 3 and 7 are sent as the
// array text "{3,7}", and an empty list as "{}". A repeated slot returns its player once and an
// unused slot returns nobody, so fewer players than slots may come back, in no set order.
ProfileStore::SlotDraw PostgresProfileStore::opponentsAtSlots(const std::vector<std::int64_t>& slots) {
    std::string list = "{";
    for (std::size_t i = 0; i < slots.size(); ++i) {
        list += fmt::format("{}{}", i ? "," : "", slots[i]);
    }
    list += "}";
    return withConnection([&](Connection& connection) {
        Result result = connection.run("draw", {list});
        SlotDraw draw;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            draw.mSlotCount = toInteger(PQgetvalue(result.get(), row, 0));
            // The LEFT JOIN yields a row even when no slot matches, with NULL player columns, so
            // the slot count still arrives with an empty player list.
            if (!PQgetisnull(result.get(), row, 1)) {
                draw.mPlayers.push_back(playerAt(result.get(), row, 1));
            }
        }
        return draw;
    });
}

std::vector<PlayerRecord> PostgresProfileStore::randomOpponentsBySorting(const std::string& excludeId,
                                                                         int count) {
    return withConnection([&](Connection& connection) {
        // The database gives every opponent except excludeId a random sort key, so the cost grows
        // with their number. Fewer than count come back when there are not enough.
        Result result = connection.run("sorted_draw", {excludeId, std::to_string(count)});
        std::vector<PlayerRecord> players;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            players.push_back(playerAt(result.get(), row));
        }
        return players;
    });
}

// Counts guests and opponents together by going through the table, unlike the created_players
// counter, which covers guests alone.
std::int64_t PostgresProfileStore::playerCount() {
    return withConnection([](Connection& connection) {
        return toInteger(PQgetvalue(connection.run("count_all").get(), 0, 0));
    });
}

std::int64_t PostgresProfileStore::opponentCount() {
    return withConnection([](Connection& connection) {
        return toInteger(PQgetvalue(connection.run("count_opponents").get(), 0, 0));
    });
}

}  // namespace mindi::server
