// What one client may ask of the profile service: players made per address and time, a cap that
// guards the disk without locking new players out, and pictures drawn at a few sizes, a few at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "server/client_limits.h"
#include "server_test_support.h"

namespace mindi::server::test {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct TestClock {
    std::shared_ptr<std::atomic<std::int64_t>> mSeconds =
        std::make_shared<std::atomic<std::int64_t>>(1'700'000'000);
    std::function<std::chrono::system_clock::time_point()> function() const {
        return [seconds = mSeconds] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(seconds->load()));
        };
    }
    void advance(std::chrono::seconds by) { *mSeconds += by.count(); }
};

ServiceReply getPlayer(ProfileService& service, const std::string& id, const std::string& client) {
    return service.handleCommand({{"command", "getPlayer"}, {"id", id}}, "http://test", client);
}

std::string idOf(const ServiceReply& reply) {
    nlohmann::json document = parseJson(reply.mBody);
    return document["Profiles"]["player"][0].value("id", "");
}

class LimitsTest : public ::testing::TestWithParam<StoreKind> {};

INSTANTIATE_TEST_SUITE_P(Stores, LimitsTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeKindName);

// One address makes a few players, then is told to come back later; other addresses, and the
// players already made, are not affected; the allowance comes back with time.
TEST_P(LimitsTest, PlayersMadePerClientAreLimitedInTime) {
    ScratchDatabase scratch(GetParam());
    auto store = openProfileStore(scratch.db(), testStoreSettings());
    TestClock clock;
    ServiceSettings settings;
    settings.mCreationsPerClient = 3;
    settings.mCreationRefill = 60s;
    settings.mClock = clock.function();
    ProfileService service(*store, settings);
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        ServiceReply reply = getPlayer(service, "", "198.51.100.7");
        ASSERT_EQ(reply.mStatus, 200) << reply.mBody;
        made.push_back(idOf(reply));
    }
    ServiceReply refused = getPlayer(service, "", "198.51.100.7");
    EXPECT_EQ(refused.mStatus, 429);
    EXPECT_NE(refused.mBody.find("too_many_new_players"), std::string::npos);
    EXPECT_EQ(refused.mRetryAfter, 60);
    EXPECT_EQ(getPlayer(service, made[0], "198.51.100.7").mStatus, 200);  // a known player: no new one
    EXPECT_EQ(idOf(getPlayer(service, made[0], "198.51.100.7")), made[0]);
    EXPECT_EQ(getPlayer(service, "", "203.0.113.9").mStatus, 200);
    clock.advance(60s);
    EXPECT_EQ(getPlayer(service, "", "198.51.100.7").mStatus, 200);
    EXPECT_EQ(getPlayer(service, "", "198.51.100.7").mStatus, 429);
}

