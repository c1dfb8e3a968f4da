#pragma once

#include <fmt/format.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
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

inline ServerSettings loopbackSettings() {
    ServerSettings settings;
    settings.mBindAddress = "127.0.0.1";
    settings.mPort = 0;
    settings.mThreads = 4;
    return settings;
}

// The whole service on a free loopback port, served from a thread of this process.
class RunningServer {
  public:
    explicit RunningServer(const std::string& dbPath, ServerSettings settings = loopbackSettings(),
                           ServiceSettings serviceSettings = {})
        : mStore(dbPath), mService(mStore, serviceSettings), mServer(mService, std::move(settings)) {
        mStore.seedOpponents(builtInOpponents());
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
    ProfileStore& store() { return mStore; }
    ProfileServer& server() { return mServer; }

  private:
    ProfileStore mStore;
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

}  // namespace mindi::server::test
