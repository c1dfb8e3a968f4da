// The WebSocket client against a real server on this machine: what it opens, what it refuses, how it
// tells a caller why a socket closed, and that what a caller sees changes only when it is polled.
#include "platform/websocket.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "echo_server.h"

namespace {

using platform::SocketState;
using platform::WebSocket;
using socket_test::EchoServer;

// Polls like a frame loop until pred holds; the bound only stops a broken run.
bool pollUntil(const std::function<bool()>& pred, std::chrono::seconds bound = std::chrono::seconds(10)) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the first poll, so one that already holds returns true with
    // nothing polled. Running out of time returns false, which callers turn into a failure.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        WebSocket::pollAll();
    }
    return true;
}

// The client's polling, waker and shutdown are static and so shared by the tests; shutting down
// after each one keeps its sockets out of the next. The URL test opens nothing and does without
// this fixture.
class WebSocketTest : public ::testing::Test {
  protected:
    void TearDown() override { WebSocket::shutdown(); }
};

TEST(WebSocketUrlTest, ReadsOnlyWhatTheRulesAllow) {
    struct Case {
        const char* url;
        bool ok;
        const char* text;  // as written back, or a word of the reason
    };
    const Case cases[] = {
        {"wss://cards.example.org/table", true, "wss://cards.example.org/table"},
        {"WSS://Cards.Example.ORG:443/table", true, "wss://cards.example.org/table"},
        {"wss://cards.example.org:8443", true, "wss://cards.example.org:8443/"},
        {"wss://cards.example.org?x=1", true, "wss://cards.example.org/?x=1"},
        {"ws://127.0.0.1:8090/table", true, "ws://127.0.0.1:8090/table"},
        {"ws://127.3.4.5/table", true, "ws://127.3.4.5/table"},
        {"ws://localhost:9/table", true, "ws://localhost:9/table"},
        {"ws://[::1]:8090/table", true, "ws://[::1]:8090/table"},
        {"wss://[2001:db8::1]/table", true, "wss://[2001:db8::1]/table"},
        {"ws://cards.example.org/table", false, "only to this machine"},
        {"ws://10.0.0.1/table", false, "only to this machine"},
        {"ws://127.0.0.1.example.org/table", false, "only to this machine"},
        {"https://cards.example.org/table", false, "scheme"},
        {"cards.example.org/table", false, "scheme"},
        {"wss://user:pw@cards.example.org/table", false, "password"},
        {"wss://cards.example.org/table#x", false, "fragment"},
        {"wss://cards.example.org:0/table", false, "port"},
        {"wss://cards.example.org:70000/table", false, "port"},
        {"wss://cards.example.org:/table", false, "port"},
        {"wss://cards.exa mple.org/table", false, "blank"},
        {"wss://cards_example.org/table", false, "host"},
        {"wss:///table", false, "no host"},
        {"wss://[::1/table", false, "]"},
        {"", false, "empty"},
    };
    for (const Case& c : cases) {
        std::string why;
        auto u = platform::parseWebSocketUrl(c.url, &why);
        EXPECT_EQ(u.has_value(), c.ok) << c.url << ": " << why;
        // The text is compared only if the outcome was the expected one; a wrong outcome has
        // already been reported above.
        if (u && c.ok) {
            EXPECT_EQ(u->text(), c.text) << c.url;
        } else if (!u && !c.ok) {
            EXPECT_NE(why.find(c.text), std::string::npos) << c.url << ": " << why;
        }
    }
}

