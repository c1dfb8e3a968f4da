/*
 * Turns the command line into TableOptions or into one message saying what is wrong. Parsing
 * starts from the defaults and looks each flag up in a table of setters, which check a value and
 * store it; the first error ends it. Rules that span several flags, the scaling of the pauses and
 * the intervals derived from the takeover time wait until the arguments are read, so the order of
 * the flags does not matter to them. The help text takes its variable defaults from the same
 * settings types, so a changed default shows up there too.
 */
#include "server/table_options.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "server/profile_server.h"
#include "server/socket_core.h"

namespace mindi::table {

namespace {

// Takes the text only as a whole: with a range of 0 to 65535, "80" gives 80, while "80x" fails
// because parsing stops before the end and "70000" because it is too high. from_chars accepts no
// leading blank or plus sign and reports overflow as an error.
std::optional<long long> parseNumber(const std::string& text, long long low, long long high) {
    long long value = 0;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

// Seconds with an optional fraction ("15", "0.5"), from low to high.
std::optional<double> parseSeconds(const std::string& text, double low, double high) {
    // The length limit keeps absurdly long digit strings out before any conversion.
    if (text.empty() || text.size() > 16) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The isfinite test is needed beside the range: comparisons with NaN are false, so "nan" would
    // pass both bounds.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    // strtod is more generous than the options should be: it would read "1e2" as 100 and skip a
    // leading blank. Only digits and the point get through.
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;  // no exponents, signs or hex
    return value;
}

// Rounds to the nearest millisecond instead of cutting off: 0.5 gives 500, and 0.0006 gives 1, not
// 0.
Millis millis(double seconds) {
    return Millis(static_cast<Millis::rep>(std::llround(seconds * 1000.0)));
}

}  // namespace

// Returns the URL unchanged when it is acceptable and an empty string when it is not, so callers
// test for empty. The scheme has to be in lower case.
std::string normalisedSocketUrl(const std::string& url) {
    std::string_view rest;
    if (url.rfind("wss://", 0) == 0)
        rest = std::string_view(url).substr(6);
    else if (url.rfind("ws://", 0) == 0)
        rest = std::string_view(url).substr(5);
    else
        return {};
    if (rest.empty() || rest.front() == '/') return {};
    // Only these characters may appear, so blanks, quotes, "@", "?" and "#" are refused, and with
    // them user names, queries and fragments. The brackets are there for IPv6 addresses.
    for (char c : rest) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("-._~:/[]%").find(c) != std::string_view::npos;
        if (!ok) return {};
    }
    return url;
}

// With XDG_DATA_HOME=/data the result is /data/mindi-table-server/tables.db. A variable that is
// unset, empty or relative is passed over, and without a usable HOME the file lands in the working
// directory. Nothing is created here; serve() makes the directories.
std::string defaultTableDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return fmt::format("{}/mindi-table-server/tables.db", xdg);
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fmt::format("{}/.local/share/mindi-table-server/tables.db", home);
    return "tables.db";
}

std::string tableUsage() {
    // Built only to read their defaults for the text below.
    const TableServerSettings server;
    const TablePace pace;
    // The arguments fill the braces in order, so an option added with a default needs its argument
    // at the same place in the list. A literal brace in the text has to be doubled. Times are kept
    // in milliseconds and shown in whole seconds, 15000 as 15.
    return fmt::format(
        "Usage: mindi-table-server [options]\n"
        "Runs Mindi tables for people: the lobby, private tables, the matches and the chips.\n"
        "\n"
        "  --db DB               where accounts, chips and tables are kept; created when missing:\n"
        "                        sqlite:PATH or just PATH for an SQLite file (one server only;\n"
        "                        default: {}),\n"
        "                        or postgresql://USER@HOST[:PORT]/DBNAME for PostgreSQL, which\n"
        "                        several servers share (keep its password in ~/.pgpass)\n"
        "  --bind ADDRESS        address to listen on (default: {})\n"
        "  --port N              port, 0 picks a free one (default: {})\n"
        "  --cert FILE           TLS certificate chain (PEM); with --key serves wss://\n"
        "  --key FILE            TLS private key (PEM)\n"
        "  --public-url URL      how clients reach this server, e.g. wss://cards.example.org/table;\n"
        "                        the other servers of a shared database send clients there\n"
        "                        (default: the address it listens on)\n"
        "  --allow-origin URL    a web page origin that may connect, e.g. https://cards.example.org;\n"
        "                        may be given more than once (pages on loopback always may)\n"
        "  --threads N           network threads, 1 to 64 (default: one per core, at most 4)\n"
        "  --decision-threads N  threads on which the stronger computer seats think, 1 to 64\n"
        "                        (default: {})\n"
        "  --max-connections N   most connections open at once, 0 for what the descriptor\n"
        "                        limit allows (default: 0)\n"
        "  --max-per-address N   most connections from one client address, 0 for no cap\n"
        "                        (default: {}; behind a proxy all clients share its address)\n"
        "  --turn-time SECONDS   a player's time for each card (default: {})\n"
        "  --seat-hold SECONDS   how long a dropped player's seat is kept (default: {})\n"
        "  --quick-play-wait SECONDS\n"
        "                        how long a quick-play table waits for people before computers\n"
        "                        fill it (default: {})\n"
        "  --pace-scale F        scales the pauses that let players see each card, 0 to 10\n"
        "                        (default: 1; 0 plays as fast as the players do)\n"
        "  --takeover-after SECONDS\n"
        "                        with a shared database, a server silent this long is dead and\n"
        "                        its tables are taken over (default: {})\n"
        "  --stats-every SECONDS write tables, clients and play-to-events times to the log this\n"
        "                        often, 0 for never (default: 0)\n"
        "  --replay TABLE        print the stored matches of a table card for card, check them\n"
        "                        against a new deal from their seed, and exit\n"
        "  --verbose             log tables and connections\n"
        "  --help                show this text\n"
        "  --version             print the version and exit\n"
        "\n"
        "Plain ws:// is served only on a loopback address; anything else needs --cert and --key.\n",
        defaultTableDatabasePath(), server.mBindAddress, server.mPort, DEFAULT_DECISION_THREADS,
        server.mMaxConnectionsPerAddress, pace.mTurn.count() / 1000, pace.mSeatHold.count() / 1000,
        pace.mQuickPlayWait.count() / 1000, ServiceSettings{}.mTakeoverAfter.count() / 1000);
}

