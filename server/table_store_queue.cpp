/*
 * Runs table store jobs away from the game loop and posts their answers back to it. A job enters
 * through enqueue; the worker in run takes from the front of mJobs either one read or a stretch of
 * neighbouring writes, and works on it with mMutex released, so the loop can go on queueing.
 * mMutex guards mJobs, mBusy and mStopping, while mFiguresMutex guards only the commit times.
 * Without a thread, the same runRead and runWrites are called directly inside enqueue.
 */
#include "server/table_store_queue.h"

#include <fmt/format.h>

#include <utility>

namespace mindi::table {

namespace {

// At most this many table writes share one transaction: enough to pay one commit for a busy moment,
// few enough that the first of them is not kept waiting long.
constexpr std::size_t MAX_GROUP = 256;
// While the database is away, a write is tried again after this long, and the log says so once a second.
constexpr Millis RETRY_PAUSE{100};
constexpr std::chrono::seconds LOG_EVERY{1};

}  // namespace

// The description and the Postgres flag are copied here so that later calls need not touch the
// store while the worker is using it. They read mStore, not the parameter, which has been moved
// from by then; this relies on mStore being declared before them.
StoreQueue::StoreQueue(std::unique_ptr<TableStore> store, std::string serverId, GameLoop& loop, Log log,
                       bool threaded)
    : mStore(std::move(store)),
      mServerId(std::move(serverId)),
      mDescription(mStore->description()),
      mPostgres(mStore->isPostgres()),
      mLoop(loop),
      mLog(std::move(log)),
      mThreaded(threaded) {
    if (mThreaded) mThread = std::thread([this] { run(); });
}

// Jobs still queued are run before the join returns, because run leaves only on an empty queue. If
// the database is away, mStopping makes each remaining group give up after a failed try instead of
// retrying forever.
StoreQueue::~StoreQueue() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable()) mThread.join();
}

void StoreQueue::enqueue(Job job) {
    if (!mThreaded) {
        std::deque<Job> one;
        one.push_back(std::move(job));
        if (one.front().mRun)
            runRead(one.front());
        else
            runWrites(one);
        return;
    }
    // Counted before the worker can see the job: runWrites subtracts the group's size, and
    // subtracting first would wrap the unsigned counter.
    if (!job.mRun) ++mBacklog;
    {
        std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

void StoreQueue::write(TableWrite write, std::function<void(WriteOutcome)> done) {
    enqueue(Job{{}, {}, {}, std::move(write), std::move(done)});
}

std::vector<std::int64_t> StoreQueue::takeCommitTimes() {
    std::lock_guard lock(mFiguresMutex);
    return std::exchange(mCommitMicros, {});
}

void StoreQueue::drain() {
    if (!mThreaded) return;
    std::unique_lock lock(mMutex);
    // An empty queue is not enough, since the worker takes jobs out before running them; mBusy
    // covers that gap. The answers have been posted by then, but the loop may not have run them
    // yet.
    mIdle.wait(lock, [this] { return mJobs.empty() && !mBusy; });
}

void StoreQueue::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
        if (mJobs.empty()) return;  // stopping with nothing left
        mBusy = true;
        std::deque<Job> group;
        if (mJobs.front().mRun) {
            group.push_back(std::move(mJobs.front()));
            mJobs.pop_front();
            lock.unlock();
            runRead(group.front());
        } else {
            // Stopping at the first read keeps the queue's order, so a read sees the writes queued
            // before it. For example, write, write, read, write becomes three steps, and 300
            // writes in a row become groups of 256 and 44.
            while (!mJobs.empty() && !mJobs.front().mRun && group.size() < MAX_GROUP) {
                group.push_back(std::move(mJobs.front()));
                mJobs.pop_front();
            }
            lock.unlock();
            runWrites(group);
        }
        lock.lock();
        mBusy = false;
        if (mJobs.empty()) mIdle.notify_all();
    }
}

// The job and its reply share the result and error objects, so a throwing job leaves the result
// empty and the reply still goes out with the reason.
void StoreQueue::runRead(Job& job) {
    try {
        job.mRun(*mStore);
    } catch (const std::exception& e) {
        *job.mError = e.what();
    }
    mLoop.post(std::move(job.mReply));
}

void StoreQueue::runWrites(std::deque<Job>& group) {
    std::vector<const TableWrite*> writes;
    writes.reserve(group.size());
    // These pointers look into the group's jobs, so the jobs must stay in place until writeAll has
    // returned for the last time.
    for (const Job& job : group) writes.push_back(&job.mWrite);
    std::vector<WriteOutcome> outcomes(group.size());
    // Set one interval back so that the first failure is logged at once.
    auto lastLog = Clock::now() - LOG_EVERY;
    long failures = 0;
    for (;;) {
        try {
            const auto began = Clock::now();
            const std::vector<WriteResult> results = mStore->writeAll(mServerId, writes);
            {
                std::lock_guard lock(mFiguresMutex);
                if (mCommitMicros.size() < 1000000)
                    mCommitMicros.push_back(
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count());
            }
            for (std::size_t i = 0; i < results.size(); ++i) {
                outcomes[i].mResult = results[i];
                outcomes[i].mWritten = results[i].mOwned;
            }
            break;
        } catch (const StoreUnavailable& e) {
            ++failures;
            if (Clock::now() - lastLog >= LOG_EVERY) {
                mLog(fmt::format("table database unavailable, {} table write{} waiting (tried {} time{}): {}",
                                 group.size(), group.size() == 1 ? "" : "s", failures,
                                 failures == 1 ? "" : "s", e.what()));
                lastLog = Clock::now();
            }
            if (!mThreaded) {
                for (auto& outcome : outcomes) outcome.mError = e.what();
                break;
            }
            std::this_thread::sleep_for(RETRY_PAUSE);
            // Taken after the sleep, only to read mStopping; it is released before the next try.
            std::lock_guard lock(mMutex);
            if (mStopping) {
                for (auto& outcome : outcomes) outcome.mError = e.what();
                break;
            }
        } catch (const StoreError& e) {
            // One write the database will not take must not hold up the others: each is tried alone,
            // and only the one that fails is given up.
            if (group.size() == 1) {
                mLog(fmt::format("table database refused a write of table {}: {}",
                                 group.front().mWrite.mTableId, e.what()));
                outcomes.front().mError = e.what();
                break;
            }
            // Each call posts its own answer and lowers the backlog by one, hence the return below
            // instead of a break into the shared ending. With three writes and the second refused,
            // the first and third are still committed, in order.
            for (std::size_t i = 0; i < group.size(); ++i) {
                std::deque<Job> alone;
                alone.push_back(std::move(group[i]));
                runWrites(alone);
            }
            return;
        }
    }
    ++mCommits;
    std::size_t written = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (outcomes[i].mWritten) ++written;
        // The job's mWritten is the callback, while the outcome's mWritten is the flag, read above
        // before the outcome is moved away.
        mLoop.post([done = std::move(group[i].mWritten), outcome = std::move(outcomes[i])]() mutable {
            if (done) done(std::move(outcome));
        });
    }
    mWritesCommitted += written;
    if (mThreaded) mBacklog -= group.size();
}

}  // namespace mindi::table
