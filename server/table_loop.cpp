/*
 * Runs posted work and timers one step at a time, on two kinds of loop. One has its own thread and
 * the real clock; the other runs on its caller's thread, with a time that moves only when the
 * caller advances it. Both take posted work before timers that are due. The mutex is free while a
 * step runs, so a step may itself post work and set or cancel timers.
 */
#include "server/table_loop.h"

#include <algorithm>

namespace mindi::table {

// The thread may enter run() before this constructor returns, so the members run() uses must be
// declared ahead of mThread.
ThreadLoop::ThreadLoop() : mThread([this] { run(); }) {}

ThreadLoop::~ThreadLoop() {
    stop();
}

void ThreadLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mMutex);
        mPosted.push_back(std::move(work));
    }
    mWake.notify_one();
}

TimerId ThreadLoop::after(Millis delay, std::function<void()> work) {
    // Timers belong to the loop thread, but the queue of them is guarded so that run() can sleep on it.
    std::lock_guard lock(mMutex);
    const TimerId id = mNextTimer++;
    auto it = mTimers.emplace(Clock::now() + delay, std::make_pair(id, std::move(work)));
    // The index keeps the timer's place in the time-ordered queue, so cancel() finds it by id
    // without a search.
    mTimerIndex.emplace(id, it);
    // The new timer may be due before the one run() is sleeping towards, so it has to work out its
    // wait again.
    mWake.notify_one();
    return id;
}

void ThreadLoop::cancel(TimerId timer) {
    std::lock_guard lock(mMutex);
    auto found = mTimerIndex.find(timer);
    // A timer that has begun to run is already out of the index, so cancelling it does nothing.
    if (found == mTimerIndex.end()) return;
    mTimers.erase(found->second);
    mTimerIndex.erase(found);
}

void ThreadLoop::stop() {
    {
        std::lock_guard lock(mMutex);
        if (mStopping) return;
        mStopping = true;
    }
    mWake.notify_one();
    // Waits for the step in progress and the posted work to finish, so call it from outside the
    // loop's thread.
    if (mThread.joinable()) mThread.join();
}

void ThreadLoop::runGuarded(const std::function<void()>& work) {
    // A step that throws is a fault of that step; the other tables on this loop go on.
    try {
        work();
    } catch (const std::exception& e) {
        if (mErrorLog) mErrorLog(std::string("a step of the game loop failed: ") + e.what());
    }
}

void ThreadLoop::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        if (!mPosted.empty()) {
            std::function<void()> work = std::move(mPosted.front());
            mPosted.pop_front();
            lock.unlock();
            runGuarded(work);
            lock.lock();
            continue;
        }
        // Checked only once the posted queue is empty: work posted before the stop still runs,
        // while timers left over are dropped, even due ones.
        if (mStopping) return;
        if (!mTimers.empty() && mTimers.begin()->first <= Clock::now()) {
            auto first = mTimers.begin();
            std::function<void()> work = std::move(first->second.second);
            // Both entries go before the lock is released, so a cancel() during the step cannot
            // reach an erased timer.
            mTimerIndex.erase(first->second.first);
            mTimers.erase(first);
            lock.unlock();
            runGuarded(work);
            lock.lock();
            continue;
        }
        // Neither wait needs a condition, because each wake-up, even a spurious one, goes round
        // the loop and checks everything again.
        if (mTimers.empty())
            mWake.wait(lock);
        else
            mWake.wait_until(lock, mTimers.begin()->first);
    }
}

void ManualLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mMutex);
        mPosted.push_back(std::move(work));
    }
    mPostedSignal.notify_all();
}

TimerId ManualLoop::after(Millis delay, std::function<void()> work) {
    // No lock here: only the posted queue is shared between threads, so timers belong to the
    // thread that drives the loop.
    const TimerId id = mNextTimer++;
    mTimers.emplace(mNow + delay, std::make_pair(id, std::move(work)));
    return id;
}

void ManualLoop::cancel(TimerId timer) {
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
        if (it->second.first == timer) {
            mTimers.erase(it);
            return;
        }
    }
}

int ManualLoop::runReady() {
    int ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mMutex);
            if (!mPosted.empty()) {
                work = std::move(mPosted.front());
                mPosted.pop_front();
            }
        }
        if (!work && !mTimers.empty() && mTimers.begin()->first <= mNow) {
            work = std::move(mTimers.begin()->second.second);
            mTimers.erase(mTimers.begin());
        }
        if (!work) return ran;
        work();
        ++ran;
    }
}

// Moves through the timers in order of time, so those set on the way run too. From 0, advance(100)
// with a timer at 30 that sets another 50 later runs them at 30 and 80, then ends at 100.
void ManualLoop::advance(Millis delay) {
    const TimePoint end = mNow + delay;
    runReady();
    while (!mTimers.empty() && mTimers.begin()->first <= end) {
        mNow = std::max(mNow, mTimers.begin()->first);
        runReady();
    }
    mNow = end;
    runReady();
}

bool ManualLoop::runNextTimer() {
    runReady();
    if (mTimers.empty()) return false;
    mNow = std::max(mNow, mTimers.begin()->first);
    runReady();
    return true;
}

// Waits in real time for work posted by other threads; the loop's own time stands still, so later
// timers do not fire.
bool ManualLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        runReady();
        if (done()) return true;
        std::unique_lock lock(mMutex);
        if (mPosted.empty() && !mPostedSignal.wait_until(lock, deadline, [this] { return !mPosted.empty(); }))
            return done();
    }
}

}  // namespace mindi::table