// The result holds either the options or an error, and main() tells them apart by whether mOptions
// is set.
TableOptionsResult parseTableOptions(const std::vector<std::string>& args) {
    TableOptions options;
    options.mService.mDecisionThreads = DEFAULT_DECISION_THREADS;
    options.mDb = defaultTableDatabasePath();
    TableOptionsResult result;
    // Leaves mOptions unset, which is what marks the result as a failure.
    auto failWith = [&result](std::string message) {
        result.mError = std::move(message);
        return result;
    };
    // Makes a setter for a duration. The setter keeps a reference to the field it fills, so it
    // must not outlive `options`. An empty string from a setter means the value was taken;
    // anything else is the message for the user.
    auto seconds = [](const char* flag, double low, double high, Millis& out) {
        return [flag, low, high, &out](const std::string& v) {
            auto s = parseSeconds(v, low, high);
            if (!s) return fmt::format("{} must be seconds from {} to {}, not '{}'", flag, low, high, v);
            out = millis(*s);
            return std::string();
        };
    };
    // The cast to int relies on the bounds given below, of which the largest is 1000000. A new
    // option has to keep its upper bound within an int.
    auto number = [](const char* flag, long long low, long long high, int& out) {
        return [flag, low, high, &out](const std::string& v) {
            auto n = parseNumber(v, low, high);
            if (!n) return fmt::format("{} must be a number from {} to {}, not '{}'", flag, low, high, v);
            out = static_cast<int>(*n);
            return std::string();
        };
    };

    using Setter = std::function<std::string(const std::string&)>;
    // Refers into `options`, so the setters and the scaling at the end work on the same pauses.
    TablePace& pace = options.mService.mPace;
    // Holds the options that need a value. Given twice, a flag overwrites its earlier value,
    // except --allow-origin, which adds to a list.
    const std::map<std::string, Setter> valued = {
        {"--db",
         [&](const std::string& v) {
             // "sqlite:" alone would leave an empty path once the prefix is stripped.
             if (v.empty() || v == "sqlite:") return std::string("--db needs a path or a postgresql:// URI");
             options.mDb = v;
             // Keeps serve() from making directories for a path the user chose.
             options.mDefaultDb = false;
             return std::string();
         }},
        {"--bind",
         [&](const std::string& v) {
             if (v.empty()) return std::string("--bind needs an address");
             options.mServer.mBindAddress = v;
             return std::string();
         }},
        {"--port", number("--port", 0, 65535, options.mServer.mPort)},
        {"--cert",
         [&](const std::string& v) {
             // An empty name is refused because further down an empty mCertFile stands for "no
             // certificate given"; the same goes for --key.
             if (v.empty()) return std::string("--cert needs a file");
             options.mServer.mCertFile = v;
             return std::string();
         }},
        {"--key",
         [&](const std::string& v) {
             if (v.empty()) return std::string("--key needs a file");
             options.mServer.mKeyFile = v;
             return std::string();
         }},
        {"--public-url",
         [&](const std::string& v) {
             const std::string url = normalisedSocketUrl(v);
             if (url.empty()) return fmt::format("--public-url must be a ws:// or wss:// URL, not '{}'", v);
             options.mService.mPublicUrl = url;
             return std::string();
         }},
        {"--allow-origin",
         [&](const std::string& v) {
             // The normalised form serves only as the test here; the origin is stored as it was
             // typed.
             if (server::OriginCheck::normalised(v).empty())
                 return fmt::format("--allow-origin must be an http:// or https:// origin, not '{}'", v);
             options.mServer.mAllowedOrigins.push_back(v);
             return std::string();
         }},
        {"--threads", number("--threads", 1, 64, options.mServer.mThreads)},
        {"--decision-threads", number("--decision-threads", 1, 64, options.mService.mDecisionThreads)},
        {"--max-connections", number("--max-connections", 0, 1000000, options.mServer.mMaxConnections)},
        {"--max-per-address",
         number("--max-per-address", 0, 1000000, options.mServer.mMaxConnectionsPerAddress)},
        {"--turn-time", seconds("--turn-time", 1, 600, pace.mTurn)},
        {"--seat-hold", seconds("--seat-hold", 0, 3600, pace.mSeatHold)},
        {"--quick-play-wait", seconds("--quick-play-wait", 0, 600, pace.mQuickPlayWait)},
        {"--takeover-after", seconds("--takeover-after", 1, 600, options.mService.mTakeoverAfter)},
        {"--pace-scale",
         [&](const std::string& v) {
             // A factor and not a time, but the same plain decimal syntax fits. It is only noted
             // here and applied after the loop.
             auto s = parseSeconds(v, 0, 10);
             if (!s) return fmt::format("--pace-scale must be a number from 0 to 10, not '{}'", v);
             options.mPaceScale = *s;
             return std::string();
         }},
        {"--stats-every", number("--stats-every", 0, 86400, options.mStatsEvery)},
        {"--replay",
         [&](const std::string& v) {
             // An empty id has to be refused, as main() takes an empty mReplayTable to mean that
             // it should serve.
             if (v.empty() || v.size() > 40) return std::string("--replay needs a table id");
             options.mReplayTable = v;
             return std::string();
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> value;
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
        }
        // These stand alone, so "--verbose=1" is an error. Parsing goes on after --help, and a
        // mistake in a later argument is still reported in its place.
        if (flag == "--help" || flag == "-h" || flag == "--version" || flag == "--verbose") {
            if (value) return failWith(fmt::format("{} takes no value", flag));
            if (flag == "--version")
                options.mVersion = true;
            else if (flag == "--verbose")
                options.mVerbose = true;
            else
                options.mHelp = true;
            continue;
        }
        auto setter = valued.find(flag);
        if (setter == valued.end()) return failWith(fmt::format("unknown option '{}' (see --help)", args[i]));
        if (!value) {
            if (i + 1 >= args.size()) return failWith(fmt::format("{} needs a value", flag));
            // Moves the index on as well, so that the loop does not read the value as a flag.
            value = args[++i];
        }
        if (std::string error = setter->second(*value); !error.empty()) return failWith(error);
    }

    // Skipped for --help and --version, which are to be answered whatever the other settings are.
    if (!options.mHelp && !options.mVersion) {
        const TableServerSettings& server = options.mServer;
        // Unequal only when exactly one of the two was given.
        if (server.mCertFile.empty() != server.mKeyFile.empty())
            return failWith("--cert and --key must be given together");
        if (server.mCertFile.empty() && !server::isLoopbackAddress(server.mBindAddress)) {
            return failWith(fmt::format(
                "refusing plain ws:// on non-loopback address {}: give --cert and --key to serve wss://",
                server.mBindAddress));
        }
    }
    // The pauses that let people follow the play; the turn time and seat hold are the players' own.
    auto scaled = [&](Millis m) {
        // Rounded like the times above: 900 ms at 0.5 becomes 450 ms, and a scale of 0 removes the
        // pause.
        return Millis(static_cast<Millis::rep>(std::llround(m.count() * options.mPaceScale)));
    };
    // Done once, after the loop, so --pace-scale has the same effect wherever it stands. Scaling a
    // field twice would apply the factor twice.
    pace.mComputer = scaled(pace.mComputer);
    pace.mAfterTrick = scaled(pace.mAfterTrick);
    pace.mAfterDeal = scaled(pace.mAfterDeal);
    pace.mAfterDraw = scaled(pace.mAfterDraw);
    pace.mBetweenMatches = scaled(pace.mBetweenMatches);
    // Several signs of life fit into the time after which a server counts as dead, so a single
    // late one does not cost it its tables. A takeover time of 6 s gives a heartbeat every 2000 ms
    // and a claim every 1000 ms; the shortest accepted, 1 s, gives 333 and 166 ms.
    options.mService.mHeartbeat = std::max(Millis(100), options.mService.mTakeoverAfter / 3);
    options.mService.mClaimEvery = std::max(Millis(100), options.mService.mTakeoverAfter / 6);
    // Has to stay last: `pace` and the setters refer into `options`, which is moved from here.
    result.mOptions = std::move(options);
    return result;
}

}  // namespace mindi::table
