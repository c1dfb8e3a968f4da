// bench_table_load: fills mindi-table-server with scripted players, on loopback only, and bounded.
//
// Clients come in groups of --people (four by default): the first of each makes a private table at
// --level, the others join it by its code, and the first starts it (computers at that level take the
// seats left). Every client plays the first card the server offers it, after a
// human-like pause (0.4 to 2 s, --pace human) or at once (--pace fast). The run ends after --duration
// seconds or when every table has played --matches matches. It prints the client-side time from
// sending a card to hearing it played, the matches played and every refusal; the server's own figure
// (play to events sent) is in its log (--stats-every).
//
// With --spawn N the tool starts N servers itself on one database (--db, a PostgreSQL URI for more
// than one) and, with --kill-every S, kills one with SIGKILL every S seconds and starts it again: the
// clients come back (to another server, following "moved") with their tokens, and the tool reports
// how long each table took to come back and checks every player's chips against the ledger and the
// tables' records: no stake or prize lost or paid twice.
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/profile_server.h"
#include "server/table_db.h"
#include "server/table_protocol.h"
#include "server/table_store.h"
#include "wallet/wallet.h"

// Drives scripted card players against table servers over loopback WebSockets and measures how
// play and recovery go. main reads the settings, starts servers when asked, and deals the clients
// out over one io_context per thread; from then on each client runs on callbacks, where a message
// leads to a turn, a turn to a card, and a lost connection to a new one. Clients at one table
// share a Group and all clients share one Figures, both guarded because a table's members can sit
// on different threads. Threads are joined before the figures are printed, and spawned servers are
// stopped before the chips are checked.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Status 2 keeps a bad command line or a failed start apart from the 1 that checkChips gives for
// chips that do not add up.
[[noreturn]] void die(const std::string& message) {
    fmt::print(stderr, "bench_table_load: {}\n", message);
    std::exit(2);
}

// Spawned and Client keep references to this, so main fills in mPorts and mLogDir before the
// client threads start and changes nothing afterwards.
struct Settings {
    std::vector<int> mPorts;  // servers to connect to, on 127.0.0.1
    int mClients = 400;
    int mThreads = 2;
    int mSources = 0;  // loopback source addresses to spread over; 0: enough for 60 a piece
    std::string mMode = "cut";
    std::string mLevel = "classic";
    int mPeople = 4;  // at each table; computers take the other seats
    bool mHuman = true;
    double mDuration = 60;
    int mMatches = 0;  // per table; 0: only the time bound
    // --spawn
    int mSpawn = 0;
    std::string mServerBinary;
    std::string mDb;
    double mKillEvery = 0;
    std::vector<std::string> mServerArgs;
    std::string mLogDir;  // the servers' logs, in a folder of this run's own
};

// ---- the servers the tool starts itself (--spawn) ----

class Spawned {
  public:
    // The constructor returns only when the server has printed its port, or ends the program;
    // mLogDir must therefore be set before.
    Spawned(const Settings& s, int index) : mSettings(s), mIndex(index) { start(); }
    ~Spawned() { kill(SIGTERM, true); }
    // Runs the server with its standard output on a pipe and its errors in a log, then blocks
    // until its first line tells the port. Used for the first start and again after a kill.
    void start() {
        int out[2];
        // Close-on-exec leaves the server just the copy made as its descriptor 1. A stray copy of
        // the write end in another process would keep the pipe open after this server had ended.
        if (pipe2(out, O_CLOEXEC) != 0) die("pipe failed");
        std::vector<std::string> args = {
            mSettings.mServerBinary, "--db", mSettings.mDb,       "--port", std::to_string(mPort),
            "--pace-scale",          "0",    "--max-per-address", "0"};
        args.insert(args.end(), mSettings.mServerArgs.begin(), mSettings.mServerArgs.end());
        // These pointers lead into the strings of args, so args must not change or go away before
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string log = fmt::format("{}/server{}.log", mSettings.mLogDir, mIndex);
        // Appending lets a restarted server go on in the log of the one before it.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawn(&mPid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            die("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's own write end has to go, or the read loop below would never see the end of
        // the pipe when the server exits without printing a line.
        close(out[1]);
        std::string line;
        // Read byte by byte up to the newline; a server that ends early gives an empty or partial
        // line, which the pattern then refuses.
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        // The port is the number between a colon and /table: a line ending in :8080/table gives
        // 8080.
        static const std::regex PORT(":([0-9]+)/table");
        std::smatch m;
        if (!std::regex_search(line, m, PORT))
            die(fmt::format("server {} did not start (see {})", mIndex, log));
        mPort = std::stoi(m[1]);
    }
    // The guard matters beyond a second call: the system's kill takes -1 as every process it may
    // signal and 0 as the caller's own group. Setting mPid back to -1 makes later calls do nothing
    // until start() runs again.
    void kill(int sig, bool wait) {
        if (mPid <= 0) return;
        ::kill(mPid, sig);
        // Waiting reaps the child and ensures it is gone, its listening socket with it, before
        // start() asks for the same port.
        if (wait) waitpid(mPid, nullptr, 0);
        mPid = -1;
    }
    int port() const { return mPort; }

