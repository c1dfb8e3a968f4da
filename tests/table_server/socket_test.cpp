// The table server over real WebSocket connections: scripted clients play whole tables with computer
// seats while every byte each of them receives is recorded, and no card reaches a seat (or a spectator)
// before it may know it; the upgrade's checks (path, Origin), message and address caps.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "secrecy_check.h"
#include "ws_support.h"

namespace mindi::table::test {
namespace {

using server::test::TempDir;

// Takes the id from the first "table" message, or gives an empty string if there is none. The test
// needs it to find the table's record in the store once the server is gone.
std::string tableIdIn(const std::vector<std::string>& frames) {
    for (const std::string& f : frames) {
        const json m = json::parse(f, nullptr, false);
        if (m.value("type", "") == "table") return m.value("table", "");
    }
    return "";
}

// Plays two real matches, keeps every frame each client got, then judges those frames against the
// stored record with secrecyViolations. The server and clients live in an inner block, so what is
// needed afterwards is copied into the variables declared ahead of it.
TEST(TableSocket, NoCardReachesASeatOrASpectatorBeforeItMayKnowIt) {
    TempDir dir;
    const std::string db = "sqlite:" + dir.file("tables.db");
    std::vector<StoredEvent> record;
    std::string tableId;
    std::vector<std::vector<std::string>> received(3);
    std::vector<int> seats(3);
    std::vector<std::string> watched;
    {
        ServiceSettings settings = fastSettings();
        // fastSettings leaves 8000 ms between matches, which costs a manual loop nothing but would
        // be waited out here.
        settings.mPace.mBetweenMatches = Millis(200);  // real time here
        LiveServer server(db, settings);
        std::vector<std::unique_ptr<Bot>> bots;
        for (const char* name : {"Asha", "Ravi", "Meera"})
            bots.push_back(std::make_unique<Bot>(server.port(), name));
        for (auto& bot : bots) bot->hello();
        // A private table in hide mode: three people and a computer, and a spectator by code.
        bots[0]->mClient.send(json{{"type", "create_table"}, {"mode", "hide"}, {"level", "strong"}});
        const std::string code = bots[0]->mClient.nextOf("table").value("code", "");
        ASSERT_EQ(code.size(), 6u);
        // Starts at 1 because the first bot already sits at the table it created. Each joiner
        // hears the table back before the next one asks.
        for (int i = 1; i < 3; ++i) {
            bots[static_cast<std::size_t>(i)]->mClient.send(json{{"type", "join_table"}, {"code", code}});
            ASSERT_TRUE(bots[static_cast<std::size_t>(i)]->mClient.nextOf("table").is_object());
        }
        WsClient spectator(server.port());
        spectator.send(json{{"type", "hello"}, {"version", 1}, {"name", "Onlooker"}});
        ASSERT_TRUE(spectator.nextOf("welcome").is_object());
        spectator.send(json{{"type", "watch"}, {"code", code}});
        ASSERT_TRUE(spectator.nextOf("table").is_object());
        // The bots are set going before the start is sent, so they are ready to answer when the
        // first turn comes.
        for (auto& bot : bots) bot->run(2);
        bots[0]->mClient.send(json{{"type", "start"}});
        for (auto& bot : bots) {
            bot->join();
            EXPECT_TRUE(bot->mDone) << bot->mName << " did not see two matches end";
        }
        // Frames and seats are read only after every bot has been joined, when they no longer
        // change. The seat each bot was really given is used, not its index.
        for (std::size_t i = 0; i < bots.size(); ++i) {
            received[i] = bots[i]->mClient.frames();
            seats[i] = bots[i]->mSeat;
        }
        // The spectator saw both matches too.
        for (int over = 0; over < 2;) {
            // Any event but "matchOver" adds 0, so the loop reads on through both matches. The
            // limit of 20 seconds is for each event, so a table that goes quiet fails the test and
            // does not hang it.
            const json e = spectator.nextOf("event", std::chrono::seconds(20));
            ASSERT_TRUE(e.is_object()) << "the spectator stopped hearing the table";
            over += e["event"].value("type", "") == "matchOver";
        }
        watched = spectator.frames();
        tableId = tableIdIn(received[0]);
    }
    // Opens the same database file after the block has ended, so the record is read back from what
    // was stored, not from the server's memory.
    TableStore store(openSqlDb(db));
    record = store.events(tableId);
    // Guards against an empty pass: frames that name no card raise no violation, so a table that
    // hardly played would look faultless.
    ASSERT_GT(record.size(), 100u);
    std::size_t events = 0;
    for (std::size_t i = 0; i < received.size(); ++i) {
        // Searches the raw text, so it relies on frames being written without spaces, as dump()
        // does by default. A frame counts once at most.
        for (const std::string& f : received[i]) events += f.find("\"type\":\"event\"") != std::string::npos;
        const auto violations = secrecyViolations(record, seats[i], received[i]);
        // The message is evaluated only when the expectation fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(violations.empty()) << violations.size() << " violations, first: " << violations.front();
    }
    // A sum over the three players, more than 100 events each on average; one player alone could
    // have fewer.
    EXPECT_GT(events, 3 * 100u);
    // Seat -1 is credited with no dealt hand, so only cards drawn, played, turned up or taken in a
    // trick are allowed to it.
    const auto violations = secrecyViolations(record, -1, watched);
    EXPECT_TRUE(violations.empty()) << violations.size() << " violations, first: " << violations.front();
    // The check itself sees a leak: another seat's dealt hand in a frame is one.
    std::vector<std::string> leaked = received[1];
    for (const StoredEvent& e : record) {
        if (e.mKind != "dealt") continue;
        // The stored deal holds all the hands. Sent as an event with its own seq, it first moves
        // the check on to that deal, so the seat's own cards are allowed and the other hands are
        // what it reports.
        leaked.insert(leaked.begin() + 8,
                      json{{"type", "event"}, {"seq", e.mSeq}, {"event", json::parse(e.mBody)}}.dump());
        break;
    }
    EXPECT_FALSE(secrecyViolations(record, seats[1], leaked).empty());
}

TEST(TableSocket, TheUpgradeIsCheckedForPathAndOrigin) {
    TempDir dir;
    TableServerSettings settings;
    settings.mAllowedOrigins = {"https://cards.example.org"};
    LiveServer server("sqlite:" + dir.file("tables.db"), fastSettings(), settings);
    // One request and its two expected outcomes: whether the WebSocket client connects, and the
    // HTTP status a raw request gets.
    struct Case {
        const char* path;
        const char* origin;
        bool connects;
        int status;
    };
    // A query does not spoil the path, and a missing Origin is accepted. The allowed origin
    // matches despite capitals and a trailing slash; a loopback page passes without being listed,
    // while "null" is refused.
    for (const Case& c :
         {Case{"/table", "", true, 101}, Case{"/table?x=1", "", true, 101}, Case{"/other", "", false, 404},
          Case{"/table", "https://evil.example.com", false, 403},
          Case{"/table", "https://cards.example.org", true, 101},
          Case{"/table", "HTTPS://Cards.Example.org/", true, 101},
          Case{"/table", "http://127.0.0.1:8000", true, 101}, Case{"/table", "null", false, 403}}) {
        WsClient client(server.port(), {c.path, c.origin, "127.0.0.1"});
        EXPECT_EQ(client.connected(), c.connects) << c.path << " " << c.origin;
        // What a refused client is told, read off the wire.
        server::test::RawConnection raw(server.port());
        // An empty origin leaves the header out altogether instead of sending it blank. The last
        // \r\n is the empty line that ends the request.
        raw.send(
            fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n{}\r\n",
                        c.path, c.origin[0] ? fmt::format("Origin: {}\r\n", c.origin) : std::string()));
        // Stops at the end of the headers, since an accepted upgrade leaves the connection open
        // and no close would mark the end.
        const std::string reply =
            raw.readUntil([](const std::string& in) { return in.find("\r\n\r\n") != std::string::npos; });
        EXPECT_EQ(server::test::statusOf(reply), c.status) << c.path << " " << c.origin << ": " << reply;
    }
    // Not an upgrade at all: told where it is.
    server::test::RawConnection plain(server.port());
    plain.send("GET /table HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(server::test::statusOf(plain.readReply()), 426);
}

TEST(TableSocket, ABadFrameGetsAnErrorAndAnOversizedOneClosesTheConnection) {
    TempDir dir;
    LiveServer server("sqlite:" + dir.file("tables.db"));
    WsClient client(server.port());
    ASSERT_TRUE(client.connected());
    // The text is a well-formed ping, so what is refused is the way it is sent, not its content.
    client.send("{\"type\":\"ping\"}", true);
    EXPECT_EQ(client.nextOf("error").value("code", ""), "bad_message");
    client.send(std::string("not json"));
    EXPECT_EQ(client.nextOf("error").value("code", ""), "bad_message");
    // The echoed ref ties the answer to this ping; a pong without it would read as 0 and fail.
    client.send(json{{"type", "ping"}, {"ref", 3}});
    EXPECT_EQ(client.nextOf("pong").value("ref", 0), 3) << "the connection is kept after a refusal";
    // One byte over the limit. It comes last because it ends the connection the earlier steps
    // share.
    client.send(std::string(MAX_MESSAGE_BYTES + 1, ' '));
    EXPECT_TRUE(client.closedWithin(std::chrono::seconds(10)));
}

TEST(TableSocket, AConnectionThatDoesNotUpgradeInTimeIsClosed) {
    TempDir dir;
    TableServerSettings settings;
    settings.mHandshakeTimeout = std::chrono::milliseconds(200);
    LiveServer server("sqlite:" + dir.file("tables.db"), fastSettings(), settings);
    server::test::RawConnection silent(server.port());
    EXPECT_TRUE(silent.closedByPeer(10)) << "a connection that sends nothing";
    server::test::RawConnection dripping(server.port());
    bool closed = false;
    // The closing empty line is left out, so the request stays incomplete even after its last
    // byte.
    const std::string request = "GET /table HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n";
    // The 58 bytes at up to 50 ms each take about 2.9 s, well past the 200 ms allowed. The loop
    // ends at the first sign of a close, so nothing more is sent after it.
    for (std::size_t i = 0; i < request.size() && !closed; ++i) {
        dripping.send(request.substr(i, 1));
        closed = dripping.closedWithin(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(closed || dripping.closedByPeer(10)) << "one that sends its upgrade a byte at a time";
}

TEST(TableSocket, OneAddressMayHoldOnlySoManyConnections) {
    TempDir dir;
    TableServerSettings settings;
    settings.mMaxConnectionsPerAddress = 3;
    LiveServer server("sqlite:" + dir.file("tables.db"), fastSettings(), settings);
    // Owning the clients here keeps their connections open, and so counted, until one is dropped
    // below.
    std::vector<std::unique_ptr<WsClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(
            std::make_unique<WsClient>(server.port(), WsClient::Options{"/table", "", "127.0.0.2"}));
        EXPECT_TRUE(held.back()->connected());
    }
    WsClient fourth(server.port(), {"/table", "", "127.0.0.2"});
    EXPECT_FALSE(fourth.connected());
    WsClient other(server.port(), {"/table", "", "127.0.0.3"});
    EXPECT_TRUE(other.connected()) << "another address is not held back";
    held.pop_back();
    // The place comes free once the server has seen the connection go.
    bool admitted = false;
    // The server notices a close in its own time, so a refusal is retried after 20 ms, up to 100
    // times, before the test gives up.
    for (int i = 0; i < 100 && !admitted; ++i) {
        WsClient again(server.port(), {"/table", "", "127.0.0.2"});
        admitted = again.connected();
        if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(admitted);
}

}  // namespace
}  // namespace mindi::table::test
