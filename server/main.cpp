// mindi-profile-server: names and pictures for the game's computer opponents.
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "mindi/build_info.h"
#include "server/opponent_roster.h"
#include "server/profile_server.h"
#include "server/profile_service.h"
#include "server/profile_store.h"
#include "server/server_options.h"

namespace {

using namespace mindi::server;

constexpr const char* PROGRAM = "mindi-profile-server";

// Goes to stderr, which leaves stdout to the line that reports the listening URL.
void logLine(const std::string& line) {
    fmt::print(stderr, "{}: {}\n", PROGRAM, line);
}

int serve(const ServerOptions& options, sigset_t signals) {
    // Settings that would stop the server (an unreadable certificate) stop it before any database is made.
    ProfileServer::checkSettings(options.mServer);
    if (options.mDefaultDbPath && !isPostgresAddress(options.mDbPath)) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(options.mDbPath).parent_path(), error);
    }
    ServerSettings settings = options.mServer;
    if (settings.mThreads <= 0) {
        settings.mThreads = defaultThreadCount();
    }
    StoreSettings storeSettings;
    // Each request thread runs one query at a time; one more for the odd caller outside them.
    storeSettings.mConnections = options.mDbConnections > 0 ? options.mDbConnections : settings.mThreads + 1;
    std::unique_ptr<ProfileStore> store = openProfileStore(options.mDbPath, storeSettings);
    int added = store->seedOpponents(builtInOpponents());
    if (added > 0) {
        logLine(fmt::format("seeded {} opponents into {}", added, store->description()));
    }
    ProfileService service(*store, options.mService);
    // One worker for each database connection: a worker waits on one call at a time.
    if (settings.mWorkers <= 0) {
        settings.mWorkers = storeSettings.mConnections;
    }
    settings.mLog = logLine;
    ProfileServer server(service, settings);
    server.bind();
    fmt::print("{}: listening on {}\n", PROGRAM, server.localUrl());
    std::fflush(stdout);

    // Signals are blocked in every thread; this one waits for them and stops the server cleanly.
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        timespec tick{0, 200 * 1000 * 1000};
        while (!finished) {
            int signal = sigtimedwait(&signals, nullptr, &tick);
            if (signal == SIGINT || signal == SIGTERM) {
                logLine(fmt::format("{} received, stopping", signal == SIGINT ? "SIGINT" : "SIGTERM"));
                server.stop();
                return;
            }
        }
    });
    server.run();
    finished = true;
    watcher.join();
    logLine("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    OptionsResult parsed = parseServerOptions(args);
    // Bad arguments exit with 2, failures while starting or serving with 1.
    if (!parsed.mOptions) {
        fmt::print(stderr, "{}: {}\n", PROGRAM, parsed.mError);
        return 2;
    }
    if (parsed.mOptions->mHelp) {
        fmt::print("{}", serverUsage());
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
    // Done before serve() starts a thread, because threads inherit the mask. A thread with these
    // signals unblocked could take one with its default action and end the process before the
    // watcher sees it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that hangs up mid-reply must not kill the server.
    signal(SIGPIPE, SIG_IGN);
    try {
        return serve(*parsed.mOptions, signals);
    } catch (const std::exception& e) {
        fmt::print(stderr, "{}: {}\n", PROGRAM, e.what());
        return 1;
    }
}
