// bench_profile_attack: what a normal client of the profile server sees while the server is attacked,
// on loopback only, bounded in time. It starts the server program given (so the same run can be made
// against any build), lets a few clients play the game's requests from 127.0.0.1, and meanwhile:
//
//   --attack none       nothing: the normal client's figures on their own
//   --attack sizes      64 keep-alive connections from 127.0.0.2 ask for avatars of random sizes
//   --attack creations  32 keep-alive connections from 127.0.0.2 make new players as fast as they can;
//                       afterwards a new client (127.0.0.3) asks for a player of its own
//   --attack stuck-db   every process of the PostgreSQL cluster in --pg-folder is stopped (SIGSTOP)
//                       for --seconds, then let go on
//
// It prints, for the normal clients' requests of each kind: the answers by status, and the median, 99th
// percentile and worst latency; and what the attack got. --max-players N is passed on to the server (a
// cap the creations can reach within the run).
#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& message) {
    fmt::print(stderr, "bench_profile_attack: {}\n", message);
    std::exit(2);
}

struct Settings {
    std::string mServer;  // the program
    std::string mDb;
    std::string mAttack;
    std::string mPgFolder;
    double mSeconds = 10.0;
    int mThreads = 2;
    std::string mMaxPlayers;  // passed on to the server when given
};

// One kept-alive HTTP/1.1 connection from a chosen loopback address; blocking, with a time-out.
class Connection {
  public:
    Connection(int port, const char* source) : mPort(port), mSource(source) {}
    ~Connection() { close(); }

    // The status of the reply to GET path, or 0 when there was none (refused, cut, timed out).
    int get(const std::string& path, std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (mFd < 0 && !open()) return 0;
            const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", path);
            if (::send(mFd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
                int status = readReply(Clock::now() + timeout);
                if (status > 0) return status;
            }
            close();  // the server closed a kept-alive connection: once more on a new one
        }
        return 0;
    }

  private:
    bool open() {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, mSource, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(mPort));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(mFd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close();
            return false;
        }
        mBuffer.clear();
        return true;
    }
    void close() {
        if (mFd >= 0) ::close(mFd);
        mFd = -1;
    }
    // Reads one reply whole (the server always gives its length); its status.
    int readReply(Clock::time_point deadline) {
        for (;;) {
            const std::size_t end = mBuffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t at = mBuffer.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = std::strtoul(mBuffer.c_str() + at + 16, nullptr, 10);
                if (mBuffer.size() >= end + 4 + length) {
                    const int status = std::atoi(mBuffer.c_str() + 9);
                    const bool closing =
                        mBuffer.substr(0, end).find("Connection: close") != std::string::npos;
                    mBuffer.erase(0, end + 4 + length);
                    if (closing) close();
                    return status;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return 0;
            pollfd fd{mFd, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left)) <= 0) return 0;
            char chunk[65536];
            const ssize_t n = ::recv(mFd, chunk, sizeof chunk, 0);
            if (n <= 0) return 0;
            mBuffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int mPort;
    const char* mSource;
    int mFd = -1;
    std::string mBuffer;
};

// Statuses and latencies of one kind of request.
struct Tally {
    std::map<int, long> mStatuses;
    std::vector<double> mMillis;
    void add(int status, double ms) {
        ++mStatuses[status];
        mMillis.push_back(ms);
    }
    std::string line(const std::string& what) {
        if (mMillis.empty()) return fmt::format("{:<28} no requests", what);
        std::sort(mMillis.begin(), mMillis.end());
        auto at = [&](double q) {
            return mMillis[std::min(mMillis.size() - 1, static_cast<std::size_t>(q * mMillis.size()))];
        };
        std::string statuses;
        for (auto& [status, count] : mStatuses) {
            statuses += fmt::format("{}{}: {}", statuses.empty() ? "" : ", ",
                                    status == 0 ? std::string("none") : std::to_string(status), count);
        }
        return fmt::format("{:<28} {:>6} answers ({}); p50 {:.2f} ms, p99 {:.2f} ms, worst {:.1f} ms", what,
                           mMillis.size(), statuses, at(0.5), at(0.99), mMillis.back());
    }
};

