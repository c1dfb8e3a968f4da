// The database going away under a running server: clean 503 replies with a JSON error, no hang, and
// service again once the database is back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server_test_support.h"

namespace mindi::server::test {
namespace {

struct Reply {
    int mStatus = 0;
    std::string mCode;
};

Reply ask(httplib::Client& client, const std::string& path) {
    httplib::Result result = client.Get(path);
    if (!result) {
        return Reply{0, "<no reply: " + httplib::to_string(result.error()) + ">"};
    }
    nlohmann::json document = parseJson(result->body);
    std::string code;
    if (document.is_object() && document.contains("error")) {
        code = document["error"].value("code", "");
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
        EXPECT_FALSE(document["error"].value("message", "").empty());
    }
    return Reply{result->status, code};
}

const std::vector<std::string> PATHS = {
    "/webserver/Vantor_Server.php?command=getRandomPlayers&id=opp01",
    "/webserver/Vantor_Server.php?command=getPlayer&id=",
    "/webserver/Vantor_Server.php?command=getPlayer&id=opp07",
    "/webserver/avatars/opp09.png?width=122&height=122",
};

// Waits (bounded) until every path answers 200 again.
bool recovers(httplib::Client& client) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        bool all = true;
        for (const std::string& path : PATHS) {
            all = all && ask(client, path).mStatus == 200;
        }
        if (all) return true;
        usleep(50 * 1000);
    }
    // Say what still fails.
    for (const std::string& path : PATHS) {
        Reply r = ask(client, path);
        if (r.mStatus != 200) ADD_FAILURE() << path << ": " << r.mStatus << " " << r.mCode;
    }
    return false;
}

TEST(OutageTest, PostgresStoppedMidRunGives503ThenRecovers) {
    // A cluster of this test's own: stopping the shared one would pull it from under the others.
    ScratchCluster cluster;
    ASSERT_TRUE(cluster.ready());
    const std::string uri = cluster.createDatabase("profiles");
    RunningServer server(uri);
    httplib::Client client = server.client();
    for (const std::string& path : PATHS) {
        ASSERT_EQ(ask(client, path).mStatus, 200) << path;
    }

    cluster.stop();
    const std::vector<std::string> needDatabase = {PATHS[0], PATHS[1], PATHS[2],
                                                   "/webserver/avatars/opp09.png?width=64&height=64"};
    for (int round = 0; round < 3; ++round) {
        for (const std::string& path : needDatabase) {
            SCOPED_TRACE(path);
            Reply reply = ask(client, path);
            EXPECT_EQ(reply.mStatus, 503);
            EXPECT_EQ(reply.mCode, "store_unavailable");
        }
    }
    // Answers that need no database still come: a picture drawn before, a wrong path.
    EXPECT_EQ(ask(client, PATHS[3]).mStatus, 200);
    EXPECT_EQ(ask(client, "/webserver/nowhere").mStatus, 404);

    cluster.resume();
    EXPECT_TRUE(recovers(client));
    // And the players made before are still there.
    EXPECT_EQ(server.store().opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
}

// Thaws the cluster however the test ends: a stopped postmaster would also stop its removal.
struct Thaw {
    ScratchCluster& mCluster;
    ~Thaw() { mCluster.thaw(); }
};

using Clock = std::chrono::steady_clock;

// A database stopped dead (SIGSTOP: a stuck host, a partition) enforces no time-out of its own. Calls
// give up on our side at their deadline and answer 503, the next callers are told at once, and what
// needs no database (a picture drawn before, a wrong path) is answered meanwhile without waiting
// behind them. Once it runs again, so does the service.
TEST(OutageTest, AStuckPostgresAnswers503InTimeAndTheRestAtOnce) {
    ScratchCluster cluster;
    ASSERT_TRUE(cluster.ready());
    StoreSettings store = testStoreSettings();
    store.mCallDeadline = std::chrono::milliseconds(600);
    ServerSettings settings = loopbackSettings();
    settings.mThreads = 2;
    RunningServer server(cluster.createDatabase("profiles"), settings, {}, store);
    httplib::Client client = server.client();
    for (const std::string& path : PATHS) {
        ASSERT_EQ(ask(client, path).mStatus, 200) << path;
    }

    cluster.freeze();
    Thaw thaw{cluster};
    // Several callers that need the database, at once, each on a connection of its own.
    std::vector<std::thread> callers;
    std::vector<Reply> replies(6);
    std::vector<Clock::duration> took(replies.size());
    std::atomic<int> finished{0};
    for (std::size_t i = 0; i < replies.size(); ++i) {
        callers.emplace_back([&, i] {
            httplib::Client own = server.client();
            const auto began = Clock::now();
            replies[i] = ask(own, PATHS[i % 3]);
            took[i] = Clock::now() - began;
            ++finished;
        });
    }
    // While they wait, what needs no database is answered, many times over.
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(ask(client, PATHS[3]).mStatus, 200);
        EXPECT_EQ(ask(client, "/webserver/nowhere").mStatus, 404);
    }
    EXPECT_LT(finished.load(), static_cast<int>(replies.size()));
    for (std::thread& caller : callers) caller.join();
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replies[i].mStatus, 503);
        EXPECT_EQ(replies[i].mCode, "store_unavailable");
        // The deadline, and the wait for a free connection behind it; never the length of the stop.
        EXPECT_LT(took[i], std::chrono::seconds(4));
    }
    // While it stays stopped, the next callers are told at once.
    const auto began = Clock::now();
    EXPECT_EQ(ask(client, PATHS[0]).mStatus, 503);
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(300));

    cluster.thaw();
    EXPECT_TRUE(recovers(client));
}

