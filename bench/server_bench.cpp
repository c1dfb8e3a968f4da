// Profile service throughput and tail latency on loopback, plus the parts that make up a request.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "server/avatar_painter.h"
#include "server/opponent_roster.h"
#include "server/profile_server.h"
#include "server/profile_service.h"
#include "server/profile_store.h"

namespace {

using namespace mindi::server;
using Clock = std::chrono::steady_clock;

// One server for the whole program, on a free loopback port, with its database in a temporary folder.
class BenchServer {
  public:
    // The members are built in dependency order: the folder is created before the database in it
    // is opened, the service takes the store, and the server takes the service. Opponents are
    // seeded before the server runs, so the first request already finds them.
    BenchServer()
        : mDir(std::filesystem::temp_directory_path() / fmt::format("mindi-server-bench-{}", ::getpid())),
          mStore(
              openProfileStore((std::filesystem::create_directories(mDir), (mDir / "profiles.db").string()))),
          mService(*mStore),
          mServer(mService, settings()) {
        mStore->seedOpponents(builtInOpponents());
        // Binding happens on the constructing thread, so it is over before a caller can ask for
        // port(); only the serving loop moves to mThread.
        mServer.bind();
        mThread = std::thread([this] { mServer.run(); });
    }
    // The thread uses mServer, so it is stopped and joined before the members are destroyed;
    // destroying a joinable std::thread would end the program. The error_code overload keeps a
    // failed clean-up from throwing out of the destructor.
    ~BenchServer() {
        mServer.stop();
        mThread.join();
        std::error_code error;
        std::filesystem::remove_all(mDir, error);
    }
    int port() const { return mServer.port(); }
    ProfileService& service() { return mService; }
    ProfileStore& store() { return *mStore; }

    // The server starts on first use and lives until the program exits. Initialization of a local
    // static is thread-safe, so the four threads of the threaded benchmark can call this at once
    // and still share one server.
    static BenchServer& instance() {
        static BenchServer server;
        return server;
    }

  private:
    static ServerSettings settings() {
        ServerSettings s;
        s.mBindAddress = "127.0.0.1";
        s.mPort = 0;
        s.mThreads = 8;
        return s;
    }

    // Declaration order matters: members are initialized from top to bottom, and each of the next
    // three needs the one before it.
    std::filesystem::path mDir;
    std::unique_ptr<ProfileStore> mStore;
    ProfileService mService;
    ProfileServer mServer;
    std::thread mThread;
};

// Takes p from 0 to 1 and rounds the rank down: 2000 samples at 0.99 give index 1979 (0.99 * 1999
// = 1979.01). nth_element puts only that rank in place, which is cheaper than a full sort. It
// reorders the caller's vector but keeps its contents, so a second percentile can be taken from
// it.
double percentile(std::vector<double>& samples, double p) {
    if (samples.empty()) {
        return 0.0;
    }
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

// Each benchmark thread is one game client with a kept-alive connection.
void BM_GetRandomPlayersHttp(benchmark::State& state) {
    BenchServer& server = BenchServer::instance();
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(10, 0);
    std::vector<double> latencies;
    // Reserving up front keeps reallocations out of the timed loop.
    latencies.reserve(static_cast<std::size_t>(state.max_iterations));
    std::size_t failures = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const Clock::time_point sent = Clock::now();
        httplib::Result result = client.Get("/webserver/Vantor_Server.php?command=getRandomPlayers&id=opp01");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        // A failed request has already left its latency in the samples, so read the percentiles
        // together with the failures counter.
        if (!result || result->status != 200) {
            ++failures;
        }
        benchmark::DoNotOptimize(result);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Summed over threads: the server's total rate. The latencies are averaged over threads.
    state.counters["req_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] =
        benchmark::Counter(percentile(latencies, 0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] =
        benchmark::Counter(percentile(latencies, 0.99), benchmark::Counter::kAvgThreads);
    state.counters["failures"] = static_cast<double>(failures);
}
// The work is done on the server's threads, so real time is used; the client's CPU time would
// leave most of it out. The fixed count gives the percentiles a known sample size.
BENCHMARK(BM_GetRandomPlayersHttp)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
// Each of the four threads sends 1000 requests. If each took 0.5 s, they would report 2000 a
// second apiece and 8000 in total.
BENCHMARK(BM_GetRandomPlayersHttp)
    ->Iterations(1000)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The same command without sockets: what the handler and the database cost.
void BM_GetRandomPlayersHandler(benchmark::State& state) {
    ProfileService& service = BenchServer::instance().service();
    // The command and id match the HTTP benchmark's, so the difference between the two is the cost
    // of HTTP and the sockets.
    const QueryParams query{{"command", "getRandomPlayers"}, {"id", "opp01"}};
    const std::string base = "http://127.0.0.1:8080";
    for (auto _ : state) {
        ServiceReply reply = service.handleCommand(query, base);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_GetRandomPlayersHandler)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The database part of it alone: three random opponents.
void BM_RandomOpponentsStore(benchmark::State& state) {
    ProfileStore& store = BenchServer::instance().store();
    for (auto _ : state) {
        std::vector<PlayerRecord> players = store.randomOpponents("opp01", RANDOM_PLAYER_COUNT);
        benchmark::DoNotOptimize(players);
    }
}
BENCHMARK(BM_RandomOpponentsStore)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Looking one player up, as every avatar request does.
void BM_FindPlayerStore(benchmark::State& state) {
    ProfileStore& store = BenchServer::instance().store();
    for (auto _ : state) {
        std::optional<PlayerRecord> player = store.findPlayer("opp07");
        benchmark::DoNotOptimize(player);
    }
}
BENCHMARK(BM_FindPlayerStore)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Drawing one 122 x 122 picture, as on a cache miss.
void BM_RenderAvatar122(benchmark::State& state) {
    // A new seed in each iteration spreads the average over 300 different pictures.
    std::uint64_t seed = 1;
    for (auto _ : state) {
        std::string png = renderAvatarPng(seed++, AVATAR_DEFAULT_SIZE, AVATAR_DEFAULT_SIZE);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_RenderAvatar122)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
