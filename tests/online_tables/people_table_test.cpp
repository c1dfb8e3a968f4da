// The real lobby and table scenes against the real table service in this process, the table's clock
// running ahead of the real one (the service's timers keep real time): a private table of this desktop,
// the game as another desktop program, a friend and a computer played to its result in each mode, a
// connection cut in the middle of a match and made again with the same hand, and the ways a visit ends
// badly (a wrong code, a full table, a service that goes away), each said on the title with the player's
// own chips as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "online/friends_screen.h"
#include "online/online_support.h"
#include "online/relay.h"
#include "online/remote_table.h"
#include "online/table_session.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/title_scene.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "support/scratch_store.h"

extern char** environ;

namespace {

using mindi::table::test::Bot;
using mindi::table::test::fastSettings;
using nlohmann::json;
using online::Kx_TableSession;
using online::RemoteTable;
using online_test::LiveServer;
using online_test::Relay;
using online_test::TempDir;
using platform::engine;

constexpr double FRAME = 1.0 / 60.0;
constexpr double FAST = 10.0;  // the table's clock against the real one

class PeopleTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mScratch.emplace("people");
        platform::Engine::reset();
        platform::Input::install();
        registerAllScenes();
        mSink =
            platform::Log::addSink([this](platform::LogLevel, const std::string& l) { mLog.push_back(l); });
        platform::PrefsStore::instance().setString("chips", "7300");
        platform::PrefsStore::instance().save();
    }
    void TearDown() override {
        // What the client said last, to see where a failed run stood.
        if (HasFailure())
            for (size_t i = mLog.size() > 40 ? mLog.size() - 40 : 0; i < mLog.size(); ++i)
                printf("  client: %s\n", mLog[i].c_str());
        platform::Log::removeSink(mSink);
        platform::Engine::reset();
        platform::WebSocket::shutdown();
        mScratch.reset();
    }

    // The server's pauses off, a short wait between matches and for a drop outside a match.
    static mindi::table::ServiceSettings settings() {
        auto s = fastSettings();
        s.mPace.mBetweenMatches = mindi::table::Millis(60000);  // one match is enough here
        return s;
    }

    void startClient(const std::string& url, const std::string& linkCode = {}) {
        online::SessionOptions o;
        o.url = url;
        o.joinCode = linkCode;
        o.pace.giveUpElsewhere = 1.5;
        o.pace.giveUpSeated = 3.0;
        o.pace.firstRetry = 0.05;
        o.pace.maxRetry = 0.3;
        Kx_TableSession::install(o);
        // The table at three times its speed: the service waits for nobody but the people.
        Kx_RunSession::get().mRun.speedPercent = 300;
        engine().loadSceneNow(TITLE_SCENE);
    }

    // Frames until pred holds, the table's clock running at most FAST times the real one: the
    // service and the connection keep real time, the table's animations need not. The bound is
    // real time and only stops a broken run.
    bool runUntil(const std::function<bool()>& pred, double realSeconds = 30.0) {
        using Steady = std::chrono::steady_clock;
        const auto began = Steady::now();
        const double start = engine().time();
        for (;;) {
            if (pred()) return true;
            if (Steady::now() - began > std::chrono::duration<double>(realSeconds)) return false;
            engine().step(FRAME);
            std::this_thread::sleep_until(
                began + std::chrono::duration_cast<Steady::duration>(
                            std::chrono::duration<double>((engine().time() - start) / FAST)));
        }
    }
    // The table's clock on by this much (its seconds).
    void run(double seconds) {
        const double until = engine().time() + seconds;
        runUntil([&] { return engine().time() >= until; }, 30.0);
    }
    // Taps an object once it has shown for a moment (a panel that slides in has arrived; one shown
    // only until the service answers, as the menu before the connection is made, has gone again).
    bool tap(const std::string& name) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (!runUntil([&] { return engine().findObject(name) != nullptr; }, 10.0)) return false;
            run(0.35);
            if (platform::Input::tapObject(name)) return true;
        }
        return false;
    }
    Kx_TableSession* session() { return Kx_TableSession::find(); }
    std::string titleMessage() {
        auto* box = engine().findComponent<Kx_MessageBox>(true);
        if (!box || !box->isShowing || !box->mMessage) return {};
        auto* t = box->mMessage->getComponent<platform::Text>();
        return t ? t->text() : std::string();
    }
    // The client's tricks as it showed them.
    std::vector<std::string> shownTricks() const {
        std::vector<std::string> out;
        for (const std::string& l : mLog)
            if (l.rfind("table: trick ", 0) == 0) out.push_back(l);
        return out;
    }
    // A host that makes a private table and waits in its room: its code.
    std::string createdTable(const char* modeButton) {
        EXPECT_TRUE(tap("PlayFriendsButton"));
        EXPECT_TRUE(tap("CreateTableButton"));
        EXPECT_TRUE(tap(modeButton));
        EXPECT_TRUE(runUntil([&] { return session()->visit() == online::Visit::Seated; }));
        return session()->table() ? session()->table()->code : std::string();
    }

    std::optional<ScratchStore> mScratch;
    std::vector<std::string> mLog;
    int mSink = 0;
    TempDir mDir;
};

