#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/profile_server.h"
#include "server/profile_service.h"

namespace mindi::server {

struct ServerOptions {
    std::string mDbPath;
    bool mDefaultDbPath = true;
    int mDbConnections = 0;  // 0: one per request thread, and one more
    ServerSettings mServer;
    ServiceSettings mService;
    bool mHelp = false;
    bool mVersion = false;
};

struct OptionsResult {
    std::optional<ServerOptions> mOptions;  // empty when mError says why
    std::string mError;
};

// Parses the arguments after the program name ("--flag value" or "--flag=value").
OptionsResult parseServerOptions(const std::vector<std::string>& args);

std::string serverUsage();

// $XDG_DATA_HOME/mindi-profile-server/profiles.db, else ~/.local/share/..., else ./profiles.db.
std::string defaultDatabasePath();

// "http(s)://host[:port][/prefix]" without a query, fragment or trailing slash; empty when not such a URL.
std::string normalisedPublicUrl(const std::string& url);

}  // namespace mindi::server
