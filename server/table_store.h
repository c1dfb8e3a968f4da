#pragma once
// What the table service keeps: accounts, the chips ledger, tables with their events, and which
// server process owns which table. Each operation is one transaction on one connection; a
// TableStore is used by one thread at a time (the store worker's).
//
// The ledger. Every change of a player's chips is a row keyed by (player, table, match, kind), and
// the row and the new balance are written together, so a row applied twice is refused by the key
// and changes nothing: a stake or a prize is paid exactly once however often a write is repeated
// (a resumed table writing its match-over again, a message sent twice). A stake that the balance
// cannot pay is preceded by the offline game's top-up (a "gift" row that sets the balance to the
// gift), so a balance never goes below zero; the database checks that as well.
//
// Ownership. A table is owned by one server (a row of `servers` with a heartbeat). A server writes a
// table's events only while it still owns it, checked in the same transaction; a server whose
// heartbeat is older than the takeover time is dead, and any other server may claim its tables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/table_db.h"

namespace mindi::table {

struct PlayerAccount {
    std::string mId;
    std::string mName;
    int mPicture = 0;
    std::int64_t mChips = 0;
    std::string mTableId;  // where the player sits now; empty: nowhere
};

enum class ChipKind { Stake, Prize };

// One stake or prize to apply.
struct ChipEntry {
    std::string mPlayerId;
    std::int64_t mMatchNo = 0;
    ChipKind mKind = ChipKind::Stake;
};

struct Balance {
    std::string mPlayerId;
    std::int64_t mChips = 0;
    bool mGifted = false;  // topped up before this stake
};

struct StoredEvent {
    std::int64_t mSeq = 0;  // 1, 2, ... per table
    std::int64_t mMatchNo = 0;
    std::string mKind;
    std::string mBody;  // JSON
};

// The row of a table: what the lobby searches, and the table's own record (setup) as JSON.
struct TableRow {
    std::string mId;
    std::string mCode;  // private tables only
    std::string mMode;  // "cut" / "hide"
    std::string mLevel;
    bool mPublic = true;
    std::string mState;  // "waiting", "playing", "between", "closed"
    int mPeople = 0;     // persons seated, for "the fullest waiting table"
    std::int64_t mMatchNo = 0;
    std::string mSetup;  // the table's seats, host, seeds ...: JSON owned by the table
};

// Everything one table's step changes, written in one transaction.
struct TableWrite {
    std::string mTableId;
    std::optional<TableRow> mRow;      // insert or update of the table's row
    std::vector<StoredEvent> mEvents;  // appended in order
    std::vector<ChipEntry> mChips;
    // Players whose seat changed: their id and the table they sit at now (empty: none).
    std::vector<std::pair<std::string, std::string>> mSeating;
};

struct WriteResult {
    bool mOwned = true;              // false: another server owns the table now; nothing was written
    std::vector<Balance> mBalances;  // after the chip entries that were applied now or before
};

// Where a table lives: its id, state and owner's address.
struct TablePlace {
    std::string mTableId;
    std::string mState;
    std::string mOwner;  // server id; empty when nobody owns it
    std::string mOwnerUrl;
    bool mOwnerAlive = false;
};

struct LoadedTable {
    TableRow mRow;
    std::vector<StoredEvent> mEvents;  // of the current match (match_no of the row), in order
    std::int64_t mLastSeq = 0;         // of every event of the table
};

class TableStore {
  public:
    static constexpr int SCHEMA_VERSION = 1;

    // Makes or checks the schema. Throws StoreError for a database that is not ours or is newer.
    explicit TableStore(std::unique_ptr<SqlDb> db);

    std::string description() const { return mDb->description(); }
    bool isPostgres() const { return mDb->isPostgres(); }

    // ---- accounts ----
    // A new account with `chips`; false when the token hash or id is taken (a new token then).
    bool createPlayer(const PlayerAccount& player, const std::string& tokenHash);
    std::optional<PlayerAccount> findPlayerByToken(const std::string& tokenHash);
    std::optional<PlayerAccount> findPlayer(const std::string& id);
    void updateProfile(const std::string& id, const std::string& name, int picture);
    // Where the player sits (empty: nowhere), outside a table's own write (a stale seat cleared).
    void updateSeat(const std::string& id, const std::string& tableId);

    // ---- tables ----
    WriteResult write(const std::string& serverId, const TableWrite& write);
    // Several writes in one transaction (group commit); one result per write, in order.
    std::vector<WriteResult> writeAll(const std::string& serverId,
                                      const std::vector<const TableWrite*>& writes);
    std::optional<LoadedTable> loadTable(const std::string& tableId);
    // Every stored event of a table from `fromSeq` on, for replay.
    std::vector<StoredEvent> events(const std::string& tableId, std::int64_t fromSeq = 1);

    // ---- the lobby ----
    // The fullest waiting public table of the mode and level with a free seat, owned by a live server.
    std::optional<TablePlace> fullestWaitingTable(const std::string& mode, const std::string& level,
                                                  std::int64_t aliveWithinMs);
    std::optional<TablePlace> tableByCode(const std::string& code, std::int64_t aliveWithinMs);
    std::optional<TablePlace> tableById(const std::string& tableId, std::int64_t aliveWithinMs);

    // ---- servers and leases ----
    void registerServer(const std::string& serverId, const std::string& url);
    // Renews the heartbeat; returns the ids of the open tables the server owns now.
    std::vector<std::string> heartbeat(const std::string& serverId);
    // Takes over up to `limit` open tables whose owner is dead (no heartbeat within `deadAfterMs`) or
    // gone; returns their ids.
    std::vector<std::string> claimOrphanTables(const std::string& serverId, std::int64_t deadAfterMs,
                                               int limit);
    // Takes over one open table whose owner is dead or gone; false when it is alive or the table closed.
    bool claimTable(const std::string& serverId, const std::string& tableId, std::int64_t deadAfterMs);
    // A clean stop: the server's open tables are left to whoever comes next, and its row goes.
    void releaseServer(const std::string& serverId);

    // ---- checks (tests and the replay tool) ----
    struct LedgerRow {
        std::string mPlayerId, mTableId, mKind;
        std::int64_t mMatchNo = 0, mAmount = 0, mBalance = 0;
    };
    std::vector<LedgerRow> ledger(const std::string& playerId);

  private:
    WriteResult applyWrite(const std::string& serverId, const TableWrite& write);
    std::optional<TablePlace> placeWhere(const char* sql, std::initializer_list<SqlValue> params);
    std::int64_t chipsOf(const std::string& playerId);

    std::unique_ptr<SqlDb> mDb;
};

std::string_view chipKindName(ChipKind kind);

}  // namespace mindi::table
