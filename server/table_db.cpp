#include "server/table_db.h"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/postgres_store.h"

namespace mindi::table {

namespace {

using Clock = std::chrono::steady_clock;

std::string oneLine(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// The dialect's words put in: {now}, {lock}, and for SQLite $N as ?N.
std::string translated(std::string_view sql, bool postgres) {
    std::string out;
    out.reserve(sql.size() + 32);
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql.compare(i, 5, "{now}") == 0) {
            out += postgres ? "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)"
                            : "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
            i += 4;
        } else if (sql.compare(i, 6, "{lock}") == 0) {
            out += postgres ? "FOR UPDATE" : "";
            i += 5;
        } else if (!postgres && sql[i] == '$') {
            out += '?';
        } else {
            out += sql[i];
        }
    }
    return out;
}

// ---- SQLite --------------------------------------------------------------------------------------------

// Errors the same statement may get past a moment later: a lock, and a full disk (space comes back, and a
// table's step waits for it rather than being given up).
bool sqliteBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_FULL;
}

class SqliteDb final : public SqlDb {
  public:
    SqliteDb(const std::string& path, const DbSettings& settings) : mPath(path) {
        const int rc = sqlite3_open_v2(
            path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
            sqlite3_close(mDb);
            throw StoreError(fmt::format("cannot open table database {}: {}", path, message));
        }
        sqlite3_busy_timeout(mDb, static_cast<int>(settings.mBusyTimeout.count()));
        try {
            // WAL: readers never wait for the writer; NORMAL: a commit survives the process being
            // killed at any moment (the operating system still has it), which is what resuming needs.
            // Small pages: a commit writes every page it touched to the log, and a table's step touches a few
            // scattered ones, so smaller pages mean a smaller log (and rarer restarts of it). New files only.
            script("PRAGMA page_size=1024");
            script("PRAGMA journal_mode=WAL");
            script("PRAGMA synchronous=NORMAL");
            script("PRAGMA foreign_keys=ON");
            if (settings.mCheckpointInBackground) {
                script("PRAGMA wal_autocheckpoint=0");
                // A log that grew in a busy moment is cut back once it starts again from the top.
                script("PRAGMA journal_size_limit=67108864");
                startCheckpointer(settings);
            }
        } catch (...) {
            sqlite3_close(mDb);
            throw;
        }
    }
    ~SqliteDb() override {
        if (mCheckpointer.joinable()) {
            {
                std::lock_guard lock(mCheckpointMutex);
                mStopCheckpoints = true;
            }
            mCheckpointWake.notify_all();
            mCheckpointer.join();
            sqlite3_wal_checkpoint_v2(mCheckpointDb, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_close(mCheckpointDb);
        }
        for (auto& [sql, statement] : mStatements) sqlite3_finalize(statement);
        sqlite3_close(mDb);
    }

    SqlRows run(std::string_view sql, std::initializer_list<SqlValue> params) override {
        sqlite3_stmt* statement = prepared(sql);
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{statement};
        int index = 1;
        for (const SqlValue& value : params) {
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&value)) {
                rc = sqlite3_bind_int64(statement, index, *n);
            } else if (const auto* s = std::get_if<std::string>(&value)) {
                rc = sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(statement, index);
            }
            if (rc != SQLITE_OK) fail("cannot bind a value", rc);
            ++index;
        }
        SqlRows rows;
        const int columns = sqlite3_column_count(statement);
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail("statement failed", rc);
            auto& row = rows.mRows.emplace_back();
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.emplace_back(
                        std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
                }
            }
        }
        rows.mChanged = sqlite3_changes(mDb);
        return rows;
    }

    void script(std::string_view sql) override {
        char* error = nullptr;
        const std::string text(sql);
        const int rc = sqlite3_exec(mDb, text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throwFor(rc, message);
        }
    }

    void rollback() noexcept override { sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr); }
    bool isPostgres() const override { return false; }
    std::string description() const override { return mPath; }

  private:
    // A connection of its own copies the log into the database every moment, without blocking the writer
    // (a passive checkpoint, which syncs the database file in this thread). A passive one never finds the
    // log wholly copied while tables keep writing, so the log would only grow: once it holds more than
    // mRestartLogBytes, a restarting checkpoint right after a passive one sends the writer back to the log's
    // start. It waits for the writer's commit in progress and copies the few frames written meanwhile: a
    // pause of a moment every few seconds, instead of a disk's wait inside every thousandth commit.
    void startCheckpointer(const DbSettings& settings) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(mPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // (A connection that has read nothing yet does not know the database is in WAL mode, and its
            // checkpoints do nothing: the pragma makes it look.)
            sqlite3_close(db);
            script("PRAGMA wal_autocheckpoint=1000");  // the usual way, then
            return;
        }
        sqlite3_busy_timeout(db, static_cast<int>(settings.mBusyTimeout.count()));
        mCheckpointDb = db;
        // The log's length in pages, as the checkpoint counts it.
        sqlite3_stmt* pageSize = nullptr;
        std::int64_t page = 1024;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &pageSize, nullptr) == SQLITE_OK &&
            sqlite3_step(pageSize) == SQLITE_ROW)
            page = std::max<std::int64_t>(512, sqlite3_column_int64(pageSize, 0));
        sqlite3_finalize(pageSize);
        mRestartLogPages =
            static_cast<int>(std::clamp<std::int64_t>(settings.mRestartLogBytes / page, 1, 1 << 30));
        mCheckpointer = std::thread([this] {
            std::unique_lock lock(mCheckpointMutex);
            while (!mCheckpointWake.wait_for(lock, CHECKPOINT_EVERY, [this] { return mStopCheckpoints; })) {
                lock.unlock();
                checkpoint();
                lock.lock();
            }
        });
    }

  public:
    // One round of the background checkpoints (the thread's, or a test's): copy what it can, and start the
    // log again when it has grown long.
    void checkpoint() override {
        std::lock_guard lock(mCheckpointRun);
        if (!mCheckpointDb) return;
        int frames = 0;
        int copied = 0;
        sqlite3_wal_checkpoint_v2(mCheckpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
        if (frames > mRestartLogPages)
            sqlite3_wal_checkpoint_v2(mCheckpointDb, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    }

  private:
    sqlite3_stmt* prepared(std::string_view sql) {
        auto found = mStatements.find(std::string(sql));
        if (found != mStatements.end()) return found->second;
        const std::string text = translated(sql, false);
        sqlite3_stmt* statement = nullptr;
        const int rc =
            sqlite3_prepare_v3(mDb, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) fail("cannot prepare a statement", rc);
        mStatements.emplace(std::string(sql), statement);
        return statement;
    }

    [[noreturn]] void fail(const char* what, int rc) const {
        throwFor(rc, fmt::format("{}: {}", what, sqlite3_errmsg(mDb)));
    }
    [[noreturn]] void throwFor(int rc, const std::string& message) const {
        const std::string text = fmt::format("table database {}: {}", mPath, message);
        if (sqliteBusy(rc)) throw StoreUnavailable(text);
        throw StoreError(text);
    }

    static constexpr std::chrono::milliseconds CHECKPOINT_EVERY{250};

    std::string mPath;
    sqlite3* mDb = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> mStatements;
    sqlite3* mCheckpointDb = nullptr;  // the checkpoints' own connection
    int mRestartLogPages = 0;
    std::mutex mCheckpointRun;
    std::thread mCheckpointer;
    std::mutex mCheckpointMutex;
    std::condition_variable mCheckpointWake;
    bool mStopCheckpoints = false;
};

// ---- PostgreSQL ----------------------------------------------------------------------------------------

// SQLSTATE classes that mean "try again later" rather than "this statement is wrong".
bool pgTransient(const char* sqlState) {
    const std::string_view state(sqlState ? sqlState : "");
    return state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 || state.rfind("57P", 0) == 0 ||
           state == "40001" || state == "40P01" || state == "55P03" || state == "57014";
}

struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

class PostgresDb final : public SqlDb {
  public:
    PostgresDb(const std::string& uri, const DbSettings& settings)
        : mUri(uri), mDescription(server::describePostgresUri(uri)), mSettings(settings) {
        char* error = nullptr;
        PQconninfoOption* parsed = PQconninfoParse(uri.c_str(), &error);
        if (!parsed) {
            std::string message = oneLine(error);
            PQfreemem(error);
            throw StoreError(fmt::format("not a usable PostgreSQL URI: {}", message));
        }
        PQconninfoFree(parsed);
        connect();
    }
    ~PostgresDb() override { PQfinish(mConn); }

    SqlRows run(std::string_view sql, std::initializer_list<SqlValue> params) override {
        ensureConnected();
        const std::string& name = prepared(sql, static_cast<int>(params.size()));
        std::array<std::string, 16> texts;
        std::array<const char*, 16> values{};
        std::size_t n = 0;
        for (const SqlValue& value : params) {
            if (n >= values.size()) throw StoreError("a statement with more than 16 values");
            if (const auto* i = std::get_if<std::int64_t>(&value)) {
                texts[n] = std::to_string(*i);
                values[n] = texts[n].c_str();
            } else if (const auto* s = std::get_if<std::string>(&value)) {
                values[n] = s->c_str();
            } else {
                values[n] = nullptr;
            }
            ++n;
        }
        if (!PQsendQueryPrepared(mConn, name.c_str(), static_cast<int>(n), values.data(), nullptr, nullptr,
                                 0)) {
            lost("cannot send a statement");
        }
        PgResult result = awaitResult();
        return rowsOf(result.get());
    }

    void script(std::string_view sql) override {
        ensureConnected();
        const std::string text(sql);
        if (!PQsendQuery(mConn, text.c_str())) lost("cannot send a statement");
        awaitResult();
    }

    void rollback() noexcept override {
        if (!mConn || PQstatus(mConn) != CONNECTION_OK) return;
        try {
            script("ROLLBACK");
        } catch (const StoreError&) {
        }
    }

    bool isPostgres() const override { return true; }
    void checkpoint() override {}
    std::string description() const override { return mDescription; }

  private:
    void connect() {
        // Keep-alives and the user time-out notice a server that vanished without closing the
        // connection; the URI comes last and may override any of these.
        const std::array<const char*, 8> keywords = {
            "connect_timeout",  "fallback_application_name", "keepalives_idle", "keepalives_interval",
            "keepalives_count", "tcp_user_timeout",          "dbname",          nullptr};
        const std::string timeout = std::to_string(std::max<long>(1, mSettings.mQueryTimeout.count() / 1000));
        const std::array<const char*, 8> values = {timeout.c_str(), "mindi-table-server", "5",    "2", "3",
                                                   "15000",         mUri.c_str(),         nullptr};
        mConn = PQconnectdbParams(keywords.data(), values.data(), 1);
        if (!mConn || PQstatus(mConn) != CONNECTION_OK) {
            std::string message = mConn ? oneLine(PQerrorMessage(mConn)) : "out of memory";
            PQfinish(mConn);
            mConn = nullptr;
            mRetryAfter = Clock::now() + mSettings.mReconnectPause;
            throw StoreUnavailable(
                fmt::format("cannot connect to table database {}: {}", mDescription, message));
        }
        PQsetNoticeProcessor(
            mConn, [](void*, const char*) {}, nullptr);
        mPrepared.clear();
    }

    void ensureConnected() {
        if (mConn && PQstatus(mConn) == CONNECTION_OK) return;
        if (Clock::now() < mRetryAfter) {
            throw StoreUnavailable(fmt::format("table database {} is not reachable", mDescription));
        }
        PQfinish(mConn);
        mConn = nullptr;
        connect();
    }

    const std::string& prepared(std::string_view sql, int params) {
        auto found = mPrepared.find(std::string(sql));
        if (found != mPrepared.end()) return found->second;
        std::string name = fmt::format("s{}", mPrepared.size());
        const std::string text = translated(sql, true);
        if (!PQsendPrepare(mConn, name.c_str(), text.c_str(), params, nullptr))
            lost("cannot prepare a statement");
        awaitResult();
        return mPrepared.emplace(std::string(sql), std::move(name)).first->second;
    }

    // Waits for the statement's result under our own deadline; past it the statement is cancelled and
    // the connection dropped (what state it is in is no longer known).
    PgResult awaitResult() {
        const auto deadline = Clock::now() + mSettings.mQueryTimeout;
        while (PQisBusy(mConn)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                if (PGcancel* cancel = PQgetCancel(mConn)) {
                    char ignored[256];
                    PQcancel(cancel, ignored, sizeof ignored);
                    PQfreeCancel(cancel);
                }
                PQfinish(mConn);
                mConn = nullptr;
                throw StoreUnavailable(fmt::format("table database {}: no answer within {} ms", mDescription,
                                                   mSettings.mQueryTimeout.count()));
            }
            pollfd fd{PQsocket(mConn), POLLIN, 0};
            const int ready = poll(&fd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) lost("cannot wait for the database");
            if (ready > 0 && !PQconsumeInput(mConn)) lost("connection lost");
        }
        // Every result is taken, so the connection is clear for the next statement; the first error wins.
        PgResult last;
        PgResult error;
        while (PGresult* next = PQgetResult(mConn)) {
            PgResult result(next);
            const ExecStatusType status = PQresultStatus(next);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                if (!error) error = std::move(result);
            } else {
                last = std::move(result);
            }
        }
        if (error) failWith(error.get());
        if (PQstatus(mConn) != CONNECTION_OK) lost("connection lost");
        return last;
    }

    [[noreturn]] void failWith(PGresult* result) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string message =
            fmt::format("table database {}: {}", mDescription,
                        oneLine(result ? PQresultErrorMessage(result) : PQerrorMessage(mConn)));
        if (PQstatus(mConn) != CONNECTION_OK || pgTransient(state)) throw StoreUnavailable(message);
        throw StoreError(message);
    }

    [[noreturn]] void lost(const char* what) {
        const std::string message =
            fmt::format("table database {}: {}: {}", mDescription, what, oneLine(PQerrorMessage(mConn)));
        PQfinish(mConn);
        mConn = nullptr;
        throw StoreUnavailable(message);
    }

    static SqlRows rowsOf(PGresult* result) {
        SqlRows rows;
        if (!result) return rows;
        const int n = PQntuples(result);
        const int columns = PQnfields(result);
        rows.mRows.resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            auto& row = rows.mRows[static_cast<std::size_t>(r)];
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c))
                    row.emplace_back();
                else
                    row.emplace_back(std::string(PQgetvalue(result, r, c),
                                                 static_cast<std::size_t>(PQgetlength(result, r, c))));
            }
        }
        const char* changed = PQcmdTuples(result);
        if (changed && *changed) std::from_chars(changed, changed + std::strlen(changed), rows.mChanged);
        return rows;
    }

    std::string mUri;
    std::string mDescription;
    DbSettings mSettings;
    PGconn* mConn = nullptr;
    Clock::time_point mRetryAfter{};
    std::unordered_map<std::string, std::string> mPrepared;
};

}  // namespace

std::string SqlRows::text(std::size_t row, std::size_t column) const {
    const auto& value = mRows.at(row).at(column);
    return value ? *value : std::string();
}

std::int64_t SqlRows::integer(std::size_t row, std::size_t column) const {
    const auto& value = mRows.at(row).at(column);
    std::int64_t n = 0;
    if (value) std::from_chars(value->data(), value->data() + value->size(), n);
    return n;
}

bool SqlRows::isNull(std::size_t row, std::size_t column) const {
    return !mRows.at(row).at(column).has_value();
}

std::unique_ptr<SqlDb> openSqlDb(const std::string& db, const DbSettings& settings) {
    if (server::isPostgresAddress(db)) return std::make_unique<PostgresDb>(db, settings);
    const std::string path = db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
    if (path.empty()) throw StoreError("an SQLite database needs a path: sqlite:PATH");
    return std::make_unique<SqliteDb>(path, settings);
}

}  // namespace mindi::table