// The cap guards the disk: when it is reached, players made a day ago or more and never used again
// make room, oldest first; players that came back stay. Only a store of players in use refuses, and
// made players never used again go after their lifetime in any case.
TEST_P(LimitsTest, TheCapMakesRoomFromPlayersNeverUsedAgain) {
    ScratchDatabase scratch(GetParam());
    auto store = openProfileStore(scratch.db(), testStoreSettings());
    store->seedOpponents(builtInOpponents());
    TestClock clock;
    ServiceSettings settings = testServiceSettings();
    settings.mMaxPlayers = 4;
    settings.mReclaimAfter = 24h;
    settings.mUnusedLifetime = 24h * 30;
    settings.mClock = clock.function();
    ProfileService service(*store, settings);
    std::vector<std::string> made;
    for (int i = 0; i < 4; ++i) {
        made.push_back(idOf(getPlayer(service, "", "")));
        clock.advance(1s);
    }
    clock.advance(10s);
    // Two come back.
    for (int i : {0, 2}) ASSERT_EQ(idOf(getPlayer(service, made[i], "")), made[i]);
    // Full, and no one is old enough to give way yet.
    EXPECT_EQ(getPlayer(service, "", "").mStatus, 503);
    clock.advance(24h);
    const std::string newer = idOf(getPlayer(service, "", ""));
    ASSERT_FALSE(newer.empty());
    // The ones never used again made room (made[1], made[3]); the ones that came back stay.
    EXPECT_FALSE(store->findPlayer(made[1]));
    EXPECT_FALSE(store->findPlayer(made[3]));
    for (int i : {0, 2}) EXPECT_TRUE(store->findPlayer(made[static_cast<std::size_t>(i)])) << i;
    const std::string newest = idOf(getPlayer(service, "", ""));
    ASSERT_FALSE(newest.empty());
    // Now every player is in use or too young to give way: full.
    EXPECT_EQ(getPlayer(service, "", "").mStatus, 503);
    for (const std::string& id : {made[0], made[2], newer, newest}) EXPECT_TRUE(store->findPlayer(id)) << id;
    // A month on, the sweep removes what was made and never used again, used players stay.
    clock.advance(24h * 31);
    ServiceReply after = getPlayer(service, "", "");
    EXPECT_EQ(after.mStatus, 200);
    for (int i : {0, 2}) EXPECT_TRUE(store->findPlayer(made[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(store->opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
}

// Over HTTP the client is the caller's address: one loopback address spent, another still served.
TEST(LimitsServerTest, TheServerCountsPlayersMadeByAddress) {
    TempDir dir;
    ServiceSettings settings;
    settings.mCreationsPerClient = 2;
    RunningServer server(dir.file("profiles.db"), loopbackSettings(), settings);
    httplib::Client client = server.client();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(sendCommand(client, "getPlayer", "")->status, 200);
    httplib::Result refused = sendCommand(client, "getPlayer", "");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "360");
    RawConnection other(server.port(), "127.0.0.2");
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(
        other.send(fmt::format("GET {}?command=getPlayer&id= HTTP/1.1\r\nHost: x\r\n\r\n", SERVICE_PATH)));
    EXPECT_EQ(other.readReply().rfind("HTTP/1.1 200", 0), 0U);
}

// Any size a client names is drawn at one of a few sizes, so random sizes cost at most one drawing
// of each; a picture asked for again within a size's span is the same picture.
TEST(LimitsServerTest, RandomSizesAreServedAtAFewDrawnSizes) {
    TempDir dir;
    RunningServer server(dir.file("profiles.db"));
    httplib::Client client = server.client();
    std::set<std::pair<int, int>> sizes;
    std::map<std::pair<int, int>, std::string> pictures;
    for (int w = 16; w <= 512; w += 37) {
        for (int h = 16; h <= 512; h += 53) {
            httplib::Result r =
                client.Get(fmt::format("/webserver/avatars/opp03.png?width={}&height={}", w, h));
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200);
            const std::pair<int, int> drawn{snapAvatarSide(w), snapAvatarSide(h)};
            EXPECT_GE(drawn.first, w);
            EXPECT_GE(drawn.second, h);
            auto [at, fresh] = pictures.emplace(drawn, r->body);
            if (!fresh) {
                EXPECT_EQ(at->second, r->body);
            }
            sizes.insert(drawn);
        }
    }
    EXPECT_LE(sizes.size(), std::size(AVATAR_SIDES) * std::size(AVATAR_SIDES));
    for (int side : AVATAR_SIDES) EXPECT_EQ(snapAvatarSide(side), side);
    EXPECT_EQ(snapAvatarSide(123), 128);
    EXPECT_EQ(snapAvatarSide(511), 512);
}

TEST(ClientLimitsTest, WorkInProgressIsBoundedPerClientAndInAll) {
    ClientWork work(1, 2);
    ClientWork::Place a = work.enter("a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(work.clientHasRoom("a"));
    bool everyone = true;
    EXPECT_FALSE(work.enter("a", &everyone));
    EXPECT_FALSE(everyone);
    ClientWork::Place b = work.enter("b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(work.clientHasRoom("c"));
    EXPECT_FALSE(work.enter("c", &everyone));  // two in all
    EXPECT_TRUE(everyone);
    { ClientWork::Place gone = std::move(a); }
    EXPECT_TRUE(work.enter("c"));
}

TEST(ClientLimitsTest, AllowancesForgetTheLeastRecentClientsBeyondTheirBound) {
    ClientAllowance allowance(1, 3600s, 100);
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(allowance.take("client" + std::to_string(i), now));
    EXPECT_EQ(allowance.clientsRemembered(), 100U);
    EXPECT_FALSE(allowance.take("client999", now));
    EXPECT_TRUE(allowance.take("", now));  // an unnamed client is never limited
    EXPECT_TRUE(allowance.take("", now));
}

}  // namespace
}  // namespace mindi::server::test
