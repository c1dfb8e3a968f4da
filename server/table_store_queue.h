#pragma once
// The store's own thread: the game loop hands it reads and table writes and goes on; each answer comes
// back to the loop. Writes queued together are committed in one transaction (group commit), so a
// thousand tables that each play a card cost one commit, not a thousand. Writes are applied in the
// order they were queued; one the database cannot take right now is tried again, in place, until it
// can, so a table never sees its steps applied out of order.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/table_loop.h"
#include "server/table_store.h"

namespace mindi::table {

struct WriteOutcome {
    bool mWritten = false;  // false: mResult.mOwned false (another server has the table) or mError set
    WriteResult mResult;
    std::string mError;  // a write the database refused for good (logged); the table cannot go on
};

class StoreQueue {
  public:
    using Log = std::function<void(const std::string&)>;

    // `threaded`: the store runs on a thread of its own (the program); otherwise each job runs at once on
    // the caller's thread and only its answer is posted to the loop (tests that want no threads).
    StoreQueue(std::unique_ptr<TableStore> store, std::string serverId, GameLoop& loop, Log log,
               bool threaded = true);
    ~StoreQueue();
    StoreQueue(const StoreQueue&) = delete;
    StoreQueue& operator=(const StoreQueue&) = delete;

    const std::string& serverId() const { return mServerId; }
    std::string description() const { return mDescription; }
    bool isPostgres() const { return mPostgres; }

    // Runs `job` on the store; `done` gets its result on the loop, or nothing with the reason when the
    // database could not answer.
    template <typename Result>
    void read(std::function<Result(TableStore&)> job,
              std::function<void(std::optional<Result>, std::string)> done) {
        auto result = std::make_shared<std::optional<Result>>();
        auto error = std::make_shared<std::string>();
        enqueue(Job{[job = std::move(job), result, error](TableStore& store) { *result = job(store); },
                    [done = std::move(done), result, error] { done(std::move(*result), *error); },
                    error,
                    {},
                    {}});
    }
    // Queues a table's step; `done` runs on the loop once it is committed (or refused for good).
    void write(TableWrite write, std::function<void(WriteOutcome)> done);
    // Waits until everything queued so far is done (a clean stop).
    void drain();
    // Writes queued and not yet committed.
    std::size_t backlog() const { return mBacklog.load(); }
    // Figures for the log and the load tests.
    std::uint64_t commits() const { return mCommits.load(); }
    std::uint64_t writesCommitted() const { return mWritesCommitted.load(); }
    // The time each group commit took since the last call, in microseconds (for the log's figures).
    std::vector<std::int64_t> takeCommitTimes();

  private:
    struct Job {
        std::function<void(TableStore&)> mRun;  // a read; empty for a write
        std::function<void()> mReply;
        std::shared_ptr<std::string> mError;
        TableWrite mWrite;
        std::function<void(WriteOutcome)> mWritten;
    };
    void enqueue(Job job);
    void run();
    void runRead(Job& job);
    void runWrites(std::deque<Job>& group);

    std::unique_ptr<TableStore> mStore;
    std::string mServerId;
    std::string mDescription;
    bool mPostgres = false;
    GameLoop& mLoop;
    Log mLog;
    bool mThreaded;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<Job> mJobs;
    bool mBusy = false;
    bool mStopping = false;
    std::atomic<std::size_t> mBacklog{0};
    std::atomic<std::uint64_t> mCommits{0};
    std::atomic<std::uint64_t> mWritesCommitted{0};
    std::mutex mFiguresMutex;
    std::vector<std::int64_t> mCommitMicros;
    std::thread mThread;
};

}  // namespace mindi::table
