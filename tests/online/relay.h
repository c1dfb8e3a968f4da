/*
 * Carries bytes unchanged both ways between each accepted client and its own new connection to the
 * target port. One thread accepts, and for each connection that reaches the target it starts two
 * more, one per direction, using blocking reads and writes. The socket list is shared with callers
 * of cutAll() under a mutex; the flags and the count are atomic. Shutting a socket down is what
 * wakes a blocked thread, for a cut and in the destructor alike.
 */
#pragma once
// A TCP relay on a free loopback port between a client and a server, for cutting the line: cutAll()
// ends every connection through it at once (as a network that goes away does), and while refusing,
// a new connection is closed as soon as it comes.
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace online_test {

class Relay {
  public:
    using tcp = boost::asio::ip::tcp;

    explicit Relay(int targetPort) : mTarget(targetPort), mAcceptor(mIoc) {
        tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), 0);
        mAcceptor.open(at.protocol());
        mAcceptor.set_option(tcp::acceptor::reuse_address(true));
        mAcceptor.bind(at);
        mAcceptor.listen();
        // Port 0 above let the system pick, so the real number is known only after the bind.
        mPort = mAcceptor.local_endpoint().port();
        mThread = std::thread([this] { acceptLoop(); });
    }
    ~Relay() {
        // The order matters: shutting the listener down ends the blocking accept, and once that
        // thread is joined mPipes can no longer grow. cutAll() then ends the reads the pipes wait
        // in, without which their joins could hang.
        mStopping = true;
        ::shutdown(mAcceptor.native_handle(), SHUT_RDWR);
        mThread.join();
        cutAll();
        for (auto& t : mPipes) t.join();
    }
    int port() const { return mPort; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(mPort) + "/table"; }
    void cutAll() {
        std::lock_guard<std::mutex> lock(mMutex);
        boost::system::error_code ignored;
        // Ended sockets stay in the list, so a shutdown may fail here; the error_code overload
        // keeps that from throwing.
        for (auto& s : mSockets) s->shutdown(tcp::socket::shutdown_both, ignored);
    }
    void setRefusing(bool refusing) { mRefusing = refusing; }
    int connections() const { return mConnections; }

  private:
    void acceptLoop() {
        while (!mStopping) {
            auto client = std::make_shared<tcp::socket>(mIoc);
            boost::system::error_code ec;
            mAcceptor.accept(*client, ec);
            if (ec) return;
            if (mRefusing) {
                client->close(ec);
                continue;
            }
            auto server = std::make_shared<tcp::socket>(mIoc);
            server->connect(
                {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(mTarget)}, ec);
            if (ec) {
                client->close(ec);
                continue;
            }
            // Refused clients and those whose target connection failed are not counted.
            ++mConnections;
            std::lock_guard<std::mutex> lock(mMutex);
            mSockets.push_back(client);
            mSockets.push_back(server);
            mPipes.emplace_back([client, server] { pipe(*client, *server); });
            mPipes.emplace_back([client, server] { pipe(*server, *client); });
        }
    }
    static void pipe(tcp::socket& from, tcp::socket& to) {
        char buffer[16384];
        boost::system::error_code ec;
        for (;;) {
            const std::size_t n = from.read_some(boost::asio::buffer(buffer), ec);
            if (ec || boost::asio::write(to, boost::asio::buffer(buffer, n), ec) != n || ec) break;
        }
        boost::system::error_code ignored;
        // Ending both sockets wakes the opposite pipe from its read too, so one side's close ends
        // the whole connection.
        from.shutdown(tcp::socket::shutdown_both, ignored);
        to.shutdown(tcp::socket::shutdown_both, ignored);
    }

    int mTarget;
    boost::asio::io_context mIoc;
    tcp::acceptor mAcceptor;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mRefusing{false};
    std::atomic<int> mConnections{0};
    std::thread mThread;
    std::mutex mMutex;
    std::vector<std::shared_ptr<tcp::socket>> mSockets;
    std::vector<std::thread> mPipes;
};

}  // namespace online_test
