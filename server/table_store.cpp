/*
 * Keeps player accounts, a chip ledger, tables with their event logs, and the servers that own
 * them, in PostgreSQL or SQLite through one set of SQL. Game progress arrives as TableWrite
 * batches: each write first proves that the calling server owns the table, then stores the row,
 * events, chips and seating inside one transaction. Ownership rests on the owner column and on
 * server heartbeats. A server registers, beats regularly, and may claim tables that were released
 * or whose owner has gone silent. Loading a table hands back its row and the current match's
 * events, from which play can go on.
 */
#include "server/table_store.h"

#include <fmt/format.h>

#include "wallet/wallet.h"

namespace mindi::table {

namespace {

// One schema for both databases: BIGINT is SQLite's integer too, and truth values are 0 and 1.
constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS players (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  picture BIGINT NOT NULL,
  chips BIGINT NOT NULL CHECK (chips >= 0),
  table_id TEXT,
  created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS ledger (
  player_id TEXT NOT NULL REFERENCES players (id),
  table_id TEXT NOT NULL,
  match_no BIGINT NOT NULL,
  kind TEXT NOT NULL,
  amount BIGINT NOT NULL,
  balance BIGINT NOT NULL CHECK (balance >= 0),
  at BIGINT NOT NULL,
  PRIMARY KEY (player_id, table_id, match_no, kind));
CREATE TABLE IF NOT EXISTS servers (
  id TEXT PRIMARY KEY,
  url TEXT NOT NULL,
  heartbeat_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS tables (
  id TEXT PRIMARY KEY,
  code TEXT UNIQUE,
  mode TEXT NOT NULL,
  level TEXT NOT NULL,
  public BIGINT NOT NULL,
  state TEXT NOT NULL,
  people BIGINT NOT NULL,
  match_no BIGINT NOT NULL,
  setup TEXT NOT NULL,
  owner TEXT,
  epoch BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS tables_by_wait ON tables (state, public, mode, level, people);
CREATE INDEX IF NOT EXISTS tables_by_owner ON tables (owner, state);
CREATE TABLE IF NOT EXISTS events (
  table_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  match_no BIGINT NOT NULL,
  kind TEXT NOT NULL,
  body TEXT NOT NULL,
  at BIGINT NOT NULL,
  PRIMARY KEY (table_id, seq));
)";

// Held while the schema is made, so servers that start at once take turns (PostgreSQL only).
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(7308892318541373441)";

// Columns of a TablePlace, in the order placeWhere reads them. $1 is the liveness window in
// milliseconds, so every query built on them must pass it first. A table with no owner, or whose
// server row is gone, gets an empty url and 0 for alive. With now at 10000 and a window of 3000, a
// heartbeat at 7000 still counts as alive and one at 6999 does not.
constexpr const char* PLACE_COLUMNS =
    "t.id, t.state, COALESCE(t.owner, ''), COALESCE(s.url, ''), "
    "CASE WHEN s.id IS NOT NULL AND s.heartbeat_at >= {now} - $1 THEN 1 ELSE 0 END";

// Reads by position: a query must select id, name, picture, chips and table_id in this order, with
// a NULL table_id turned into an empty string.
PlayerAccount accountAt(const SqlRows& rows, std::size_t row) {
    return PlayerAccount{rows.text(row, 0), rows.text(row, 1), static_cast<int>(rows.integer(row, 2)),
                         rows.integer(row, 3), rows.text(row, 4)};
}

// Truth values go into BIGINT columns, so they are bound as integers.
std::int64_t flag(bool b) {
    return b ? 1 : 0;
}

}  // namespace

// These names are part of the ledger's primary key and are what applyWrite looks up to see whether
// an entry was already booked. Changing one would make old entries look new and book them again.
// The third kind, "gift", has no ChipKind because it is only written together with a stake.
std::string_view chipKindName(ChipKind kind) {
    return kind == ChipKind::Stake ? "stake" : "prize";
}

// Makes the schema in an empty database, or checks that an existing one is usable, and throws
// StoreError otherwise. Everything happens in one transaction, so tables and version number appear
// together.
TableStore::TableStore(std::unique_ptr<SqlDb> db) : mDb(std::move(db)) {
    SqlTransaction transaction(*mDb);
    // Must come before the probe: a server that waited here then finds the finished schema and
    // skips making it. The lock belongs to the transaction and ends with it.
    if (mDb->isPostgres()) mDb->run(SCHEMA_LOCK);
    // A database that has tables of someone else's is left alone.
    const char* probe =
        mDb->isPostgres()
            ? "SELECT to_regclass('schema_version') IS NOT NULL, to_regclass('players') IS NOT NULL"
            : "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'schema_version'), "
              "EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'players')";
    const SqlRows found = mDb->run(probe);
    // PostgreSQL gives a boolean as "t", SQLite's EXISTS gives 1.
    auto truth = [&](std::size_t column) {
        const std::string v = found.text(0, column);
        return v == "t" || v == "1";
    };
    if (!truth(0)) {
        // CREATE TABLE IF NOT EXISTS would quietly keep a foreign players table with other
        // columns, so it has to be caught before the script runs.
        if (truth(1)) {
            throw StoreError(fmt::format(
                "table database {} has a players table that this server did not make; refusing to use it",
                mDb->description()));
        }
        mDb->script(SCHEMA);
        mDb->run("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{SCHEMA_VERSION}});
    } else {
        const SqlRows version = mDb->run("SELECT MAX(version) FROM schema_version");
        // Only a newer schema is refused; an equal or lower version passes.
        if (version.integer(0, 0) > SCHEMA_VERSION) {
            throw StoreError(
                fmt::format("table database {} has schema version {}, newer than this server's {}",
                            mDb->description(), version.integer(0, 0), SCHEMA_VERSION));
        }
        // A profile server's database has a schema_version too, but not these tables.
        const SqlRows ours =
            mDb->run(mDb->isPostgres() ? "SELECT to_regclass('ledger') IS NOT NULL"
                                       : "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'ledger')");
        if (ours.text(0, 0) != "t" && ours.text(0, 0) != "1") {
            throw StoreError(
                fmt::format("{} is not a table database (is it the profile server's?)", mDb->description()));
        }
    }
    transaction.commit();
}

// Returns false, with nothing stored, when the id or the token hash is already taken: the conflict
// clause covers both unique keys.
bool TableStore::createPlayer(const PlayerAccount& player, const std::string& hash) {
    const SqlRows rows = mDb->run(
        "INSERT INTO players (id, token_hash, name, picture, chips, table_id, created_at) "
        "VALUES ($1, $2, $3, $4, $5, NULL, {now}) ON CONFLICT DO NOTHING",
        {player.mId, hash, player.mName, std::int64_t{player.mPicture}, player.mChips});
    return rows.mChanged == 1;
}

std::optional<PlayerAccount> TableStore::findPlayerByToken(const std::string& hash) {
    const SqlRows rows = mDb->run(
        "SELECT id, name, picture, chips, COALESCE(table_id, '') FROM players WHERE token_hash = $1", {hash});
    if (rows.empty()) return std::nullopt;
    return accountAt(rows, 0);
}

std::optional<PlayerAccount> TableStore::findPlayer(const std::string& id) {
    const SqlRows rows =
        mDb->run("SELECT id, name, picture, chips, COALESCE(table_id, '') FROM players WHERE id = $1", {id});
    if (rows.empty()) return std::nullopt;
    return accountAt(rows, 0);
}

void TableStore::updateProfile(const std::string& id, const std::string& name, int picture) {
    mDb->run("UPDATE players SET name = $2, picture = $3 WHERE id = $1", {id, name, std::int64_t{picture}});
}

// An empty table id means the player has no seat and is stored as NULL; the finders turn it back
// into an empty string.
void TableStore::updateSeat(const std::string& id, const std::string& tableId) {
    mDb->run("UPDATE players SET table_id = $2 WHERE id = $1",
             {id, tableId.empty() ? SqlValue{} : SqlValue{tableId}});
}

// Reads the balance with {lock} because applyWrite computes a new one from it and writes that back
// later in the same transaction. An unknown player throws, which keeps the whole batch from
// reaching its commit.
std::int64_t TableStore::chipsOf(const std::string& playerId) {
    const SqlRows rows = mDb->run("SELECT chips FROM players WHERE id = $1 {lock}", {playerId});
    if (rows.empty()) throw StoreError(fmt::format("no player {} for a ledger row", playerId));
    return rows.integer(0, 0);
}

// Applies one write inside the caller's transaction. The ownership check comes first, so a server
// that has lost the table changes neither events, chips nor seats. That check uses mTableId while
// the row is stored under mRow's own id, so both must name the same table.
WriteResult TableStore::applyWrite(const std::string& serverId, const TableWrite& write) {
    WriteResult result;
    const SqlRows owner =
        mDb->run("SELECT COALESCE(owner, '') FROM tables WHERE id = $1 {lock}", {write.mTableId});
    if (owner.empty()) {
        // Without a table row and without one to insert, the write has nothing to attach to, so it
        // is reported as not owned.
        if (!write.mRow) {
            result.mOwned = false;
            return result;
        }
        const TableRow& row = *write.mRow;
        mDb->run(
            "INSERT INTO tables (id, code, mode, level, public, state, people, match_no, setup, owner, "
            "epoch, "
            "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 0, {now}, {now})",
            {row.mId, row.mCode.empty() ? SqlValue{} : SqlValue{row.mCode}, row.mMode, row.mLevel,
             flag(row.mPublic), row.mState, std::int64_t{row.mPeople}, row.mMatchNo, row.mSetup, serverId});
    } else if (owner.text(0, 0) != serverId) {
        // This also refuses a table that was released, since its NULL owner reads as an empty
        // string.
        result.mOwned = false;
        return result;
    } else if (write.mRow) {
        // Code, mode, level and the public flag are fixed when the row is inserted; later writes
        // change only the state, people, match number and setup.
        const TableRow& row = *write.mRow;
        mDb->run(
            "UPDATE tables SET state = $2, people = $3, match_no = $4, setup = $5, updated_at = {now} "
            "WHERE id = $1",
            {row.mId, row.mState, std::int64_t{row.mPeople}, row.mMatchNo, row.mSetup});
    }
    // An event whose table and seq are already stored is skipped, so repeating a write neither
    // fails nor duplicates it. The first version stored stays.
    for (const StoredEvent& event : write.mEvents) {
        mDb->run(
            "INSERT INTO events (table_id, seq, match_no, kind, body, at) VALUES ($1, $2, $3, $4, $5, {now}) "
            "ON CONFLICT DO NOTHING",
            {write.mTableId, event.mSeq, event.mMatchNo, event.mKind, event.mBody});
    }
    // Each entry is booked at most once per player, table, match and kind. A repeated entry
    // changes nothing and reports the player's present chips, not the balance of that time, with
    // mGifted false.
    for (const ChipEntry& entry : write.mChips) {
        Balance balance{entry.mPlayerId, 0, false};
        const std::string kind(chipKindName(entry.mKind));
        const SqlRows done = mDb->run(
            "SELECT balance FROM ledger WHERE player_id = $1 AND table_id = $2 AND match_no = $3 AND kind = "
            "$4",
            {entry.mPlayerId, write.mTableId, entry.mMatchNo, kind});
        std::int64_t chips = chipsOf(entry.mPlayerId);
        if (done.empty()) {
            // Moves the running balance before inserting, so each ledger row holds the balance
            // after its own amount.
            auto addRow = [&](const char* rowKind, std::int64_t amount) {
                chips += amount;
                mDb->run(
                    "INSERT INTO ledger (player_id, table_id, match_no, kind, amount, balance, at) "
                    "VALUES ($1, $2, $3, $4, $5, $6, {now})",
                    {entry.mPlayerId, write.mTableId, entry.mMatchNo, std::string(rowKind), amount, chips});
            };
            if (entry.mKind == ChipKind::Stake) {
                // A player who cannot pay the stake is first raised to GIFT, not given GIFT on
                // top. If STAKE were 100 and GIFT 1000, a player with 30 chips would get a gift
                // row of 970 with balance 1000, then a stake row of -100 with balance 900. GIFT
                // must be at least STAKE, or the balance check in the schema would reject the
                // stake.
                if (chips < wallet::STAKE) {
                    addRow("gift", wallet::GIFT - chips);
                    balance.mGifted = true;
                }
                addRow("stake", -wallet::STAKE);
            } else {
                addRow("prize", wallet::PRIZE);
            }
            // Written once after all rows of the entry, so players.chips equals the balance of the
            // last ledger row added.
            mDb->run("UPDATE players SET chips = $2 WHERE id = $1", {entry.mPlayerId, chips});
        }
        balance.mChips = chips;
        result.mBalances.push_back(balance);
    }
    for (const auto& [playerId, tableId] : write.mSeating) {
        mDb->run("UPDATE players SET table_id = $2 WHERE id = $1",
                 {playerId, tableId.empty() ? SqlValue{} : SqlValue{tableId}});
    }
    return result;
}

WriteResult TableStore::write(const std::string& serverId, const TableWrite& write) {
    return writeAll(serverId, {&write}).front();
}

// Results stand in the order of the writes, one for each. A write refused for ownership does not
// stop the others from being committed, but an exception in any of them leaves the whole batch
// uncommitted.
std::vector<WriteResult> TableStore::writeAll(const std::string& serverId,
                                              const std::vector<const TableWrite*>& writes) {
    std::vector<WriteResult> results;
    results.reserve(writes.size());
    SqlTransaction transaction(*mDb);
    for (const TableWrite* write : writes) results.push_back(applyWrite(serverId, *write));
    transaction.commit();
    return results;
}

// Returns nullopt for an unknown id. It does not look at the owner, so a caller must have secured
// the table by other means before playing on from it.
std::optional<LoadedTable> TableStore::loadTable(const std::string& tableId) {
    const SqlRows rows = mDb->run(
        "SELECT id, COALESCE(code, ''), mode, level, public, state, people, match_no, setup FROM tables "
        "WHERE id = $1",
        {tableId});
    if (rows.empty()) return std::nullopt;
    LoadedTable loaded;
    TableRow& row = loaded.mRow;
    row.mId = rows.text(0, 0);
    row.mCode = rows.text(0, 1);
    row.mMode = rows.text(0, 2);
    row.mLevel = rows.text(0, 3);
    row.mPublic = rows.integer(0, 4) != 0;
    row.mState = rows.text(0, 5);
    row.mPeople = static_cast<int>(rows.integer(0, 6));
    row.mMatchNo = rows.integer(0, 7);
    row.mSetup = rows.text(0, 8);
    const SqlRows events = mDb->run(
        "SELECT seq, match_no, kind, body FROM events WHERE table_id = $1 AND match_no = $2 ORDER BY seq",
        {tableId, row.mMatchNo});
    for (std::size_t i = 0; i < events.size(); ++i) {
        loaded.mEvents.push_back(
            {events.integer(i, 0), events.integer(i, 1), events.text(i, 2), events.text(i, 3)});
    }
    // Taken over all matches, unlike the events above, because seq runs on through the table's
    // life. If match 1 used 1 to 40 and match 2 has 41 to 43, three events are loaded and the last
    // seq is 43; with match 2 still empty, it is 40.
    loaded.mLastSeq =
        mDb->run("SELECT COALESCE(MAX(seq), 0) FROM events WHERE table_id = $1", {tableId}).integer(0, 0);
    return loaded;
}

// Starts at fromSeq itself and crosses match boundaries.
std::vector<StoredEvent> TableStore::events(const std::string& tableId, std::int64_t fromSeq) {
    const SqlRows rows = mDb->run(
        "SELECT seq, match_no, kind, body FROM events WHERE table_id = $1 AND seq >= $2 ORDER BY seq",
        {tableId, fromSeq});
    std::vector<StoredEvent> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back({rows.integer(i, 0), rows.integer(i, 1), rows.text(i, 2), rows.text(i, 3)});
    }
    return out;
}

// Runs a lookup and takes its first row. The condition's own parameters begin at $2, since $1
// belongs to PLACE_COLUMNS. The columns and the condition go in as format arguments, so their
// {now} marks pass through fmt untouched; written into the format string itself, they would be
// taken for fmt fields.
std::optional<TablePlace> TableStore::placeWhere(const char* where, std::initializer_list<SqlValue> params) {
    const std::string sql = fmt::format(
        "SELECT {} FROM tables AS t LEFT JOIN servers AS s ON s.id = t.owner WHERE {}", PLACE_COLUMNS, where);
    const SqlRows rows = mDb->run(sql, params);
    if (rows.empty()) return std::nullopt;
    return TablePlace{rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3),
                      rows.integer(0, 4) != 0};
}

// Filling the fullest table first gets a match started soonest; among equals the oldest wins. Of
// tables with 3, 3 and 1 people, the older one with 3 is chosen. The heartbeat condition also
// drops tables without a server row, because a comparison with NULL is not true.
std::optional<TablePlace> TableStore::fullestWaitingTable(const std::string& mode, const std::string& level,
                                                          std::int64_t aliveWithinMs) {
    return placeWhere(
        "t.state = 'waiting' AND t.public = 1 AND t.mode = $2 AND t.level = $3 AND t.people < 4 "
        "AND s.heartbeat_at >= {now} - $1 ORDER BY t.people DESC, t.created_at LIMIT 1",
        {aliveWithinMs, mode, level});
}

// Unlike the search for a waiting table, this finds the table in any state and with a dead owner
// too; the caller decides from the alive flag.
std::optional<TablePlace> TableStore::tableByCode(const std::string& code, std::int64_t aliveWithinMs) {
    return placeWhere("t.code = $2", {aliveWithinMs, code});
}

std::optional<TablePlace> TableStore::tableById(const std::string& tableId, std::int64_t aliveWithinMs) {
    return placeWhere("t.id = $2", {aliveWithinMs, tableId});
}

// An upsert, so a server restarted under the same id refreshes its url and heartbeat and still
// owns the tables that carry its id.
void TableStore::registerServer(const std::string& serverId, const std::string& url) {
    mDb->run(
        "INSERT INTO servers (id, url, heartbeat_at) VALUES ($1, $2, {now}) "
        "ON CONFLICT (id) DO UPDATE SET url = $2, heartbeat_at = {now}",
        {serverId, url});
}

// Renews the lease and returns the open tables still under this server's id. A table the caller
// runs that is absent from the list is closed or no longer its own.
std::vector<std::string> TableStore::heartbeat(const std::string& serverId) {
    SqlTransaction transaction(*mDb);
    const SqlRows beat = mDb->run("UPDATE servers SET heartbeat_at = {now} WHERE id = $1", {serverId});
    if (beat.mChanged == 0) {
        // Declared dead and removed while it was away: it comes back under the same id, owning only what
        // nobody took.
        mDb->run("INSERT INTO servers (id, url, heartbeat_at) VALUES ($1, '', {now})", {serverId});
    }
    const SqlRows owned =
        mDb->run("SELECT id FROM tables WHERE owner = $1 AND state <> 'closed'", {serverId});
    transaction.commit();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < owned.size(); ++i) ids.push_back(owned.text(i, 0));
    return ids;
}

// Takes up to `limit` open tables that have no owner, or whose owner's server row is missing or
// silent for longer than deadAfterMs, and returns their ids. The caller's own tables are left out
// even if its heartbeat is old. The explicit test for a NULL owner is needed since NULL <> $1 is
// not true in SQL. Each claim raises the epoch by one.
std::vector<std::string> TableStore::claimOrphanTables(const std::string& serverId, std::int64_t deadAfterMs,
                                                       int limit) {
    // Tables of several dead servers may be claimed by several live ones at once: SKIP LOCKED lets each
    // take different ones instead of waiting on the same rows.
    const char* sql =
        mDb->isPostgres()
            ? "UPDATE tables SET owner = $1, epoch = epoch + 1, updated_at = {now} WHERE id IN ("
              "SELECT t.id FROM tables AS t LEFT JOIN servers AS s ON s.id = t.owner "
              "WHERE t.state <> 'closed' AND (t.owner IS NULL OR s.id IS NULL OR s.heartbeat_at < {now} - "
              "$2) "
              "AND (t.owner IS NULL OR t.owner <> $1) LIMIT $3 FOR UPDATE OF t SKIP LOCKED) RETURNING id"
            : "UPDATE tables SET owner = $1, epoch = epoch + 1, updated_at = {now} WHERE id IN ("
              "SELECT t.id FROM tables AS t LEFT JOIN servers AS s ON s.id = t.owner "
              "WHERE t.state <> 'closed' AND (t.owner IS NULL OR s.id IS NULL OR s.heartbeat_at < {now} - "
              "$2) "
              "AND (t.owner IS NULL OR t.owner <> $1) LIMIT $3) RETURNING id";
    const SqlRows rows = mDb->run(sql, {serverId, deadAfterMs, std::int64_t{limit}});
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) ids.push_back(rows.text(i, 0));
    return ids;
}

