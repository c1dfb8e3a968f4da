#pragma once
// The table service over WebSocket (Boost.Beast), event-driven: a few network threads each run an event
// loop over many connections, so ten thousand seated players hold no thread each. A connection is an
// HTTP upgrade under a deadline, checked for its Origin, then text frames both ways; every frame read
// goes to the service on the game loop, and what the service sends goes out in order on the connection's
// own thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/table_loop.h"
#include "server/table_service.h"

namespace mindi::table {

// The path clients connect to.
inline constexpr std::string_view SOCKET_PATH = "/table";

struct TableServerSettings {
    std::string mBindAddress = "127.0.0.1";
    int mPort = 8090;       // 0 picks a free port
    std::string mCertFile;  // both set: wss://; both empty: plain ws://, loopback only
    std::string mKeyFile;
    int mThreads = 0;         // network threads; 0: one per core, at most 4
    int mMaxConnections = 0;  // 0: what the descriptor limit allows
    // Connections from one client address; 0: no cap (behind a proxy every client shares its address).
    int mMaxConnectionsPerAddress = 64;
    // The upgrade (and TLS handshake) must be done in this time; a connection silent for the idle time is
    // pinged, and closed when the ping goes unanswered as long again.
    std::chrono::milliseconds mHandshakeTimeout{5000};
    std::chrono::milliseconds mIdleTimeout{30000};
    // A client that does not take in what is sent to it is dropped once this much waits for it.
    std::size_t mMaxQueuedBytes = 1 << 20;
    // Browser pages allowed to connect (their Origin), besides any page on a loopback address.
    std::vector<std::string> mAllowedOrigins;
    std::function<void(const std::string&)> mLog;
};

class TableServer {
  public:
    // Throws server::ServerError for plain ws:// on a non-loopback address or an unusable certificate.
    TableServer(TableService& service, GameLoop& loop, TableServerSettings settings);
    ~TableServer();
    TableServer(const TableServer&) = delete;
    TableServer& operator=(const TableServer&) = delete;

    int bind();
    // Serves until stop(). Returns at once if stop() came first.
    void run();
    // Closes the listener and every connection; run() returns once they are gone. Any thread.
    void stop();

    int port() const { return mPort; }
    bool usesTls() const { return mTls; }
    // "ws://127.0.0.1:8090/table" or "wss://..."
    std::string localUrl() const;
    int openConnections() const;

    class Impl;

  private:
    TableServerSettings mSettings;
    bool mTls = false;
    int mPort = -1;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace mindi::table