TEST_F(WebSocketTest, EchoesInOrderWhatWasSentBeforeAndAfterItOpened) {
    EchoServer server;
    // Atomic, so that the waker may run on another thread than the test's.
    std::atomic<int> wakes{0};
    WebSocket::setWaker([&] { ++wakes; });
    auto ws = WebSocket::connect(server.url());
    // No race with a fast server: the state can change only in a poll, and none has run yet.
    EXPECT_EQ(ws->state(), SocketState::Connecting);
    // Sending is allowed while still connecting. These two must be kept and go out ahead of what
    // is sent after the opening.
    ASSERT_TRUE(ws->send("one"));
    ASSERT_TRUE(ws->send("two"));
    ASSERT_TRUE(pollUntil([&] { return ws->isOpen(); })) << ws->error();
    for (int i = 3; i <= 50; ++i) ws->send(std::to_string(i));
    std::vector<std::string> got;
    ASSERT_TRUE(pollUntil([&] {
        while (auto m = ws->receive()) got.push_back(*m);
        // 2 early messages and the 48 numbered 3 to 50 make 50, so number i ends up at index i -
        // 1.
        return got.size() == 50;
    }));
    EXPECT_EQ(got[0], "one");
    EXPECT_EQ(got[1], "two");
    for (int i = 3; i <= 50; ++i) EXPECT_EQ(got[static_cast<size_t>(i - 1)], std::to_string(i));
    EXPECT_GT(wakes.load(), 0) << "a message wakes a resting frame loop";
    // The waker refers to the local counter and has to go before the counter does.
    WebSocket::setWaker(nullptr);
    // The caller's own close takes effect at once, without a poll, and leaves the error empty: an
    // error text means that something else ended the connection.
    ws->close();
    EXPECT_TRUE(ws->isClosed());
    EXPECT_TRUE(ws->error().empty());
    EXPECT_FALSE(ws->send("after"));
}

TEST_F(WebSocketTest, NothingChangesBetweenPolls) {
    EchoServer server;
    auto ws = WebSocket::connect(server.url("localhost"));
    ASSERT_TRUE(pollUntil([&] { return ws->isOpen(); })) << ws->error();
    ws->send("hello");
    // A slow echo cannot fail the next check, since no message is visible before a poll in either
    // case; the wait only gives a wrong early delivery time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the echo is back by now, or soon
    EXPECT_FALSE(ws->hasMessage()) << "the reply waits for a poll";
    ASSERT_TRUE(pollUntil([&] { return ws->hasMessage(); }));
    EXPECT_EQ(*ws->receive(), "hello");
}

TEST_F(WebSocketTest, SaysWhyItClosed) {
    EchoServer server;
    struct Case {
        const char* say;  // what the client sends once open; empty: nothing
        const char* why;
    };
    // Each text ends its connection, so each case opens a new one. The answer to big is 2^20 + 10
    // = 1048586 bytes, which the client must refuse as too large.
    for (const Case& c :
         {Case{"close", "closed by the server (1001: server stops)"}, Case{"big", "message too large"},
          Case{"binary", "the server sent a binary message"}}) {
        auto ws = WebSocket::connect(server.url());
        ws->send(c.say);
        ASSERT_TRUE(pollUntil([&] { return ws->isClosed(); })) << c.say;
        EXPECT_EQ(ws->error(), c.why) << c.say;
        // The message that broke the rules is not handed to the caller either.
        EXPECT_FALSE(ws->hasMessage());
    }

    auto cut = WebSocket::connect(server.url());
    // Waiting for the opening makes sure an established connection is cut, not a handshake.
    ASSERT_TRUE(pollUntil([&] { return cut->isOpen(); }));
    // The server shuts the TCP stream down without a close frame, so there is no code or reason to
    // report, unlike in the close case.
    server.cutAll();
    ASSERT_TRUE(pollUntil([&] { return cut->isClosed(); }));
    EXPECT_EQ(cut->error(), "connection lost");
}

