#pragma once
// Threads for the computer seats' thinking: a strong seat takes milliseconds over a card, and the game
// loop, which serves every table, must not wait for it. A job runs on one of these threads and its answer
// is posted back to the loop.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/table_loop.h"

namespace mindi::table {

class DecisionPool {
  public:
    DecisionPool(int threads, GameLoop& loop);
    // Jobs not started yet are dropped; the ones thinking finish first.
    ~DecisionPool();
    DecisionPool(const DecisionPool&) = delete;
    DecisionPool& operator=(const DecisionPool&) = delete;

    // Runs `work` on a thread of the pool and then `done` with its answer on the loop.
    template <typename Answer>
    void decide(std::function<Answer()> work, std::function<void(Answer)> done) {
        submit([this, work = std::move(work), done = std::move(done)]() mutable {
            Answer answer = work();
            mLoop.post(
                [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
        });
    }
    std::size_t waiting() const;

  private:
    void submit(std::function<void()> job);
    void run();

    GameLoop& mLoop;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};

}  // namespace mindi::table