// The server program on a free port; stopped (SIGTERM) when this goes.
class ServerProcess {
  public:
    ServerProcess(const Settings& settings) {
        int out[2];
        if (::pipe(out) != 0) die("pipe failed");
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const std::string threads = std::to_string(settings.mThreads);
            std::vector<const char*> args = {
                settings.mServer.c_str(), "--db", settings.mDb.c_str(), "--port", "0", "--threads",
                threads.c_str()};
            if (!settings.mMaxPlayers.empty()) {
                args.push_back("--max-players");
                args.push_back(settings.mMaxPlayers.c_str());
            }
            args.push_back(nullptr);
            ::execv(settings.mServer.c_str(), const_cast<char* const*>(args.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const std::size_t colon = line.rfind(':');
        if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
            die("the server did not start: " + line);
        }
        mPort = std::atoi(line.c_str() + colon + 1);
    }
    ~ServerProcess() {
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }
    int port() const { return mPort; }

  private:
    pid_t mPid = -1;
    int mPort = 0;
};

const char* const SERVICE = "/webserver/Vantor_Server.php";

// The normal clients, from 127.0.0.1: a few players starting matches (the requests that need the
// database), and one whose requests need none (its picture, drawn before; a wrong path), each on its
// own kept-alive connection, in a closed loop with a player's pause. One tally for each kind.
struct NormalClients {
    static constexpr int PLAYERS = 4;
    std::mutex mMutex;
    std::map<std::string, Tally> mTallies;
    std::vector<std::thread> mThreads;

