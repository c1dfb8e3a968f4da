// The server under clients that misbehave: silent or dripping connections, huge or endless bodies,
// floods from one address, malformed requests; and the well-behaved client served all along.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <vector>

#include "server_test_support.h"

namespace mindi::server::test {
namespace {

// Talks to a running server over raw sockets, so a test can send half a header, a false length or
// several requests at once, which an HTTP client would not allow. Replies come back as plain text,
// and the helpers pick out the error code and header lines. Each test tightens the settings it
// needs before it builds its RunningServer, then checks both that the bad connection is dealt with
// and, where it matters, that ordinary requests still succeed. This target is that ordinary
// request.
const std::string RANDOM_PLAYERS = "/webserver/Vantor_Server.php?command=getRandomPlayers&id=opp01";

// Each line in extra must bring its own \r\n, because the format adds just the blank line that
// ends the header.
std::string getRequest(const std::string& target, const std::string& extra = "") {
    return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}\r\n", target, extra);
}

std::string errorCode(const std::string& reply) {
    // Gives an empty string when the reply is not a JSON object or has no error in it, so a
    // comparison with an expected code simply fails. The error member itself must be an object,
    // since value() throws on other kinds.
    nlohmann::json document = parseJson(bodyOf(reply));
    return document.is_object() && document.contains("error") ? document["error"].value("code", "") : "";
}

bool hasHeader(const std::string& reply, const std::string& line) {
    // Looks for the whole line between two line breaks, so part of a value cannot match. Cutting
    // at end + 2 keeps the break after the last header, which would otherwise never be found. The
    // match is exact, including upper and lower case, and an unfinished header gives false.
    const std::size_t end = reply.find("\r\n\r\n");
    return end != std::string::npos &&
           reply.substr(0, end + 2).find("\r\n" + line + "\r\n") != std::string::npos;
}

// Enough descriptors for a few hundred sockets on each side, whatever the soft limit.
void raiseDescriptorLimit() {
    // A process may raise its soft limit up to the hard one without privileges. If either call
    // fails the limit stays as it was, and a shortage shows up later as a failed connection.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

class HostileTest : public ::testing::Test {
  protected:
    static ServerSettings settings() {
        ServerSettings s = loopbackSettings();
        // With two threads, a server that tied up a thread for each connection would stall at once
        // in the tests that hold many open.
        s.mThreads = 2;
        return s;
    }
    // As a member it outlives the RunningServer inside a test, so the database's directory is
    // still there while the server shuts down.
    TempDir mDir;
};

TEST_F(HostileTest, BodiesBeyondTheCapAreRefusedOnEveryMethodBeforeTheyAreRead) {
    RunningServer server(mDir.file("profiles.db"), settings());
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        SCOPED_TRACE(method);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        // A 100 MB body is announced, and not one byte of it sent: the answer cannot have waited for it.
        ASSERT_TRUE(connection.send(fmt::format(
            "{} /webserver/Vantor_Server.php?command=getPlayer&id=opp01 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Length: 104857600\r\n\r\n",
            method)));
        std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), 413) << reply;
        EXPECT_EQ(errorCode(reply), "body_too_large") << reply;
        EXPECT_TRUE(hasHeader(reply, "Connection: close")) << reply;
        // The announced body was never read. On a connection kept open, its bytes would be taken
        // for the next request.
        EXPECT_TRUE(connection.closedByPeer(10));
    }
    {
        // A chunked body has no length up front: it is cut off once it passes the cap.
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(getRequest(RANDOM_PLAYERS, "Transfer-Encoding: chunked\r\n")));
        // The size line is hexadecimal: 2000 stands for 8192 bytes. Three chunks make 24576 bytes,
        // and the closing empty chunk is never sent, so a reply can come only from the cap.
        const std::string chunk = fmt::format("2000\r\n{}\r\n", std::string(0x2000, 'x'));
        for (int i = 0; i < 3; ++i) {
            // The result is not checked, because the server may answer and close before the last
            // chunk is out.
            connection.send(chunk);
        }
        std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), 413) << reply;
        EXPECT_EQ(errorCode(reply), "body_too_large") << reply;
    }
    {
        // A small body on a GET is read past and ignored; the connection goes on.
        RawConnection connection(server.port());
        // The five bytes must be skipped. If they were left in the buffer, the second request
        // would begin with "helloGET" and be refused.
        ASSERT_TRUE(connection.send(getRequest(RANDOM_PLAYERS, "Content-Length: 5\r\n") + "hello"));
        EXPECT_EQ(statusOf(connection.readReply()), 200);
        ASSERT_TRUE(connection.send(getRequest(RANDOM_PLAYERS)));
        EXPECT_EQ(statusOf(connection.readReply()), 200);
    }
}

