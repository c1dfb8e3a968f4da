#pragma once
// Threads for the computer seats' thinking: a strong seat takes milliseconds over a card, and the game
// loop, which serves every table, must not wait for it. A job runs on one of these threads and its answer
// is posted back to the loop.
//
// Jobs of a cheaper level go first: a Strong seat thinks for microseconds and an Expert for about a
// millisecond, while a Master may think for a quarter of a second. With the threads busy, the tables
// that chose the Master wait for their own level's thinking, not everyone else's behind it.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ai/levels.h"
#include "server/table_loop.h"

namespace mindi::table {

// The thinking threads run this much nicer than the rest of the server: where they share a core with
// the loop or the network threads, those go first, so a Master's quarter of a second stays its own
// table's wait instead of every table's.
inline constexpr int THINKING_NICENESS = 10;

class DecisionPool {
  public:
    DecisionPool(int threads, GameLoop& loop);
    // Jobs not started yet are dropped; the ones thinking finish first.
    ~DecisionPool();
    DecisionPool(const DecisionPool&) = delete;
    DecisionPool& operator=(const DecisionPool&) = delete;

    // Runs `work` (a seat's thinking at `level`) on a thread of the pool and then `done` with its
    // answer on the loop.
    template <typename Answer>
    void decide(ai::Level level, std::function<Answer()> work, std::function<void(Answer)> done) {
        submit(level, [this, work = std::move(work), done = std::move(done)]() mutable {
            Answer answer = work();
            // Posted and counted as done at once: when busy() says none, every answer is on the loop.
            std::lock_guard lock(mMutex);
            mLoop.post(
                [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
            --mThinking;
        });
    }
    // Jobs not started yet.
    std::size_t waiting() const;
    // Jobs not started yet or thinking now; when none, every answer is posted to the loop.
    std::size_t busy() const;

  private:
    void submit(ai::Level level, std::function<void()> job);
    void run();

    GameLoop& mLoop;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::array<std::deque<std::function<void()>>, ai::LEVELS.size()> mJobs;  // by level, cheapest first
    std::size_t mWaiting = 0;
    std::size_t mThinking = 0;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};

}  // namespace mindi::table