// The tricks a bot saw, written as the client writes them.
std::vector<std::string> botTricks(Bot& bot) {
    std::vector<std::string> out;
    for (const std::string& frame : bot.mClient.frames()) {
        json m = json::parse(frame, nullptr, false);
        if (m.value("type", "") != "event" || m["event"].value("type", "") != "trickTaken") continue;
        const json& e = m["event"];
        std::string cards;
        for (const json& c : e["cards"]) cards += (cards.empty() ? "" : " ") + c.get<std::string>();
        out.push_back(fmt::format("table: trick {} led by seat {}: {}; won by seat {}",
                                  e["tricksPlayed"].get<int>(), e["leader"].get<int>(), cards,
                                  e["winner"].get<int>()));
    }
    return out;
}

// The game itself as another player's desktop, headless, playing by itself: opened with a table's
// code, it is on the join screen with the code filled in, and joins. Its log (stderr, written line by line)
// is kept in a file.
class FriendProgram {
  public:
    FriendProgram(const std::string& url, const std::string& code, const std::string& folder) {
        std::filesystem::create_directories(folder);
        mLog = folder + "/stderr.log";
        const std::string script = folder + "/join.script";
        std::ofstream(script) << "wait 2\ntap JoinButton\nwait 600\nquit\n";
        std::vector<std::string> args = {
            PROGRAM,        "--headless", "--script",  script,       "--autoplay", "--speed",        "3",
            "--scene",      "TitleScene", "--verbose", "--data-dir", folder,       "--table-server", url,
            "--table-code", code};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, mLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&mPid, PROGRAM.c_str(), &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FriendProgram() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    FriendProgram(const FriendProgram&) = delete;
    FriendProgram& operator=(const FriendProgram&) = delete;
    bool started() const { return mPid > 0; }
    // The last lines it wrote, to say why it is not where it should be.
    std::string logTail() const {
        std::ifstream in(mLog);
        std::deque<std::string> last;
        for (std::string line; std::getline(in, line);) {
            last.push_back(line);
            if (last.size() > 20) last.pop_front();
        }
        std::string out;
        for (const std::string& l : last) out += l + "\n";
        return out;
    }
    // The tricks it showed so far.
    std::vector<std::string> tricks() const {
        std::vector<std::string> out;
        std::ifstream in(mLog);
        const std::string prefix = "[info] table: trick ";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(7));
        return out;
    }

  private:
    inline static const std::string PROGRAM = std::string(MINDI_BINARY_DIR) + "/mindi";
    pid_t mPid = -1;
    std::string mLog;
};