// Test and takeover are a single UPDATE, so there is no gap between seeing a dead owner and
// replacing it. False means the table is unknown, closed, already this server's, or held by a live
// server.
bool TableStore::claimTable(const std::string& serverId, const std::string& tableId,
                            std::int64_t deadAfterMs) {
    const SqlRows rows = mDb->run(
        "UPDATE tables SET owner = $1, epoch = epoch + 1, updated_at = {now} WHERE id = $2 AND state <> "
        "'closed' "
        "AND (owner IS NULL OR (owner <> $1 AND NOT EXISTS (SELECT 1 FROM servers AS s WHERE s.id = "
        "tables.owner "
        "AND s.heartbeat_at >= {now} - $3)))",
        {serverId, tableId, deadAfterMs});
    return rows.mChanged == 1;
}

// Clearing the owner lets other servers claim the tables at once instead of waiting for the
// heartbeat to grow old. Both steps commit together.
void TableStore::releaseServer(const std::string& serverId) {
    SqlTransaction transaction(*mDb);
    mDb->run("UPDATE tables SET owner = NULL WHERE owner = $1", {serverId});
    mDb->run("DELETE FROM servers WHERE id = $1", {serverId});
    transaction.commit();
}

// For rows with the same time and match, sorting by kind puts a gift before the stake it paid for.
std::vector<TableStore::LedgerRow> TableStore::ledger(const std::string& playerId) {
    const SqlRows rows = mDb->run(
        "SELECT player_id, table_id, kind, match_no, amount, balance FROM ledger WHERE player_id = $1 "
        "ORDER BY at, match_no, kind",
        {playerId});
    std::vector<LedgerRow> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back({rows.text(i, 0), rows.text(i, 1), rows.text(i, 2), rows.integer(i, 3),
                       rows.integer(i, 4), rows.integer(i, 5)});
    }
    return out;
}

}  // namespace mindi::table
