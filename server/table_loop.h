#pragma once
// The one thread the table service's logic runs on, and its clock. Tables, the lobby and every timer
// live on it, so none of them needs a lock; the sockets and the store run on threads of their own and
// post their results here. Tests use the manual loop: time moves only when the test says, so a turn
// timer of 15 s or a seat held for 60 s is tested in microseconds.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mindi::table {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::milliseconds;
using TimerId = std::uint64_t;

class GameLoop {
  public:
    virtual ~GameLoop() = default;
    // Runs `work` on the loop's thread, after what was posted before it. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` on the loop's thread once `delay` has passed, unless cancelled first. Loop thread only.
    virtual TimerId after(Millis delay, std::function<void()> work) = 0;
    virtual void cancel(TimerId timer) = 0;
    virtual TimePoint now() const = 0;
};

// Keeps one timer at a time for its owner: setting it again or dropping the holder cancels the last.
class Timer {
  public:
    explicit Timer(GameLoop& loop) : mLoop(&loop) {}
    ~Timer() { cancel(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void set(Millis delay, std::function<void()> work) {
        cancel();
        mId = mLoop->after(delay, [this, work = std::move(work)] {
            mId = 0;
            work();
        });
        mDue = mLoop->now() + delay;
    }
    void cancel() {
        if (mId) mLoop->cancel(mId);
        mId = 0;
    }
    bool pending() const { return mId != 0; }
    // How long until it fires; zero when not set.
    Millis left() const {
        if (!mId) return Millis(0);
        return std::max(Millis(0), std::chrono::duration_cast<Millis>(mDue - mLoop->now()));
    }

  private:
    GameLoop* mLoop;
    TimerId mId = 0;
    TimePoint mDue{};
};

// The loop of the program: a thread of its own with an event loop on the real clock.
class ThreadLoop final : public GameLoop {
  public:
    ThreadLoop();
    ~ThreadLoop() override;
    void post(std::function<void()> work) override;
    TimerId after(Millis delay, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    TimePoint now() const override { return Clock::now(); }
    // Runs what was posted before, then ends the thread.
    void stop();
    bool onLoopThread() const { return std::this_thread::get_id() == mThread.get_id(); }
    // Where a step that threw is reported (set before anything is posted).
    void setErrorLog(std::function<void(const std::string&)> log) { mErrorLog = std::move(log); }

  private:
    void run();
    void runGuarded(const std::function<void()>& work);

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mPosted;
    std::multimap<TimePoint, std::pair<TimerId, std::function<void()>>> mTimers;  // loop thread only
    std::map<TimerId, std::multimap<TimePoint, std::pair<TimerId, std::function<void()>>>::iterator>
        mTimerIndex;
    TimerId mNextTimer = 1;
    bool mStopping = false;
    std::function<void(const std::string&)> mErrorLog;
    std::thread mThread;
};

// A loop for tests: nothing runs until the test runs it, and time is the test's.
class ManualLoop final : public GameLoop {
  public:
    void post(std::function<void()> work) override;
    TimerId after(Millis delay, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    TimePoint now() const override { return mNow; }

    // Runs everything posted (and what that posts) and the timers that are due; returns how many ran.
    int runReady();
    // Moves time on by `delay`, running each timer at its own moment, in order.
    void advance(Millis delay);
    // Moves time to the next timer and runs it; false when none is set.
    bool runNextTimer();
    // Runs posted work until `done` holds, waiting up to `wait` of real time for work posted from other
    // threads (the store worker's replies); true when it holds.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds wait = std::chrono::seconds(10));
    std::size_t timersSet() const { return mTimers.size(); }

  private:
    std::mutex mMutex;
    std::condition_variable mPostedSignal;
    std::deque<std::function<void()>> mPosted;
    std::multimap<TimePoint, std::pair<TimerId, std::function<void()>>> mTimers;
    TimerId mNextTimer = 1;
    TimePoint mNow = TimePoint() + std::chrono::hours(1);
};

}  // namespace mindi::table