class PeopleTableModes : public PeopleTableTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Modes, PeopleTableModes, ::testing::Values("cut", "hide"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Two desktops (this one and the game as another program), a client of the service's own words
// and a computer play a private table's match to its result; every client shows the same tricks.
TEST_P(PeopleTableModes, TwoDesktopsAFriendAndAComputerPlayTheMatchToTheResultAlike) {
    const std::string mode = GetParam();
    LiveServer server("sqlite:" + mDir.file("tables.db"), settings());
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/table";
    startClient(url);
    const std::string code = createdTable(mode == "cut" ? "CreateCutButton" : "CreateHideButton");
    ASSERT_EQ(code.size(), 6u);
    // The other desktop joins by the code, in the seat after the host's...
    FriendProgram other(url, code, mDir.file("other"));
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(runUntil([&] { return session()->table() && session()->table()->people() == 2; }))
        << other.logTail();
    ASSERT_EQ(session()->table()->seats[1].kind, online::SeatKind::Person);
    const std::string otherName = session()->table()->seats[1].name;
    // ... and the host moves it across, to be partners.
    ASSERT_TRUE(tap("WaitingSeat1"));
    ASSERT_TRUE(tap("WaitingSeat2"));
    ASSERT_TRUE(runUntil([&] {
        return session()->table()->seats[2].kind == online::SeatKind::Person &&
               session()->table()->seats[2].name == otherName;
    }));
    // A friend whose client speaks the service's words takes the free seat next to the host.
    Bot friendBot(server.port(), "Ravi");
    friendBot.hello();
    friendBot.mClient.send(json{{"type", "join_table"}, {"code", code}});
    ASSERT_TRUE(runUntil([&] { return session()->table()->people() == 3; }));
    friendBot.run(1);
    ASSERT_TRUE(tap("StartButton"));
    ASSERT_TRUE(runUntil([&] { return engine().activeScene() == "GameScene" && GameManager::current; }));
    GameManager* gm = GameManager::current;
    // The autoplayer only taps the cards the service offers.
    auto* autoplay = gm->sceneObject()->addComponent<AutoPlayer>();
    autoplay->mCloseDialogs = false;
    autoplay->mThinkSeconds = 0.1;
    ASSERT_TRUE(runUntil(
        [&] {
            return (gm->winDialog() && gm->winDialog()->isShowing) ||
                   (gm->lossDialog() && gm->lossDialog()->isShowing);
        },
        120.0));
    friendBot.join();
    EXPECT_EQ(gm->seat(rules::LEFT).mName, "Ravi");
    EXPECT_EQ(gm->seat(rules::TOP).mName, otherName);
    EXPECT_EQ(gm->seat(rules::YOU).mName, session()->connection()->name());
    EXPECT_EQ(gm->seat(rules::RIGHT).mName, "Computer");
    const std::vector<std::string> shown = shownTricks();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, botTricks(friendBot)) << "the table showed the tricks the service told";
    ASSERT_TRUE(runUntil([&] { return other.tricks().size() >= shown.size(); }, 60.0)) << other.logTail();
    EXPECT_EQ(other.tricks(), shown) << "the other desktop showed the same tricks";
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "7300")
        << "the device's wallet is not staked";
    EXPECT_NE(gm->handles().coinText->text(), "7300") << "the table shows the service's chips";
    session()->leave();
    run(0.2);
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
}

// The player's hand as the table shows it, by the service's names of the cards.
std::set<std::string> handShown(const GameManager* gm) {
    std::set<std::string> out;
    const auto& hand = gm->seat(GameManager::YOU).mCards;
    for (int id = 0; id < rules::NUM_CARDS; ++id) {
        const rules::Card c = rules::Card::fromId(id);
        if (std::find(hand.begin(), hand.end(), gm->cards().object(c)) != hand.end()) out.insert(c.name());
    }
    return out;
}

// The cards a service seat played, as another seat was told.
std::set<std::string> playedBy(Bot& bot, int seat) {
    std::set<std::string> out;
    for (const std::string& frame : bot.mClient.frames()) {
        json m = json::parse(frame, nullptr, false);
        if (m.value("type", "") != "event" || m["event"].value("type", "") != "played") continue;
        if (m["event"].value("seat", -1) == seat) out.insert(m["event"].value("card", ""));
    }
    return out;
}

