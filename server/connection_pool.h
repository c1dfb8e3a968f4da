#pragma once

#include <atomic>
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
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection, bool fresh, bool probe = false)
            : mPool(&pool), mConnection(std::move(connection)), mFresh(fresh), mProbe(probe) {}
        Lease(Lease&& other) noexcept
            : mPool(std::exchange(other.mPool, nullptr)),
              mConnection(std::move(other.mConnection)),
              mFresh(other.mFresh),
              mProbe(other.mProbe) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (mPool) {
                mPool->giveBack(std::move(mConnection), mProbe);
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
        bool mProbe;  // the one caller let through while the database is taken as down
    };

    // Throws StoreUnavailable when no connection comes free in time, the database cannot be reached, or
    // it is taken as down (see markDown).
    Lease acquire() {
        std::unique_lock lock(mMutex);
        const auto deadline = std::chrono::steady_clock::now() + WAIT_FOR_FREE;
        bool probe = false;
        for (;;) {
            if (mDown) {
                // One caller at a time finds out whether it is back; the others are answered at once.
                if (mProbing || std::chrono::steady_clock::now() < mRetryAfter) {
                    throw StoreUnavailable(mLastFailure);
                }
                mProbing = true;
                probe = true;
            }
            if (!mIdle.empty() || mOpen < mMax) break;
            if (probe) {
                mProbing = false;
                probe = false;
            }
            if (mFreed.wait_until(lock, deadline) == std::cv_status::timeout && mIdle.empty() &&
                mOpen >= mMax) {
                throw StoreUnavailable("every database connection is busy");
            }
        }
        if (!mIdle.empty()) {
            std::unique_ptr<Connection> connection = std::move(mIdle.back());
            mIdle.pop_back();
            return Lease(*this, std::move(connection), false, probe);
        }
        if (std::chrono::steady_clock::now() < mRetryAfter) {
            if (probe) mProbing = false;
            throw StoreUnavailable(mLastFailure);
        }
        ++mOpen;
        lock.unlock();
        try {
            return Lease(*this, mFactory(), true, probe);
        } catch (const StoreUnavailable& e) {
            lock.lock();
            --mOpen;
            if (probe) mProbing = false;
            mRetryAfter = std::chrono::steady_clock::now() + mReconnectPause;
            mLastFailure = e.what();
            mFreed.notify_all();
            throw;
        } catch (...) {
            lock.lock();
            --mOpen;
            if (probe) mProbing = false;
            mFreed.notify_all();
            throw;
        }
    }

    // A call found the database not answering at all (not merely refusing): until one caller, let
    // through after the reconnect pause, gets an answer again (markUp), every caller is told at once
    // rather than each waiting out a deadline of its own. Idle connections, to the same stuck
    // database, are closed.
    void markDown(const std::string& why) {
        std::vector<std::unique_ptr<Connection>> closing;
        {
            std::lock_guard lock(mMutex);
            mDown = true;
            mDownFlag.store(true, std::memory_order_relaxed);
            mRetryAfter = std::chrono::steady_clock::now() + mReconnectPause;
            mLastFailure = why;
            closing.swap(mIdle);
            mOpen -= static_cast<int>(closing.size());
            mFreed.notify_all();
        }
    }
    // A call got its answer: the database is up.
    void markUp() {
        if (!mDownFlag.load(std::memory_order_relaxed)) return;
        std::lock_guard lock(mMutex);
        mDown = false;
        mDownFlag.store(false, std::memory_order_relaxed);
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

    void giveBack(std::unique_ptr<Connection> connection, bool probe) {
        std::lock_guard lock(mMutex);
        if (probe) mProbing = false;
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
    bool mDown = false;
    bool mProbing = false;
    std::atomic<bool> mDownFlag{false};  // mDown, read without the lock on every successful call
};

}  // namespace mindi::server
