/*
 * Passes one question at a time from the caller to a worker thread and the card back again,
 * through fields guarded by one mutex. ask() numbers the question, gives it its own stop flag and
 * leaves it in mWaiting; run() takes it from there and thinks with the mutex released. The card is
 * stored only if that question is still the last one and its flag is still down, so a late result
 * cannot pass for the answer to a newer question.
 */
#include "ai/thinker.h"

#include <utility>

namespace ai {

namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAS_THREADS = false;
#else
constexpr bool HAS_THREADS = true;
#endif

rules::Card decideUntilStopped(const DecisionRequest& request, const std::atomic<bool>& stop) {
    DecisionRequest r = request;
    r.budget.cancel = &stop;
    return decide(r);
}

}  // namespace

Thinker::Thinker() : mDecide(decideUntilStopped) {}

// The flags are set under the mutex so the worker cannot miss them between testing its condition
// and going to sleep. The join must come before the members are destroyed, since run() uses them
// until it returns.
Thinker::~Thinker() {
    {
        std::lock_guard lock(mMutex);
        mQuitting = true;
        if (mStop) mStop->store(true);
        mWaiting.reset();
    }
    mWake.notify_all();
    if (mThread.joinable()) mThread.join();
}

void Thinker::setDecide(Decide decide) {
    std::lock_guard lock(mMutex);
    mDecide = decide ? std::move(decide) : Decide(decideUntilStopped);
}

void Thinker::ask(DecisionRequest request) {
    Question q{std::move(request), std::make_shared<std::atomic<bool>>(false), 0};
    {
        std::lock_guard lock(mMutex);
        if (mStop) mStop->store(true);
        mAnswer.reset();
        q.number = ++mAsked;
        mStop = q.stop;
        mThinking = true;
        if (HAS_THREADS) {
            mWaiting = std::move(q);
            // The new thread's first act is to take mMutex, so it waits until this block ends and
            // finds the question already in place.
            if (!mThread.joinable()) mThread = std::thread([this] { run(); });
        }
    }
    if (HAS_THREADS) {
        mWake.notify_one();
        return;
    }
    // No thread to think on: the answer now.
    const rules::Card card = think(q);
    std::lock_guard lock(mMutex);
    if (q.number == mAsked && !q.stop->load()) {
        mAnswer = card;
        mThinking = false;
    }
}

void Thinker::cancel() {
    std::lock_guard lock(mMutex);
    if (mStop) mStop->store(true);
    mStop.reset();
    mWaiting.reset();
    mAnswer.reset();
    mThinking = false;
}

bool Thinker::busy() const {
    std::lock_guard lock(mMutex);
    return mThinking || mAnswer.has_value();
}

std::optional<rules::Card> Thinker::answer() {
    std::lock_guard lock(mMutex);
    std::optional<rules::Card> a = mAnswer;
    mAnswer.reset();
    return a;
}

// Works on a copy of the function, so setDecide() can replace mDecide while a decision is running,
// and the mutex is not held during the long call.
rules::Card Thinker::think(const Question& q) {
    Decide decide;
    {
        std::lock_guard lock(mMutex);
        decide = mDecide;
    }
    return decide(q.request, *q.stop);
}

void Thinker::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mQuitting || mWaiting.has_value(); });
        if (mQuitting) return;
        Question q = std::move(*mWaiting);
        mWaiting.reset();
        lock.unlock();
        const rules::Card card = think(q);
        // cancel() leaves mAsked as it is, so after a cancel it is the raised flag that tells the
        // answer is unwanted.
        lock.lock();
        // A question dropped meanwhile (asked again, cancelled) gives no answer.
        if (q.number != mAsked || q.stop->load()) continue;
        mAnswer = card;
        mThinking = false;
    }
}

}  // namespace ai
