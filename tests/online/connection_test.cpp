// The client's connection to the real table service: signing in and keeping the token, signing in
// anew when the service does not know it, coming back by itself after a cut, and giving up with a
// clear word when there is nothing to come back to.
#include <gtest/gtest.h>

#include "online/table_connection.h"
#include "online/table_messages.h"
#include "online_support.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "relay.h"

namespace {

using nlohmann::json;
using online::LinkState;
using online::TableConnection;
using online_test::LiveServer;
using online_test::pumpUntil;
using online_test::Relay;
using online_test::TempDir;

// Pauses short enough for a test, long enough for loopback.
online::ConnectionPace quickPace() {
    // The two give-up times differ so that a seated player can be told from one who is not; the
    // cases of the give-up test repeat them as 1.0 and 3.0 seconds, so change both places
    // together.
    online::ConnectionPace p;
    p.firstRetry = 0.05;
    p.maxRetry = 0.2;
    p.giveUpElsewhere = 1.0;
    p.giveUpSeated = 3.0;
    return p;
}

// The address also goes into tokenKey, so a test must look a token up under the very address its
// connection was given.
std::string wsUrl(int port) {
    return "ws://127.0.0.1:" + std::to_string(port) + "/table";
}

// The next message of a type; others are dropped.
std::optional<json> nextOf(TableConnection& c, const std::string& type) {
    // Stays empty if the wait ends without a match. Messages passed over on the way are gone, so
    // callers ask for types in the order they arrive, "welcome" before "table"; those behind the
    // match stay queued for the next call.
    std::optional<json> found;
    pumpUntil(
        [&] {
            while (auto m = c.next())
                if (m->value("type", "") == type) {
                    found = *m;
                    return true;
                }
            // Looked at only once the queue is empty, so a message that came in ahead of a failure
            // is still found. A failed link ends the wait early, and the caller can then print
            // c.failure().
            return c.state() == LinkState::Failed;
        },
        [&] { c.update(); });
    return found;
}

// GoogleTest builds a new fixture for each test. Connections are locals of the test bodies, so
// they are destroyed before TearDown shuts the sockets down and before mStore, which they point
// to, goes away.
class TableConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { mStore.open(""); }
    void TearDown() override { platform::WebSocket::shutdown(); }
    TempDir mDir;
    platform::PrefsStore mStore;
};

TEST_F(TableConnectionTest, KeepsItsTokenAndComesBackAsTheSamePlayer) {
    LiveServer server("sqlite:" + mDir.file("tables.db"));
    std::vector<std::string> log;
    // Gathers what is logged from here on, so that the stored token can be searched for in it
    // after sign-in.
    const int sink =
        platform::Log::addSink([&](platform::LogLevel, const std::string& l) { log.push_back(l); });
    std::string first;
    {
        // The inner scope ends this connection before the next is made, so the two never compete
        // for the account and only mStore links them.
        TableConnection c(wsUrl(server.port()), {"Asha", 3}, &mStore, quickPace());
        c.start();
        auto welcome = nextOf(c, "welcome");
        ASSERT_TRUE(welcome) << c.failure();
        EXPECT_TRUE(c.ready());
        EXPECT_EQ(c.name(), "Asha");
        EXPECT_EQ(c.picture(), 3);
        EXPECT_EQ(c.chips(), 10000);
        first = c.playerId();
        const std::string token = mStore.getString(TableConnection::tokenKey(wsUrl(server.port())));
        EXPECT_EQ(token.size(), 43u);
        for (const std::string& line : log)
            EXPECT_EQ(line.find(token), std::string::npos) << "logged: " << line;
    }
    // Same store and same address give the same token key, which is how the service comes to
    // recognise the player.
    TableConnection again(wsUrl(server.port()), {"Asha", 3}, &mStore, quickPace());
    again.start();
    ASSERT_TRUE(nextOf(again, "welcome"));
    EXPECT_EQ(again.playerId(), first);
    platform::Log::removeSink(sink);
}

TEST_F(TableConnectionTest, ATokenTheServiceDoesNotKnowIsForgottenAndANewPlayerMade) {
    LiveServer server("sqlite:" + mDir.file("tables.db"));
    const std::string key = TableConnection::tokenKey(wsUrl(server.port()));
    // As long as a real token, 43 characters, so its length does not set it apart from one the
    // service issued.
    mStore.setString(key, std::string(43, 'A'));
    TableConnection c(wsUrl(server.port()), {"Ravi", 1}, &mStore, quickPace());
    c.start();
    ASSERT_TRUE(nextOf(c, "welcome")) << c.failure();
    EXPECT_FALSE(c.playerId().empty());
    EXPECT_NE(mStore.getString(key), std::string(43, 'A'));
    EXPECT_EQ(mStore.getString(key).size(), 43u);
}

