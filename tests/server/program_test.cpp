// The mindi-profile-server program itself: flags, exit codes, startup line and shutdown on a signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

#include "server_test_support.h"

// Starts the built server binary as a real process and judges it from outside, by its exit code,
// its two output streams and its HTTP replies. Child spawns the program and owns the process and
// the read ends of its pipes. Tests that expect an early end first wait for the exit and then
// drain a pipe, because draining blocks while the program still holds it open. Tests that need a
// live server read its start-up line for the port, talk to it over loopback and then send it a
// signal. ServerProcess wraps these steps so that two servers can run side by side on one
// database.
extern char** environ;

namespace mindi::server::test {
namespace {

const std::string PROGRAM = std::string(MINDI_BINARY_DIR) + "/server/mindi-profile-server";

// A child process with its stdout and stderr on pipes.
class Child {
  public:
    // Leaves mPid at -1 when the pipes or the spawn fail, so a test has to check started() before
    // it waits for the process or signals it.
    explicit Child(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order they are added here: the write ends become
        // descriptors 1 and 2 before the program starts.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> all = {PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of `all`, so that vector must be complete before this
        // loop and stay unchanged until the spawn returns.
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // posix_spawn takes the path as it is, with no PATH search, and returns an error number
        // instead of setting errno. The pid is not to be relied on after a failure, hence the
        // reset to -1.
        if (posix_spawn(&mPid, PROGRAM.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its copies of the write ends. While one stays open, a read on
        // the pipe never reports end of file, and drain() would block even after the child is
        // gone.
        close(out[1]);
        close(err[1]);
        mOut = out[0];
        mErr = err[0];
    }
    // Kills a child that is still running, for instance after a failed ASSERT, so that no server
    // outlives its test. A child already reaped is left alone, since its pid may belong to another
    // process by then. SIGKILL cannot be caught, so the blocking waitpid comes to an end.
    ~Child() {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        close(mOut);
        close(mErr);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }

    // One line of stdout, waiting at most `seconds` (a guard against a hang, not a speed check).
    std::string readLine(int seconds) {
        std::string line;
        char c = 0;
        // Reads a single byte at a time so that nothing after the newline is taken from the pipe.
        // The newline is part of the result; on a time-out or end of file the text so far comes
        // back without one.
        while (line.empty() || line.back() != '\n') {
            pollfd fd{mOut, POLLIN, 0};
            if (poll(&fd, 1, seconds * 1000) <= 0 || read(mOut, &c, 1) != 1) {
                break;
            }
            line.push_back(c);
        }
        return line;
    }

    // The exit code, or -1 when the program did not end within `seconds` or died of a signal.
    int wait(int seconds) {
        // Twenty checks of 50 ms make a second, so wait(10) looks up to 200 times and returns soon
        // after the exit.
        for (int tick = 0; tick < seconds * 20; ++tick) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                // Set for a death by signal too: the process has been reaped either way, and the
                // destructor must not touch its pid again.
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50 * 1000);
        }
        return -1;
    }

    // Reads until end of file, which comes only when the write ends are closed, in practice when
    // the child has exited. Call it after wait(). Until then the output sits in the pipe, so a
    // program that prints more than the pipe holds would block and never exit.
    static std::string drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    std::string allOut() { return drain(mOut); }
    std::string allErr() { return drain(mErr); }

  private:
    pid_t mPid = -1;
    int mOut = -1;
    int mErr = -1;
    bool mExited = false;
};

class ProgramTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so a missing binary gives this one
    // message and not a row of spawn errors.
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << PROGRAM << " is not built"; }
    TempDir mDir;
};