// Requests in flight when the database crashes lost their connection: that is "unavailable" (503),
// never a server error. One request surely in flight (waiting for a lock), and a crowd of others at
// every stage of theirs.
TEST(OutageTest, ACrashWithRequestsInFlightAnswers503) {
    ScratchCluster cluster;
    ASSERT_TRUE(cluster.ready());
    const std::string uri = cluster.createDatabase("profiles");
    RunningServer server(uri);
    // The scratch cluster commits without waiting for the disk: a crash would take the seeded
    // opponents with it unless they are written out first.
    postgresExecute(uri, "CHECKPOINT");
    httplib::Client client = server.client();
    ASSERT_EQ(ask(client, PATHS[1]).mStatus, 200);
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        // A lock held elsewhere keeps one request's statement in flight until the crash.
        PGconn* holder = PQconnectdb(uri.c_str());
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
        PQclear(PQexec(holder, "BEGIN"));
        PQclear(PQexec(holder, "LOCK TABLE counters IN ACCESS EXCLUSIVE MODE"));
        Reply locked;
        std::thread caller([&] {
            httplib::Client own = server.client();
            locked = ask(own, PATHS[1]);  // makes a player: it waits for the counters' lock
        });
        bool waiting = false;
        for (int i = 0; i < 200 && !waiting; ++i) {
            PGresult* r = PQexec(holder,
                                 "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                 "'mindi-profile-server' AND wait_event_type = 'Lock'");
            waiting = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
            PQclear(r);
            if (!waiting) usleep(10 * 1000);
        }
        EXPECT_TRUE(waiting);
        std::atomic<bool> crashed{false};
        std::atomic<int> errors{0}, unavailable{0};
        std::vector<std::thread> crowd;
        for (int i = 0; i < 8; ++i) {
            crowd.emplace_back([&, i] {
                httplib::Client own = server.client();
                for (int n = 0; !crashed || n < 40; ++n) {
                    const Reply r = ask(own, PATHS[(i + n) % 3]);
                    if (r.mStatus == 500) ++errors;
                    if (r.mStatus == 503) ++unavailable;
                    if (crashed && r.mStatus == 503 && n > 40) break;
                }
            });
        }
        usleep(200 * 1000);
        cluster.crash();
        crashed = true;
        caller.join();
        for (std::thread& t : crowd) t.join();
        PQfinish(holder);
        EXPECT_EQ(locked.mStatus, 503);
        EXPECT_EQ(locked.mCode, "store_unavailable");
        EXPECT_EQ(errors.load(), 0);
        EXPECT_GT(unavailable.load(), 0);
        cluster.resume();
        EXPECT_TRUE(recovers(client));
    }
}

TEST(OutageTest, ALockedSqliteFileIsRetriedThen503ThenServedAgain) {
    TempDir dir;
    const std::string path = dir.file("profiles.db");
    StoreSettings store = testStoreSettings();
    store.mBusyTimeout = std::chrono::milliseconds(150);
    RunningServer server(path, loopbackSettings(), {}, store);
    httplib::Client client = server.client();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Making a player writes, and waits for the lock in vain; reading goes on beside the writer.
    Reply create = ask(client, PATHS[1]);
    EXPECT_EQ(create.mStatus, 503);
    EXPECT_EQ(create.mCode, "store_unavailable");
    EXPECT_EQ(ask(client, PATHS[0]).mStatus, 200);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(recovers(client));
}

}  // namespace
}  // namespace mindi::server::test
