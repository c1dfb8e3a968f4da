// The profile chain against real HTTP on loopback: the real profile server, and a scripted
// server for the ways a reply can go wrong.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../match/scene_fixture.h"
#include "art/art.h"
#include "net/profile_service.h"
#include "net/web_client.h"
#include "platform/text_measure.h"
#include "platform/web.h"
#include "screens/dialogs.h"
#include "server/server_test_support.h"

using platform::engine;

namespace {

// The file is named after the process id, so test processes running side by side do not overwrite
// each other's picture. It is removed before returning, so a later call can use the same name.
std::string pngOf(int w, int h) {
    // A real PNG made by the art library's writer, read back as bytes.
    art::Bitmap b;
    b.width = w;
    b.height = h;
    b.rgba.assign(static_cast<size_t>(w * h * 4), 200);
    auto path = std::filesystem::temp_directory_path() / ("mindi-net-" + std::to_string(::getpid()) + ".png");
    art::savePng(b, path.string());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// A loopback server whose answers the test chooses.
class ScriptedServer {
  public:
    // Runs on the server's threads. Set it before the first request goes out, since nothing guards
    // the assignment. While it is empty, requests are still counted.
    std::function<void(const httplib::Request&, httplib::Response&)> handler;
    ScriptedServer() {
        mServer.set_tcp_nodelay(true);
        // The pattern matches every GET path, so picture requests count along with profile
        // requests. Counting comes before the handler, so a request whose answer is still held
        // back is already included.
        mServer.Get(".*", [this](const httplib::Request& q, httplib::Response& r) {
            ++mRequests;
            if (handler) handler(q, r);
        });
        mPort = mServer.bind_to_any_port("127.0.0.1");
        // The port is bound before the thread starts, so url() is valid as soon as the constructor
        // returns. The constructor then waits until the server is running, because stop() has no
        // effect on a server that has not begun to listen and the join would hang.
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        while (!mServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes the listening call return, which lets the thread be joined. Destroying a thread
    // that was not joined would end the program.
    ~ScriptedServer() {
        mServer.stop();
        mThread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    int requests() const { return mRequests; }

  private:
    httplib::Server mServer;
    int mPort = 0;
    std::thread mThread;
    // Raised on the server's threads and read by the test, hence atomic.
    std::atomic<int> mRequests{0};
};

class ProfileChainTest : public GameSceneTest {
  protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        platform::HttpLimits limits;
        limits.connectTimeoutMs = 1000;
        limits.totalTimeoutMs = 1500;
        limits.maxReplyBytes = 64 * 1024;
        platform::Web::configure(limits);
    }
    void TearDown() override {
        platform::Web::shutdown();
        GameSceneTest::TearDown();
    }
    GameManager* startOnline(const std::string& base) {
        // Play Online, with the service at `base`.
        Kx_RunSession& run = Kx_RunSession::get();
        run.mIsGuest = false;
        EXPECT_TRUE(Constants::serverUrlFrom(base + "/webserver/Vantor_Server.php", run.mRun.serverUrl));
        return start(GameManager::CUT_MODE, 21);
    }
    // Play has started once the first-turn draw has dealt its four cards.
    bool playStarted(GameManager* gm) {
        // Virtual time runs slowly while a reply is awaited, so allow plenty of it.
        return runUntil([&] { return gm->seat(3).mCards.size() >= 1 || gm->shownFirst() != rules::NO_SEAT; },
                        600);
    }
    std::string seatName(GameManager* gm, int p) {
        return gm->seat(p).mProfile->findChild("name")->getComponent<platform::Text>()->text();
    }
    platform::SpritePtr seatPicture(GameManager* gm, int p) {
        return gm->seat(p)
            .mProfile->findChild("profileMask/profile")
            ->getComponent<platform::Image>()
            ->mSprite;
    }
};

TEST_F(ProfileChainTest, RealServerNamesTheSeatsAndTheirPicturesArrive) {
    mindi::server::test::TempDir dir;
    mindi::server::test::RunningServer server(dir.file("profiles.db"));
    platform::LogCapture log;
    GameManager* gm = startOnline(server.baseUrl());
    EXPECT_TRUE(gm->progressDialog()->isShowing);
    EXPECT_TRUE(log.contains("showProgress"));
    ASSERT_TRUE(playStarted(gm));
    EXPECT_TRUE(log.contains("fetchOtherPlayers"));
    EXPECT_FALSE(gm->seat(0).mID.empty());
    for (int p = 1; p <= 3; ++p) {
        EXPECT_NE(gm->seat(p).mName, "");
        EXPECT_EQ(seatName(gm, p), gm->seat(p).mName);
    }
    // The three pictures come in on their own, each as a 122 x 122 sprite.
    ASSERT_TRUE(runUntil(
        [&] {
            return seatPicture(gm, 1) && seatPicture(gm, 2) && seatPicture(gm, 3) &&
                   seatPicture(gm, 3)->width == 122 && seatPicture(gm, 1)->width == 122;
        },
        30));
    EXPECT_EQ(seatPicture(gm, 2)->height, 122);
    EXPECT_TRUE(log.contains("Hide Progress"));
    platform::Web::shutdown();
}

TEST_F(ProfileChainTest, BadRepliesStillStartPlayWithTheDefaultSeats) {
    struct Case {
        const char* what;
        std::function<void(const httplib::Request&, httplib::Response&)> reply;
    } cases[] = {
        {"empty reply", [](auto&, auto& r) { r.set_content("", "application/json"); }},
        {"malformed JSON", [](auto&, auto& r) { r.set_content("{\"Profiles\": [", "application/json"); }},
        {"HTTP 500 with a body",
         [](auto&, auto& r) {
             r.status = 500;
             r.set_content("{\"error\":\"boom\"}", "application/json");
         }},
        {"far above the size cap",
         [](auto&, auto& r) { r.set_content(std::string(5 * 1024 * 1024, 'x'), "application/json"); }},
        {"never answers in time",
         [](auto&, auto& r) {
             std::this_thread::sleep_for(std::chrono::milliseconds(1800));
             r.set_content("{}", "application/json");
         }},
    };
    for (auto& c : cases) {
        ScriptedServer server;
        server.handler = c.reply;
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        GameManager* gm = startOnline(server.url());
        ASSERT_TRUE(playStarted(gm)) << c.what;
        EXPECT_EQ(gm->seat(1).mName, "Lily") << c.what;
        EXPECT_EQ(gm->seat(3).mName, "Robert") << c.what;
        EXPECT_EQ(server.requests(), 2) << c.what;  // get-player, then random players
        EXPECT_FALSE(gm->progressDialog()->isShowing) << c.what;
        platform::Web::shutdown();
    }
}

TEST_F(ProfileChainTest, TwoPlayersAndBadPicturesLeaveSeatsAsThePartSays) {
    ScriptedServer server;
    std::string base = server.url();
    std::string tiny = pngOf(10, 10);
    server.handler = [&](const httplib::Request& q, httplib::Response& r) {
        if (q.path == "/webserver/Vantor_Server.php" && q.get_param_value("command") == "getPlayer") {
            r.set_content(R"({"Profiles":{"player":[{"id":"me42","name":"Me","avatarUrl":""}]}})",
                          "application/json");
        } else if (q.path == "/webserver/Vantor_Server.php") {
            EXPECT_EQ(q.get_param_value("id"), "me42");
            r.set_content(
                fmt::format(
                    R"({{"Profiles":{{"player":[{{"id":"a","name":"Asha","avatarUrl":"{0}/a.png?w=9"}},)"
                    R"({{"id":"b","name":"Bilal","avatarUrl":"{0}/b.png"}}]}}}})",
                    base),
                "application/json");
        } else if (q.path == "/a.png") {
            EXPECT_EQ(q.get_param_value("width"), "122");
            EXPECT_FALSE(q.has_param("w"));
            r.set_content("<html>not a picture</html>", "text/html");
        } else if (q.path == "/b.png") {
            r.set_content(tiny, "image/png");
        }
    };
    GameManager* gm = startOnline(base);
    platform::SpritePtr leftBefore = seatPicture(gm, 1), topBefore = seatPicture(gm, 2);
    ASSERT_TRUE(playStarted(gm));
    EXPECT_EQ(gm->seat(0).mID, "me42");
    EXPECT_EQ(seatName(gm, 1), "Asha");
    EXPECT_EQ(seatName(gm, 2), "Bilal");
    EXPECT_EQ(seatName(gm, 3), "");  // the missing third player reads as empty
    engine().advance(1.0, 0.05);
    ASSERT_TRUE(runUntil([&] { return server.requests() >= 4 && platform::Web::pending() == 0; }, 10));
    engine().advance(0.2, 0.05);
    EXPECT_EQ(seatPicture(gm, 1), leftBefore);  // not a picture: the scene's picture stays
    EXPECT_EQ(seatPicture(gm, 2), topBefore);   // 10 x 10: too small, the scene's picture stays
    platform::Web::shutdown();
}

// A picture far larger than the one asked for is not decoded on the frame thread (a 2048 x 2048 one
// took a 167 ms frame): it is refused from its header, and the seat keeps its scene picture; one of
// the largest size the service draws still shows.
TEST_F(ProfileChainTest, AnAvatarFarLargerThanAskedIsNotDecoded) {
    ScriptedServer server;
    const std::string base = server.url();
    const std::string huge = pngOf(2048, 2048), largest = pngOf(MAX_AVATAR_SIDE, MAX_AVATAR_SIDE);
    server.handler = [&](const httplib::Request& q, httplib::Response& r) {
        if (q.path == "/webserver/Vantor_Server.php" && q.get_param_value("command") == "getPlayer") {
            r.set_content(R"({"Profiles":{"player":[{"id":"me","name":"Me","avatarUrl":""}]}})",
                          "application/json");
        } else if (q.path == "/webserver/Vantor_Server.php") {
            r.set_content(
                fmt::format(R"({{"Profiles":{{"player":[{{"id":"a","name":"Asha","avatarUrl":"{0}/a.png"}},)"
                            R"({{"id":"b","name":"Bilal","avatarUrl":"{0}/b.png"}}]}}}})",
                            base),
                "application/json");
        } else {
            r.set_content(q.path == "/a.png" ? huge : largest, "image/png");
        }
    };
    platform::HttpLimits limits;
    limits.maxReplyBytes = 16 * 1024 * 1024;
    platform::Web::configure(limits);
    platform::LogCapture log;
    GameManager* gm = startOnline(base);
    platform::SpritePtr leftBefore = seatPicture(gm, 1);
    ASSERT_TRUE(playStarted(gm));
    ASSERT_TRUE(runUntil([&] { return seatPicture(gm, 2) && seatPicture(gm, 2)->width == 122; }, 30));
    ASSERT_TRUE(runUntil([&] { return server.requests() >= 4 && platform::Web::pending() == 0; }, 10));
    engine().advance(0.2, 0.05);
    EXPECT_EQ(seatPicture(gm, 1), leftBefore);
    EXPECT_TRUE(log.contains("no picture: picture is 2048 x 2048, larger than the limit of 512 x 512"));
    platform::Web::shutdown();
}

// What a server says reaches the log escaped and short: a name cannot forge a line or drive the
// terminal, and a reply is logged by its size and first characters, not whole.
TEST_F(ProfileChainTest, ServerTextInTheLogIsEscapedAndRepliesAreCut) {
    ScriptedServer server;
    const std::string padding(50 * 1024, ' ');
    const std::string me = R"({"Profiles":{"player":[{"id":"me","name":"Me","avatarUrl":""}]}})";
    server.handler = [&](const httplib::Request& q, httplib::Response& r) {
        if (q.get_param_value("command") == "getPlayer") {
            r.set_content(me + padding, "application/json");
        } else {
            r.set_content(
                R"({"Profiles":{"player":[{"id":"a","name":"Asha\n[info] forged line","avatarUrl":""},)"
                R"({"id":"b","name":"\u001b[2J\u001b]0;pwned\u0007Bilal","avatarUrl":""},)"
                R"({"id":"c","name":"Chen\r","avatarUrl":""}]}})",
                "application/json");
        }
    };
    platform::LogCapture log;
    GameManager* gm = startOnline(server.url());
    ASSERT_TRUE(playStarted(gm));
    EXPECT_EQ(gm->seat(1).mName, "Asha\n[info] forged line");  // the game keeps the name as sent
    EXPECT_TRUE(log.contains("player 1: Asha\\n[info] forged line"));
    EXPECT_TRUE(log.contains("player 2: \\x1b[2J\\x1b]0;pwned\\x07Bilal"));
    for (const std::string& l : log.lines()) {
        EXPECT_EQ(l.find_first_of("\n\r\x1b\x07"), std::string::npos) << l;
        EXPECT_LT(l.size(), 300u) << l.substr(0, 80);
    }
    auto replies = log.withPrefix("reply: ");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].rfind("reply: " + std::to_string(me.size() + padding.size()) + " bytes: " + me, 0),
              0u)
        << replies[0];
    platform::Web::shutdown();
}

// A name of any length costs the table no more than a short one: it is capped when the reply is
// read, shortened on the badge as the local player's is (to what the plate holds: W is wide), and
// logged as an excerpt.
TEST_F(ProfileChainTest, AHugeNameIsCappedForTheTableAndTheLog) {
    ScriptedServer server;
    const std::string huge(600 * 1000, 'W');
    server.handler = [&](const httplib::Request& q, httplib::Response& r) {
        if (q.get_param_value("command") == "getPlayer") {
            r.set_content(R"({"Profiles":{"player":[{"id":"me","name":"Me","avatarUrl":""}]}})",
                          "application/json");
        } else {
            r.set_content(R"({"Profiles":{"player":[{"id":"a","name":")" + huge +
                              R"(","avatarUrl":""},{"id":"b","name":"Bilal","avatarUrl":""}]}})",
                          "application/json");
        }
    };
    platform::HttpLimits limits;
    limits.maxReplyBytes = 1024 * 1024;
    platform::Web::configure(limits);
    platform::LogCapture log;
    GameManager* gm = startOnline(server.url());
    ASSERT_TRUE(playStarted(gm));
    EXPECT_EQ(gm->seat(1).mName, capName(huge));
    const std::string shown = seatName(gm, 1);
    ASSERT_GT(shown.size(), 4u);
    EXPECT_EQ(shown.find_first_not_of('W'), shown.size() - 3) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const auto* text = gm->seat(1).mProfile->findChild("name")->getComponent<platform::Text>();
    EXPECT_LE(platform::measureLabelAtAnySize(shown, text->shownSize(), text->mBold, 0.0f).x,
              SeatProfiles::NAME_ROOM);
    EXPECT_EQ(seatName(gm, 2), "Bilal");
    engine().advance(5.0, 0.05);  // a few turns, each naming its seat in the log
    size_t longest = 0;
    for (const std::string& l : log.lines()) longest = std::max(longest, l.size());
    EXPECT_LT(longest, 300u);
    EXPECT_EQ(log.withPrefix("profile: a name of 600000 columns is too long").size(), 1u);
    platform::Web::shutdown();
}

