/*
 * Keeps one queue of jobs per level and has each thread take the oldest job of the cheapest level
 * that has any. submit() queues a job and wakes one thread, run() takes it out, and the job that
 * decide() wrapped posts its own answer and lowers mThinking. One mutex guards the queues, both
 * counters and the stop flag.
 */
#include "server/table_decisions.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mindi::table {

DecisionPool::DecisionPool(int threads, GameLoop& loop) : mLoop(loop) {
    for (int i = 0; i < std::max(1, threads); ++i) mThreads.emplace_back([this] { run(); });
}

DecisionPool::~DecisionPool() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        for (auto& jobs : mJobs) jobs.clear();
        mWaiting = 0;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) thread.join();
}

std::size_t DecisionPool::waiting() const {
    std::lock_guard lock(mMutex);
    return mWaiting;
}

std::size_t DecisionPool::busy() const {
    std::lock_guard lock(mMutex);
    return mWaiting + mThinking;
}

void DecisionPool::submit(ai::Level level, std::function<void()> job) {
    const std::size_t index = std::min(static_cast<std::size_t>(level), mJobs.size() - 1);
    {
        std::lock_guard lock(mMutex);
        if (mStopping) return;
        mJobs[index].push_back(std::move(job));
        ++mWaiting;
    }
    mWake.notify_one();
}

void DecisionPool::run() {
    // Linux keeps a niceness per thread; raising one's own needs no privilege.
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    // getpriority may return -1 as a real niceness, so only errno, cleared first, tells a failure
    // from a value.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(19, nice + THINKING_NICENESS));
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || mWaiting > 0; });
        if (mStopping) return;
        auto queue = std::find_if(mJobs.begin(), mJobs.end(), [](const auto& jobs) { return !jobs.empty(); });
        std::function<void()> job = std::move(queue->front());
        queue->pop_front();
        --mWaiting;
        ++mThinking;
        // The job takes mMutex itself to post its answer and count itself done, so holding the
        // lock here would deadlock.
        lock.unlock();
        job();  // it counts itself done
        lock.lock();
    }
}

}  // namespace mindi::table
