/*
 * Gives a test a real table server and real WebSocket peers in one process. LiveServer brings up
 * the store queue, the service and the network in order and hands out the port. A WsClient
 * connects to that port inside its constructor, then a thread of its own feeds frames into an
 * inbox that the test drains. Bot wraps one client: hello() signs it in and keeps the token, and
 * run() plays on a further thread until join(). The client's inbox and closed state are shared
 * under a mutex, while its outgoing queue belongs to the io thread.
 */
#pragma once
// Real WebSocket clients for the table server's tests (Boost.Beast, each on a thread of its own), and a
// whole server in the test's process on a free loopback port.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "server/table_server.h"
#include "server/table_service.h"
#include "service_support.h"

namespace mindi::table::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

class WsClient {
  public:
    struct Options {
        std::string mPath = "/table";
        std::string mOrigin;
        std::string mSource = "127.0.0.1";  // the address the client connects from
    };
    WsClient(int port, Options options) : mWs(mIoc) { open(port, options); }
    explicit WsClient(int port) : WsClient(port, Options{}) {}
    // Dropping the guard lets run() return once no work is left, and closing the socket ends the
    // pending read with an error so that it does. The close is posted because the io thread is the
    // one using the stream. A client that failed to connect has no thread and skips all this.
    ~WsClient() {
        mGuard.reset();
        if (mThread.joinable()) {
            asio::post(mIoc, [this] {
                beast::error_code ignored;
                beast::get_lowest_layer(mWs).socket().close(ignored);
            });
            mThread.join();
        }
    }
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    // Tells whether the handshake succeeded; it is set before the io thread starts and stays true
    // after a later close, which closedWithin() reports.
    bool connected() const { return mConnected; }

    void send(const std::string& text, bool binary = false) {
        // The text is copied into the handler, so the caller's string may go at once, and mOut is
        // touched on the io thread alone and needs no lock.
        asio::post(mIoc, [this, text, binary] {
            mOut.push_back({text, binary});
            if (!mWriting) write();
        });
    }
    void send(const nlohmann::json& message) { send(message.dump()); }