  private:
    const Settings& mSettings;
    int mIndex;
    pid_t mPid = -1;
    int mPort = 0;  // kept across restarts, so clients find it again
};

// ---- figures ----

struct Figures {
    // Guards the vectors and the error map; the atomic counters are changed without it.
    std::mutex mMutex;
    std::vector<std::int64_t> mPlayMicros;
    std::vector<double> mBackSeconds;       // client: from its connection's loss to its state again
    std::vector<double> mTableBackSeconds;  // table: from its server's loss to its first player back
    std::atomic<long> mInterrupted{0};      // matches finished that a kill had cut
    std::map<std::string, int> mErrors;
    std::atomic<long> mPlays{0}, mMatches{0}, mReconnects{0}, mConnected{0}, mStarted{0};
};

class Client;

// What the clients of one table share. The mutex is needed because neighbours in the client list
// are given to different io_contexts in turn.
struct Group {
    std::mutex mMutex;
    // Set by the first member to lose its connection and taken by the first one to get a state
    // again, so one outage gives one figure for the table.
    std::optional<Clock::time_point> mLostAt;  // the table's connections went, and nobody is back yet
    // Set by a member that loses its connection while at a table, and cleared when the creator
    // sees the match end.
    bool mCut = false;                         // the match in play was cut by a kill
    std::string mCode;
    std::vector<std::weak_ptr<Client>> mWaiting;  // joiners that said hello before the code was known
    std::vector<std::shared_ptr<Client>> mMembers;
    int mSeated = 0;
    bool mStarted = false;
};

// One scripted player. Its callbacks all run on the single thread of its io_context, so its own
// fields need no lock; main reads them only after that thread is joined. Pending operations hold a
// shared_ptr to it, so it must be made by make_shared.
class Client : public std::enable_shared_from_this<Client> {
  public:
    // Starts nothing, since shared_from_this() does not work until the shared_ptr exists; start()
    // does the connecting.
    Client(asio::io_context& io, const Settings& s, Figures& f, int index, std::shared_ptr<Group> group)
        : mIo(io), mSettings(s), mFigures(f), mIndex(index), mGroup(std::move(group)), mPause(io) {}
    void start(int port) {
        mPort = port;
        connect();
    }
    void onCode(const std::string& code);  // a joiner learns its group's table
    bool creator() const;
    std::string playerId() const { return mPlayerId; }
    int seat() const { return mSeat; }
    int matchesSeen() const { return mMatchesSeen; }
    std::string tableId() const { return mTableId; }

