/*
 * Turns the command line into a filled ServerOptions or a single error message. parseServerOptions
 * walks the arguments once from left to right, passes values to setters kept in a table, and stops
 * at the first one refused. The setters lean on parseNumber for ranges and on normalisedPublicUrl
 * for the avatar address. Rules that tie two options together run after the loop, so the order of
 * flags does not matter to them. The default database path comes from the environment and also
 * appears in the help text.
 */
#include "server/server_options.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace mindi::server {

namespace {

// Takes the whole text or nothing; both bounds are included. std::from_chars accepts a minus sign
// but no plus sign and no leading space, so "+5" and " 5" are refused. With "80x" it reads 80 and
// leaves end at the x, which counts as a refusal, and a number too big for long long comes back as
// an error.
std::optional<long long> parseNumber(const std::string& text, long long low, long long high) {
    long long value = 0;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string normalisedPublicUrl(const std::string& url) {
    std::string_view rest;
    if (url.rfind("https://", 0) == 0) {
        rest = std::string_view(url).substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = std::string_view(url).substr(7);
    } else {
        return {};
    }
    if (rest.empty() || rest.front() == '/') {
        return {};
    }
    // A list of permitted characters keeps out '?', '#', '@', blanks and quotes, and with them any
    // query, fragment or user name.
    for (char c : rest) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("-._~:/[]%").find(c) != std::string_view::npos;
        if (!ok) {
            return {};
        }
    }
    std::string result = url;
    while (result.back() == '/') {
        result.pop_back();
    }
    return result;
}

// Builds the path but creates no directory. A variable counts only when it holds an absolute path;
// unset, empty and relative values fall through to the next choice. With XDG_DATA_HOME=/data the
// result is /data/mindi-profile-server/profiles.db and HOME is not read.
std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') {
        return fmt::format("{}/mindi-profile-server/profiles.db", xdg);
    }
    const char* home = std::getenv("HOME");
    if (home && *home == '/') {
        return fmt::format("{}/.local/share/mindi-profile-server/profiles.db", home);
    }
    return "profiles.db";
}

// The {} fields are filled in order by the arguments at the end, so a new field needs its argument
// at the same position, and a literal brace would have to be doubled.
std::string serverUsage() {
    return fmt::format(
        "Usage: mindi-profile-server [options]\n"
        "Serves the names and pictures of Mindi's computer opponents.\n"
        "\n"
        "  --db DB             where the players are kept; created and seeded when missing:\n"
        "                      sqlite:PATH or just PATH for an SQLite file\n"
        "                      (default: {}),\n"
        "                      or postgresql://USER@HOST[:PORT]/DBNAME for PostgreSQL, which\n"
        "                      several servers may share (keep its password in ~/.pgpass)\n"
        "  --db-connections N  most database connections, 1 to 1000 (default: one per\n"
        "                      request thread and one more)\n"
        "  --bind ADDRESS      address to listen on (default: 127.0.0.1)\n"
        "  --port N            port, 0 picks a free one (default: {})\n"
        "  --cert FILE         TLS certificate chain (PEM); with --key serves HTTPS\n"
        "  --key FILE          TLS private key (PEM)\n"
        "  --public-url URL    scheme and host for avatar URLs, e.g. https://cards.example.org\n"
        "                      (default: the host each request came in on)\n"
        "  --threads N         request threads, 1 to 64 (default: one per core)\n"
        "  --max-players N     most players getPlayer may create (default: 100000); when it is\n"
        "                      reached, players made a day ago and never used again make room\n"
        "  --new-players-per-address N\n"
        "                      new players one client address may make at once, one more\n"
        "                      back every 6 minutes; 0 for no limit (default: 10)\n"
        "  --max-connections N most connections open at once, 0 for what the descriptor\n"
        "                      limit allows (default: 0)\n"
        "  --max-per-address N most connections open from one client address, 0 for no cap\n"
        "                      (default: {}; behind a proxy all clients share its address)\n"
        "  --verbose           log every request to stderr\n"
        "  --help              show this text\n"
        "  --version           print the version and exit\n"
        "\n"
        "Plain HTTP is served only on a loopback address; anything else needs --cert and --key.\n",
        defaultDatabasePath(), DEFAULT_PORT, ServerSettings{}.mMaxConnectionsPerAddress);
}

