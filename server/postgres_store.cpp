/*
 * Keeps player profiles in PostgreSQL through libpq, on pooled connections borrowed by one caller
 * at a time. Building the store checks the URI, then makes or checks the schema on a connection of
 * its own; pooled ones open later, on demand, and prepare their statements as they open. Store
 * methods pass a lambda to withConnection, which leases a connection and runs it; those that write
 * also open a Transaction. Failed statements surface as StoreUnavailable if the connection is gone
 * or the error is transient, otherwise as StoreError.
 */
#include "server/postgres_store.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <ctime>

namespace mindi::server {

namespace {

// Held for the length of a transaction while the schema is made or opponents are seeded, so two
// servers starting at once take turns.
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(7308892318541373440)";

// playerAt reads these columns by position, so the order here and the order there must change
// together.
constexpr const char* PLAYER_COLUMNS = "id, name, avatar_seed, is_opponent";

// Run in order inside ensureSchema's transaction, so a failure part way leaves no tables behind.
// Both counters need their rows from the start, because later statements only update them.
// opponent_slot stays NULL for guests, and the partial unique index covers just the rows that have
// a slot.
const char* const CREATE_SCHEMA[] = {
    "CREATE TABLE players ("
    "  id TEXT PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  avatar_seed BIGINT NOT NULL,"
    "  is_opponent BOOLEAN NOT NULL DEFAULT FALSE,"
    "  created_at BIGINT NOT NULL,"
    "  opponent_slot INTEGER)",
    "CREATE INDEX players_by_opponent ON players (is_opponent)",
    "CREATE UNIQUE INDEX players_by_slot ON players (opponent_slot) WHERE opponent_slot IS NOT NULL",
    "CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    "INSERT INTO counters (name, value) VALUES ('created_players', 0), ('opponent_slots', 0)",
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "INSERT INTO schema_version (version) VALUES (1)",
};

struct PreparedSql {
    const char* mName;
    std::string mSql;
    int mParams;
};

// Built once and kept for the rest of the process. A prepared statement belongs to one database
// session, so every pooled connection prepares the whole list. Callers of run() use these names
// and must pass their arguments in $n order.
const std::vector<PreparedSql>& preparedStatements() {
    static const std::vector<PreparedSql> statements = {
        {"find", fmt::format("SELECT {} FROM players WHERE id = $1", PLAYER_COLUMNS), 1},
        {"draw",
         "SELECT c.value, p.id, p.name, p.avatar_seed, p.is_opponent FROM counters AS c "
         "LEFT JOIN players AS p ON p.opponent_slot = ANY ($1::integer[]) WHERE c.name = 'opponent_slots'",
         1},
        {"sorted_draw",
         fmt::format("SELECT {} FROM players WHERE is_opponent AND id <> $1 ORDER BY random() LIMIT $2",
                     PLAYER_COLUMNS),
         2},
        {"claim_created",
         "UPDATE counters SET value = value + 1 WHERE name = 'created_players' AND value < $1", 1},
        {"insert_guest",
         "INSERT INTO players (id, name, avatar_seed, is_opponent, created_at) VALUES ($1, $2, $3, FALSE, "
         "$4) "
         "ON CONFLICT DO NOTHING",
         4},
        {"slot_count", "SELECT value FROM counters WHERE name = 'opponent_slots'", 0},
        {"set_slot_count", "UPDATE counters SET value = $1 WHERE name = 'opponent_slots'", 1},
        {"seed",
         "INSERT INTO players (id, name, avatar_seed, is_opponent, created_at, opponent_slot) "
         "VALUES ($1, $2, $3, TRUE, $4, $5) ON CONFLICT DO NOTHING",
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

// Owns one libpq connection and turns failed results into exceptions. It also counts the
// statements run since startUse(), from which withConnection tells whether a failure came before
// any work was done.
class PostgresProfileStore::Connection {
  public:
    Connection(const std::string& uri, const std::string& description, std::chrono::milliseconds queryTimeout)
        : mDescription(description) {
        // A request thread waits on each query, so nothing may wait for ever: a statement is cancelled after
        // the query time-out, and a server that vanished without closing the connection is noticed by TCP
        // keep-alives and the user time-out within about 15 s. The URI comes last and may override any of
        // these.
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
        // Paired with keywords by index, and both lists end in a null pointer. The keep-alives
        // give up after about 5 s idle plus 3 probes 2 s apart, 11 s in all; 15000 is in
        // milliseconds.
        const std::array<const char*, 9> values = {
            "5", "mindi-profile-server", options.c_str(), "5", "2", "3", "15000", uri.c_str(), nullptr};
        // The final 1 makes libpq expand the dbname value as a connection string, which is how the
        // whole URI can be passed there.
        mConn = PQconnectdbParams(keywords.data(), values.data(), 1);
        if (!mConn || PQstatus(mConn) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish frees it.
            // PQfinish has to be called here because the destructor does not run when a
            // constructor throws.
            std::string message = mConn ? trimmed(PQerrorMessage(mConn)) : "out of memory";
            PQfinish(mConn);
            throw StoreUnavailable(
                fmt::format("cannot connect to profile database {}: {}", description, message));
        }
        // Notices (e.g. "relation already exists, skipping") are not for the server's log.
        PQsetNoticeProcessor(
            mConn, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(mConn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Needs the tables to exist, since PostgreSQL resolves their names while preparing. These
    // calls are not counted as statements run.
    void prepareAll() {
        for (const PreparedSql& statement : preparedStatements()) {
            Result result(
                PQprepare(mConn, statement.mName, statement.mSql.c_str(), statement.mParams, nullptr));
            check(result.get(), "cannot prepare a statement");
        }
    }

    // A plain command without parameters (BEGIN, COMMIT, the schema's fixed statements).
    Result command(const char* sql) {
        // Counted before it is sent, so a first statement that fails leaves the count at 1, the
        // value withConnection looks for.
        ++mStatementsRun;
        Result result(PQexec(mConn, sql));
        check(result.get(), "query failed");
        return result;
    }

    // A prepared statement with its parameters as text.
    Result run(const char* name, std::initializer_list<std::string> params = {}) {
        ++mStatementsRun;
        // Room for eight parameters; the longest statement, "seed", takes five. The pointers refer
        // to the caller's strings, which outlive this call.
        std::array<const char*, 8> values{};
        std::size_t n = 0;
        for (const std::string& param : params) {
            values[n++] = param.c_str();
        }
        Result result(PQexecPrepared(mConn, name, static_cast<int>(n), values.data(), nullptr, nullptr, 0));
        check(result.get(), "query failed");
        return result;
    }

    // Reports what libpq last noticed and sends nothing, so a connection that died while idle
    // still looks sound until a statement fails on it.
    bool broken() const { return PQstatus(mConn) != CONNECTION_OK; }
    int statementsRun() const { return mStatementsRun; }
    void startUse() { mStatementsRun = 0; }

  private:
    // Leaves ownership of the result with the caller, whose Result frees it even when this throws.
    // A null result means libpq could not produce one, and the text then comes from the
    // connection.
    void check(PGresult* result, const char* what) {
        ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return;
        }
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        std::string message =
            fmt::format("profile database {}: {}: {}", mDescription, what,
                        trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(mConn)));
        // The choice of type matters to withConnection, which handles StoreUnavailable alone; a
        // StoreError passes straight through and the connection goes back to the pool.
        if (broken() || isTransient(state)) {
            throw StoreUnavailable(message);
        }
        throw StoreError(message);
    }

    PGconn* mConn = nullptr;
    std::string mDescription;
    int mStatementsRun = 0;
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

// Reads four columns in PLAYER_COLUMNS order starting at `first`, which is 1 for "draw", where
// column 0 holds the counter. The seed is stored as a signed BIGINT and cast back: a seed of 2^64
// - 1 is stored as -1 and returns unchanged. Booleans arrive as "t" or "f".
PlayerRecord playerAt(const PGresult* result, int row, int first = 0) {
    return PlayerRecord{PQgetvalue(result, row, first), PQgetvalue(result, row, first + 1),
                        static_cast<std::uint64_t>(toInteger(PQgetvalue(result, row, first + 2))),
                        std::string_view(PQgetvalue(result, row, first + 3)) == "t"};
}

// libpq gives the affected row count as text. An INSERT skipped by ON CONFLICT DO NOTHING reports
// 0, which is how callers detect a duplicate.
bool changedRows(const PGresult* result) {
    return toInteger(PQcmdTuples(const_cast<PGresult*>(result))) > 0;
}

void ensureSchema(Connection& connection, const std::string& description) {
    Transaction transaction(connection);
    // The lock lasts until the transaction ends, so it must follow BEGIN and precede the look at
    // the tables. A second server waits here and then finds the schema already made.
    connection.command(SCHEMA_LOCK);
    // to_regclass yields NULL for a missing table instead of an error, which would abort the
    // transaction.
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
        // An equal or lower version is accepted as it stands.
        if (current > PostgresProfileStore::SCHEMA_VERSION) {
            throw StoreError(
                fmt::format("profile database {} has schema version {}, newer than this server's {}",
                            description, current, PostgresProfileStore::SCHEMA_VERSION));
        }
    }
    transaction.commit();
}

}  // namespace

PostgresProfileStore::PostgresProfileStore(const std::string& uri, const StoreSettings& settings)
    : mUri(uri), mDescription(describePostgresUri(uri)), mQueryTimeout(settings.mQueryTimeout) {
    // Parsed only to reject a malformed URI at once with a StoreError. The description built above
    // copes with such a URI by itself.
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &error);
    if (!parsed) {
        std::string message = trimmed(error);
        PQfreemem(error);
        throw StoreError(fmt::format("not a usable PostgreSQL URI: {}", message));
    }
    PQconninfoFree(parsed);
    // The factory is stored, not called, here; the first acquire() runs it, after ensureSchema
    // below has finished. It captures this, so the store must stay at one address while the pool
    // exists.
    mPool = std::make_unique<ConnectionPool<Connection>>(
        settings.mConnections,
        [this] {
            auto connection = std::make_unique<Connection>(mUri, mDescription, mQueryTimeout);
            connection->prepareAll();
            return connection;
        },
        settings.mReconnectPause);
    // The first connection makes or checks the schema before any statement is prepared against it.
    Connection first(mUri, mDescription, mQueryTimeout);
    ensureSchema(first, mDescription);
}

PostgresProfileStore::~PostgresProfileStore() = default;

// Runs `work` on a pooled connection. A connection that turns out dead on its first statement had been
// idle across a database restart; nothing was done on it, so the work is tried again on another.
template <typename Work>
auto PostgresProfileStore::withConnection(Work&& work) {
    // Several pooled connections may have died in the same restart, and each try uses up one of
    // them. The limit ends the loop if stale ones keep turning up.
    constexpr int ATTEMPTS = 16;
    for (int attempt = 1;; ++attempt) {
        // Outside the try block, so a failure to obtain a connection goes to the caller without a
        // retry. The lease ends with each pass of the loop, before the next acquire().
        auto lease = mPool->acquire();
        lease->startUse();
        try {
            return work(*lease);
        } catch (const StoreUnavailable&) {
            const bool broken = lease->broken();
            // A fresh connection cannot have gone stale in the pool, and after a second statement
            // earlier work may have taken effect, so neither case is repeated. A transient error
            // on a live connection is not repeated either.
            const bool stale = broken && !lease.fresh() && lease->statementsRun() <= 1;
            if (broken) {
                // The emptied lease makes the pool lower its count of open connections, which
                // frees a place for a replacement.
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
        Result inserted =
            connection.run("insert_guest", {player.mId, player.mName,
                                            std::to_string(static_cast<std::int64_t>(player.mAvatarSeed)),
                                            std::to_string(std::time(nullptr))});
        if (!changedRows(inserted.get())) {
            return InsertResult::IdTaken;  // the transaction rolls back the claimed place
        }
        transaction.commit();
        return InsertResult::Inserted;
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