TEST_F(HostileTest, IdleAndDrippingConnectionsDoNotStopOtherClients) {
    // Client and server share this process, so 300 connections take about 600 descriptors.
    raiseDescriptorLimit();
    ServerSettings s = settings();
    // Long enough that nothing is rescued by a time-out while the test runs.
    s.mHeaderTimeout = std::chrono::seconds(60);
    s.mIdleTimeout = std::chrono::seconds(60);
    RunningServer server(mDir.file("profiles.db"), s);
    std::vector<std::unique_ptr<RawConnection>> hostile;
    constexpr int IDLE = 240;
    constexpr int DRIPPING = 60;
    for (int i = 0; i < IDLE + DRIPPING; ++i) {
        // Forty to an address, under the per-address cap: these stand for many machines.
        hostile.push_back(
            std::make_unique<RawConnection>(server.port(), fmt::format("127.0.1.{}", 1 + i / 40)));
        ASSERT_TRUE(hostile.back()->connected());
    }
    const std::string drip =
        "GET /webserver/Vantor_Server.php?command=getPlayer HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = IDLE; i < IDLE + DRIPPING; ++i) {
        // Sends "GET /webse" and stops in the middle of the request line. The rounds below add one
        // X each, so the line never ends and the request never becomes complete.
        hostile[static_cast<std::size_t>(i)]->send(drip.substr(0, 10));
    }

    httplib::Client client = server.client();
    // Turns a starved client into a failed request after 3 s instead of a test that hangs.
    client.set_read_timeout(3, 0);
    int served = 0;
    for (int i = 0; i < 40; ++i) {
        for (int j = IDLE; j < IDLE + DRIPPING; ++j) {
            hostile[static_cast<std::size_t>(j)]->send("X");
        }
        // Alternates between a player query and a picture, so that both kinds of work are tried
        // under the load.
        httplib::Result result =
            client.Get(i % 2 ? RANDOM_PLAYERS : "/webserver/avatars/opp03.png?width=122&height=122");
        // A failed connection gives an empty result, so it has to be tested before the status is
        // read.
        served += result && result->status == 200;
    }
    EXPECT_EQ(served, 40);
    // The hostile connections were all still open beside the served one.
    EXPECT_GE(server.server().openConnections(), IDLE + DRIPPING);
}

