// The tables with people in every language, against the real table service in the test's process:
// the friends' lobby (its menu, the choice of mode, the code's keys, the waiting room of one's own
// table and the question on leaving it), the table of people with its marks and emotes, and the
// title's word when a visit ends badly. The words fit at 1280x720 and at 800x450, and every text with
// words in it comes from the catalogue, but for what the player or the service gave (the name, the
// table's code). The log keeps the English.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/art_sprites.h"
#include "cards/run_session.h"
#include "i18n/language_check.h"
#include "match/game_manager.h"
#include "online/friends_screen.h"
#include "online/online_support.h"
#include "online/table_session.h"
#include "platform/ads_standin.h"
#include "platform/audio.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/websocket.h"
#include "scenes/title_scene.h"
#include "screens/dialogs.h"
#include "support/scratch_store.h"

namespace {

using online::Kx_FriendsScreen;
using online::Kx_TableSession;
using platform::engine;
using platform::Input;

constexpr const char* CODE = "ZZZZZZ";  // no table of the service has it

class LanguagesFriends : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        app::loadArtSprites(1.0f);
        platform::setCatalogueFolder(std::string(MINDI_BINARY_DIR) + "/locale");
    }
    void SetUp() override {
        mStore.emplace("languages-friends");
        mServer.emplace("sqlite:" + mDir.file("tables.db"));
        mSink =
            platform::Log::addSink([this](platform::LogLevel, const std::string& l) { mLog.push_back(l); });
    }
    void TearDown() override {
        platform::Engine::reset();
        platform::WebSocket::shutdown();
        platform::Log::removeSink(mSink);
        platform::AdNetwork::reset();
        platform::setLanguage("en");
        mServer.reset();
        mStore.reset();
    }

    // A run on its title, with a table service at url.
    static void startRun(const std::string& url, online::ConnectionPace pace = {}) {
        platform::Engine::reset();
        platform::AdNetwork::reset();
        Input::install();
        platform::Keys::clear();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 1;
        online::SessionOptions o;
        o.url = url;
        o.pace = pace;
        Kx_TableSession::install(o);
        engine().loadSceneNow(TITLE_SCENE);
        engine().step(0.0);
        engine().advance(0.5);
    }
    std::string serviceUrl() const { return "ws://127.0.0.1:" + std::to_string(mServer->port()) + "/table"; }
    static bool until(const std::function<bool()>& done) {
        return online_test::pumpUntil(done, [] { engine().step(1.0 / 60); });
    }
    static void tap(const std::string& name) {
        ASSERT_TRUE(Input::tapObject(name)) << name;
        engine().step(1.0 / 60);
    }
    static Kx_FriendsScreen* lobby() { return engine().findComponent<Kx_FriendsScreen>(); }
    static Kx_TableSession* session() { return Kx_TableSession::find(); }
    static bool lobbyShows(Kx_FriendsScreen::Panel p) { return lobby() && lobby()->panel() == p; }
    static bool titleSays() {
        auto* box = engine().findComponent<Kx_MessageBox>();
        return engine().activeScene() == TITLE_SCENE && box && box->isShowing;
    }

    // The screen as it is now (once its panels have come to rest), in language `lang`.
    void look(const std::string& state, const std::string& lang, bool atTable = false) {
        SCOPED_TRACE(state);
        engine().advance(1.0);
        language_check::expectWordsFit(state + "-" + lang, atTable);
        std::map<std::string, std::string> shown = language_check::shownTexts();
        if (lang == "en")
            mEnglish[state] = shown;
        else
            EXPECT_EQ(language_check::untranslated(mEnglish[state], shown, mGiven), "")
                << "texts not from the catalogue";
    }

    online_test::TempDir mDir;
    std::optional<ScratchStore> mStore;
    std::optional<online_test::LiveServer> mServer;
    std::map<std::string, std::map<std::string, std::string>> mEnglish;  // by state
    std::set<std::string> mGiven;
    std::vector<std::string> mLog;
    int mSink = 0;
};