  private:
    // Each connection is a stream of its own, kept by the handlers of its operations; a handler of an older
    // connection than the present one does nothing.
    using Stream = websocket::stream<beast::tcp_stream>;
    // Opens a fresh stream under a new generation number. The first connection is generation 1;
    // losing it makes 2 and the next connect makes 3, so a late callback holding 1 matches nothing
    // and returns.
    void connect() {
        mWs = std::make_shared<Stream>(mIo);
        const std::uint64_t generation = ++mGeneration;
        // The callbacks hold this copy, which keeps the old stream alive until its operations have
        // ended, even when mWs already points to a newer one.
        auto ws = mWs;
        auto& socket = beast::get_lowest_layer(*mWs).socket();
        boost::system::error_code ec;
        // Opened by hand, because the source address has to be bound before connecting.
        socket.open(tcp::v4(), ec);
        const int sources = std::max(1, mSettings.mSources);
        const std::string source =
            fmt::format("127.0.{}.{}", 1 + (mIndex % sources) / 250, 1 + (mIndex % sources) % 250);
        socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), ec);
        // One ten-second limit for the TCP connect and the WebSocket handshake together; running
        // out of it ends in lost() like any other error.
        beast::get_lowest_layer(*mWs).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(*mWs).async_connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(mPort)),
            [self = shared_from_this(), ws, generation](boost::system::error_code ec) {
                if (generation != self->mGeneration) return;
                if (ec) return self->lost();
                ws->async_handshake("127.0.0.1", "/table",
                                    [self, ws, generation](boost::system::error_code ec) {
                                        if (generation != self->mGeneration) return;
                                        if (ec) return self->lost();
                                        // Lifts the connect limit; otherwise it would also cut the
                                        // reads of a connection that is merely quiet.
                                        beast::get_lowest_layer(*self->mWs).expires_never();
                                        ++self->mFigures.mConnected;
                                        // Must come before the hello, because send() drops
                                        // messages while this is false.
                                        self->mOpen = true;
                                        self->read();
                                        // The first hello gives a name, such as Bot 17; once a
                                        // welcome has brought a token, each later hello gives that
                                        // instead, so the server can tell who is returning.
                                        json hello = {{"type", "hello"}, {"version", 1}};
                                        if (self->mToken.empty())
                                            hello["name"] = fmt::format("Bot {}", self->mIndex);
                                        else
                                            hello["token"] = self->mToken;
                                        self->send(hello);
                                    });
            });
    }
    // Keeps one read going: each message is handled and then the next read is started. An error
    // here is what notices a dead connection and calls lost().
    void read() {
        mWs->async_read(mBuffer, [self = shared_from_this(), ws = mWs, generation = mGeneration](
                                     boost::system::error_code ec, std::size_t) {
            if (generation != self->mGeneration) return;
            if (ec) return self->lost();
            const json m = json::parse(beast::buffers_to_string(self->mBuffer.data()), nullptr, false);
            // Emptied before the message is handled, so that the next read does not append to the
            // old text.
            self->mBuffer.consume(self->mBuffer.size());
            self->onMessage(m);
            self->read();
        });
    }
    // Queues the message and starts writing only if no write is under way, as a Beast stream
    // allows one write at a time. Messages sent while disconnected are dropped, not kept for the
    // next connection.
    void send(const json& message) {
        if (!mOpen) return;
        mOut.push_back(message.dump());
        if (!mWriting) write();
    }
    void write() {
        mWriting = true;
        // The text lives in a shared_ptr held by the callback, because the buffer must stay in
        // place until the write has finished.
        auto text = std::make_shared<std::string>(std::move(mOut.front()));
        mOut.pop_front();
        mWs->async_write(asio::buffer(*text),
                         [self = shared_from_this(), ws = mWs, text, generation = mGeneration](
                             boost::system::error_code ec, std::size_t) {
                             if (generation != self->mGeneration) return;
                             self->mWriting = false;
                             // After a failed write the queue simply stops; reconnecting is left
                             // to the read loop.
                             if (!ec && !self->mOut.empty()) self->write();
                         });
    }
    // The connection went (the server was killed, or refused us): come back with the token.
    void lost() {
        // A client that has played its matches does not come back.
        if (mStopping || mDone) return;
        // True only after a full handshake, so a failed retry is not taken for a second loss.
        // mLostAt likewise keeps the time of the first loss, and the measured return spans all the
        // retries.
        if (mOpen) {
            mOpen = false;
            --mFigures.mConnected;
            if (!mToken.empty() && !mTableId.empty() && !mLostAt) {
                mLostAt = Clock::now();
                std::lock_guard lock(mGroup->mMutex);
                if (!mGroup->mLostAt) mGroup->mLostAt = mLostAt;
                mGroup->mCut = true;
            }
        }
        mOut.clear();
        mWriting = false;
        ++mGeneration;  // whatever the old connection still has going comes back to nothing
        mBuffer.clear();
        // With several servers and no address from a moved message, goes round the list: for three
        // ports, attempts 1, 2 and 3 take entries 1, 2 and 0. With one server the port stays as it
        // is.
        if (mSettings.mPorts.size() > 1 && mMovedTo == 0)
            mPort = mSettings.mPorts[static_cast<std::size_t>(++mAttempt) % mSettings.mPorts.size()];
        // The port from a moved message is used once; if it fails, the next loss goes round the
        // list again.
        if (mMovedTo) mPort = std::exchange(mMovedTo, 0);
        // From 100 to 199 ms by index (client 250 waits 150 ms), so a killed server's clients do
        // not all return at the same instant. Setting the timer also cancels a card still waiting
        // on it.
        mPause.expires_after(std::chrono::milliseconds(100 + mIndex % 100));
        mPause.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) self->connect();
        });
    }
    void onMessage(const json& m);
    void onTurn(const json& turn);
    void play(const json& turn);

    asio::io_context& mIo;
    const Settings& mSettings;
    Figures& mFigures;
    int mIndex;
    std::shared_ptr<Group> mGroup;
    std::shared_ptr<Stream> mWs;
    std::uint64_t mGeneration = 0;
    beast::flat_buffer mBuffer;
    std::deque<std::string> mOut;
    bool mWriting = false;
    bool mOpen = false;
    bool mStopping = false;
    bool mDone = false;
    int mPort = 0;
    int mMovedTo = 0;
    int mAttempt = 0;
    std::string mToken, mPlayerId, mTableId;
    int mSeat = -1;
    int mMatchesSeen = 0;
    std::optional<Clock::time_point> mLostAt;
    // When the card in mSentCard was sent; cleared once its played event is heard.
    std::optional<Clock::time_point> mSentAt;
    std::string mSentCard;
    // Counts the turns taken up. A delayed play remembers the count and gives up if a newer turn
    // has come since.
    std::uint64_t mTurnSeen = 0;
    Clock::time_point mLastSent{};
    json mLastTurn;
    // One timer for the thinking pause, the sending gap, the retry after a refusal and the
    // reconnect: setting it for one cancels the others, whose callbacks then get an error and do
    // nothing.
    asio::steady_timer mPause;
    // Seeded from the index, so a client draws the same series of pauses in each run; mIndex must
    // stay declared above it.
    std::mt19937 mRandom{static_cast<unsigned>(mIndex) * 2654435761u};
};