TEST_F(HostileTest, TheHeaderDeadlineCutsOffADripAndTheIdleTimeOutAQuietConnection) {
    ServerSettings s = settings();
    // Both limits are short and equal, so each of the three connections below ends quickly,
    // whichever limit applies to it.
    s.mHeaderTimeout = std::chrono::milliseconds(400);
    s.mIdleTimeout = std::chrono::milliseconds(400);
    RunningServer server(mDir.file("profiles.db"), s);

    RawConnection dripping(server.port());
    // The request is 96 bytes long, which takes 4.8 s at this pace, while the 400 ms deadline
    // falls after about eight bytes. Each byte makes the connection look active, so an idle
    // time-out alone would not cut it; the limit has to cover the header as a whole.
    const std::string request = getRequest(RANDOM_PLAYERS);
    bool cut = false;
    // One byte every 50 ms would take seconds to finish the header; it keeps the socket busy all along.
    for (std::size_t i = 0; i < request.size() && !cut; ++i) {
        dripping.send(request.substr(i, 1));
        // The wait for a close also sets the pace between bytes.
        cut = dripping.closedWithin(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(cut || dripping.closedByPeer(10));
    // The cut comes without a reply: there is no status to read.
    EXPECT_EQ(statusOf(dripping.readReply(0)), 0);

    // This one is served first and then goes quiet, so it is the idle time-out that ends it.
    RawConnection quiet(server.port());
    ASSERT_TRUE(quiet.send(request));
    EXPECT_EQ(statusOf(quiet.readReply()), 200);
    EXPECT_TRUE(quiet.closedByPeer(10));

    // Never sends anything, not even the start of a header, and must still be closed.
    RawConnection silent(server.port());
    EXPECT_TRUE(silent.closedByPeer(10));
}

TEST_F(HostileTest, OneAddressMayHoldOnlySoManyConnectionsAndTheServerSoManyInAll) {
    ServerSettings s = settings();
    s.mMaxConnectionsPerAddress = 8;
    s.mMaxConnections = 20;
    RunningServer server(mDir.file("profiles.db"), s);
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 8; ++i) {
        flood.push_back(std::make_unique<RawConnection>(server.port(), "127.0.2.7"));
    }
    RawConnection ninth(server.port(), "127.0.2.7");
    // Nothing was sent on this connection, so the refusal comes on connecting and does not wait
    // for a request.
    std::string refused = ninth.readReply();
    EXPECT_EQ(statusOf(refused), 503) << refused;
    EXPECT_EQ(errorCode(refused), "too_many_connections") << refused;
    EXPECT_TRUE(ninth.closedByPeer(10));
    // The eight are served, and so is everyone else.
    ASSERT_TRUE(flood[0]->send(getRequest(RANDOM_PLAYERS)));
    EXPECT_EQ(statusOf(flood[0]->readReply()), 200);
    RawConnection other(server.port(), "127.0.0.1");
    ASSERT_TRUE(other.send(getRequest(RANDOM_PLAYERS)));
    EXPECT_EQ(statusOf(other.readReply()), 200);

    // Twenty in all: from other addresses, eleven more fit and the next is turned away.
    std::vector<std::unique_ptr<RawConnection>> many;
    // The eight from the flood and the one called other are still open, which makes nine; eleven
    // more bring it to exactly 20. Each uses an address of its own, so the limit per address plays
    // no part.
    for (int i = 0; i < 11; ++i) {
        many.push_back(std::make_unique<RawConnection>(server.port(), fmt::format("127.0.3.{}", 1 + i)));
    }
    ASSERT_TRUE(many.back()->send(getRequest(RANDOM_PLAYERS)));
    EXPECT_EQ(statusOf(many.back()->readReply()), 200);
    // The first connection from this address, so the limit in question is the total, and the error
    // code must say so.
    RawConnection tooMany(server.port(), "127.0.4.1");
    std::string busy = tooMany.readReply();
    EXPECT_EQ(statusOf(busy), 503) << busy;
    EXPECT_EQ(errorCode(busy), "server_busy") << busy;

    // Places come back when connections close.
    flood.clear();
    bool admitted = false;
    // The server learns of the closed connections in its own time, so a refusal right after
    // clear() is no failure. With 20 ms between attempts, the pauses alone allow it about 2 s.
    for (int attempt = 0; attempt < 100 && !admitted; ++attempt) {
        RawConnection again(server.port(), "127.0.2.7");
        again.send(getRequest(RANDOM_PLAYERS));
        admitted = statusOf(again.readReply()) == 200;
        if (!admitted) usleep(20 * 1000);
    }
    EXPECT_TRUE(admitted);
}

TEST_F(HostileTest, KeptAliveConnectionsLastAndPipelinedRequestsAreAnsweredInOrder) {
    RunningServer server(mDir.file("profiles.db"), settings());
    RawConnection connection(server.port());
    // A long run on a single connection, so a small cap on requests per connection would show as a
    // close.
    for (int i = 0; i < 250; ++i) {
        ASSERT_TRUE(connection.send(getRequest(RANDOM_PLAYERS)));
        std::string reply = connection.readReply();
        ASSERT_EQ(statusOf(reply), 200) << "request " << i << ": " << reply;
        ASSERT_FALSE(hasHeader(reply, "Connection: close")) << "request " << i;
    }
    // Three requests in one send. Their answers differ in kind (JSON for opp02, a picture, a 404),
    // so a swap in the order cannot go unnoticed.
    ASSERT_TRUE(connection.send(getRequest("/webserver/Vantor_Server.php?command=getPlayer&id=opp02") +
                                getRequest("/webserver/avatars/opp02.png?width=40&height=40") +
                                getRequest("/webserver/nowhere")));
    std::string first = connection.readReply();
    std::string second = connection.readReply();
    std::string third = connection.readReply();
    EXPECT_EQ(statusOf(first), 200);
    EXPECT_EQ(parseJson(bodyOf(first))["Profiles"]["player"][0]["id"], "opp02") << first;
    EXPECT_EQ(statusOf(second), 200);
    // The message prints just the start of the reply, since what follows is binary.
    EXPECT_TRUE(hasHeader(second, "Content-Type: image/png")) << second.substr(0, 200);
    EXPECT_EQ(statusOf(third), 404);
    EXPECT_EQ(errorCode(third), "not_found");
}

TEST_F(HostileTest, HeadAnswersTheHeaderOnly) {
    RunningServer server(mDir.file("profiles.db"), settings());
    RawConnection connection(server.port());
    const std::string avatar = "/webserver/avatars/opp04.png?width=122&height=122";
    // An ordinary GET comes first, to learn the length that HEAD must announce.
    ASSERT_TRUE(connection.send(getRequest(avatar)));
    std::string full = connection.readReply();
    ASSERT_EQ(statusOf(full), 200);
    // The GET sent along behind the HEAD is the detector: if picture bytes followed the header,
    // the text after it would not start with a status line.
    ASSERT_TRUE(connection.send(fmt::format("HEAD {} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", avatar) +
                                getRequest(RANDOM_PLAYERS)));
    // The length of the picture, and no picture: the next reply follows straight after the header.
    std::string all = connection.readUntil([](const std::string& in) {
        // readReply() is not used here, because the HEAD reply announces a length whose bytes
        // never come. The condition skips the first header and waits until a complete reply stands
        // behind it.
        return in.find("\r\n\r\n") != std::string::npos &&
               RawConnection::replyLength(in.substr(in.find("\r\n\r\n") + 4)) > 0;
    });
    const std::string head = all.substr(0, all.find("\r\n\r\n") + 4);
    EXPECT_EQ(statusOf(head), 200);
    EXPECT_TRUE(hasHeader(head, fmt::format("Content-Length: {}", bodyOf(full).size()))) << head;
    EXPECT_EQ(statusOf(all.substr(head.size())), 200) << all.substr(head.size(), 100);
}

TEST_F(HostileTest, MalformedRequestsGetAJsonErrorAndAClose) {
    RunningServer server(mDir.file("profiles.db"), settings());
    struct Case {
        std::string mRequest;
        int mStatus;
        std::string mCode;
    };
    // In order: no request line at all, a header line without a colon, a header of over 9000
    // bytes, and a negative length. The over-long header has a status and code of its own.
    const std::vector<Case> cases = {
        {"THIS IS NOT HTTP\r\n\r\n", 400, "bad_request"},
        {"GET /webserver/Vantor_Server.php HTTP/1.1\r\nHost: a\r\nBroken header line\r\n\r\n", 400,
         "bad_request"},
        {getRequest(RANDOM_PLAYERS, "X-Padding: " + std::string(9000, 'p') + "\r\n"), 431,
         "header_too_large"},
        {getRequest(RANDOM_PLAYERS, "Content-Length: -5\r\n"), 400, "bad_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mRequest.substr(0, 60));
        // A new connection for each case, since the one before was closed by the server.
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(c.mRequest));
        std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), c.mStatus) << reply;
        EXPECT_EQ(errorCode(reply), c.mCode) << reply;
        EXPECT_TRUE(connection.closedByPeer(10));
    }
}

TEST_F(HostileTest, StoppingEndsTheServerWhileConnectionsAreOpen) {
    // Declared outside the inner block so that the clients outlive the server. Any close seen at
    // the end therefore comes from the server's side.
    std::vector<std::unique_ptr<RawConnection>> open;
    {
        RunningServer server(mDir.file("profiles.db"), settings());
        for (int i = 0; i < 20; ++i) {
            open.push_back(std::make_unique<RawConnection>(server.port()));
        }
        open[0]->send(getRequest(RANDOM_PLAYERS));
        EXPECT_EQ(statusOf(open[0]->readReply()), 200);
        // The server now has connections in three states when it stops: one served and kept alive,
        // one in the middle of a request and eighteen that have sent nothing.
        open[1]->send("GET /webserver/Vantor");  // half a request
    }                                            // stop() and run() returning are what this waits for
    for (auto& connection : open) {
        EXPECT_TRUE(connection->closedByPeer(10));
    }
}

}  // namespace
}  // namespace mindi::server::test