// When a flag is repeated the last value stands, as a setter simply overwrites. mOptions is filled
// in the last step alone, so a result carries either options or an error.
OptionsResult parseServerOptions(const std::vector<std::string>& args) {
    ServerOptions options;
    options.mDbPath = defaultDatabasePath();
    OptionsResult result;
    auto failWith = [&result](std::string message) {
        result.mError = std::move(message);
        return result;
    };

    using Setter = std::function<std::string(const std::string&)>;  // returns an error, empty when fine
    // The setters capture options by reference, which holds because the table lives no longer than
    // this call. Plain literals are wrapped in std::string since a lambda's deduced return type
    // has to be the same at every return.
    const std::map<std::string, Setter> valued = {
        {"--db",
         [&](const std::string& v) {
             if (v.empty() || v == "sqlite:") return std::string("--db needs a path or a postgresql:// URI");
             options.mDbPath = v;
             options.mDefaultDbPath = false;
             return std::string();
         }},
        {"--db-connections",
         [&](const std::string& v) {
             // 0 is refused here because it is the field's own mark for "not given".
             auto n = parseNumber(v, 1, 1000);
             if (!n) return fmt::format("--db-connections must be a number from 1 to 1000, not '{}'", v);
             options.mDbConnections = static_cast<int>(*n);
             return std::string();
         }},
        {"--bind",
         [&](const std::string& v) {
             if (v.empty()) return std::string("--bind needs an address");
             options.mServer.mBindAddress = v;
             return std::string();
         }},
        {"--port",
         [&](const std::string& v) {
             auto n = parseNumber(v, 0, 65535);
             if (!n) return fmt::format("--port must be a number from 0 to 65535, not '{}'", v);
             options.mServer.mPort = static_cast<int>(*n);
             return std::string();
         }},
        {"--cert",
         [&](const std::string& v) {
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
             std::string url = normalisedPublicUrl(v);
             if (url.empty())
                 return fmt::format("--public-url must be an http:// or https:// URL, not '{}'", v);
             options.mServer.mPublicUrl = url;
             return std::string();
         }},
        {"--threads",
         [&](const std::string& v) {
             auto n = parseNumber(v, 1, 64);
             if (!n) return fmt::format("--threads must be a number from 1 to 64, not '{}'", v);
             options.mServer.mThreads = static_cast<int>(*n);
             return std::string();
         }},
        {"--max-connections",
         [&](const std::string& v) {
             auto n = parseNumber(v, 0, 1000000);
             if (!n) return fmt::format("--max-connections must be a number from 0 to 1000000, not '{}'", v);
             options.mServer.mMaxConnections = static_cast<int>(*n);
             return std::string();
         }},
        {"--max-per-address",
         [&](const std::string& v) {
             auto n = parseNumber(v, 0, 1000000);
             if (!n) return fmt::format("--max-per-address must be a number from 0 to 1000000, not '{}'", v);
             options.mServer.mMaxConnectionsPerAddress = static_cast<int>(*n);
             return std::string();
         }},
        {"--max-players",
         [&](const std::string& v) {
             auto n = parseNumber(v, 0, 1000000000);
             if (!n) return fmt::format("--max-players must be a number from 0 to 1000000000, not '{}'", v);
             options.mService.mMaxPlayers = *n;
             return std::string();
         }},
        {"--new-players-per-address",
         [&](const std::string& v) {
             // 0 is stored as the upper bound itself, a very large allowance, so "no limit" needs
             // no separate mark in the settings.
             auto n = parseNumber(v, 0, 1000000000);
             if (!n) {
                 return fmt::format(
                     "--new-players-per-address must be a number from 0 to 1000000000, not '{}'", v);
             }
             // 0: behind a proxy every player comes from one address, and the proxy must do the limiting.
             options.mService.mCreationsPerClient = *n == 0 ? 1000000000 : static_cast<int>(*n);
             return std::string();
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> value;
        // Cuts at the first '=' alone: "--db=a=b" gives the flag --db and the value "a=b". An
        // argument without the leading dashes is left whole, and "--port=" gives a value that is
        // present but empty, which the setter then refuses.
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
        }
        // Parsing goes on after --help and --version, so a bad flag further along still ends in an
        // error.
        if (flag == "--help" || flag == "-h") {
            if (value) return failWith(fmt::format("{} takes no value", flag));
            options.mHelp = true;
            continue;
        }
        if (flag == "--version") {
            if (value) return failWith("--version takes no value");
            options.mVersion = true;
            continue;
        }
        if (flag == "--verbose") {
            if (value) return failWith("--verbose takes no value");
            options.mServer.mLogRequests = true;
            continue;
        }
        auto setter = valued.find(flag);
        if (setter == valued.end()) {
            return failWith(fmt::format("unknown option '{}' (see --help)", args[i]));
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return failWith(fmt::format("{} needs a value", flag));
            }
            // The next argument is taken whatever it looks like, and stepping i past it keeps it
            // from being read as a flag: for "--port -1" the setter gets "-1" and reports the
            // range.
            value = args[++i];
        }
        if (std::string error = setter->second(*value); !error.empty()) {
            return failWith(error);
        }
    }

    // A call for help or the version needs no workable server settings, so the combined checks are
    // left out.
    if (!options.mHelp && !options.mVersion) {
        const ServerSettings& server = options.mServer;
        if (server.mCertFile.empty() != server.mKeyFile.empty()) {
            return failWith("--cert and --key must be given together");
        }
        // The check above leaves both files given or both absent, so looking at the certificate
        // alone tells whether this will be plain HTTP.
        if (server.mCertFile.empty() && !isLoopbackAddress(server.mBindAddress)) {
            return failWith(fmt::format(
                "refusing plain HTTP on non-loopback address {}: give --cert and --key to serve HTTPS",
                server.mBindAddress));
        }
    }
    result.mOptions = std::move(options);
    return result;
}

}  // namespace mindi::server