// A service that takes the requests and never answers costs one deadline for the whole exchange,
// not a time-out per request: play starts with the default names soon after it passes.
TEST_F(ProfileChainTest, ASilentServiceCostsOneDeadlineForTheWholeExchange) {
    platform::Web::configure(platform::HttpLimits{});  // the game's own time-outs (15 s a request)
    ScriptedServer server;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    server.handler = [&](const httplib::Request&, httplib::Response& r) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        r.set_content("{}", "application/json");
    };
    const auto began = std::chrono::steady_clock::now();
    GameManager* gm = startOnline(server.url());
    EXPECT_TRUE(gm->progressDialog()->isShowing);
    ASSERT_TRUE(playStarted(gm));
    const auto waited = std::chrono::steady_clock::now() - began;
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_GE(waited, PROFILE_EXCHANGE_TIME - std::chrono::milliseconds(100));
    // Well before even one request's own time-out of 15 s.
    EXPECT_LT(waited, std::chrono::seconds(12));
    EXPECT_EQ(gm->seat(1).mName, "Lily");
    EXPECT_FALSE(gm->progressDialog()->isShowing);
    platform::Web::shutdown();
}

TEST_F(ProfileChainTest, AReplyAfterTheSceneWasLeftIsDropped) {
    ScriptedServer server;
    // Holds the reply back on the server's side until the scene has been left. It is atomic
    // because the handler polls it from another thread.
    std::atomic<bool> release{false};
    server.handler = [&](const httplib::Request&, httplib::Response& r) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r.set_content(R"({"Profiles":{"player":[{"id":"x","name":"Late","avatarUrl":""}]}})",
                      "application/json");
    };
    platform::LogCapture log;
    GameManager* gm = startOnline(server.url());
    ASSERT_NE(gm, nullptr);
    engine().registerScene("Elsewhere", [] { platform::SceneObject::create("nothing"); });
    engine().loadScene("Elsewhere");
    // The scene change takes effect in this step, and the old scene's manager must be gone before
    // the reply is let through.
    engine().step(0.016);
    EXPECT_EQ(GameManager::current, nullptr);
    release = true;
    engine().advance(1.0, 0.02);
    // In a normal run this line is logged after the first reply, so its absence shows that the
    // chain did not go on.
    EXPECT_FALSE(log.contains("fetchOtherPlayers"));  // the handler never ran
    EXPECT_NE(Kx_WebClient::myInstance, nullptr);     // the client lives on
    platform::Web::shutdown();
}

}  // namespace
