#pragma once

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "server/opponent_roster.h"
#include "server/profile_server.h"
#include "server/profile_service.h"
#include "server/profile_store.h"

namespace mindi::server::test {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device device;
        mPath = std::filesystem::temp_directory_path() /
                fmt::format("mindi-server-test-{:08x}{:08x}", device(), device());
        std::filesystem::create_directories(mPath);
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return mPath; }
    std::string file(const std::string& name) const { return (mPath / name).string(); }

  private:
    std::filesystem::path mPath;
};

inline std::string randomName(const char* prefix) {
    std::random_device device;
    return fmt::format("{}{:08x}{:08x}", prefix, device(), device());
}

// One statement on a PostgreSQL database, for set-up and for doing by hand what no server does.
inline void postgresExecute(const std::string& uri, const std::string& sql) {
    PGconn* connection = PQconnectdb(uri.c_str());
    ASSERT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
}

// A throwaway PostgreSQL cluster made by scripts/pg-scratch. The test run starts one for all tests (its
// folder is named by MINDI_TEST_PG_INFO); a test program run by hand, or a test that must stop the
// database under a server, makes one of its own.
class ScratchCluster {
  public:
    // A private cluster, removed when this object goes.
    ScratchCluster() : mInfo(mInfoDir.file("cluster.info")), mOwned(true) {
        run("start");
        readFolder();
    }
    ~ScratchCluster() {
        if (mOwned) run("destroy");
    }
    ScratchCluster(const ScratchCluster&) = delete;
    ScratchCluster& operator=(const ScratchCluster&) = delete;

    static ScratchCluster& shared() {
        const char* info = std::getenv("MINDI_TEST_PG_INFO");
        if (info && std::filesystem::exists(info)) {
            static ScratchCluster runWide{std::string(info)};
            return runWide;
        }
        static ScratchCluster own;
        return own;
    }

    bool ready() const { return !mFolder.empty(); }
    std::string uri(const std::string& database) const {
        return fmt::format("postgresql:///{}?host={}&user=mindi", database, mFolder);
    }
    // A new empty database of the cluster; its URI.
    std::string createDatabase(const std::string& name) {
        postgresExecute(uri("postgres"), fmt::format("CREATE DATABASE {}", name));
        return uri(name);
    }
    void dropDatabase(const std::string& name) {
        postgresExecute(uri("postgres"), fmt::format("DROP DATABASE IF EXISTS {} WITH (FORCE)", name));
    }
    void stop() { run("stop"); }
    void resume() { run("resume"); }
    // An immediate shutdown: what a crash of the database looks like to its clients.
    void crash() { run("crash"); }
    // Every process of the cluster stopped dead (SIGSTOP) or let go on (SIGCONT): a stuck host, a
    // partition. Only this cluster's processes: the postmaster of its folder and its children.
    void freeze() { signalAll(SIGSTOP); }
    void thaw() { signalAll(SIGCONT); }

  private:
    explicit ScratchCluster(std::string info) : mInfo(std::move(info)), mOwned(false) { readFolder(); }

    void signalAll(int signal) {
        std::ifstream pidFile(mFolder + "/data/postmaster.pid");
        pid_t postmaster = 0;
        pidFile >> postmaster;
        ASSERT_GT(postmaster, 0);
        std::vector<pid_t> pids = {postmaster};
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...: the command may hold spaces, so read after the last ')'.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == postmaster) pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
        for (pid_t pid : pids) ::kill(pid, signal);
    }

    void run(const char* action) {
        const std::string command =
            fmt::format("'{}/scripts/pg-scratch' {} '{}' >/dev/null", MINDI_SOURCE_DIR, action, mInfo);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void readFolder() {
        std::ifstream in(mInfo);
        std::getline(in, mFolder);
    }

    TempDir mInfoDir;
    std::string mInfo;
    std::string mFolder;
    bool mOwned;
};

enum class StoreKind { Sqlite, Postgres };

inline std::string storeKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}
// How gtest shows the parameter (in its test list and failures): the store's name, not its bytes.
inline void PrintTo(StoreKind kind, std::ostream* os) {
    *os << (kind == StoreKind::Sqlite ? "Sqlite" : "Postgres");
}

// A fresh, empty database of either kind for one test, removed afterwards; db() is what --db takes.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(StoreKind kind) : mKind(kind) {
        if (kind == StoreKind::Sqlite) {
            mSpec = "sqlite:" + mDir.file("profiles.db");
        } else {
            mName = randomName("mindi_test_");
            mSpec = ScratchCluster::shared().createDatabase(mName);
        }
    }
    ~ScratchDatabase() {
        if (mKind == StoreKind::Postgres) {
            ScratchCluster::shared().dropDatabase(mName);
        }
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    StoreKind kind() const { return mKind; }
    const std::string& db() const { return mSpec; }
    const TempDir& dir() const { return mDir; }

  private:
    StoreKind mKind;
    TempDir mDir;
    std::string mName;
    std::string mSpec;
};

