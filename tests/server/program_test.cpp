// The mindi-profile-server program itself: flags, exit codes, startup line and shutdown on a signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "server_test_support.h"

extern char** environ;

namespace mindi::server::test {
namespace {

const std::string PROGRAM = std::string(MINDI_BINARY_DIR) + "/server/mindi-profile-server";

// A child process with its stdout and stderr on pipes.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> all = {PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, PROGRAM.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        mOut = out[0];
        mErr = err[0];
    }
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
        for (int tick = 0; tick < seconds * 20; ++tick) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50 * 1000);
        }
        return -1;
    }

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
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << PROGRAM << " is not built"; }
    TempDir mDir;
};

TEST_F(ProgramTest, HelpPrintsUsageAndSucceeds) {
    Child child({"--help"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(10), 0);
    EXPECT_NE(child.allOut().find("Usage: mindi-profile-server"), std::string::npos);
}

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
        EXPECT_EQ(err.rfind("mindi-profile-server: ", 0), 0U) << err;
        EXPECT_NE(err.find(c.mMessage), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(ProgramTest, AnUnusableDatabaseEndsWithOneLineAndExitOne) {
    const std::string path = mDir.file("notes.txt");
    {
        std::ofstream out(path);
        out << "not a database at all, just some text that sqlite will not accept as a header\n";
    }
    Child child({"--db", path, "--port", "0"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(10), 1);
    std::string err = child.allErr();
    EXPECT_NE(err.find("cannot"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ProgramTest, ServesOnAPickedPortAndStopsCleanlyOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Child child({"--db", mDir.file("profiles.db"), "--port", "0"});
        ASSERT_TRUE(child.started());
        const std::string prefix = "mindi-profile-server: listening on http://127.0.0.1:";
        std::string line = child.readLine(10);
        ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
        int port = std::stoi(line.substr(prefix.size()));
        ASSERT_GT(port, 0);

        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        httplib::Result result = sendCommand(client, "getRandomPlayers", "");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(parseJson(result->body)["Profiles"]["player"].size(), 3U);

        ASSERT_EQ(kill(child.pid(), signal), 0);
        EXPECT_EQ(child.wait(15), 0);
        EXPECT_NE(child.allErr().find("mindi-profile-server: stopped"), std::string::npos);
    }
}

}  // namespace
}  // namespace mindi::server::test
