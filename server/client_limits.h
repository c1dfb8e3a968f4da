#pragma once
// What one client may ask of the profile service: how many players it may make in a while, and how
// many pictures it may have drawn at once. A client is the caller's address (an IPv6 client its /64,
// which one subscriber usually holds whole), as the server names it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace mindi::server {

// A bucket of allowances per client: up to `burst` at once, one more back every `refill`. The clients
// remembered are bounded (the least recently seen go first, as if they had a full bucket again).
class ClientAllowance {
  public:
    ClientAllowance(int burst, std::chrono::seconds refill, std::size_t maxClients);

    // Takes one allowance of `client` at `now`; false (and takes nothing) when there is none left. An
    // empty client (one the server could not name) is never limited.
    bool take(const std::string& client, std::chrono::system_clock::time_point now);
    // When `client` gets its next allowance (now, if it has one).
    std::chrono::seconds waitFor(const std::string& client, std::chrono::system_clock::time_point now);

    std::size_t clientsRemembered();

  private:
    struct Bucket {
        double mTokens = 0;
        std::chrono::system_clock::time_point mAt;
        std::list<std::string>::iterator mOrder;
    };
    Bucket& bucket(const std::string& client, std::chrono::system_clock::time_point now);

    const double mBurst;
    const std::chrono::seconds mRefill;
    const std::size_t mMaxClients;
    std::mutex mMutex;
    std::list<std::string> mOrder;  // most recently seen at the back
    std::unordered_map<std::string, Bucket> mBuckets;
};

// Work in progress per client and in all: a place is taken for the length of one piece of work.
class ClientWork {
  public:
    ClientWork(int perClient, int inAll);

    class Place {
      public:
        Place() = default;
        Place(ClientWork* owner, std::string client) : mOwner(owner), mClient(std::move(client)) {}
        Place(Place&& other) noexcept
            : mOwner(std::exchange(other.mOwner, nullptr)), mClient(std::move(other.mClient)) {}
        Place& operator=(Place&& other) noexcept {
            if (this != &other) {
                if (mOwner) mOwner->leave(mClient);
                mOwner = std::exchange(other.mOwner, nullptr);
                mClient = std::move(other.mClient);
            }
            return *this;
        }
        ~Place() {
            if (mOwner) mOwner->leave(mClient);
        }
        explicit operator bool() const { return mOwner != nullptr; }

      private:
        ClientWork* mOwner = nullptr;
        std::string mClient;
    };

    // A place for `client`, or an empty one when it (or, *everyone set, all clients together) has as
    // much going as allowed.
    Place enter(const std::string& client, bool* everyone = nullptr);
    // Whether `client` itself has room for more (all clients together may not).
    bool clientHasRoom(const std::string& client);

  private:
    void leave(const std::string& client);

    const int mPerClient;
    const int mInAll;
    std::mutex mMutex;
    int mRunning = 0;
    std::unordered_map<std::string, int> mByClient;
};

}  // namespace mindi::server
