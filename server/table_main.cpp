// mindi-table-server: Mindi tables for people, over WebSocket.
#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "mindi/build_info.h"
#include "server/profile_store.h"
#include "server/socket_core.h"
#include "server/table_options.h"
#include "server/table_players.h"
#include "server/table_replay.h"
#include "server/table_server.h"
#include "server/table_service.h"
#include "server/table_store.h"
#include "server/table_store_queue.h"

namespace {

using namespace mindi::table;

constexpr const char* PROGRAM = "mindi-table-server";

// A log that cannot be written (a full disk under a redirected stderr) must not stop the server.
void logLine(const std::string& line) noexcept {
    // fmt::print throws when the write fails. As the function is noexcept, an exception leaving it
    // would end the process through std::terminate, so it is dropped here.
    try {
        fmt::print(stderr, "{}: {}\n", PROGRAM, line);
    } catch (const std::exception&) {
    }
}

// Strips the seven characters of the prefix: "sqlite:/data/t.db" gives "/data/t.db", and a plain
// path comes back unchanged.
std::string sqlitePath(const std::string& db) {
    return db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
}

// An SQLite database belongs to one server: two would both take every table. The lock is held for the
// life of the process and goes with it, however it ends.
int lockDatabase(const std::string& path) {
    // The lock sits on a file of its own beside the database, "tables.db.lock" for "tables.db".
    // The file stays behind after exit, but only the flock on it counts, so a leftover one does
    // not block the next start.
    const std::string lockPath = path + ".lock";
    // O_CLOEXEC matters because a flock belongs to the open file, not the process: a program
    // started by exec that inherited the descriptor would keep the lock alive.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError(fmt::format("cannot open {}: {}", lockPath, std::strerror(errno)));
    // LOCK_NB makes a second server fail at once instead of waiting for the first to end.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        throw StoreError(fmt::format(
            "another {} uses {}; an SQLite database serves one server (share a PostgreSQL database instead)",
            PROGRAM, path));
    }
    // The caller has to keep this descriptor open, since closing it gives the lock up.
    return fd;
}

// Resident memory as Linux reports it. For a line "VmRSS:   5120 kB", strtol starts after the
// colon, skips the blanks and stops at the unit, giving 5120; without such a line the result is 0.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Prints a stored table and checks it against a fresh deal. The report's lines come out before the
// verdict, so a record that fails still shows them. The exit status is 1 for an unknown table or a
// difference. It does not take the lock file that serve() holds.
int replay(const TableOptions& options) {
    TableStore store(openSqlDb(options.mDb));
    auto loaded = store.loadTable(options.mReplayTable);
    if (!loaded) {
        fmt::print(stderr, "{}: no table {} in {}\n", PROGRAM, options.mReplayTable, store.description());
        return 1;
    }
    const ReplayReport report = replayTable(loaded->mRow, store.events(options.mReplayTable));
    fmt::print("table {} ({}, {})\n", loaded->mRow.mId, loaded->mRow.mMode, loaded->mRow.mState);
    for (const std::string& line : report.mLines) fmt::print("{}\n", line);
    if (!report.mSame) {
        fmt::print(stderr, "{}: the record does not replay: {}\n", PROGRAM, report.mProblem);
        return 1;
    }
    fmt::print("replayed {} match{} and {} card{} from the seed: every event the same\n", report.mMatches,
               report.mMatches == 1 ? "" : "es", report.mCards, report.mCards == 1 ? "" : "s");
    return 0;
}

