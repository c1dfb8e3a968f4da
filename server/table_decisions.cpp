#include "server/table_decisions.h"

#include <algorithm>

namespace mindi::table {

DecisionPool::DecisionPool(int threads, GameLoop& loop) : mLoop(loop) {
    for (int i = 0; i < std::max(1, threads); ++i) mThreads.emplace_back([this] { run(); });
}

DecisionPool::~DecisionPool() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        mJobs.clear();
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) thread.join();
}

std::size_t DecisionPool::waiting() const {
    std::lock_guard lock(mMutex);
    return mJobs.size();
}

void DecisionPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mMutex);
        if (mStopping) return;
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void DecisionPool::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
        if (mStopping) return;
        std::function<void()> job = std::move(mJobs.front());
        mJobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace mindi::table
