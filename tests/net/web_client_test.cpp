// The one HTTP client against a loopback server: what reaches a callback, and the single
// instance across scene loads.
#include "net/web_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/engine.h"
#include "platform/web.h"

using platform::engine;

namespace {

// A loopback port nobody listens on: bound by a plain socket, then released.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it took.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Stays 0 if any of the socket calls fails.
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Gives each test a fresh engine, short time limits and a real HTTP server on its own thread.
// Requests go out through the client component, and the test drives frames itself with settle()
// until they are done.
class WebClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Engine::reset();
        platform::HttpLimits limits;
        limits.connectTimeoutMs = 1000;
        limits.totalTimeoutMs = 1500;
        platform::Web::configure(limits);
        mServer.Get("/ok", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("hello", "text/plain");
        });
        mServer.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("{\"error\":\"no such player\"}", "application/json");
        });
        // Binding happens on the test's thread, so mPort is known before any request is built.
        // listen_after_bind() blocks until stop(), hence the thread; the loop after it waits until
        // the server really runs.
        mPort = mServer.bind_to_any_port("127.0.0.1");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        while (!mServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // The client side is shut down while the server still exists. stop() must come before
        // join(), since it is what makes listen_after_bind() return; without it join() would wait
        // forever.
        platform::Web::shutdown();
        mServer.stop();
        mThread.join();
        platform::Engine::reset();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }
    Kx_WebClient* makeClient() {
        return platform::SceneObject::create("WebClient")->addComponent<Kx_WebClient>();
    }
    // Runs frames until no request is left in flight (bounded: the client's time-out is 1.5 s).
    bool settle() {
        // 3000 rounds of at least 1 ms give 3 s or more, twice the request limit, so a false
        // result means a request is stuck and not merely slow.
        for (int i = 0; i < 3000 && platform::Web::pending() > 0; ++i) {
            engine().step(0.016);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return platform::Web::pending() == 0;
    }

    httplib::Server mServer;
    int mPort = 0;
    std::thread mThread;
};

// The callback receives text only, never a status: the 404 body arrives just like the 200 body,
// and a refused connection looks the same as an invalid address.
TEST_F(WebClientTest, CallbackGetsTheBodyWhateverTheStatusAndEmptyTextWhenTheNetworkFails) {
    int closedPort = freePort();
    struct Case {
        std::string what;
        std::string url;
        std::string body;
    } cases[] = {
        {"200", url("/ok"), "hello"},
        {"404 with a body", url("/missing"), "{\"error\":\"no such player\"}"},
        {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/ok", ""},
        {"not an address", "not a url", ""},
    };
    Kx_WebClient* client = makeClient();
    for (auto& c : cases) {
        int calls = 0;
        std::optional<std::string> got;
        // The lambda writes to locals of this round, so the request has to finish before the round
        // ends.
        client->GET(c.url, [&](const std::string& r) {
            ++calls;
            got = r;
        });
        ASSERT_TRUE(settle()) << c.what;
        // One more frame after the last request has ended, so that a late or repeated callback
        // would show in the count.
        engine().step(0.016);
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(got.value_or("<none>"), c.body) << c.what;
    }
}

TEST_F(WebClientTest, GetWithoutCallbackCompletes) {
    Kx_WebClient* client = makeClient();
    client->GET(url("/ok"), {});
    ASSERT_TRUE(settle());
    engine().step(0.016);
    // No routine may stay behind when there is no callback to hand the result to.
    EXPECT_EQ(engine().routineCount(), 0u);
}

TEST_F(WebClientTest, ASecondClientInALaterSceneLeavesTheFirst) {
    engine().registerScene("First", [this] { makeClient(); });
    engine().registerScene("Second", [this] { makeClient(); });
    engine().loadSceneNow("First");
    engine().step(0.016);
    Kx_WebClient* first = Kx_WebClient::myInstance;
    ASSERT_NE(first, nullptr);
    engine().loadSceneNow("Second");
    engine().step(0.016);
    auto clients = engine().findComponents<Kx_WebClient>(true);
    // Both scenes create a client, so a count of one proves that a copy was removed, and the
    // pointer checks prove that the older one stayed.
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0], first);
    EXPECT_EQ(Kx_WebClient::myInstance, first);
    EXPECT_EQ(Kx_WebClient::find(), first);
    // And it still works after the scene change.
    std::string got;
    first->GET(url("/ok"), [&](const std::string& r) { got = r; });
    ASSERT_TRUE(settle());
    engine().step(0.016);
    EXPECT_EQ(got, "hello");
}

}  // namespace
