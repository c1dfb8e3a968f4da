// The command line of mindi-profile-server.
#include <gtest/gtest.h>

#include "server/server_options.h"

namespace mindi::server {
namespace {

TEST(ServerOptionsTest, DefaultsServePlainHttpOnLoopback) {
    // The result holds either mOptions or a text in mError. The tests assert on mOptions before
    // using it and print mError if it is empty.
    OptionsResult result = parseServerOptions({});
    ASSERT_TRUE(result.mOptions) << result.mError;
    EXPECT_EQ(result.mOptions->mServer.mBindAddress, "127.0.0.1");
    EXPECT_EQ(result.mOptions->mServer.mPort, DEFAULT_PORT);
    EXPECT_EQ(result.mOptions->mDbPath, defaultDatabasePath());
    // Tells a path that was filled in from one the user gave; EveryFlagIsRead expects false after
    // --db, even though both cases end up in mDbPath.
    EXPECT_TRUE(result.mOptions->mDefaultDbPath);
    EXPECT_FALSE(result.mOptions->mHelp);
}

TEST(ServerOptionsTest, EveryFlagIsRead) {
    OptionsResult result = parseServerOptions(
        {"--db", "/tmp/p.db", "--bind=0.0.0.0", "--port", "0", "--cert", "c.pem", "--key=k.pem",
         "--public-url", "https://cards.test/", "--threads", "3", "--max-players=10", "--verbose",
         "--max-connections", "5000", "--max-per-address=0", "--db-connections", "7"});
    ASSERT_TRUE(result.mOptions) << result.mError;
    const ServerOptions& o = *result.mOptions;
    EXPECT_EQ(o.mDbPath, "/tmp/p.db");
    EXPECT_FALSE(o.mDefaultDbPath);
    EXPECT_EQ(o.mServer.mBindAddress, "0.0.0.0");
    EXPECT_EQ(o.mServer.mPort, 0);
    EXPECT_EQ(o.mServer.mCertFile, "c.pem");
    EXPECT_EQ(o.mServer.mKeyFile, "k.pem");
    // The trailing slash is gone, so a path such as "/webserver/avatars/" can be appended without
    // doubling it.
    EXPECT_EQ(o.mServer.mPublicUrl, "https://cards.test");
    EXPECT_EQ(o.mServer.mThreads, 3);
    EXPECT_EQ(o.mService.mMaxPlayers, 10);
    EXPECT_TRUE(o.mServer.mLogRequests);
    EXPECT_EQ(o.mServer.mMaxConnections, 5000);
    EXPECT_EQ(o.mServer.mMaxConnectionsPerAddress, 0);
    EXPECT_EQ(o.mDbConnections, 7);
}

TEST(ServerOptionsTest, TheDatabaseIsAFileOrAPostgresUri) {
    struct Case {
        std::string mValue;
        bool mPostgres;
    };
    // mDbPath keeps the text as given, including a "sqlite:" prefix, and isPostgresAddress tells
    // the kinds apart afterwards. Both URI schemes count as PostgreSQL, and the last one names no
    // host before the path but a socket directory in its query.
    for (const Case& c : std::vector<Case>{{"sqlite:/srv/p.db", false},
                                           {"/srv/p.db", false},
                                           {"postgresql://mindi@db.example.test/profiles", true},
                                           {"postgres://mindi@/profiles?host=/run/postgresql", true}}) {
        OptionsResult result = parseServerOptions({"--db", c.mValue});
        ASSERT_TRUE(result.mOptions) << result.mError;
        EXPECT_EQ(result.mOptions->mDbPath, c.mValue);
        EXPECT_EQ(isPostgresAddress(result.mOptions->mDbPath), c.mPostgres) << c.mValue;
    }
    // Left unset, threads follow the machine, and the default per-address cap applies.
    OptionsResult defaults = parseServerOptions({});
    ASSERT_TRUE(defaults.mOptions);
    // 0 stands for "not set" in the options, which fits with "--threads 0" being refused on the
    // command line.
    EXPECT_EQ(defaults.mOptions->mServer.mThreads, 0);
    EXPECT_GE(defaultThreadCount(), 1);
    EXPECT_EQ(defaults.mOptions->mServer.mMaxConnectionsPerAddress, 64);
}

TEST(ServerOptionsTest, HelpWinsOverTheLoopbackRule) {
    for (const char* flag : {"--help", "-h"}) {
        // Without the help flag these arguments are an error. The flag comes last, so the loopback
        // rule can be applied after all arguments are read, but not as soon as --bind is seen.
        OptionsResult result = parseServerOptions({"--bind", "0.0.0.0", flag});
        ASSERT_TRUE(result.mOptions) << result.mError;
        EXPECT_TRUE(result.mOptions->mHelp);
    }
    EXPECT_NE(serverUsage().find("--public-url"), std::string::npos);
}

TEST(ServerOptionsTest, BadFlagsAreRefusedWithOneLine) {
    struct Case {
        // mMessage is a fragment that must occur somewhere in the error, so the full text may say
        // more and can be reworded around it.
        std::vector<std::string> mArgs;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"serve"}, "unknown option 'serve'"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "http"}, "--port must be a number"},
        {{"--port", "65536"}, "--port must be a number"},
        {{"--port", "-1"}, "--port must be a number"},
        {{"--port=80x"}, "--port must be a number"},
        {{"--threads", "0"}, "--threads must be a number"},
        {{"--threads", "65"}, "--threads must be a number"},
        {{"--max-players", "many"}, "--max-players must be a number"},
        {{"--db", ""}, "--db needs a path"},
        {{"--db", "sqlite:"}, "--db needs a path"},
        {{"--max-connections", "-1"}, "--max-connections must be a number"},
        {{"--db-connections", "0"}, "--db-connections must be a number"},
        {{"--max-per-address", "lots"}, "--max-per-address must be a number"},
        {{"--public-url", "cards.test"}, "--public-url must be an http:// or https:// URL"},
        {{"--public-url", "https://cards.test/?x=1"}, "--public-url must be"},
        {{"--public-url", "https://"}, "--public-url must be"},
        {{"--public-url", "ftp://cards.test"}, "--public-url must be"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"--cert", "c.pem"}, "--cert and --key must be given together"},
        {{"--bind", "0.0.0.0"}, "refusing plain HTTP on non-loopback address 0.0.0.0"},
        {{"--bind", "10.1.2.3"}, "refusing plain HTTP"},
        {{"--bind", "example.org"}, "refusing plain HTTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.mArgs));
        OptionsResult result = parseServerOptions(c.mArgs);
        EXPECT_FALSE(result.mOptions);
        EXPECT_NE(result.mError.find(c.mMessage), std::string::npos) << result.mError;
        EXPECT_EQ(result.mError.find('\n'), std::string::npos);
    }
}

TEST(ServerOptionsTest, LoopbackAddresses) {
    struct Case {
        const char* mHost;
        bool mLoopback;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", true}, {"127.255.0.9", true},     {"localhost", true},
        {"::1", true},       {"[::1]", true},           {"0.0.0.0", false},
        {"::", false},       {"128.0.0.1", false},      {"10.0.0.1", false},
        {"", false},         {"localhost.evil", false}, {"::ffff:8.8.8.8", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLoopbackAddress(c.mHost), c.mLoopback) << c.mHost;
    }
}

TEST(ServerOptionsTest, DefaultDatabaseFollowsXdg) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned. Afterwards old
    // serves just to tell whether the variable existed.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(defaultDatabasePath(), "/srv/data/mindi-profile-server/profiles.db");
    // A relative XDG_DATA_HOME is invalid by its own rules and ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    // Not starting with "relative" is all that is asked, since the fallback path depends on the
    // machine.
    EXPECT_NE(defaultDatabasePath().rfind("relative", 0), 0U);
    // The environment belongs to the whole process, so it is put back for the tests that follow. A
    // variable that was unset is removed again and not left behind as an empty string.
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace mindi::server
