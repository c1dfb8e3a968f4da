/*
 * Limits clients in two ways under separate mutexes: by a rate that refills with time, and by the
 * number of jobs running at once. Rate calls go through one lookup that tops up the client's
 * bucket from the time passed, so no timer is needed. Job counts rise on entry and fall when the
 * returned place is released.
 */
#include "server/client_limits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mindi::server {

// The minimums matter: a zero refill would divide by zero, and a zero client limit would evict
// from an empty list.
ClientAllowance::ClientAllowance(int burst, std::chrono::seconds refill, std::size_t maxClients)
    : mBurst(std::max(1, burst)),
      mRefill(std::max(refill, std::chrono::seconds(1))),
      mMaxClients(std::max<std::size_t>(1, maxClients)) {}

// The caller must hold mMutex for as long as it uses the returned reference.
ClientAllowance::Bucket& ClientAllowance::bucket(const std::string& client,
                                                 std::chrono::system_clock::time_point now) {
    auto found = mBuckets.find(client);
    if (found == mBuckets.end()) {
        if (mBuckets.size() >= mMaxClients) {
            // Erase first, since the key is read from the list node that pop_front destroys.
            mBuckets.erase(mOrder.front());
            mOrder.pop_front();
        }
        mOrder.push_back(client);
        Bucket fresh;
        fresh.mTokens = mBurst;
        fresh.mAt = now;
        fresh.mOrder = std::prev(mOrder.end());
        return mBuckets.emplace(client, fresh).first->second;
    }
    Bucket& b = found->second;
    // Splicing moves the node without invalidating the stored iterator.
    mOrder.splice(mOrder.end(), mOrder, b.mOrder);
    const double elapsed = std::chrono::duration<double>(now - b.mAt).count();
    if (elapsed > 0) {
        // With a 60 s refill, 30 s adds half a token, capped at mBurst.
        b.mTokens = std::min(mBurst, b.mTokens + elapsed / static_cast<double>(mRefill.count()));
        b.mAt = now;
    }
    return b;
}

bool ClientAllowance::take(const std::string& client, std::chrono::system_clock::time_point now) {
    if (client.empty()) return true;
    std::lock_guard lock(mMutex);
    Bucket& b = bucket(client, now);
    if (b.mTokens < 1.0) return false;
    b.mTokens -= 1.0;
    return true;
}

std::chrono::seconds ClientAllowance::waitFor(const std::string& client,
                                              std::chrono::system_clock::time_point now) {
    if (client.empty()) return std::chrono::seconds(0);
    std::lock_guard lock(mMutex);
    Bucket& b = bucket(client, now);
    if (b.mTokens >= 1.0) return std::chrono::seconds(0);
    // Rounded up so the wait is never short: 0.25 tokens at 60 s gives 45 s.
    return std::chrono::seconds(
        static_cast<long>(std::ceil((1.0 - b.mTokens) * static_cast<double>(mRefill.count()))));
}

std::size_t ClientAllowance::clientsRemembered() {
    std::lock_guard lock(mMutex);
    return mBuckets.size();
}

ClientWork::ClientWork(int perClient, int inAll)
    : mPerClient(std::max(1, perClient)), mInAll(std::max(1, inAll)) {}

ClientWork::Place ClientWork::enter(const std::string& client, bool* everyone) {
    std::lock_guard lock(mMutex);
    if (everyone) *everyone = mRunning >= mInAll;
    // Checked before the map is touched, so this refusal leaves no entry behind.
    if (mRunning >= mInAll) return {};
    int& mine = mByClient[client];
    if (!client.empty() && mine >= mPerClient) {
        if (mine == 0) mByClient.erase(client);
        return {};
    }
    ++mine;
    ++mRunning;
    return Place(this, client);
}

bool ClientWork::clientHasRoom(const std::string& client) {
    std::lock_guard lock(mMutex);
    if (client.empty()) return true;
    auto found = mByClient.find(client);
    return found == mByClient.end() || found->second < mPerClient;
}

void ClientWork::leave(const std::string& client) {
    std::lock_guard lock(mMutex);
    --mRunning;
    auto found = mByClient.find(client);
    // Dropping entries at zero keeps the map to clients with work running.
    if (found != mByClient.end() && --found->second <= 0) mByClient.erase(found);
}

}  // namespace mindi::server