inline ServerSettings loopbackSettings() {
    ServerSettings settings;
    settings.mBindAddress = "127.0.0.1";
    settings.mPort = 0;
    settings.mThreads = 4;
    return settings;
}

// The service's settings for tests that speak for many players from one loopback address: every
// allowance of a client far beyond what they use. The tests of the allowances set their own.
inline ServiceSettings testServiceSettings() {
    ServiceSettings settings;
    settings.mCreationsPerClient = 1000000;
    settings.mDrawsPerClient = 64;
    return settings;
}

inline StoreSettings testStoreSettings() {
    StoreSettings settings;
    settings.mConnections = 6;
    return settings;
}

// The whole service on a free loopback port, served from a thread of this process.
class RunningServer {
  public:
    explicit RunningServer(const std::string& dbSpec, ServerSettings settings = loopbackSettings(),
                           ServiceSettings serviceSettings = testServiceSettings(),
                           StoreSettings storeSettings = testStoreSettings())
        : mStore(openProfileStore(dbSpec, storeSettings)),
          mService(*mStore, serviceSettings),
          mServer(mService, std::move(settings)) {
        mStore->seedOpponents(builtInOpponents());
        mServer.bind();
        mThread = std::thread([this] { mServer.run(); });
    }
    ~RunningServer() {
        mServer.stop();
        mThread.join();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", mServer.port());
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(10, 0);
        return client;
    }
    std::string baseUrl() const { return mServer.localUrl(); }
    int port() const { return mServer.port(); }
    ProfileStore& store() { return *mStore; }
    ProfileServer& server() { return mServer; }

  private:
    std::unique_ptr<ProfileStore> mStore;
    ProfileService mService;
    ProfileServer mServer;
    std::thread mThread;
};

// Sends the game's request: the id goes out percent-encoded as a query value, as the client sends it.
inline httplib::Result sendCommand(httplib::Client& client, const std::string& command,
                                   const std::string& id) {
    httplib::Params params{{"command", command}, {"id", id}};
    return client.Get(std::string(SERVICE_PATH), params, httplib::Headers{});
}

inline nlohmann::json parseJson(const std::string& body) {
    return nlohmann::json::parse(body, nullptr, false);
}

// A bare TCP connection to the server, for what an HTTP client library will not do: send half a
// request, hold a socket idle, send bytes one at a time, come from another loopback address.
class RawConnection {
  public:
    explicit RawConnection(int port, const std::string& source = "127.0.0.1") {
        mFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (bind(mFd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(mFd);
            mFd = -1;
            return;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (connect(mFd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(mFd);
            mFd = -1;
        }
    }
    ~RawConnection() {
        if (mFd >= 0) close(mFd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return mFd >= 0; }
    bool send(std::string_view bytes) {
        return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // What arrives until `done` holds for it, the peer closes, or `seconds` pass (a guard against a
    // hang, not a speed check).
    template <typename Done>
    std::string readUntil(Done done, int seconds = 10) {
        return readUntilMs(done, std::chrono::seconds(seconds));
    }
    template <typename Done>
    std::string readUntilMs(Done done, std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!done(mIn) && !mClosed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fd{mFd, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[16384];
            ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                mClosed = true;
                break;
            }
            mIn.append(buffer, static_cast<std::size_t>(n));
        }
        return mIn;
    }
    // One whole reply (header and a body of Content-Length bytes); the rest stays for the next call.
    std::string readReply(int seconds = 10) {
        auto complete = [](const std::string& in) { return replyLength(in) > 0; };
        readUntil(complete, seconds);
        const std::size_t length = replyLength(mIn);
        std::string reply = length ? mIn.substr(0, length) : mIn;
        mIn.erase(0, length ? length : mIn.size());
        return reply;
    }
    // True when the server closes this connection within `seconds`.
    bool closedByPeer(int seconds) { return closedWithin(std::chrono::seconds(seconds)); }
    bool closedWithin(std::chrono::milliseconds wait) {
        readUntilMs([](const std::string&) { return false; }, wait);
        return mClosed;
    }

    static std::size_t replyLength(const std::string& in) {
        const std::size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos) return 0;
        std::string header = in.substr(0, end);
        std::transform(header.begin(), header.end(), header.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::size_t body = 0;
        const std::size_t at = header.find("content-length:");
        if (at != std::string::npos) body = std::stoul(header.substr(at + 15));
        return in.size() >= end + 4 + body ? end + 4 + body : 0;
    }

  private:
    int mFd = -1;
    std::string mIn;
    bool mClosed = false;
};

inline int statusOf(const std::string& reply) {
    return reply.size() > 12 && reply.rfind("HTTP/1.", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

inline std::string bodyOf(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace mindi::server::test