TEST_F(LanguagesFriends, TheLobbyTheTableOfPeopleAndTheWordsOnTheWayOut) {
    for (const platform::LanguageInfo& lang : platform::supportedLanguages()) {
        SCOPED_TRACE(lang.englishName);
        ASSERT_TRUE(platform::setLanguage(lang.code));
        startRun(serviceUrl());
        look("title with friends", lang.code);

        tap("PlayFriendsButton");
        ASSERT_TRUE(
            until([] { return lobbyShows(Kx_FriendsScreen::Panel::Menu) && session()->connection(); }));
        mGiven.insert(session()->connection()->name());
        look("friends menu", lang.code);

        tap("CreateTableButton");
        ASSERT_TRUE(lobbyShows(Kx_FriendsScreen::Panel::Mode));
        look("friends mode", lang.code);

        tap("ModeBack");
        tap("JoinTableButton");
        tap("CodeKeyA");
        tap("CodeKey7");
        ASSERT_TRUE(lobbyShows(Kx_FriendsScreen::Panel::Join));
        look("friends code keys", lang.code);

        tap("JoinBack");
        tap("CreateTableButton");
        tap("CreateCutButton");
        ASSERT_TRUE(until([] { return lobbyShows(Kx_FriendsScreen::Panel::Waiting); }));
        mGiven.insert(session()->table()->code);
        look("friends waiting room", lang.code);

        tap("LeaveButton");
        look("friends leave question", lang.code);
        tap("QuitNo");

        tap("StartButton");
        ASSERT_TRUE(until(
            [] { return engine().activeScene() == "GameScene" && engine().findObject("EmoteButton"); }));
        // The draw for the first turn and its word, the deal and the cards before the player's: the
        // table then waits for the player, at rest whatever pace the service's messages came at.
        ASSERT_TRUE(until([] {
            auto* gm = engine().findComponent<GameManager>();
            auto* info = engine().findComponent<Kx_InfoDialog>();
            return gm && gm->yourMove() != GameManager::YourMove::None && !gm->showingEvents() &&
                   !(info && info->isShowing);
        }));
        look("people table", lang.code, true);
        tap("EmoteButton");
        look("people table emotes", lang.code, true);

        // Back on the title, a code no table has.
        session()->leave();
        ASSERT_TRUE(until([] { return engine().activeScene() == TITLE_SCENE; }));
        engine().advance(0.5);
        tap("PlayFriendsButton");
        ASSERT_TRUE(until([] { return lobbyShows(Kx_FriendsScreen::Panel::Menu); }));
        tap("JoinTableButton");
        for (const char c : std::string(CODE)) tap(std::string("CodeKey") + c);
        mLog.clear();
        tap("JoinButton");
        ASSERT_TRUE(until(titleSays));
        look("no table has the code", lang.code);
        const std::string english =
            platform::fillPlaceholders("No table has the code {code}.", {{"code", CODE}});
        EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "table service: the visit ends: " + english), 1)
            << "the log keeps the English";
        EXPECT_EQ(std::count(mLog.begin(), mLog.end(), "msgbox: show: " + english), 1);
        auto* box = engine().findComponent<Kx_MessageBox>();
        EXPECT_EQ(box->mMessage->getComponent<platform::Text>()->mText,
                  platform::tr("No table has the code {code}.", {{"code", CODE}}));
        if (lang.code != std::string("en")) {
            EXPECT_NE(box->mMessage->getComponent<platform::Text>()->mText, english)
                << "not from the catalogue";
        }
    }
}

// No service to be reached: the lobby says it connects, and the title then says why it gave up.
TEST_F(LanguagesFriends, AServiceThatCannotBeReached) {
    // A port nothing listens on: the service's own, once it has stopped.
    const std::string url = serviceUrl();
    mServer.reset();
    for (const platform::LanguageInfo& lang : platform::supportedLanguages()) {
        SCOPED_TRACE(lang.englishName);
        ASSERT_TRUE(platform::setLanguage(lang.code));
        online::ConnectionPace pace;
        pace.firstRetry = 0.05;
        pace.maxRetry = 0.1;
        pace.giveUpElsewhere = 0.5;
        startRun(url, pace);
        tap("PlayFriendsButton");
        ASSERT_TRUE(lobbyShows(Kx_FriendsScreen::Panel::Connecting));
        look("friends connecting", lang.code);
        ASSERT_TRUE(until(titleSays));
        look("cannot reach the service", lang.code);
    }
}

}  // namespace