TEST_F(ProgramTest, HelpPrintsUsageAndSucceeds) {
    Child child({"--help"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(10), 0);
    EXPECT_NE(child.allOut().find("Usage: mindi-profile-server"), std::string::npos);
}

// Exit code 2 stands for settings the program refuses; the tests below expect 1 when the settings
// are well formed but the certificate or database cannot be used.
TEST_F(ProgramTest, BadSettingsEndWithOneLineAndExitTwo) {
    struct Case {
        std::vector<std::string> mArgs;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {{"--nonsense"}, "unknown option '--nonsense'"},
        {{"--port", "seventy"}, "--port must be a number"},
        {{"--bind", "0.0.0.0", "--port", "0"}, "refusing plain HTTP on non-loopback address 0.0.0.0"},
        {{"--key", "k.pem"}, "--cert and --key must be given together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.mArgs));
        Child child(c.mArgs);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(10), 2);
        std::string err = child.allErr();
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(err.rfind("mindi-profile-server: ", 0), 0U) << err;
        EXPECT_NE(err.find(c.mMessage), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// An unusable certificate stops the server before it makes a database it would never serve.
TEST_F(ProgramTest, AnUnusableCertificateEndsBeforeAnyDatabaseIsMade) {
    {
        std::ofstream junk(mDir.file("junk.pem"));
        junk << "not a certificate\n";
    }
    const std::string db = mDir.file("profiles.db");
    struct Case {
        std::string mCert;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {mDir.file("absent.pem"), "cannot read " + mDir.file("absent.pem")},
        {mDir.file("junk.pem"), "cannot use certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCert);
        // The key is the junk file in both cases, so only the certificate path changes: first a
        // file that cannot be read, then one that can be read but holds no certificate.
        Child child({"--db", db, "--port", "0", "--cert", c.mCert, "--key", mDir.file("junk.pem")});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(10), 1);
        std::string err = child.allErr();
        EXPECT_NE(err.find(c.mMessage), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Both cases name the same database path, so a file left by the first would also fail the
        // second.
        EXPECT_FALSE(std::filesystem::exists(db));
    }
}

TEST_F(ProgramTest, AnUnusableDatabaseEndsWithOneLineAndExitOne) {
    const std::string path = mDir.file("notes.txt");
    {
        std::ofstream out(path);
        out << "not a database at all, just some text that sqlite will not accept as a header\n";
    }
    // A foreign file, and a PostgreSQL server that is not there (its password never shown).
    const std::vector<std::string> addresses = {
        path, fmt::format("postgresql://mindi:hunter2@/profiles?host={}", mDir.path().string())};
    // libpq takes a host that starts with a slash as the folder of a Unix socket. The test's
    // folder has no such socket, so the connection fails without any network.
    for (const std::string& db : addresses) {
        SCOPED_TRACE(db);
        Child child({"--db", db, "--port", "0"});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(10), 1);
        std::string err = child.allErr();
        EXPECT_NE(err.find("cannot"), std::string::npos) << err;
        EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(ProgramTest, ServesOnAPickedPortAndStopsCleanlyOnSignals) {
    // Both rounds use one database file, so the second start also shows that a server can open
    // what an earlier one left behind.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Child child({"--db", mDir.file("profiles.db"), "--port", "0"});
        ASSERT_TRUE(child.started());
        const std::string prefix = "mindi-profile-server: listening on http://127.0.0.1:";
        // Port 0 lets the system choose a free port, and the start-up line is where the test
        // learns which. Having the line also means that requests can be sent.
        std::string line = child.readLine(10);
        ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
        // stoi stops at the first character that is not a digit, so "54321\n" gives 54321. The
        // prefix check above has to pass first, or stoi could throw on other text.
        int port = std::stoi(line.substr(prefix.size()));
        ASSERT_GT(port, 0);

        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        httplib::Result result = sendCommand(client, "getRandomPlayers", "");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(parseJson(result->body)["Profiles"]["player"].size(), 3U);

        ASSERT_EQ(kill(child.pid(), signal), 0);
        // Zero means the program handled the signal and ended by itself; a death by the signal
        // would come back from wait() as -1.
        EXPECT_EQ(child.wait(15), 0);
        EXPECT_NE(child.allErr().find("mindi-profile-server: stopped"), std::string::npos);
    }
}

// A started server process and a client of it.
struct ServerProcess {
    explicit ServerProcess(const std::vector<std::string>& args) : mChild(args) {}
    // Reads the start-up line; both processes of a test are started before either is waited for, so
    // they make the schema and seed the opponents at the same moment.
    void waitListening() {
        const std::string prefix = "mindi-profile-server: listening on http://127.0.0.1:";
        std::string line = mChild.readLine(20);
        EXPECT_EQ(line.rfind(prefix, 0), 0U) << line << mChild.allErr();
        // The check above does not end the function, so the prefix is tested again before parsing.
        // On failure mPort stays 0, which the test checks for.
        if (line.rfind(prefix, 0) == 0) {
            mPort = std::stoi(line.substr(prefix.size()));
        }
    }
    httplib::Client client() const {
        httplib::Client client("127.0.0.1", mPort);
        client.set_read_timeout(10, 0);
        return client;
    }
    Child mChild;
    int mPort = 0;
};

class TwoServersTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << PROGRAM << " is not built"; }
};

INSTANTIATE_TEST_SUITE_P(Stores, TwoServersTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeKindName);

// Two servers on one database, as behind a load balancer: the same players through either, and the
// player cap holds for both together.
TEST_P(TwoServersTest, ShareTheirPlayersAndTheirCap) {
    // Declared before the servers and so destroyed after them: even when an ASSERT returns early,
    // both processes are gone before the database is removed.
    ScratchDatabase db(GetParam());
    constexpr int CAP = 12;
    // All from one loopback address: no allowance per address here.
    const std::vector<std::string> args = {"--db",
                                           db.db(),
                                           "--port",
                                           "0",
                                           "--threads",
                                           "2",
                                           "--max-players",
                                           std::to_string(CAP),
                                           "--new-players-per-address",
                                           "0"};
    ServerProcess first(args);
    ServerProcess second(args);
    first.waitListening();
    second.waitListening();
    ASSERT_GT(first.mPort, 0);
    ASSERT_GT(second.mPort, 0);
    httplib::Client a = first.client();
    httplib::Client b = second.client();

    // Made through one, found through the other, name and all.
    nlohmann::json made = parseJson(sendCommand(a, "getPlayer", "")->body)["Profiles"]["player"][0];
    const std::string id = made.value("id", "");
    ASSERT_FALSE(id.empty());
    httplib::Result found = sendCommand(b, "getPlayer", id);
    ASSERT_TRUE(found);
    nlohmann::json again = parseJson(found->body)["Profiles"]["player"][0];
    EXPECT_EQ(again.value("id", ""), id);
    EXPECT_EQ(again.value("name", ""), made.value("name", ""));
    httplib::Result picture = b.Get("/webserver/avatars/" + id + ".png?width=122&height=122");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, a.Get("/webserver/avatars/" + id + ".png?width=122&height=122")->body);

    // Both make players at once until the cap: together exactly CAP, then both say so.
    std::set<std::string> ids = {id};
    std::mutex idsMutex;
    std::atomic<int> limited{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads talk to the first server and even ones to the second, two on each. Every
            // thread has its own client, so the requests really overlap.
            httplib::Client client = (t % 2 ? first : second).client();
            for (int i = 0; i < 8; ++i) {
                httplib::Result result = sendCommand(client, "getPlayer", "");
                // A request without a reply enters neither tally, and the exact totals below would
                // then not add up.
                if (!result) continue;
                if (result->status == 503) {
                    ++limited;
                    continue;
                }
                // Taken only after the reply has arrived, so the lock guards the set without
                // putting the requests in a queue.
                std::lock_guard lock(idsMutex);
                ids.insert(parseJson(result->body)["Profiles"]["player"][0].value("id", ""));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(CAP));
    // There are 4 * 8 + 1 = 33 attempts with the one made first; 12 succeed, which leaves 21
    // refusals.
    EXPECT_EQ(limited.load(), 4 * 8 + 1 - CAP);
    for (httplib::Client* client : {&a, &b}) {
        httplib::Result full = sendCommand(*client, "getPlayer", "");
        ASSERT_TRUE(full);
        EXPECT_EQ(full->status, 503);
        EXPECT_EQ(parseJson(full->body)["error"]["code"], "player_limit");
        // A full server still serves the players it has: only making new ones is refused.
        EXPECT_EQ(parseJson(sendCommand(*client, "getRandomPlayers", id)->body)["Profiles"]["player"].size(),
                  3U);
    }
    // Seeded once between them: each opponent is there once.
    for (ServerProcess* server : {&first, &second}) {
        ASSERT_EQ(kill(server->mChild.pid(), SIGTERM), 0);
        EXPECT_EQ(server->mChild.wait(15), 0);
    }
    // With both servers stopped, the test counts the rows through a store of its own. playerCount
    // takes in opponents as well as guests, hence the roster plus CAP.
    auto store = openProfileStore(db.db());
    EXPECT_EQ(store->opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
    EXPECT_EQ(store->playerCount(), static_cast<std::int64_t>(builtInOpponents().size()) + CAP);
}

}  // namespace
}  // namespace mindi::server::test