TEST_F(WebSocketTest, RefusesWhatItMayNotOrCannotReach) {
    // No server on the port any more.
    int freePort;
    {
        // A short-lived server finds a free port, and the end of the scope stops it before the
        // client tries that port.
        EchoServer gone;
        freePort = gone.port();
    }
    auto refused = WebSocket::connect("ws://127.0.0.1:" + std::to_string(freePort) + "/table");
    ASSERT_TRUE(pollUntil([&] { return refused->isClosed(); }));
    EXPECT_NE(refused->error().find("connection refused"), std::string::npos) << refused->error();

    auto notAllowed = WebSocket::connect("ws://cards.example.org/table");
    // The refusal is there without a poll, and connect still returns a socket object that can be
    // asked for its reason.
    EXPECT_TRUE(notAllowed->isClosed()) << "refused before any connection is tried";
    EXPECT_NE(notAllowed->error().find("only to this machine"), std::string::npos);
    EXPECT_FALSE(notAllowed->send("x"));

    // An HTTP server that is no WebSocket's.
    boost::asio::io_context ioc;
    // Port 0 lets the system choose. The acceptor listens from here on, so the client may connect
    // before the thread below reaches accept.
    socket_test::tcp::acceptor http(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::thread answer([&] {
        socket_test::tcp::socket s(ioc);
        http.accept(s);
        boost::beast::flat_buffer b;
        boost::beast::http::request<boost::beast::http::string_body> req;
        // A WebSocket opens with an ordinary HTTP request, so a plain HTTP parser can read it.
        boost::beast::http::read(s, b, req);
        // 11 stands for HTTP/1.1. A 404 in place of the switch of protocols is what the client
        // must report as declined.
        boost::beast::http::response<boost::beast::http::string_body> res{
            boost::beast::http::status::not_found, 11};
        res.body() = "no";
        res.prepare_payload();
        boost::beast::http::write(s, res);
    });
    auto declined =
        WebSocket::connect("ws://127.0.0.1:" + std::to_string(http.local_endpoint().port()) + "/table");
    ASSERT_TRUE(pollUntil([&] { return declined->isClosed(); }));
    // The thread serves one request and ends. It uses the local acceptor and context, so it has to
    // finish before they go.
    answer.join();
    EXPECT_NE(declined->error().find("declined"), std::string::npos) << declined->error();
}

TEST_F(WebSocketTest, WssVerifiesThePeer) {
    // The process id keeps test runs going on side by side out of each other's directory.
    const std::string dir = ::testing::TempDir() + "/ws-tls-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    socket_test::TestCertificate cert(dir);
    EchoServer server(&cert);

    // A certificate no trust store knows: no connection.
    WebSocket::shutdown();
    ::setenv("SSL_CERT_FILE", (dir + "/none.pem").c_str(), 1);
    // The file none.pem is never written, so nothing vouches for the certificate even though the
    // host name fits it.
    auto untrusted = WebSocket::connect(server.url("localhost"));
    ASSERT_TRUE(pollUntil([&] { return untrusted->isClosed(); }));
    EXPECT_NE(untrusted->error().find("no secure connection"), std::string::npos) << untrusted->error();

    // Trusted, but for other names: no connection either.
    WebSocket::shutdown();
    ::setenv("SSL_CERT_FILE", cert.certFile.c_str(), 1);
    // The same server is reached by its address, while the certificate names localhost alone; now
    // that it is trusted, only the name check can refuse it.
    auto wrongName = WebSocket::connect(server.url("127.0.0.1"));
    ASSERT_TRUE(pollUntil([&] { return wrongName->isClosed(); }));
    EXPECT_NE(wrongName->error().find("no secure connection"), std::string::npos) << wrongName->error();

    // Trusted and for this name: it opens and echoes.
    auto trusted = WebSocket::connect(server.url("localhost"));
    // The trust settings are those of the refused attempt before; just the host in the URL
    // differs.
    trusted->send("over tls");
    std::optional<std::string> got;
    // A closed socket ends the wait as well, so a failed handshake shows at once and its error
    // text stands in for the missing message below.
    ASSERT_TRUE(pollUntil([&] { return (got = trusted->receive()).has_value() || trusted->isClosed(); }));
    EXPECT_EQ(got.value_or(trusted->error()), "over tls");
    // Ends the client while the certificate file still exists. The teardown calls shutdown again,
    // so a second call must do no harm.
    WebSocket::shutdown();
    ::unsetenv("SSL_CERT_FILE");
    std::filesystem::remove_all(dir);
}

TEST_F(WebSocketTest, DroppingTheSocketClosesTheConnection) {
    EchoServer server;
    {
        // The only reference to this socket ends with the block, with no call to close.
        auto ws = WebSocket::connect(server.url());
        ASSERT_TRUE(pollUntil([&] { return ws->isOpen(); }));
    }
    // The server's side reads the close; a new connection still works after it.
    auto again = WebSocket::connect(server.url());
    again->send("still here");
    std::optional<std::string> got;
    ASSERT_TRUE(pollUntil([&] { return (got = again->receive()).has_value(); }));
    EXPECT_EQ(*got, "still here");
    // The server counts a connection before serving it, so the echo proves both are counted. A
    // third would mean that the dropped socket had connected again.
    EXPECT_EQ(server.accepted(), 2);
}

}  // namespace
