#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/profile_store.h"

namespace mindi::server {

// Database connections shared by the request threads: opened when first needed, up to a maximum, and
// handed out one caller at a time. A connection found broken is discarded rather than returned.
template <typename Connection>
class ConnectionPool {
  public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(int maxConnections, Factory factory, std::chrono::milliseconds reconnectPause)
        : mMax(maxConnections > 0 ? maxConnections : 1),
          mFactory(std::move(factory)),
          mReconnectPause(reconnectPause) {}

    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection, bool fresh)
            : mPool(&pool), mConnection(std::move(connection)), mFresh(fresh) {}
        Lease(Lease&& other) noexcept
            : mPool(std::exchange(other.mPool, nullptr)),
              mConnection(std::move(other.mConnection)),
              mFresh(other.mFresh) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (mPool) {
                mPool->giveBack(std::move(mConnection));
            }
        }
        Connection& operator*() const { return *mConnection; }
        Connection* operator->() const { return mConnection.get(); }
        // Just opened for this caller, so a failure on it is not a stale connection's.
        bool fresh() const { return mFresh; }
        // Closes the connection instead of returning it.
        void discard() { mConnection.reset(); }

      private:
        ConnectionPool* mPool;
        std::unique_ptr<Connection> mConnection;
        bool mFresh;
    };

    // Throws StoreUnavailable when no connection comes free in time or the database cannot be reached.
    Lease acquire() {
        std::unique_lock lock(mMutex);
        const auto deadline = std::chrono::steady_clock::now() + WAIT_FOR_FREE;
        while (mIdle.empty() && mOpen >= mMax) {
            if (mFreed.wait_until(lock, deadline) == std::cv_status::timeout && mIdle.empty() &&
                mOpen >= mMax) {
                throw StoreUnavailable("every database connection is busy");
            }
        }
        if (!mIdle.empty()) {
            std::unique_ptr<Connection> connection = std::move(mIdle.back());
            mIdle.pop_back();
            return Lease(*this, std::move(connection), false);
        }
        if (std::chrono::steady_clock::now() < mRetryAfter) {
            throw StoreUnavailable(mLastFailure);
        }
        ++mOpen;
        lock.unlock();
        try {
            return Lease(*this, mFactory(), true);
        } catch (const StoreUnavailable& e) {
            lock.lock();
            --mOpen;
            mRetryAfter = std::chrono::steady_clock::now() + mReconnectPause;
            mLastFailure = e.what();
            mFreed.notify_one();
            throw;
        } catch (...) {
            lock.lock();
            --mOpen;
            mFreed.notify_one();
            throw;
        }
    }

    // Closes every idle connection, e.g. before the database file goes away.
    void closeIdle() {
        std::vector<std::unique_ptr<Connection>> closing;
        {
            std::lock_guard lock(mMutex);
            closing.swap(mIdle);
            mOpen -= static_cast<int>(closing.size());
        }
    }

  private:
    static constexpr std::chrono::seconds WAIT_FOR_FREE{5};

    void giveBack(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mMutex);
        if (connection) {
            mIdle.push_back(std::move(connection));
        } else {
            --mOpen;
        }
        mFreed.notify_one();
    }

    const int mMax;
    Factory mFactory;
    const std::chrono::milliseconds mReconnectPause;
    std::mutex mMutex;
    std::condition_variable mFreed;
    std::vector<std::unique_ptr<Connection>> mIdle;
    int mOpen = 0;
    std::chrono::steady_clock::time_point mRetryAfter{};
    std::string mLastFailure;
};

}  // namespace mindi::server