TEST_F(PeopleTableTest, ACutConnectionComesBackByItselfToTheSameHandAndTheMatchGoesOn) {
    struct Case {
        const char* name;
        double away;  // real seconds the line stays down
    };
    // A short cut comes back before anything happened; a longer one finds the table moved on (the
    // computer played for the player meanwhile) and lays it out anew from the service's state.
    for (const Case c : {Case{"a short cut", 0.0}, Case{"a cut while the table moves on", 1.2}}) {
        SCOPED_TRACE(c.name);
        platform::Engine::reset();
        platform::Input::install();
        registerAllScenes();
        mLog.clear();
        // The computers take a moment over their cards, so that the match is still on when the
        // player is back (the one playing for the player while away too).
        auto paced = settings();
        paced.mPace.mComputer = mindi::table::Millis(300);
        LiveServer server("sqlite:" + mDir.file(std::string(c.name) + ".db"), paced);
        Relay relay(server.port());
        startClient(relay.url());
        const std::string code = createdTable("CreateCutButton");
        Bot partner(server.port(), "Meera");
        partner.hello();
        partner.mClient.send(json{{"type", "join_table"}, {"code", code}});
        ASSERT_TRUE(runUntil([&] { return session()->table() && session()->table()->people() == 2; }));
        partner.run(1);
        ASSERT_TRUE(tap("StartButton"));
        ASSERT_TRUE(runUntil([&] { return engine().activeScene() == "GameScene" && GameManager::current; }));
        auto* autoplay = GameManager::current->sceneObject()->addComponent<AutoPlayer>();
        autoplay->mCloseDialogs = false;
        autoplay->mThinkSeconds = 0.1;
        ASSERT_TRUE(runUntil([&] { return shownTricks().size() >= 3; }, 60.0));

        // The line is cut; the player taps nothing meanwhile.
        autoplay->setEnabled(false);
        run(0.5);
        const int you = *session()->table()->you;
        const std::set<std::string> before = handShown(GameManager::current);
        const std::set<std::string> playedBefore = playedBy(partner, you);
        ASSERT_EQ(before.size() + playedBefore.size(), 13u);
        relay.setRefusing(c.away > 0);
        relay.cutAll();
        const auto cut = std::chrono::steady_clock::now();
        ASSERT_TRUE(runUntil([&] { return session()->reconnecting(); }, 10.0));
        ASSERT_TRUE(engine().findObject("ReconnectBanner")) << "the banner shows while it reconnects";
        runUntil(
            [&] { return std::chrono::steady_clock::now() - cut > std::chrono::duration<double>(c.away); });
        relay.setRefusing(false);
        ASSERT_TRUE(
            runUntil([&] { return !session()->reconnecting() && session()->connection()->ready(); }, 10.0));
        EXPECT_EQ(session()->connection()->reconnects(), 1);
        // Back at the player's own turn, when the service waits for the player alone.
        ASSERT_TRUE(runUntil(
            [&] {
                RemoteTable* remote = session()->remoteTable();
                return GameManager::current && remote && remote->waiting().seat == rules::YOU &&
                       !remote->pendingEvent();
            },
            20.0));
        run(0.5);  // the table shows its last event
        GameManager* gm = GameManager::current;
        EXPECT_FALSE(engine().findObject("ReconnectBanner")) << "the banner goes when the table is back";
        std::set<std::string> expected = before;
        for (const std::string& card : playedBy(partner, you))
            if (!playedBefore.count(card)) expected.erase(card);
        EXPECT_FALSE(expected.empty()) << "the match is still on";
        EXPECT_EQ(handShown(gm), expected) << "the same hand, less what the computer played meanwhile";
        const bool laidAnew = std::any_of(mLog.begin(), mLog.end(), [](const std::string& l) {
            return l.rfind("table service: sitting down again", 0) == 0;
        });
        EXPECT_EQ(laidAnew, c.away > 0);

        // And the match goes on to its result: a table laid out anew is a new table, and the
        // autoplayer sits down at it again.
        auto* again = gm->sceneObject()->getComponent<AutoPlayer>();
        if (!again) again = gm->sceneObject()->addComponent<AutoPlayer>();
        again->setEnabled(true);
        again->mCloseDialogs = false;
        again->mThinkSeconds = 0.1;
        ASSERT_TRUE(runUntil(
            [&] {
                return (gm->winDialog() && gm->winDialog()->isShowing) ||
                       (gm->lossDialog() && gm->lossDialog()->isShowing);
            },
            60.0));
        partner.join();
        const std::vector<std::string> told = botTricks(partner);
        for (const std::string& t : shownTricks())
            EXPECT_NE(std::find(told.begin(), told.end(), t), told.end()) << "shown but never played: " << t;
        EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "7300");
        EXPECT_EQ(std::count_if(mLog.begin(), mLog.end(),
                                [](const std::string& l) { return l.find("refused") != std::string::npos; }),
                  0)
            << "nothing the table offered was refused";
        session()->leave();
        run(0.2);
    }
}

