#pragma once
// The command line of mindi-table-server.
#include <optional>
#include <string>
#include <vector>

#include "server/table_server.h"
#include "server/table_service.h"

namespace mindi::table {

// The program's threads for the computer seats' thinking, unless told otherwise.
inline constexpr int DEFAULT_DECISION_THREADS = 2;

struct TableOptions {
    std::string mDb;
    bool mDefaultDb = true;
    TableServerSettings mServer;
    ServiceSettings mService;
    double mPaceScale = 1.0;  // the presentation pauses, scaled; 0 for tests and load runs
    int mStatsEvery = 0;      // seconds between figures in the log; 0: none
    bool mVerbose = false;
    std::string mReplayTable;  // print this table's matches card for card and exit
    bool mHelp = false;
    bool mVersion = false;
};

struct TableOptionsResult {
    std::optional<TableOptions> mOptions;  // empty when mError says why
    std::string mError;
};

// Parses the arguments after the program name ("--flag value" or "--flag=value").
TableOptionsResult parseTableOptions(const std::vector<std::string>& args);

std::string tableUsage();

// $XDG_DATA_HOME/mindi-table-server/tables.db, else ~/.local/share/..., else ./tables.db.
std::string defaultTableDatabasePath();

// "ws(s)://host[:port][/path]" without a query or fragment; empty when not such a URL.
std::string normalisedSocketUrl(const std::string& url);

}  // namespace mindi::table
