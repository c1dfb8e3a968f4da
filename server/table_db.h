#pragma once
// One database connection of the table service, SQLite or PostgreSQL behind one small interface, so
// the service's statements are written once. Statements use $1, $2 ... for their values (never text
// pasted into SQL) and two words that differ between the two: {now} (milliseconds since 1970 on the
// database's clock) and {lock} (FOR UPDATE where rows can be locked). Used by one thread at a time.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/profile_store.h"

namespace mindi::table {

using server::StoreError;
using server::StoreUnavailable;

struct DbSettings {
    // How long a locked SQLite file is waited for.
    std::chrono::milliseconds mBusyTimeout{2000};
    // Our own deadline on each PostgreSQL statement: a stuck or partitioned server is given up on
    // after this, whatever the server itself enforces.
    std::chrono::milliseconds mQueryTimeout{5000};
    // After a failed connection attempt, statements fail at once for this long.
    std::chrono::milliseconds mReconnectPause{250};
    // SQLite: copy the log into the database from a thread of its own instead of inside a commit now and
    // then, so no commit waits for the disk (a commit's players wait for it).
    bool mCheckpointInBackground = false;
    // ... and send the writer back to the log's start once it has grown this long: each start costs the
    // writer a wait for the disk, so a longer log is the price of fewer waits.
    std::int64_t mRestartLogBytes = 256 * 1024 * 1024;
};

using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;

// Rows of text values (NULL is empty) and the number of rows a change touched.
struct SqlRows {
    std::vector<std::vector<std::optional<std::string>>> mRows;
    std::int64_t mChanged = 0;

    bool empty() const { return mRows.empty(); }
    std::size_t size() const { return mRows.size(); }
    std::string text(std::size_t row, std::size_t column) const;
    std::int64_t integer(std::size_t row, std::size_t column) const;
    bool isNull(std::size_t row, std::size_t column) const;
};

class SqlDb {
  public:
    virtual ~SqlDb() = default;
    // Runs one statement. Throws StoreUnavailable when the database cannot be reached, is locked or
    // missed the deadline (the same statement may work a moment later), StoreError otherwise.
    virtual SqlRows run(std::string_view sql, std::initializer_list<SqlValue> params = {}) = 0;
    // Several statements without values, for the schema.
    virtual void script(std::string_view sql) = 0;
    virtual bool isPostgres() const = 0;
    // Names the database for log lines; never holds a password.
    virtual std::string description() const = 0;

    void begin() { script(isPostgres() ? "BEGIN" : "BEGIN IMMEDIATE"); }
    void commit() { script("COMMIT"); }
    // Never throws: a broken connection has nothing to roll back.
    virtual void rollback() noexcept = 0;
    // SQLite with mCheckpointInBackground: one round of what its thread does every moment; otherwise nothing.
    virtual void checkpoint() = 0;
};

// Rolls back unless committed.
class SqlTransaction {
  public:
    explicit SqlTransaction(SqlDb& db) : mDb(db) { db.begin(); }
    ~SqlTransaction() {
        if (!mDone) mDb.rollback();
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit() {
        mDb.commit();
        mDone = true;
    }

  private:
    SqlDb& mDb;
    bool mDone = false;
};

// "sqlite:PATH", a plain PATH, or a "postgresql://" / "postgres://" URI (as the profile server takes).
std::unique_ptr<SqlDb> openSqlDb(const std::string& db, const DbSettings& settings = {});

}  // namespace mindi::table
