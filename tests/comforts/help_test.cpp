// The help: F1 or "?" opens it from the title and puts it away again; over another screen it is an
// overlay that swallows taps and closes by its cross; at the table it shows without leaving the
// match, which waits meanwhile; its button brings the first match's notes back, which are
// otherwise shown once, to a player who has not played yet.
#include "platform/log.h"
#include "platform/prefs.h"
#include "screens/dialogs.h"
#include "screens/help_panel.h"
#include "screens/last_trick_view.h"
#include "table_fixture.h"
#include "wallet/first_match_notes.h"
#include "wallet/stats.h"

namespace {

using platform::engine;
using platform::Key;
using platform::SceneObject;

class Help : public TableFixture {
  protected:
    static void open(const std::string& scene) {
        engine().loadSceneNow(scene);
        engine().step(0.0);
        engine().advance(0.5);
    }
    static void tap(const std::string& name) {
        ASSERT_TRUE(platform::Input::tapObject(name)) << name;
        engine().step(FRAME);
    }
    void sceneKey(Key k) {
        key(k);
        engine().step(FRAME);  // a scene load lands at the end of the frame
    }
};

TEST_F(Help, F1OpensItFromTheTitleAndPutsItAway) {
    open(TITLE_SCENE);
    sceneKey(Key::Help);
    EXPECT_EQ(engine().activeScene(), HELP_SCENE);
    sceneKey(Key::Help);
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
    tap("HelpButton");
    engine().step(FRAME);
    EXPECT_EQ(engine().activeScene(), HELP_SCENE) << "the title's ? button too";
}

TEST_F(Help, OverAScreenItSwallowsTapsAndClosesByItsCross) {
    open(TITLE_SCENE);
    bool replayed = false;
    Kx_HelpOverlay* help = buildHelpOverlay([&] { replayed = true; });
    EXPECT_FALSE(help->isShowing());
    EXPECT_FALSE(active("HelpPanel"));
    help->toggle();
    EXPECT_TRUE(active("HelpPanel"));
    // A tap where the title's PLAY lies reaches the backdrop, not the button.
    tap("PlayButton");
    EXPECT_FALSE(engine().findComponent<Kx_ChooseModeDialog>(true)->isShowing);
    tap("HelpCloseButton");
    EXPECT_FALSE(help->isShowing());
    EXPECT_FALSE(active("HelpPanel"));
    help->show();
    tap("HelpReplayNotes");
    EXPECT_TRUE(replayed);
    EXPECT_FALSE(help->isShowing()) << "it makes way for the notes";
}

TEST_F(Help, AtTheTableTheRulesShowWithoutLeavingAndTheMatchWaits) {
    // Our seat plays itself: without the hold the match would run on by itself.
    GameManager* gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_TRUE(
        engine().runFastUntil([&] { return gm->match() && gm->match()->plays().size() >= 6; }, 300.0));
    const auto played = [gm] { return gm->match()->plays().size(); };

    struct Way {
        const char* name;
        std::function<void()> open, close;
    };
    const std::vector<Way> ways = {
        {"F1 twice", [&] { key(Key::Help); }, [&] { key(Key::Help); }},
        {"the ? button, then Esc", [] { tap("TableHelpButton"); }, [&] { back(); }},
        {"the ? button, then its cross", [] { tap("TableHelpButton"); }, [] { tap("HelpCloseButton"); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        w.open();
        ASSERT_TRUE(gm->helpShowing());
        EXPECT_TRUE(active("HelpPanel"));
        if (w.name == ways.front().name) shot("table_help");
        EXPECT_EQ(engine().activeScene(), "GameScene");
        const auto before = played();
        const double tableTime = gm->tableTime();
        engine().runFastUntil([] { return false; }, 20.0);
        EXPECT_EQ(played(), before) << "no seat plays while the rules show";
        EXPECT_NEAR(gm->tableTime(), tableTime, 1e-9) << "the table's clock stands still";
        // The table under it takes no keys.
        key(Key::L);
        EXPECT_FALSE(gm->handles().lastTrickView->isShowing());
        w.close();
        EXPECT_FALSE(gm->helpShowing());
        EXPECT_FALSE(active("HelpPanel"));
        EXPECT_FALSE(gm->quitDialog()->isShowing) << "Esc put the help away, nothing more";
        EXPECT_TRUE(engine().runFastUntil([&] { return played() > before; }, 20.0))
            << "and the match goes on";
    }

    // Its button: the notes come again, and the help makes way for the table.
    first_match::done();
    tap("TableHelpButton");
    tap("HelpReplayNotes");
    EXPECT_TRUE(first_match::pending());
    EXPECT_FALSE(gm->helpShowing());
}

TEST_F(Help, TheFirstMatchNotesAreForANewPlayerAndComeBackFromTheHelp) {
    EXPECT_TRUE(first_match::pending()) << "a new profile";
    first_match::done();
    EXPECT_FALSE(first_match::pending());
    open(HELP_SCENE);
    tap("HelpReplayNotes");
    EXPECT_TRUE(first_match::pending()) << "the help brings them back";
    EXPECT_EQ(text("ToastText"), "The notes come again in your next match");
    platform::PrefsStore disk;
    disk.open(mScratch->prefsPath());
    EXPECT_EQ(disk.getInt(first_match::NOTES_KEY, -1), 0) << "saved at once";

    // A player who played before the notes existed is not taught.
    fresh();
    mScratch.emplace("table-played");
    stats::recordMatch(101, true, 1, 1, 10500);
    EXPECT_FALSE(first_match::pending());
    // A damaged entry counts as missing, with a warning.
    platform::PrefsStore::instance().setString(first_match::NOTES_KEY, "soon");
    platform::LogCapture log;
    EXPECT_FALSE(first_match::pending(true));
    EXPECT_TRUE(log.contains("first match: stored first_match_notes is not 1 or 0; read as missing"));
}

}  // namespace