    // The next frame, waiting up to `wait`; nothing when the connection closed or the time passed.
    std::optional<std::string> next(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::unique_lock lock(mMutex);
        // Frames that came before a close are still handed out: the inbox is looked at first, and
        // only an empty one gives nothing.
        mArrived.wait_for(lock, wait, [this] { return !mInbox.empty() || mClosed; });
        if (mInbox.empty()) return std::nullopt;
        std::string frame = std::move(mInbox.front());
        mInbox.pop_front();
        return frame;
    }
    // The next frame of a type (the others are kept in frames()).
    nlohmann::json nextOf(const std::string& type,
                          std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        // One deadline covers all the frames skipped on the way: with a wait of 10 s and another
        // type arriving after 4 s, the next wait gets 6 s.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // A timeout or a close gives a null JSON value. Less than a millisecond left is cut to
            // 0 and counts as passed.
            if (left.count() <= 0) return {};
            auto frame = next(left);
            if (!frame) return {};
            nlohmann::json j = nlohmann::json::parse(*frame, nullptr, false);
            if (j.value("type", "") == type) return j;
        }
    }
    bool closedWithin(std::chrono::milliseconds wait) {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, wait, [this] { return mClosed; });
    }
    // Every frame received so far, in order (the bytes as they came).
    std::vector<std::string> frames() {
        std::lock_guard lock(mMutex);
        return mAll;
    }
    std::string closeReason() {
        std::lock_guard lock(mMutex);
        return mCloseReason;
    }

  private:
    void open(int port, const Options& options) {
        try {
            auto& socket = beast::get_lowest_layer(mWs).socket();
            socket.open(asio::ip::tcp::v4());
            // Port 0 lets the system choose the client's port; only the source address is fixed,
            // so the server sees the peer the test asked for.
            socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(options.mSource), 0));
            socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                   static_cast<unsigned short>(port)));
            // The decorator has to be set before the handshake, whose request it edits. An empty
            // origin sends no Origin header at all.
            mWs.set_option(
                websocket::stream_base::decorator([origin = options.mOrigin](websocket::request_type& r) {
                    if (!origin.empty()) r.set(beast::http::field::origin, origin);
                }));
            beast::error_code ec;
            // A refused upgrade comes back in ec and a failed bind or connect as an exception;
            // both leave mConnected false and no thread running.
            mWs.handshake("127.0.0.1", options.mPath, ec);
            if (ec) return;
            mConnected = true;
        } catch (const std::exception&) {
            return;
        }
        // The guard and the first read are in place before the thread starts, so run() finds work
        // and does not return at once.
        mGuard.emplace(asio::make_work_guard(mIoc));
        read();
        mThread = std::thread([this] { mIoc.run(); });
    }

    void read() {
        mWs.async_read(mBuffer, [this](beast::error_code ec, std::size_t) {
            std::lock_guard lock(mMutex);
            if (ec) {
                mClosed = true;
                // The reason is stored under the same lock as mClosed, so a test that saw
                // closedWithin() succeed can read closeReason() straight away.
                mCloseReason = mWs.reason().reason.c_str();
                mArrived.notify_all();
                return;
            }
            // The bytes are copied out before consume() empties the buffer for the next frame.
            std::string frame = beast::buffers_to_string(mBuffer.data());
            mBuffer.consume(mBuffer.size());
            mAll.push_back(frame);
            mInbox.push_back(std::move(frame));
            mArrived.notify_all();
            // Posting starts the next read after this handler has returned and released the mutex.
            asio::post(mIoc, [this] { read(); });
        });
    }

    void write() {
        mWriting = true;
        mWs.binary(mOut.front().second);
        // A stream allows one write at a time, and the buffer only points at the front string, so
        // that entry stays queued until the handler pops it. Adding to the back of a deque leaves
        // it in place.
        mWs.async_write(asio::buffer(mOut.front().first), [this](beast::error_code ec, std::size_t) {
            mOut.pop_front();
            mWriting = false;
            if (!ec && !mOut.empty()) write();
        });
    }

    asio::io_context mIoc;
    websocket::stream<beast::tcp_stream> mWs;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> mGuard;
    std::thread mThread;
    beast::flat_buffer mBuffer;
    std::deque<std::pair<std::string, bool>> mOut;  // io thread only
    bool mWriting = false;
    bool mConnected = false;
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<std::string> mInbox;
    std::vector<std::string> mAll;
    bool mClosed = false;
    std::string mCloseReason;
};