    void start(int port, const std::atomic<bool>& stop) {
        const std::vector<std::pair<std::string, std::string>> database = {
            {"getRandomPlayers", fmt::format("{}?command=getRandomPlayers&id=opp01", SERVICE)},
            {"getPlayer (known)", fmt::format("{}?command=getPlayer&id=opp07", SERVICE)},
        };
        const std::vector<std::pair<std::string, std::string>> none = {
            {"cached avatar (no database)", "/webserver/avatars/opp05.png?width=122&height=122"},
            {"wrong path (no database)", "/webserver/nowhere"},
        };
        for (int i = 0; i <= PLAYERS; ++i) {
            mThreads.emplace_back([this, port, &stop, asks = i < PLAYERS ? database : none] {
                Connection connection(port, "127.0.0.1");
                for (std::size_t n = 0; !stop; ++n) {
                    const auto& [what, path] = asks[n % asks.size()];
                    const auto began = Clock::now();
                    const int status = connection.get(path);
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
                    {
                        std::lock_guard lock(mMutex);
                        mTallies[what].add(status, ms);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a player, not a load
                }
            });
        }
    }
    void join() {
        for (std::thread& t : mThreads) t.join();
    }
};

// Every process of the cluster in `folder`: its postmaster and the postmaster's children.
std::vector<pid_t> clusterProcesses(const std::string& folder) {
    std::ifstream pidFile(folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    if (postmaster <= 0) die("no postmaster.pid in " + folder + "/data");
    std::vector<pid_t> pids = {postmaster};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == postmaster) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) die(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--server") {
            s.mServer = value;
        } else if (flag == "--db") {
            s.mDb = value;
        } else if (flag == "--attack") {
            s.mAttack = value;
        } else if (flag == "--pg-folder") {
            s.mPgFolder = value;
        } else if (flag == "--seconds") {
            s.mSeconds = std::clamp(std::atof(value.c_str()), 1.0, 120.0);
        } else if (flag == "--threads") {
            s.mThreads = std::clamp(std::atoi(value.c_str()), 1, 64);
        } else if (flag == "--max-players") {
            s.mMaxPlayers = std::to_string(std::max(0, std::atoi(value.c_str())));
        } else {
            die("unknown option " + flag);
        }
    }
    if (s.mServer.empty() || s.mDb.empty()) die("give --server PROGRAM and --db DB");
    if (s.mAttack != "none" && s.mAttack != "sizes" && s.mAttack != "creations" && s.mAttack != "stuck-db") {
        die("--attack none|sizes|creations|stuck-db");
    }
    if (s.mAttack == "stuck-db" && s.mPgFolder.empty()) die("--attack stuck-db needs --pg-folder");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    ServerProcess server(settings);
    const int port = server.port();
    {
        // Warm: the normal client's picture drawn once, the connections of the pool opened.
        Connection warm(port, "127.0.0.1");
        warm.get("/webserver/avatars/opp05.png?width=122&height=122");
        warm.get(fmt::format("{}?command=getRandomPlayers&id=opp01", SERVICE));
    }
    std::atomic<bool> stop{false};
    NormalClients normal;
    normal.start(port, stop);
    Tally attack;
    std::mutex attackMutex;
    std::vector<std::thread> attackers;
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(settings.mSeconds));

    if (settings.mAttack == "sizes" || settings.mAttack == "creations") {
        const int connections = settings.mAttack == "sizes" ? 64 : 32;
        for (int c = 0; c < connections; ++c) {
            attackers.emplace_back([&, c] {
                Connection connection(port, "127.0.0.2");
                std::mt19937 random(static_cast<unsigned>(c) * 7919u + 1u);
                std::uniform_int_distribution<int> side(16, 512), who(1, 36);
                while (Clock::now() < until) {
                    const std::string path =
                        settings.mAttack == "sizes"
                            ? fmt::format("/webserver/avatars/opp{:02}.png?width={}&height={}", who(random),
                                          side(random), side(random))
                            : fmt::format("{}?command=getPlayer&id=", SERVICE);
                    const auto began = Clock::now();
                    const int status = connection.get(path, std::chrono::milliseconds(10000));
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
                    std::lock_guard lock(attackMutex);
                    attack.add(status, ms);
                }
            });
        }
    } else if (settings.mAttack == "stuck-db") {
        // The clients' connections are open by now; every process of the cluster then, and any forked
        // just before the postmaster stopped, stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<pid_t> pids = clusterProcesses(settings.mPgFolder);
        for (pid_t pid : pids) ::kill(pid, SIGSTOP);
        for (pid_t pid : clusterProcesses(settings.mPgFolder)) {
            if (std::find(pids.begin(), pids.end(), pid) == pids.end()) {
                ::kill(pid, SIGSTOP);
                pids.push_back(pid);
            }
        }
        std::this_thread::sleep_until(until);
        for (pid_t pid : pids) ::kill(pid, SIGCONT);
    }
    std::this_thread::sleep_until(until);
    for (std::thread& t : attackers) t.join();
    stop = true;
    normal.join();

    std::string after;
    if (settings.mAttack == "creations") {
        Connection newcomer(port, "127.0.0.3");
        after = fmt::format("a newcomer's getPlayer afterwards: {}",
                            newcomer.get(fmt::format("{}?command=getPlayer&id=", SERVICE)));
    }
    fmt::print("attack: {} for {:.0f} s against {} ({} threads); load {}\n", settings.mAttack,
               settings.mSeconds, settings.mServer, settings.mThreads, [] {
                   std::ifstream in("/proc/loadavg");
                   std::string l;
                   std::getline(in, l);
                   return l;
               }());
    for (auto& [what, tally] : normal.mTallies) fmt::print("  normal clients: {}\n", tally.line(what));
    if (!attackers.empty()) fmt::print("  attacker:      {}\n", attack.line("its requests"));
    if (!after.empty()) fmt::print("  {}\n", after);
    return 0;
}
