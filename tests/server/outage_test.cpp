// The database going away under a running server: clean 503 replies with a JSON error, no hang, and
// service again once the database is back.
#include <gtest/gtest.h>
#include <sqlite3.h>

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