TEST_F(TableConnectionTest, ComesBackByItselfAfterACutAndResumesTheSeat) {
    LiveServer server("sqlite:" + mDir.file("tables.db"));
    // The client talks to the relay instead of the server, so the link can be cut while the server
    // and its table live on.
    Relay relay(server.port());
    TableConnection c(relay.url(), {"Meera", 2}, &mStore, quickPace());
    c.start();
    ASSERT_TRUE(nextOf(c, "welcome"));
    c.send({{"type", "create_table"}, {"mode", "hide"}});
    auto table = nextOf(c, "table");
    ASSERT_TRUE(table);
    std::string why;
    auto info = online::readTable(*table, &why);
    ASSERT_TRUE(info) << why;
    EXPECT_EQ(info->code.size(), 6u);
    EXPECT_EQ(info->you, 0);
    EXPECT_TRUE(info->isHost());
    // Tells the connection there is a seat to come back to, which gives it the longer give-up time
    // of 3 seconds.
    c.setSeated(true);

    relay.cutAll();
    // Waiting for this state first makes sure the cut was noticed before the returning "table"
    // message is looked for.
    ASSERT_TRUE(pumpUntil([&] { return c.state() == LinkState::Reconnecting; }, [&] { c.update(); }));
    // Signed in again, the service puts the player back at the table.
    auto back = nextOf(c, "table");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("code", ""), info->code);
    // One return after one cut: the relay has then carried two connections, the first and its
    // replacement.
    EXPECT_EQ(c.reconnects(), 1);
    EXPECT_EQ(relay.connections(), 2);
    EXPECT_NE(c.lastDrop(), "");
}

TEST_F(TableConnectionTest, GivesUpWithAClearWordWhenThereIsNoService) {
    struct Case {
        const char* name;
        bool seated;
        double atLeast;  // seconds it keeps trying
    };
    for (const Case& k : {Case{"not seated", false, 1.0}, Case{"seated", true, 3.0}}) {
        LiveServer server("sqlite:" + mDir.file(std::string(k.name) + ".db"));
        Relay relay(server.port());
        TableConnection c(relay.url(), {"Asha", 0}, &mStore, quickPace());
        c.start();
        ASSERT_TRUE(nextOf(c, "welcome"));
        c.setSeated(k.seated);
        // Refusing has to start before the cut: the first retry comes after 0.05 seconds and could
        // otherwise get through.
        relay.setRefusing(true);
        relay.cutAll();
        const auto cut = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil([&] { return c.state() == LinkState::Failed; }, [&] { c.update(); }));
        const double tried = std::chrono::duration<double>(std::chrono::steady_clock::now() - cut).count();
        // The margins allow for timer slack and a busy machine: 0.7 to 3.0 seconds when not
        // seated, 2.7 to 5.0 when seated.
        EXPECT_GE(tried, k.atLeast - 0.3) << k.name;
        EXPECT_LT(tried, k.atLeast + 2.0) << k.name;
        EXPECT_EQ(c.failure(), "The table service cannot be reached. Please check your internet connection.");
        EXPECT_GE(relay.connections(), 1);
    }

    // Nothing there from the start: the same word, after the same tries.
    int freePort;
    {
        // Made only to be given a port number; when the scope ends the relay is gone and the
        // connection below finds nobody listening there.
        Relay gone(1);
        freePort = gone.port();
    }
    TableConnection nobody(wsUrl(freePort), {"Asha", 0}, &mStore, quickPace());
    nobody.start();
    ASSERT_TRUE(pumpUntil([&] { return nobody.state() == LinkState::Failed; }, [&] { nobody.update(); }));
    EXPECT_EQ(nobody.failure(),
              "The table service cannot be reached. Please check your internet connection.");
    EXPECT_TRUE(mStore.getString(TableConnection::tokenKey(wsUrl(freePort))).empty());
}

TEST_F(TableConnectionTest, ASecondConnectionOfTheAccountReplacesTheFirst) {
    LiveServer server("sqlite:" + mDir.file("tables.db"));
    TableConnection first(wsUrl(server.port()), {"Asha", 0}, &mStore, quickPace());
    first.start();
    ASSERT_TRUE(nextOf(first, "welcome"));
    // Must come after the first one's welcome: by then the token is in the shared store, so this
    // connection signs in to the same account instead of making a new player.
    TableConnection second(wsUrl(server.port()), {"Asha", 0}, &mStore, quickPace());
    second.start();
    ASSERT_TRUE(nextOf(second, "welcome"));
    // Being replaced ends in Failed, not Reconnecting; if the first came back by itself, the two
    // would keep pushing each other out.
    ASSERT_TRUE(pumpUntil([&] { return first.state() == LinkState::Failed; }, [&] { first.update(); }));
    EXPECT_EQ(first.failure(), "You sat down at the table again from another window.");
    EXPECT_TRUE(second.ready());
}

}  // namespace