int serve(const TableOptions& options, sigset_t signals) {
    // An unusable certificate ends the start before a database is made that would never be served.
    if (!options.mServer.mCertFile.empty())
        mindi::server::makeTlsContext(options.mServer.mCertFile, options.mServer.mKeyFile);
    const bool postgres = mindi::server::isPostgresAddress(options.mDb);
    int lock = -1;
    if (!postgres) {
        const std::string path = sqlitePath(options.mDb);
        // Directories are made only for the default path, not for one given with --db. The error
        // code is ignored because a directory that is still missing makes lockDatabase() fail
        // next, with the path in its message.
        if (options.mDefaultDb) {
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        }
        // Taken before the store is opened, so a second server gives up before it touches the
        // database.
        lock = lockDatabase(path);
    }
    DbSettings dbSettings;
    dbSettings.mCheckpointInBackground = true;
    auto store = std::make_unique<TableStore>(openSqlDb(options.mDb, dbSettings));
    // The description is read now because the store is moved into the queue below, which leaves
    // this pointer null.
    logLine(fmt::format("tables kept in {}", store->description()));

    ServiceSettings serviceSettings = options.mService;
    serviceSettings.mShared = postgres;
    serviceSettings.mLog = logLine;
    TableServerSettings serverSettings = options.mServer;
    serverSettings.mLog = logLine;

    // Drawn anew at each start and padded to 16 hex digits: 255 would give "s00000000000000ff".
    const std::string serverId = fmt::format("s{:016x}", systemRandom());
    ThreadLoop loop;
    loop.setErrorLog(logLine);
    // The order of these declarations matters. Locals are destroyed in reverse, so the server goes
    // before the service it refers to, the service before the queue, and the queue before the
    // loop.
    StoreQueue queue(std::move(store), serverId, loop, logLine);
    auto service = std::make_unique<TableService>(loop, queue, serviceSettings);
    TableServer server(*service, loop, serverSettings);
    server.bind();
    const std::string url =
        options.mService.mPublicUrl.empty() ? server.localUrl() : options.mService.mPublicUrl;
    // Known once bound (a free port, say); the others of a shared database send clients there.
    service->setPublicUrl(url);

    // The service has to be started on the loop's thread, so the main thread posts the start and
    // blocks on this promise. An empty string means success. The wait also keeps the captured
    // references valid.
    std::promise<std::string> started;
    loop.post([&] {
        service->start([&](int tables, std::string error) {
            if (error.empty() && tables > 0)
                logLine(fmt::format("resumed {} table{}", tables, tables == 1 ? "" : "s"));
            started.set_value(error);
        });
    });
    if (std::string error = started.get_future().get(); !error.empty()) {
        logLine("cannot start: " + error);
        return 1;
    }
    fmt::print("{}: listening on {} as server {}\n", PROGRAM, url, serverId);
    // Into a pipe or file stdout is buffered, and a program waiting for this line would not see it
    // without the flush.
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    // Waits for the signals that main() blocked. Taking them with sigtimedwait on an ordinary
    // thread allows logging and posting, which a signal handler could not do.
    std::thread watcher([&] {
        // The 200 ms timeout bounds how long the thread takes to notice `finished`, and how far a
        // stats line can slip past its interval.
        timespec tick{0, 200 * 1000 * 1000};
        auto lastStats = std::chrono::steady_clock::now();
        while (!finished) {
            const int signal = sigtimedwait(&signals, nullptr, &tick);
            if (signal == SIGINT || signal == SIGTERM) {
                logLine(fmt::format("{} received, stopping", signal == SIGINT ? "SIGINT" : "SIGTERM"));
                // The service is used on the loop's thread, so the stop is posted. The server is
                // stopped from the service's callback, not beside it.
                loop.post([&] { service->stop([&] { server.stop(); }); });
                return;
            }
            if (options.mStatsEvery > 0 &&
                std::chrono::steady_clock::now() - lastStats >= std::chrono::seconds(options.mStatsEvery)) {
                lastStats = std::chrono::steady_clock::now();
                const auto posted = std::chrono::steady_clock::now();
                // `posted` is captured by value because it is gone by the time the work runs. The
                // difference is how long the work sat in the loop's queue.
                loop.post([&, posted] {
                    const auto lag = std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - posted)
                                         .count();
                    const LatencyFigures play = service->playLatency();
                    // Cleared once read, so that each stats line covers the time since the line
                    // before.
                    service->clearPlayLatency();
                    const LatencyFigures late = service->thinkingLateness();
                    const std::size_t overtaken = service->cardsOvertaken();
                    service->clearThinkingLateness();
                    const DecisionPool* pool = service->decisionPool();
                    std::vector<std::int64_t> commits = queue.takeCommitTimes();
                    std::sort(commits.begin(), commits.end());
                    // Picks from the sorted times by rank: with 10 commits, 0.5 gives index 5, and
                    // 1.0 gives 10, which is cut to 9, the largest. No commits give 0.
                    auto at = [&](double q) {
                        return commits.empty()
                                   ? std::int64_t{0}
                                   : commits[std::min(commits.size() - 1,
                                                      static_cast<std::size_t>(q * commits.size()))];
                    };
                    logLine(fmt::format(
                        "stats: {} tables, {} clients, {} connections; play to events p50 {} us, p99 {} us, "
                        "max {} us "
                        "over {} plays; store: {} commits (p50 {} us, p99 {} us, max {} us), {} writes, "
                        "backlog {}; "
                        "loop lag {} us; computer cards late after their pause p50 {} us, p99 {} us, max {} "
                        "us "
                        "over {} cards ({} the Expert's instead), {} still thinking; memory {} KiB",
                        service->tableCount(), service->clientCount(), server.openConnections(), play.mP50,
                        play.mP99, play.mMax, play.mCount, commits.size(), at(0.5), at(0.99), at(1.0),
                        queue.writesCommitted(), queue.backlog(), lag, late.mP50, late.mP99, late.mMax,
                        late.mCount, overtaken, pool ? pool->busy() : 0, residentKiB()));
                });
            }
        }
    });
    server.run();
    // The shutdown order counts: the watcher ends first so that it posts nothing more, then the
    // queue is drained while the loop still runs to take its results, and only then does the loop
    // stop.
    finished = true;
    watcher.join();
    queue.drain();
    loop.stop();
    if (lock >= 0) close(lock);
    logLine("stopped");
    return 0;
}

}  // namespace

// Exit status 2 means a bad command line, 1 a failed start or replay, 0 success.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    TableOptionsResult parsed = parseTableOptions(args);
    if (!parsed.mOptions) {
        fmt::print(stderr, "{}: {}\n", PROGRAM, parsed.mError);
        return 2;
    }
    if (parsed.mOptions->mHelp) {
        fmt::print("{}", tableUsage());
        return 0;
    }
    if (parsed.mOptions->mVersion) {
        fmt::print("{} {}\n", PROGRAM, MINDI_VERSION);
        return 0;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before a thread exists, because new threads inherit the mask. A thread without it
    // could receive SIGTERM with its default action, which ends the process without the orderly
    // stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // server; ignored, the write returns an error instead.
    signal(SIGPIPE, SIG_IGN);
    try {
        if (!parsed.mOptions->mReplayTable.empty()) return replay(*parsed.mOptions);
        return serve(*parsed.mOptions, signals);
    } catch (const std::exception& e) {
        fmt::print(stderr, "{}: {}\n", PROGRAM, e.what());
        return 1;
    }
}
