#pragma once
#include <cstring>
#include <functional>
#include <vector>

namespace platform {

// A class-wide event: a list of handlers called in subscription order.
// Handlers are told apart by (owner, operation); unsubscribing removes the most recently
// subscribed equal handler. The list starts with one handler that does nothing, so
// raising an event nobody listens to is harmless.
template <typename... Args>
class Event {
  public:
    using Fn = std::function<void(Args...)>;

    Event() {
        mHandlers.push_back(Handler{nullptr, {}, [](Args...) {}});
    }

    // Member-function handler: equal when object and member are the same.
    template <typename T>
    void subscribe(T* obj, void (T::*member)(Args...)) {
        mHandlers.push_back(Handler{obj, keyOf(member), [obj, member](Args... a) { (obj->*member)(a...); }});
    }
    template <typename T>
    void unsubscribe(T* obj, void (T::*member)(Args...)) {
        removeLast(obj, keyOf(member));
    }

    // Free handler identified by an owner pointer and a tag of the caller's choice.
    void subscribe(const void* owner, int tag, Fn fn) {
        Key k{};
        std::memcpy(k.bytes, &tag, sizeof tag);
        mHandlers.push_back(Handler{owner, k, std::move(fn)});
    }
    void unsubscribe(const void* owner, int tag) {
        Key k{};
        std::memcpy(k.bytes, &tag, sizeof tag);
        removeLast(owner, k);
    }

    void raise(Args... args) const {
        // Copy so a handler may subscribe or unsubscribe while the event is raised.
        auto handlers = mHandlers;
        for (auto& h : handlers) h.fn(args...);
    }

    size_t handlerCount() const { return mHandlers.size(); }
    // Back to the single no-op handler (a fresh process, or a test).
    void clear() { mHandlers.resize(1); }

  private:
    struct Key {
        unsigned char bytes[2 * sizeof(void*)] = {};
        bool operator==(const Key& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
    };
    struct Handler {
        const void* owner;
        Key key;
        Fn fn;
    };

    template <typename M>
    static Key keyOf(M member) {
        static_assert(sizeof(M) <= sizeof(Key::bytes));
        Key k{};
        std::memcpy(k.bytes, &member, sizeof member);
        return k;
    }

    void removeLast(const void* owner, const Key& key) {
        for (size_t i = mHandlers.size(); i-- > 1;) {
            if (mHandlers[i].owner == owner && mHandlers[i].key == key) {
                mHandlers.erase(mHandlers.begin() + static_cast<long>(i));
                return;
            }
        }
    }

    std::vector<Handler> mHandlers;
};

}  // namespace platform
