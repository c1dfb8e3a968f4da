#pragma once
#include <exception>
#include <functional>
#include <memory>

#include "platform/coro.h"

namespace platform {

class Component;

// Book-keeping of one running routine, shared by the scheduler and whoever waits for it.
struct RoutineState {
    // Nested: waiting for a routine it awaits, whose end goes on with it at once.
    enum class Wait { None, Seconds, Frame, Until, Nested, Done };

    coro::coroutine_handle<> handle;
    Wait wait = Wait::None;
    double wakeTime = 0.0;
    uint64_t waitFrame = 0;  // the frame the wait began in; a wait never ends in that frame
    std::function<bool()> until;
    Component* owner = nullptr;
    std::weak_ptr<void> ownerAlive;
    bool cancelled = false;
    // The routine awaiting this one: it goes on as soon as this one ends.
    coro::coroutine_handle<> continuation;
    std::weak_ptr<RoutineState> awaiting;

    bool done() const { return wait == Wait::Done; }
    bool ownerGone() const;
};

// The coroutine type of every timed step of the game. Starting it (Component::startRoutine)
// runs it at once up to its first co_await:
//   co_await waitSeconds(0.5);  co_await nextFrame();  co_await waitUntil(pred);
//   co_await otherRoutine();     (starts it for the same owner and goes on as soon as it ends)
class TimedRoutine {
  public:
    struct promise_type {
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
        TimedRoutine get_return_object() {
            return TimedRoutine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        // The end: a routine that awaits this one goes on at once, in the same frame.
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            // Resumes the awaiting routine from here (the browser's toolchain has no tail calls
            // for handing over a handle); this routine is over and stays suspended.
            void await_suspend(coro::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    TimedRoutine() = default;
    explicit TimedRoutine(coro::coroutine_handle<promise_type> h) : mHandle(h) {}
    TimedRoutine(TimedRoutine&& o) noexcept : mHandle(o.mHandle) { o.mHandle = nullptr; }
    TimedRoutine& operator=(TimedRoutine&& o) noexcept {
        if (this != &o) {
            if (mHandle) mHandle.destroy();
            mHandle = o.mHandle;
            o.mHandle = nullptr;
        }
        return *this;
    }
    TimedRoutine(const TimedRoutine&) = delete;
    ~TimedRoutine() {
        if (mHandle) mHandle.destroy();
    }

    bool valid() const { return static_cast<bool>(mHandle); }
    // Hands the coroutine over to the scheduler.
    coro::coroutine_handle<promise_type> release() {
        auto h = mHandle;
        mHandle = nullptr;
        return h;
    }

    // co_await on a routine starts it for the awaiting routine's owner and goes on the moment it
    // ends: at once when it ends without waiting, else right after its last step.
    struct NestedAwaiter {
        TimedRoutine* routine;
        std::shared_ptr<RoutineState> child;
        bool await_ready();
        bool await_suspend(coro::coroutine_handle<promise_type> h);
        void await_resume() {}
    };
    NestedAwaiter operator co_await() && { return NestedAwaiter{this, nullptr}; }
    NestedAwaiter operator co_await() & { return NestedAwaiter{this, nullptr}; }

  private:
    coro::coroutine_handle<promise_type> mHandle;
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};
struct WaitUntil {
    std::function<bool()> pred;
    bool await_ready() const { return false; }
    void await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};
// Waits for a routine started with Component::startRoutine.
struct WaitRoutine {
    std::shared_ptr<RoutineState> other;
    bool await_ready() const { return !other || other->done() || other->cancelled; }
    void await_suspend(coro::coroutine_handle<TimedRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};

inline WaitSeconds waitSeconds(double s) {
    return WaitSeconds{s};
}
inline WaitFrame nextFrame() {
    return WaitFrame{};
}
inline WaitUntil waitUntil(std::function<bool()> pred) {
    return WaitUntil{std::move(pred)};
}
inline WaitRoutine waitRoutine(std::shared_ptr<RoutineState> s) {
    return WaitRoutine{std::move(s)};
}

}  // namespace platform