// Has to agree with the grouping in main: with four people to a table, clients 0, 4 and 8 are
// creators.
bool Client::creator() const {
    return mIndex % mSettings.mPeople == 0;
}

// Must not lock the group, because the welcome branch calls it with that mutex already held.
void Client::onCode(const std::string& code) {
    send({{"type", "join_table"}, {"code", code}});
}

// Acts on the message's type and passes over those it does not know. Fields read with value() fall
// back to a default, while those read with [] on a const json must be present.
void Client::onMessage(const json& m) {
    const std::string type = m.value("type", "");
    if (type == "welcome") {
        // Only the first welcome leads to making or joining a table; after a reconnect the token
        // is already there, and asking again would make a second table.
        if (mToken.empty()) {
            mToken = m.value("token", "");
            mPlayerId = m.value("player", "");
            if (creator()) {
                send({{"type", "create_table"}, {"mode", mSettings.mMode}, {"level", mSettings.mLevel}});
            } else {
                // Looking for the code and joining the waiting list happen under one lock, so
                // either the joiner sees the code or the creator finds the joiner in the list.
                std::lock_guard lock(mGroup->mMutex);
                if (mGroup->mCode.empty())
                    mGroup->mWaiting.push_back(weak_from_this());
                else
                    onCode(mGroup->mCode);
            }
        }
        return;
    }
    if (type == "table") {
        mTableId = m.value("table", "");
        if (m["you"].is_number()) mSeat = m["you"].get<int>();
        if (creator() && m.value("state", "") == "waiting") {
            std::vector<std::shared_ptr<Client>> waiting;
            int people = 0;
            // Counts the seats held by people: a comparison adds 1 or 0.
            for (const json& s : m["seats"]) people += s.value("kind", "") == "person";
            {
                std::lock_guard lock(mGroup->mMutex);
                // True for the first such message alone, so the code is set and the waiting
                // joiners are taken over once; the messages to them go out after the lock is
                // released.
                if (mGroup->mCode.empty()) {
                    mGroup->mCode = m.value("code", "");
                    for (auto& w : mGroup->mWaiting)
                        if (auto c = w.lock()) waiting.push_back(c);
                    mGroup->mWaiting.clear();
                }
                // Starts once everybody expected is seated; the flag stops a repeated table
                // message from starting twice. With --people 1 the first message is already
                // enough.
                if (people == mSettings.mPeople && !mGroup->mStarted) {
                    mGroup->mStarted = true;
                    send({{"type", "start"}});
                    ++mFigures.mStarted;
                }
            }
            // Each joiner's connection is on its own thread; it is told through its own executor.
            for (auto& c : waiting) {
                // Read without the lock, which is sound because only the creator writes the code
                // and this is the creator's own thread.
                const std::string code = mGroup->mCode;
                asio::post(c->mIo, [c, code] { c->onCode(code); });
            }
        }
        return;
    }
    if (type == "state") {
        if (mLostAt) {
            const auto now = Clock::now();
            std::optional<Clock::time_point> tableLost;
            {
                std::lock_guard lock(mGroup->mMutex);
                // Taking the time also clears it, so only the first member back reports for the
                // table: lost at 10.0 s and first back at 10.4 s counts as 0.4 s, and the others
                // add just their own times.
                tableLost = std::exchange(mGroup->mLostAt, std::nullopt);
            }
            // The group's lock is released by now; the two mutexes are not held together, so their
            // order cannot deadlock.
            std::lock_guard lock(mFigures.mMutex);
            mFigures.mBackSeconds.push_back(std::chrono::duration<double>(now - *mLostAt).count());
            if (tableLost)
                mFigures.mTableBackSeconds.push_back(std::chrono::duration<double>(now - *tableLost).count());
            ++mFigures.mReconnects;
            mLostAt.reset();
        }
        if (m["view"]["you"].is_number()) mSeat = m["view"]["you"].get<int>();
        // A turn carried in the state puts a returning client back in play, even if its earlier
        // card went down with the connection.
        if (m.contains("turn")) onTurn(m["turn"]);
        return;
    }
    if (type == "turn") return onTurn(m);
    if (type == "event") {
        const json& e = m["event"];
        const std::string kind = e.value("type", "");
        // The clock stops only for this client's own seat and the very card it sent, so a
        // different card played for the seat is not timed.
        if (kind == "played" && mSentAt && e.value("seat", -1) == mSeat && e.value("card", "") == mSentCard) {
            const auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *mSentAt).count();
            mSentAt.reset();
            ++mFigures.mPlays;
            std::lock_guard lock(mFigures.mMutex);
            mFigures.mPlayMicros.push_back(micros);
        }
        if (kind == "matchOver") {
            ++mMatchesSeen;
            // Every member hears of the end, but only the creator counts it, so a match at a table
            // of four counts once.
            if (creator()) {
                ++mFigures.mMatches;
                std::lock_guard lock(mGroup->mMutex);
                if (std::exchange(mGroup->mCut, false)) ++mFigures.mInterrupted;
            }
            // Enough: it stops answering, and the table's timers let the computer play for it.
            if (mSettings.mMatches > 0 && mMatchesSeen >= mSettings.mMatches) mDone = true;
        }
        return;
    }
    if (type == "moved") {
        if (m.contains("url")) {
            static const std::regex PORT(":([0-9]+)/table");
            std::smatch match;
            const std::string url = m["url"];
            if (std::regex_search(url, match, PORT)) mMovedTo = std::stoi(match[1]);
        }
        // Closing the socket makes the read that follows fail, which leads through lost() to a
        // connection on the port just noted.
        if (mWs) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*mWs).socket().close(ignored);
        }
        return;
    }
    if (type == "error") {
        const std::string code = m.value("code", "?");
        {
            std::lock_guard lock(mFigures.mMutex);
            ++mFigures.mErrors[code];
        }
        // A card refused for the rate goes again a moment later.
        if (code == "rate_limited" && mSentAt && mLastTurn.is_object()) {
            // The retry holds only for the same turn. It goes through play(), so it keeps the
            // sending gap and starts the clock afresh.
            const std::uint64_t which = mTurnSeen;
            mPause.expires_after(std::chrono::milliseconds(100));
            mPause.async_wait([self = shared_from_this(), which](boost::system::error_code ec) {
                if (!ec && which == self->mTurnSeen) self->play(self->mLastTurn);
            });
        }
        if (code == "unavailable" && mWs) {  // the table is between servers: ask again
            boost::system::error_code ignored;
            beast::get_lowest_layer(*mWs).socket().close(ignored);
        }
    }
}