// A client that says hello, then answers every turn of its seat with the first card it is offered,
// until it has seen `matches` matches end (or `cards` cards played, when given).
struct Bot {
    Bot(int port, std::string name, std::string token = "")
        : mClient(port), mName(std::move(name)), mToken(std::move(token)) {}
    void hello() {
        json hello = {{"type", "hello"}, {"version", 1}};
        if (mToken.empty())
            hello["name"] = mName;
        else
            hello["token"] = mToken;
        mClient.send(hello);
        // Without a token the bot joins by name and keeps the one the welcome brings; with a token
        // it sends that instead of its name.
        mWelcome = mClient.nextOf("welcome");
        if (mToken.empty()) mToken = mWelcome.value("token", "");
    }
    void run(int matches, int cards = -1) {
        mThread = std::thread([this, matches, cards] {
            int over = 0;
            int played = 0;
            // Either limit ends the loop: run(1, 5) stops at the first matchOver or the fifth
            // played event, and mDone is true both ways. Twenty seconds without a frame, or a
            // close, leaves it early.
            while (over < matches && (cards < 0 || played < cards)) {
                json m;
                if (mFirst.is_object()) {
                    m = std::exchange(mFirst, json());
                } else {
                    auto frame = mClient.next(std::chrono::seconds(20));
                    if (!frame) break;
                    m = json::parse(*frame, nullptr, false);
                }
                const std::string type = m.value("type", "");
                if (type == "table" || type == "state") {
                    // A table message is itself the view, while a state message carries it inside;
                    // the seat must be known before the turn below is compared with it.
                    const json& view = type == "table" ? m : m["view"];
                    if (view.contains("you") && view["you"].is_number()) mSeat = view["you"].get<int>();
                }
                json turn;
                if (type == "turn") turn = m;
                // A turn may come as a message of its own or inside a state, so both end in the
                // same answer.
                if (type == "state" && m.contains("turn")) turn = m["turn"];
                if (turn.is_object() && turn.value("seat", -1) == mSeat && turn.contains("cards") &&
                    !turn["cards"].empty())
                    mClient.send(json{{"type", turn.value("action", "play")}, {"card", turn["cards"][0]}});
                if (type == "event" && m["event"].value("type", "") == "matchOver") ++over;
                if (type == "event" && m["event"].value("type", "") == "played") ++played;
            }
            mDone = over >= matches || (cards >= 0 && played >= cards);
        });
    }
    void join() {
        // Nothing else joins the thread, and a std::thread destroyed while joinable ends the
        // program, so call this after run() and before the bot goes.
        if (mThread.joinable()) mThread.join();
    }
    WsClient mClient;
    std::string mName;
    std::string mToken;
    json mWelcome;
    json mFirst;  // a message read before run() (a state) that it takes first
    std::atomic<int> mSeat{-1};
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

// The whole table server in this process: the game loop's thread, the store's, and the network's.
class LiveServer {
  public:
    explicit LiveServer(const std::string& db, ServiceSettings service = fastSettings(),
                        TableServerSettings settings = {})
        : mQueue(std::make_unique<TableStore>(openSqlDb(db)), "s-live", mLoop,
                 [this](const std::string& l) { remember(l); }) {
        // The log, the thread counts and the port given by the caller are overwritten here; the
        // other settings pass through.
        service.mLog = [this](const std::string& l) { remember(l); };
        service.mDecisionThreads = 2;  // as the program: the stronger seats think off the loop
        settings.mPort = 0;
        settings.mThreads = 2;
        settings.mLog = [this](const std::string& l) { remember(l); };
        mService = std::make_unique<TableService>(mLoop, mQueue, service);
        mServer = std::make_unique<TableServer>(*mService, mLoop, settings);
        // Binding before the constructor returns is what gives port() its real number, since port
        // 0 asked for a free one.
        mServer->bind();
        std::promise<void> ready;
        mLoop.post([&] { mService->start([&](int, std::string) { ready.set_value(); }); });
        // The service starts on the loop's thread; waiting here keeps the promise alive for the
        // callback and the network idle until the service is ready.
        ready.get_future().wait();
        mThread = std::thread([this] { mServer->run(); });
    }
    ~LiveServer() {
        // Teardown goes from the service to the network, then the store. The queue was built on
        // mLoop, so the loop is stopped only after the queue has drained.
        std::promise<void> stopped;
        mLoop.post([&] { mService->stop([&] { stopped.set_value(); }); });
        stopped.get_future().wait();
        mServer->stop();
        mThread.join();
        mQueue.drain();
        mLoop.stop();
    }
    int port() const { return mServer->port(); }
    TableServer& server() { return *mServer; }
    std::vector<std::string> log() {
        std::lock_guard lock(mLogMutex);
        return mLog;
    }

  private:
    void remember(const std::string& line) {
        std::lock_guard lock(mLogMutex);
        mLog.push_back(line);
    }
    // The loop, the mutex and the log lines are declared before mQueue because its constructor
    // receives the loop and a callback that writes to them.
    ThreadLoop mLoop;
    std::mutex mLogMutex;
    std::vector<std::string> mLog;
    StoreQueue mQueue;
    std::unique_ptr<TableService> mService;
    std::unique_ptr<TableServer> mServer;
    std::thread mThread;
};

}  // namespace mindi::table::test
