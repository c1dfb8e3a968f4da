// The mindi-table-server program itself: its flags and exit codes, its start and clean stop, one server
// per SQLite database, a restart after SIGKILL that resumes the table, and three servers on one
// PostgreSQL database where a table of one killed mid-match is taken over by another within seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "child_process.h"
#include "server/table_replay.h"
#include "wallet/wallet.h"
#include "ws_support.h"

namespace mindi::table::test {
namespace {

using server::test::TempDir;

const std::vector<std::string> FAST = {"--port", "0", "--pace-scale", "0"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(TableProgram, FlagsAreCheckedWithOneLineAndExitTwo) {
    ServerProcess help({"--help"});
    EXPECT_EQ(help.wait(10), 0);
    EXPECT_NE(help.out().find("Usage: mindi-table-server"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Case& c :
         {Case{{"--nonsense"}, "unknown option '--nonsense'"},
          Case{{"--turn-time", "0"}, "--turn-time must be seconds from 1 to 600"},
          Case{{"--turn-time", "1e3"}, "--turn-time must be seconds"},
          Case{{"--pace-scale", "-1"}, "--pace-scale must be a number from 0 to 10"},
          Case{{"--public-url", "http://x/table"}, "--public-url must be a ws:// or wss:// URL"},
          Case{{"--allow-origin", "cards.example.org"}, "--allow-origin must be an http"},
          Case{{"--bind", "0.0.0.0"}, "refusing plain ws:// on non-loopback address 0.0.0.0"},
          Case{{"--cert", "c.pem"}, "--cert and --key must be given together"}}) {
        SCOPED_TRACE(c.message);
        ServerProcess child(c.args);
        EXPECT_EQ(child.wait(10), 2);
        const std::string err = child.err();
        EXPECT_EQ(err.rfind("mindi-table-server: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(TableProgram, OneServerPerSqliteDatabaseAndACleanStopOnSignals) {
    TempDir dir;
    const std::string db = dir.file("tables.db");
    for (int sig : {SIGTERM, SIGINT}) {
        ServerProcess first(with({"--db", db}, FAST));
        ASSERT_GT(first.port(), 0) << first.err();
        ServerProcess second(with({"--db", db}, FAST));
        EXPECT_EQ(second.wait(10), 1);
        EXPECT_NE(second.err().find("another mindi-table-server uses " + db), std::string::npos)
            << second.err();
        first.signal(sig);
        EXPECT_EQ(first.wait(20), 0) << first.err();
        EXPECT_NE(first.err().find("stopped"), std::string::npos);
    }
    // A file that is not a database, and a PostgreSQL server that is not there (its password never shown).
    {
        std::ofstream junk(dir.file("notes.txt"));
        junk << "just some text, which sqlite will not take for a database header\n";
    }
    for (const std::string& bad :
         {dir.file("notes.txt"), "postgresql://mindi:hunter2@/tables?host=" + dir.path().string()}) {
        ServerProcess child(with({"--db", bad}, FAST));
        EXPECT_EQ(child.wait(20), 1);
        const std::string err = child.err();
        EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
        EXPECT_NE(err.find("table database"), std::string::npos) << err;
    }
}

// Two people and two computers at a private table on the server at `port`, started; their tokens.
struct PrivateTable {
    std::unique_ptr<Bot> a, b;
    std::string tableId;
    void open(int port, const char* mode) {
        a = std::make_unique<Bot>(port, "Asha");
        b = std::make_unique<Bot>(port, "Ravi");
        a->hello();
        b->hello();
        a->mClient.send(json{{"type", "create_table"}, {"mode", mode}});
        const json created = a->mClient.nextOf("table");
        tableId = created.value("table", "");
        b->mClient.send(json{{"type", "join_table"}, {"code", created.value("code", "")}});
        ASSERT_TRUE(b->mClient.nextOf("table").is_object());
    }
};

// Comes back with the token at a server of the database, following "moved" and asking again while the
// table is between servers; the state it is given, or nothing after `wait`.
// A server that is told of may be the one just killed (its lease has not run out yet): the client then
// goes back to the one it came from, as a game does.
json comeBack(std::unique_ptr<Bot>& bot, const int home, std::chrono::seconds wait) {
    const std::string token = bot->mToken;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int port = home;
    while (std::chrono::steady_clock::now() < deadline) {
        bot = std::make_unique<Bot>(port, bot->mName, token);
        if (!bot->mClient.connected()) {
            port = home;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        bot->hello();
        for (;;) {
            auto frame = bot->mClient.next(std::chrono::seconds(5));
            if (!frame) break;
            const json m = json::parse(*frame, nullptr, false);
            const std::string type = m.value("type", "");
            if (type == "state") return m;
            if (type == "moved" && m.contains("url")) {
                static const std::regex PORT(":([0-9]+)/table");
                std::smatch match;
                const std::string url = m["url"];
                if (std::regex_search(url, match, PORT)) port = std::stoi(match[1]);
                break;
            }
            if (type == "error") {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(100));  // the table is moving: ask again
                break;
            }
        }
    }
    return {};
}

TEST(TableProgram, AServerKilledMidMatchIsStartedAgainAndTheTableGoesOn) {
    TempDir dir;
    const std::string db = dir.file("tables.db");
    PrivateTable t;
    {
        ServerProcess server(with({"--db", db}, FAST));
        const int port = server.port();
        ASSERT_GT(port, 0) << server.err();
        t.open(port, "hide");
        t.a->run(1, 10);
        t.b->run(1, 10);
        t.a->mClient.send(json{{"type", "start"}});
        t.a->join();
        t.b->join();
        ASSERT_TRUE(t.a->mDone);
        server.killed();
    }
    ServerProcess again(with({"--db", db}, FAST));
    const int port = again.port();
    ASSERT_GT(port, 0) << again.err();
    EXPECT_NE(again.err().find("resumed 1 table"), std::string::npos) << again.err();
    for (auto* bot : {&t.a, &t.b}) {
        const json state = comeBack(*bot, port, std::chrono::seconds(20));
        ASSERT_TRUE(state.is_object());
        (*bot)->mFirst = state;
    }
    t.a->run(1);
    t.b->run(1);
    t.a->join();
    t.b->join();
    EXPECT_TRUE(t.a->mDone && t.b->mDone);
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(20), 0);
    // The record replays from its seed across the kill.
    ServerProcess replay({"--db", db, "--replay", t.tableId});
    EXPECT_EQ(replay.wait(20), 0) << replay.err();
    const std::string printed = replay.out();
    EXPECT_NE(printed.find("every event the same"), std::string::npos) << printed;
    EXPECT_NE(printed.find("match over"), std::string::npos) << printed;
}

TEST(TableProgram, ThreeServersOnePostgresAKilledServersTableResumesOnAnother) {
    server::test::ScratchDatabase db(server::test::StoreKind::Postgres);
    const std::vector<std::string> shared = with({"--db", db.db(), "--takeover-after", "1"}, FAST);
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<int> ports;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(shared));
        ports.push_back(servers.back()->port());
        ASSERT_GT(ports.back(), 0) << servers.back()->err();
    }
    PrivateTable t;
    t.open(ports[0], "cut");
    // Any server answers the lobby and says where a table lives.
    {
        Bot stranger(ports[1], "Zed");
        stranger.hello();
        stranger.mClient.send(json{{"type", "watch"}, {"table", t.tableId}});
        const json moved = stranger.mClient.nextOf("moved");
        EXPECT_NE(moved.value("url", "").find(":" + std::to_string(ports[0]) + "/table"), std::string::npos)
            << moved.dump();
    }
    t.a->run(1, 14);
    t.b->run(1, 14);
    t.a->mClient.send(json{{"type", "start"}});
    t.a->join();
    t.b->join();
    ASSERT_TRUE(t.a->mDone);
    servers[0]->killed();
    const auto killedAt = std::chrono::steady_clock::now();

    // The players come back at another server; within a few seconds the table is there for them.
    const json state = comeBack(t.a, ports[1], std::chrono::seconds(20));
    ASSERT_TRUE(state.is_object()) << servers[1]->err() << "\n---\n" << servers[2]->err();
    // How soon is a figure for bench_table_load --spawn, measured over many tables; here it is only told
    // (a loaded machine may take longer, and a test does not bet on the clock).
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
    RecordProperty("seconds_until_back", std::to_string(seconds));
    EXPECT_GE(state["observation"]["plays"].size(), 14u);
    t.a->mFirst = state;
    t.b->mFirst = comeBack(t.b, ports[2], std::chrono::seconds(20));
    ASSERT_TRUE(t.b->mFirst.is_object());
    t.a->run(1);
    t.b->run(1);
    t.a->join();
    t.b->join();
    EXPECT_TRUE(t.a->mDone && t.b->mDone);

    // No chip lost or paid twice: a stake each per match (the next match may have begun), at most one prize
    // per match, the balance what the rows make of it.
    TableStore store(openSqlDb(db.db()));
    for (const Bot* bot : {t.a.get(), t.b.get()}) {
        const std::string player = bot->mWelcome.value("player", "");
        std::int64_t balance = wallet::GIFT;
        std::map<std::pair<std::int64_t, std::string>, int> rows;
        for (const auto& row : store.ledger(player)) {
            balance += row.mAmount;
            EXPECT_EQ(row.mBalance, balance);
            ++rows[{row.mMatchNo, row.mKind}];
        }
        EXPECT_EQ(rows[std::make_pair(std::int64_t{1}, std::string("stake"))], 1);
        for (const auto& [key, n] : rows) EXPECT_EQ(n, 1) << "match " << key.first << " " << key.second;
        EXPECT_EQ(store.findPlayer(player)->mChips, balance);
    }
    const ReplayReport report = replayTable(store.loadTable(t.tableId)->mRow, store.events(t.tableId));
    EXPECT_TRUE(report.mSame) << report.mProblem;
    for (std::size_t i = 1; i < servers.size(); ++i) {
        servers[i]->signal(SIGTERM);
        EXPECT_EQ(servers[i]->wait(20), 0) << servers[i]->err();
    }
}

}  // namespace
}  // namespace mindi::table::test
