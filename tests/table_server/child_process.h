#pragma once
// mindi-table-server as a child process, with its stdout and stderr on pipes, for the tests that run the
// real program: its flags, its start and stop, a restart after SIGKILL, several of them on one database.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace mindi::table::test {

inline const std::string TABLE_SERVER = std::string(MINDI_BINARY_DIR) + "/server/mindi-table-server";

class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all = {TABLE_SERVER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, TABLE_SERVER.c_str(), &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        mOut = out[0];
        mErr = err[0];
        fcntl(mErr, F_SETFL, O_NONBLOCK);
    }
    ~ServerProcess() {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        close(mOut);
        close(mErr);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return mPid > 0; }
    void signal(int sig) { kill(mPid, sig); }

    // The port from the line "listening on ws://127.0.0.1:PORT/table ...", waiting at most `seconds`
    // (a guard against a hang, not a speed check); 0 when it did not come.
    int port(int seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::string line;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{mOut, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            if (read(mOut, &c, 1) != 1) break;
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            std::smatch m;
            static const std::regex LISTENING("listening on wss?://[^:]+:([0-9]+)/table");
            if (std::regex_search(line, m, LISTENING)) return std::stoi(m[1]);
            line.clear();
        }
        return 0;
    }

    // The exit code, or -1 when it did not end within `seconds` or died of a signal.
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
    void killed() {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mExited = true;
    }

    // What it wrote to stderr so far.
    std::string err() {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(mErr, buffer, sizeof buffer)) > 0)
            mErrText.append(buffer, static_cast<std::size_t>(n));
        return mErrText;
    }
    std::string out() {
        std::string text;
        char buffer[4096];
        fcntl(mOut, F_SETFL, O_NONBLOCK);
        ssize_t n = 0;
        while ((n = read(mOut, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

  private:
    pid_t mPid = -1;
    int mOut = -1;
    int mErr = -1;
    bool mExited = false;
    std::string mErrText;
};

}  // namespace mindi::table::test