// Ignores turns of other seats, turns without cards and, once the client is done, all turns.
// Counting the turn first makes any play still waiting for an older one lapse.
void Client::onTurn(const json& turn) {
    if (mDone || turn.value("seat", -1) != mSeat || !turn.contains("cards") || turn["cards"].empty()) return;
    const std::uint64_t which = ++mTurnSeen;
    if (!mSettings.mHuman) return play(turn);
    std::uniform_int_distribution<int> pause(400, 2000);
    mPause.expires_after(std::chrono::milliseconds(pause(mRandom)));
    mPause.async_wait([self = shared_from_this(), turn, which](boost::system::error_code ec) {
        if (!ec && which == self->mTurnSeen) self->play(turn);
    });
}

void Client::play(const json& turn) {
    // As fast as allowed: never more messages than the server takes in a second (a little under its 20).
    const auto now = Clock::now();
    // At 60 ms apart at most about 16 cards go out in a second. A turn that comes 25 ms after the
    // last card waits the other 35.
    const auto gap = std::chrono::milliseconds(60);
    if (now < mLastSent + gap) {
        const std::uint64_t which = mTurnSeen;
        mPause.expires_at(mLastSent + gap);
        mPause.async_wait([self = shared_from_this(), turn, which](boost::system::error_code ec) {
            if (!ec && which == self->mTurnSeen) self->play(turn);
        });
        return;
    }
    mLastSent = now;
    mLastTurn = turn;
    mSentCard = turn["cards"][0];
    // Taken before the message is queued, so the figure includes any wait behind an earlier write.
    mSentAt = now;
    send({{"type", turn.value("action", "play")}, {"card", mSentCard}});
}

