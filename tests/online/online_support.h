#pragma once
// The table service in the test's process, and a frame loop's worth of polling for the clients.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/websocket.h"
#include "table_server/ws_support.h"

namespace online_test {

using mindi::server::test::TempDir;
using mindi::table::test::LiveServer;

// Polls sockets and runs `tick` like a frame loop until pred holds; the bound only stops a broken run.
inline bool pumpUntil(const std::function<bool()>& pred, const std::function<void()>& tick,
                      std::chrono::milliseconds bound = std::chrono::seconds(15)) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    for (;;) {
        platform::WebSocket::pollAll();
        tick();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace online_test
