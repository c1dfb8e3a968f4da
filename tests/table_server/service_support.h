#pragma once
// The table service driven directly, with no sockets: clients are recording links, time is a manual
// loop's, and the store runs in the test's thread. A whole match takes milliseconds, a 60 s seat hold
// none at all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/server_test_support.h"
#include "server/table_service.h"
#include "server/table_store.h"

namespace mindi::table::test {

using nlohmann::json;
using server::test::ScratchDatabase;
using server::test::StoreKind;

// Every frame the service sent to one client, in order, as it was sent (the bytes).
class RecordingLink final : public ClientLink {
  public:
    void send(const Frame& frame) override {
        if (!mClosed && frame) mFrames.push_back(*frame);
    }
    void close(std::string_view reason) override {
        mClosed = true;
        mReason = std::string(reason);
    }
    std::vector<std::string> mFrames;
    bool mClosed = false;
    std::string mReason;
};

// Presentation pauses off, so the match moves as fast as the test does; the player's own times stay.
inline ServiceSettings fastSettings() {
    ServiceSettings s;
    s.mPace.mComputer = Millis(0);
    s.mPace.mAfterTrick = Millis(0);
    s.mPace.mAfterDeal = Millis(0);
    s.mPace.mAfterDraw = Millis(0);
    s.mPace.mBetweenMatches = Millis(8000);
    return s;
}

struct TestClient {
    ClientId mId = 0;
    std::shared_ptr<RecordingLink> mLink;
    std::string mToken;
    std::string mPlayerId;
    std::size_t mRead = 0;  // frames looked at by the bot
    int mSeat = -1;
    bool mPlays = true;  // the bot answers its turns
    std::string mTable;

    std::vector<json> messages(const std::string& type = "") const {
        std::vector<json> out;
        for (const std::string& frame : mLink->mFrames) {
            json j = json::parse(frame, nullptr, false);
            if (!j.is_discarded() && (type.empty() || j.value("type", "") == type))
                out.push_back(std::move(j));
        }
        return out;
    }
    json last(const std::string& type) const {
        auto all = messages(type);
        return all.empty() ? json() : all.back();
    }
};

class ServiceHarness {
  public:
    // `threadedStore`: the store on a thread of its own, as in the program (its answers come to the manual
    // loop whenever they are ready; runUntil waits for them).
    explicit ServiceHarness(StoreKind kind = StoreKind::Sqlite, ServiceSettings settings = fastSettings(),
                            bool threadedStore = false)
        : mDb(kind), mSpec(mDb.db()), mSettings(std::move(settings)), mThreadedStore(threadedStore) {
        mSettings.mLog = [this](const std::string& line) { mLog.push_back(line); };
        start("s1");
    }
    // A second server on another harness's PostgreSQL database, reached at `url`.
    ServiceHarness(const ServiceHarness& other, const std::string& serverId, const std::string& url,
                   ServiceSettings settings = fastSettings())
        : mDb(StoreKind::Sqlite), mSpec(other.mSpec), mSettings(std::move(settings)) {
        mSettings.mShared = true;
        mSettings.mPublicUrl = url;
        mSettings.mLog = [this](const std::string& line) { mLog.push_back(line); };
        start(serverId);
    }
    ~ServiceHarness() {
        mService.reset();
        mQueue.reset();
    }

    // A new service on the same database, as after a kill: nothing of the old one is kept (no clean stop).
    void restart(const std::string& serverId = "s2") {
        mService.reset();
        mQueue.reset();
        start(serverId);
    }

    TestClient connect(const std::string& name = "", const std::string& token = "", int picture = 0) {
        TestClient c;
        c.mLink = std::make_shared<RecordingLink>();
        c.mId = mService->connect(c.mLink, "127.0.0.1");
        json hello = {{"type", "hello"}, {"version", PROTOCOL_VERSION}, {"picture", picture}};
        if (!name.empty()) hello["name"] = name;
        if (!token.empty()) hello["token"] = token;
        send(c, hello);
        mLoop.runUntil([&] { return c.last("welcome").is_object() || c.last("error").is_object(); });
        const json welcome = c.last("welcome");
        EXPECT_TRUE(welcome.is_object())
            << "no welcome; last frame: " << (c.mLink->mFrames.empty() ? "none" : c.mLink->mFrames.back());
        c.mToken = token.empty() ? welcome.value("token", "") : token;
        c.mPlayerId = welcome.value("player", "");
        return c;
    }
    void send(TestClient& c, const json& message) {
        mService->receive(c.mId, message.dump(), mLoop.now());
        mLoop.runReady();
    }
    void disconnect(TestClient& c) {
        mService->disconnect(c.mId);
        c.mLink->mClosed = true;
        mLoop.runReady();
    }

    // Bots answer their turns with the first card they are offered; time jumps to each timer in turn until
    // `done` holds (or a bound of steps, a guard against a hang).
    bool play(std::vector<TestClient*> clients, const std::function<bool()>& done, int maxSteps = 100000) {
        for (int step = 0; step < maxSteps; ++step) {
            mLoop.runReady();
            bool acted = false;
            for (TestClient* c : clients) acted |= answer(*c);
            if (done()) return true;
            if (!acted && !mLoop.runNextTimer()) return done();
        }
        return done();
    }

    // The bot's reply to what it has not read yet; true when it sent something.
    bool answer(TestClient& c) {
        bool acted = false;
        while (c.mRead < c.mLink->mFrames.size()) {
            const json m = json::parse(c.mLink->mFrames[c.mRead++], nullptr, false);
            const std::string type = m.value("type", "");
            if (type == "table" || type == "state") {
                const json& view = type == "table" ? m : m["view"];
                if (view.contains("you") && view["you"].is_number()) c.mSeat = view["you"].get<int>();
                c.mTable = view.value("table", "");
            }
            json turn;
            if (type == "turn") turn = m;
            if (type == "state" && m.contains("turn")) turn = m["turn"];
            if (!c.mPlays || !turn.is_object() || turn.value("seat", -1) != c.mSeat ||
                !turn.contains("cards") || turn["cards"].empty())
                continue;
            send(c, {{"type", turn.value("action", "play")}, {"card", turn["cards"][0]}});
            acted = true;
        }
        return acted;
    }

    // Matches that reached their end, as the client heard it.
    static int matchesOver(const TestClient& c) {
        int n = 0;
        for (const json& e : c.messages("event")) n += e["event"].value("type", "") == "matchOver";
        return n;
    }

    std::unique_ptr<TableStore> openStore() { return std::make_unique<TableStore>(openSqlDb(mSpec)); }

    ManualLoop mLoop;
    ScratchDatabase mDb;
    std::string mSpec;  // the database: this harness's own, or another's
    ServiceSettings mSettings;
    bool mThreadedStore = false;
    std::vector<std::string> mLog;
    std::unique_ptr<StoreQueue> mQueue;
    std::unique_ptr<TableService> mService;

  private:
    void start(const std::string& serverId) {
        mQueue = std::make_unique<StoreQueue>(
            openStore(), serverId, mLoop, [this](const std::string& line) { mLog.push_back(line); },
            mThreadedStore);
        mService = std::make_unique<TableService>(mLoop, *mQueue, mSettings);
        bool ready = false;
        mService->start([&](int, std::string error) {
            EXPECT_EQ(error, "");
            ready = true;
        });
        EXPECT_TRUE(mLoop.runUntil([&] { return ready; }));
    }
};

}  // namespace mindi::table::test