// A run opened with a friend's link (?table=CODE, --table-code): straight to the join screen with the
// code filled in, as the friend wrote it; once, not each time the title shows.
TEST_F(PeopleTableTest, ALinkOpensTheJoinScreenWithItsCodeOnce) {
    LiveServer server("sqlite:" + mDir.file("tables.db"), settings());
    Bot host(server.port(), "Asha");
    host.hello();
    host.mClient.send(json{{"type", "create_table"}, {"mode", "hide"}});
    const std::string code = host.mClient.nextOf("table").value("code", "");
    ASSERT_EQ(code.size(), 6u);
    std::string written = code;  // as a friend may type it: small letters
    std::transform(written.begin(), written.end(), written.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    startClient("ws://127.0.0.1:" + std::to_string(server.port()) + "/table", written);
    ASSERT_TRUE(runUntil([] {
        auto* lobby = engine().findComponent<online::Kx_FriendsScreen>();
        return lobby && lobby->panel() == online::Kx_FriendsScreen::Panel::Join;
    }));
    EXPECT_EQ(engine().findComponent<online::Kx_FriendsScreen>()->typedCode(), code);
    ASSERT_TRUE(tap("JoinButton"));
    ASSERT_TRUE(runUntil([&] { return session()->visit() == online::Visit::Seated; }));
    EXPECT_EQ(session()->table()->code, code);
    EXPECT_EQ(session()->table()->people(), 2);
    session()->leave();
    ASSERT_TRUE(runUntil([] { return engine().activeScene() == TITLE_SCENE; }));
    run(2.0);
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE) << "the title stays the player's";
    ASSERT_TRUE(tap("PlayFriendsButton"));
    ASSERT_TRUE(runUntil([] {
        auto* lobby = engine().findComponent<online::Kx_FriendsScreen>();
        return lobby && lobby->panel() == online::Kx_FriendsScreen::Panel::Menu;
    }));
    run(1.0);
    EXPECT_EQ(engine().findComponent<online::Kx_FriendsScreen>()->panel(),
              online::Kx_FriendsScreen::Panel::Menu)
        << "the link's code was offered once";
}

TEST_F(PeopleTableTest, AVisitThatEndsBadlyIsSaidOnTheTitleWithNothingLost) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"a wrong code", "No table has the code ZZZZZZ."},
        {"a full table", "That table is full: all four seats are taken."},
        {"the service gone from the waiting room",
         "The table service cannot be reached. Please check your internet connection."},
        {"the service gone during a match",
         "The table service cannot be reached. Please check your internet connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string which = c.name;
        platform::Engine::reset();
        platform::Input::install();
        registerAllScenes();
        LiveServer server("sqlite:" + mDir.file(which + ".db"), settings());
        Relay relay(server.port());
        startClient(relay.url());
        std::vector<std::unique_ptr<Bot>> bots;
        if (which == "a wrong code" || which == "a full table") {
            std::string code = "zzzzzz";  // read as ZZZZZZ
            if (which == "a full table") {
                for (const char* n : {"Asha", "Ravi", "Meera", "Dev"}) {
                    bots.push_back(std::make_unique<Bot>(server.port(), n));
                    bots.back()->hello();
                }
                bots[0]->mClient.send(json{{"type", "create_table"}, {"mode", "cut"}});
                code = bots[0]->mClient.nextOf("table").value("code", "");
                for (size_t i = 1; i < bots.size(); ++i)
                    bots[i]->mClient.send(json{{"type", "join_table"}, {"code", code}});
                for (size_t i = 1; i < bots.size(); ++i)
                    ASSERT_FALSE(bots[i]->mClient.nextOf("table").empty());
            }
            ASSERT_TRUE(tap("PlayFriendsButton"));
            ASSERT_TRUE(tap("JoinTableButton"));
            for (char k : code)
                ASSERT_TRUE(tap(std::string("CodeKey") + online::codeCharacters(std::string(1, k))));
            ASSERT_TRUE(tap("JoinButton"));
        } else {
            createdTable("CreateHideButton");
            if (which == "the service gone during a match") {
                ASSERT_TRUE(tap("StartButton"));
                ASSERT_TRUE(runUntil([&] { return engine().activeScene() == "GameScene"; }));
                run(1.0);
            }
            relay.setRefusing(true);
            relay.cutAll();
        }
        ASSERT_TRUE(
            runUntil([&] { return engine().activeScene() == TITLE_SCENE && !titleMessage().empty(); }, 20.0));
        EXPECT_EQ(titleMessage(), c.message);
        EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "7300");
        EXPECT_EQ(session()->visit(), online::Visit::Idle);
        // The title is the player's again: PLAY WITH FRIENDS is there to try once more.
        ASSERT_TRUE(tap("MessageBoxOK"));
        EXPECT_TRUE(engine().findObject("PlayFriendsButton"));
    }
}

}  // namespace