// Takes a copy, since it sorts. Of 5 values, q 0.5 gives index 2, the middle one; q 1.0 would give
// index 5 and is held to 4, the largest. No values give 0.
double percentile(std::vector<std::int64_t> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return static_cast<double>(
        v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))]);
}

// Every player's chips against the ledger and the tables' records (after a run with --db): each stake
// and prize the record tells of is one ledger row, no row is without its event, and every balance is what
// the rows make of it.
int checkChips(const Settings& s, const std::vector<std::shared_ptr<Client>>& clients) {
    using namespace mindi::table;
    TableStore store(openSqlDb(s.mDb));
    // Per table: (match, seat, kind) -> events; and the matches it finished.
    std::map<std::string, std::map<std::tuple<std::int64_t, int, std::string>, int>> told;
    long lost = 0, doubled = 0, checked = 0, matches = 0;
    for (const auto& c : clients) {
        // A client that never got a player, a table or a seat has nothing to compare and is not
        // counted as checked.
        if (c->tableId().empty() || c->playerId().empty() || c->seat() < 0) continue;
        // A table's events are read once, for the first of its clients, and reused for the rest;
        // this also keeps the finished matches from being counted once per player.
        if (!told.count(c->tableId())) {
            auto& events = told[c->tableId()];
            for (const StoredEvent& e : store.events(c->tableId())) {
                const json body = json::parse(e.mBody, nullptr, false);
                if (e.mKind == "matchOver") ++matches;
                if (e.mKind == "staked") ++events[{e.mMatchNo, body.value("seat", -1), "stake"}];
                if (e.mKind == "credited" && body.value("reason", "") == "prize")
                    ++events[{e.mMatchNo, body.value("seat", -1), "prize"}];
            }
        }
        std::map<std::pair<std::int64_t, std::string>, int> rows;
        // The sum starts from the gift, and each row's amount is added in turn. Every row must
        // show the balance reached so far, so the rows have to come in the order they were
        // written.
        std::int64_t balance = wallet::GIFT;
        for (const auto& row : store.ledger(c->playerId())) {
            balance += row.mAmount;
            if (row.mBalance != balance) ++lost;
            // Gift rows count towards the balance above but are no stake or prize, so they are
            // left out of the comparison with events.
            if (row.mTableId == c->tableId() && row.mKind != "gift") ++rows[{row.mMatchNo, row.mKind}];
        }
        std::map<std::pair<std::int64_t, std::string>, int> expected;
        for (const auto& [key, n] : told[c->tableId()])
            if (std::get<1>(key) == c->seat()) expected[{std::get<0>(key), std::get<2>(key)}] += n;
        for (const auto& [key, n] : expected) {
            // With one event and no row, one is lost; with one event and two rows, one is doubled.
            // Two events with two rows also count one doubled, as a seat has one stake and one
            // prize in a match.
            const int have = rows.count(key) ? rows[key] : 0;
            lost += std::max(0, n - have);
            doubled += std::max(0, have - n) + std::max(0, n - 1);
        }
        // A row that no event accounts for is money moved without cause and counts as doubled.
        for (const auto& [key, n] : rows)
            if (!expected.count(key)) doubled += n;
        if (store.findPlayer(c->playerId())->mChips != balance) ++lost;
        ++checked;
    }
    fmt::print("chips: {} players checked over {} tables and {} finished matches: {} lost, {} paid twice\n",
               checked, told.size(), matches, lost, doubled);
    return lost + doubled == 0 ? 0 : 1;
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Moves i past the value, so the loop goes on with the next flag.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die(flag + " needs a value");
            return argv[++i];
        };
        // The whole text must be a number within the bounds: 12x is refused. Settings held as int
        // drop the fraction, so 4.7 becomes 4.
        auto number = [&](double low, double high) {
            const std::string v = value();
            double d = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            if (ec != std::errc() || end != v.data() + v.size() || d < low || d > high)
                die(fmt::format("{} must be from {} to {}, not '{}'", flag, low, high, v));
            return d;
        };
        if (flag == "--port") {
            s.mPorts.push_back(static_cast<int>(number(1, 65535)));
        } else if (flag == "--clients") {
            s.mClients = static_cast<int>(number(4, 20000));
        } else if (flag == "--threads") {
            s.mThreads = static_cast<int>(number(1, 4));
        } else if (flag == "--sources") {
            s.mSources = static_cast<int>(number(1, 2000));
        } else if (flag == "--mode") {
            s.mMode = value();
            if (s.mMode != "cut" && s.mMode != "hide") die("--mode is cut or hide");
        } else if (flag == "--level") {
            s.mLevel = value();
        } else if (flag == "--people") {
            s.mPeople = static_cast<int>(number(1, 4));
        } else if (flag == "--pace") {
            const std::string p = value();
            if (p != "human" && p != "fast") die("--pace is human or fast");
            s.mHuman = p == "human";
        } else if (flag == "--duration") {
            s.mDuration = number(1, 3600);
        } else if (flag == "--matches") {
            s.mMatches = static_cast<int>(number(0, 1000));
        } else if (flag == "--spawn") {
            s.mSpawn = static_cast<int>(number(1, 3));
        } else if (flag == "--server") {
            s.mServerBinary = value();
        } else if (flag == "--db") {
            s.mDb = value();
        } else if (flag == "--kill-every") {
            s.mKillEvery = number(1, 600);
        } else if (flag == "--server-arg") {
            s.mServerArgs.push_back(value());
        } else {
            die(fmt::format("unknown option '{}'", flag));
        }
    }
    // Otherwise the last table would never have its full number of people and its creator would
    // never start it: 402 clients at 4 a table would leave 2 waiting.
    if (s.mClients % s.mPeople != 0) die("--clients must be a multiple of --people (people to a table)");
    std::string levels;
    bool known = false;
    // Compares with the names used on the wire and collects them all, so that the refusal can list
    // the choices.
    for (ai::Level level : ai::LEVELS) {
        const std::string_view name = mindi::table::levelWireName(level);
        known |= name == s.mLevel;
        levels += fmt::format("{}{}", levels.empty() ? "" : ", ", name);
    }
    if (!known) die(fmt::format("--level is one of {}, not '{}'", levels, s.mLevel));
    if (s.mSpawn > 0 && (s.mServerBinary.empty() || s.mDb.empty())) die("--spawn needs --server and --db");
    if (s.mSpawn == 0 && s.mPorts.empty()) die("give --port of a running server on 127.0.0.1, or --spawn");
    // 400 clients give 400 / 60 + 1 = 7 addresses, at most 58 clients on each.
    if (s.mSources == 0) s.mSources = std::max(1, s.mClients / 60 + 1);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings = parse(argc, argv);
    // Set before any server is started; an ignored signal stays ignored across the start of a
    // program, so the servers begin that way too.
    signal(SIGPIPE, SIG_IGN);
    // Each client needs a socket, so the soft limit on open files is raised to the hard one.
    // Servers started later inherit it.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Held by pointer so that a Spawned is never copied; a copy's destructor would stop the same
    // process.
    std::vector<std::unique_ptr<Spawned>> servers;
    if (settings.mSpawn > 0) {
        // mkdtemp writes the folder's real name over the X letters, so the string must be
        // writable.
        std::string dir = "/tmp/bench_table_load.XXXXXX";
        if (!mkdtemp(dir.data())) die("cannot make a folder for the servers' logs");
        settings.mLogDir = dir;
        fmt::print("server logs in {}\n", dir);
    }
    for (int i = 0; i < settings.mSpawn; ++i) {
        servers.push_back(std::make_unique<Spawned>(settings, i));
        settings.mPorts.push_back(servers.back()->port());
    }
    // Declared before the contexts and clients, so it outlives the callbacks that refer to it.
    Figures figures;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<std::optional<asio::executor_work_guard<asio::io_context::executor_type>>> guards;
    for (int i = 0; i < settings.mThreads; ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1));
        // The guard keeps run() from returning while a context has no work yet, as before the
        // first client is posted to it.
        guards.emplace_back(asio::make_work_guard(*contexts.back()));
    }
    std::vector<std::shared_ptr<Client>> clients;
    std::vector<std::shared_ptr<Group>> groups;
    for (int i = 0; i < settings.mClients; ++i) {
        if (i % settings.mPeople == 0) groups.push_back(std::make_shared<Group>());
        auto& io = *contexts[static_cast<std::size_t>(i) % contexts.size()];
        clients.push_back(std::make_shared<Client>(io, settings, figures, i, groups.back()));
    }
    std::vector<std::thread> threads;
    for (auto& io : contexts) threads.emplace_back([&io] { io->run(); });
    const auto began = Clock::now();
    // A table's people go to one server (the creator's); later their tokens find it wherever it is.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // Dividing by the table size first keeps a table together: with four people and two
        // servers, clients 0 to 3 go to the first and 4 to 7 to the second.
        const int port =
            settings.mPorts[(i / static_cast<std::size_t>(settings.mPeople)) % settings.mPorts.size()];
        // Posted to the context the client was built with, so that all its work stays on that one
        // thread.
        asio::post(*contexts[i % contexts.size()], [c = clients[i], port] { c->start(port); });
        if (i % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a gentle ramp
    }
    auto lastKill = Clock::now();
    std::mt19937 pick(12345);
    long kills = 0;
    while (std::chrono::duration<double>(Clock::now() - began).count() < settings.mDuration) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // The goal is matches per table times tables: 3 matches for 400 clients in fours is 300.
        if (settings.mMatches > 0 && figures.mMatches.load() >= static_cast<long>(settings.mMatches) *
                                                                    (settings.mClients / settings.mPeople))
            break;
        if (settings.mKillEvery > 0 && !servers.empty() &&
            std::chrono::duration<double>(Clock::now() - lastKill).count() >= settings.mKillEvery) {
            // Noted before the kill, so the time the restart takes counts as part of the interval.
            lastKill = Clock::now();
            auto& victim = servers[pick() % servers.size()];
            // Waits for the process to be gone; start() then takes the same port, so the ports the
            // clients know stay right.
            victim->kill(SIGKILL, true);
            ++kills;
            victim->start();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    for (auto& g : guards) g.reset();
    // Stops the contexts without waiting for open operations, as reads are always pending. After
    // the joins below no callback runs, and the clients can be read without locks.
    for (auto& io : contexts) io->stop();
    for (auto& t : threads) t.join();

    std::vector<std::int64_t> plays;
    std::vector<double> back, tableBack;
    {
        std::lock_guard lock(figures.mMutex);
        plays = figures.mPlayMicros;
        back = figures.mBackSeconds;
        tableBack = figures.mTableBackSeconds;
    }
    fmt::print("{} clients at {} tables ({} started) for {:.1f} s, {} pace, {} mode\n", settings.mClients,
               settings.mClients / settings.mPeople, figures.mStarted.load(), seconds,
               settings.mHuman ? "human" : "fast", settings.mMode);
    fmt::print(
        "plays: {} ({:.0f} a second); client-side card to its event p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} "
        "ms\n",
        plays.size(), static_cast<double>(plays.size()) / seconds, percentile(plays, 0.5) / 1000.0,
        percentile(plays, 0.99) / 1000.0, percentile(plays, 1.0) / 1000.0);
    fmt::print("matches finished: {}\n", figures.mMatches.load());
    std::string errors;
    for (const auto& [code, n] : figures.mErrors) errors += fmt::format(" {} {}", code, n);
    fmt::print("refusals:{}\n", errors.empty() ? " none" : errors);
    int status = 0;
    if (!servers.empty()) {
        // Takes its own copy to sort. For 10 values the p99 index is 10 * 99 / 100 = 9, the last
        // one.
        auto spread = [](std::vector<double> v) {
            if (v.empty()) return std::string("none");
            std::sort(v.begin(), v.end());
            return fmt::format("{} times, p50 {:.2f} s, p99 {:.2f} s, worst {:.2f} s", v.size(),
                               v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back());
        };
        fmt::print("kills: {}; matches finished that a kill cut: {}\n", kills, figures.mInterrupted.load());
        fmt::print("tables back on a server: {}\n", spread(tableBack));
        fmt::print("players back at their table: {}\n", spread(back));
        // Each destructor sends SIGTERM and waits, so no spawned server is still writing when
        // checkChips reads the database.
        servers.clear();  // a clean stop: every table written
        status = checkChips(settings, clients);
    }
    return status;
}
