// The program run whole, headless, with scripts through the normal input path: settings across a
// restart, damaged settings at start, and --autoplay, screenshots and scripts leaving the player's
// progress alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app.h"
#include "app/options.h"

namespace fs = std::filesystem;

namespace {

// Reads the bytes as they are on disk, so two readings can be compared exactly. A file that cannot
// be opened gives an empty string, not an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the whole program inside the test process, each test in a folder of its own. A restart is
// simply a second call of run() with the same data folder: what carries over is what the first
// call wrote there.
class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test's name does
        // the same for tests within one program.
        mDir = fs::temp_directory_path() / ("mindi_comforts_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before its TearDown may have left under the same name; a
        // missing folder is no error.
        fs::remove_all(mDir);
        fs::create_directories(data());
        // No ads in these runs: an interstitial would cover what the scripts tap.
        std::ofstream(data() / "settings.json") << R"({"ads": {}})";
    }
    void TearDown() override { fs::remove_all(mDir); }

    fs::path data() const { return mDir / "data"; }

    // Writes the script anew, adds the flags shared by these runs to the caller's own and returns
    // the program's exit code. The error text stays in mErr until the next call, so that a failing
    // check can print it. The fixed seed makes the runs repeatable.
    int run(const std::string& script, std::vector<std::string> args) {
        fs::path steps = mDir / "steps.txt";
        std::ofstream(steps) << script;
        args.insert(args.end(), {"--headless", "--script", steps.string(), "--seed", "3"});
        app::ParseResult parsed = app::parseOptions(args);
        EXPECT_TRUE(parsed.run) << parsed.message;
        std::ostringstream out, err;
        int code = app::runApp(parsed.options, out, err);
        mErr = err.str();
        return code;
    }
    nlohmann::json store(const fs::path& dir) {
        // With exceptions switched off, text that is not JSON gives a discarded value instead of a
        // throw. A missing file reads as an empty string and ends the same way, so the tests check
        // is_discarded() before they look inside.
        return nlohmann::json::parse(readFile(dir / "prefs.json"), nullptr, false);
    }

    fs::path mDir;
    std::string mErr;
};

TEST_F(Program, SettingsChosenByKeyboardHoldAfterARestart) {
    const std::string dir = data().string();
    // Two steps down and Right move the speed from 100 to 150; two more down and Enter switch the
    // four-colour deck on. The script counts rows, so a change in the order of the settings breaks
    // it.
    ASSERT_EQ(run("wait 4.5\n"
                  "key S\n"
                  "wait 0.5\n"
                  "key Down\n"
                  "key Down\n"
                  "key Right\n"
                  "key Down\n"
                  "key Down\n"
                  "key Enter\n"
                  "key Escape\n"
                  "wait 0.5\n"
                  "quit\n",
                  {"--data-dir", dir}),
              0)
        << mErr;
    auto doc = store(data());
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["ints"]["anim_speed"], 150);
    EXPECT_EQ(doc["ints"]["four_colour_deck"], 1);
    std::string log = readFile(data() / "mindi.log");
    EXPECT_NE(
        log.find("settings: effects on, music on, speed 1.5\u00d7, four-colour deck on, text 100 %, after a "
                 "trick as now"),
        std::string::npos);

    // A second run starts with them: the settings screen shows 1.5x chosen.
    ASSERT_EQ(run("wait 0.2\nkey Down\nkey Down\nkey Right\nquit\n",
                  {"--data-dir", dir, "--scene", "SettingsScene"}),
              0)
        << mErr;
    // The step shows where the second run began: from the stored 150 Right leads to 200, while
    // from the default 100 it would lead only to 150.
    EXPECT_EQ(store(data())["ints"]["anim_speed"], 200) << "one step on from the stored 1.5x";
}

TEST_F(Program, AWindowClosedMidMatchKeepsTheMatchForTheNextStart) {
    const std::string dir = data().string();
    // Closed while the match is in play, with no word and no question.
    ASSERT_EQ(run("wait 4.5\n"
                  "tap PlayButton\n"
                  "wait 0.5\n"
                  "tap CutModeButton\n"
                  "wait 20\n"
                  "quit\n",
                  {"--data-dir", dir}),
              0)
        << mErr;
    auto doc = store(data());
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_TRUE(doc["texts"].contains("match_in_progress")) << doc.dump();
    // Read after the stake was taken, so a second stake on resuming would show as a lower number
    // at the end of the test.
    const std::string chips = doc["texts"].value("chips", "");

    ASSERT_EQ(run("wait 4.5\n"
                  "tap ContinueButton\n"
                  "wait 3\n"
                  "quit\n",
                  {"--data-dir", dir}),
              0)
        << mErr;
    EXPECT_NE(readFile(data() / "mindi.log").find("saved match: resumed"), std::string::npos);
    doc = store(data());
    EXPECT_TRUE(doc["texts"].contains("match_in_progress")) << "still in play";
    EXPECT_EQ(doc["texts"].value("chips", ""), chips) << "the stake is still on the table, not staked again";
}

TEST_F(Program, DamagedSettingsAreNamedInTheLogAtStart) {
    // Two kinds of damage: a number that is not among the allowed speeds, and a switch stored as
    // text instead of a number. The sound and chips entries beside them are sound. The temporary
    // stream closes at the end of the statement, so the file is complete before the program
    // starts.
    std::ofstream(data() / "prefs.json")
        << R"({"ints": {"anim_speed": 7, "sound": 1}, "texts": {"chips": "12000", "four_colour_deck": "yes"}})";
    ASSERT_EQ(run("wait 0.5\nquit\n", {"--data-dir", data().string(), "--scene", "SettingsScene"}), 0)
        << mErr;
    std::string log = readFile(data() / "mindi.log");
    EXPECT_NE(
        log.find("[warning] settings: stored anim_speed is 7, not one of 100, 150, 200, 300; using 100"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find("[warning] settings: stored four_colour_deck is the text 'yes', not 1 or 0; using off"),
        std::string::npos);
    auto doc = store(data());
    EXPECT_EQ(doc["texts"]["chips"], "12000") << "the player's progress is kept";
    EXPECT_EQ(doc["ints"]["anim_speed"], 7) << "nothing is rewritten until the player changes it";
}

// The player's own store lives in the default data folder ($XDG_DATA_HOME/mindi).
class Autoplay : public Program {
  protected:
    // The base class goes first because it sets mDir, on which the paths here are built.
    void SetUp() override {
        Program::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied into a string because the pointer from getenv may not outlive the setenv below.
        // The empty optional records that the variable was not set at all, which TearDown must
        // tell apart from set but empty.
        mOldXdg = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (mDir / "home").c_str(), 1);
        fs::create_directories(mDir / "home" / "mindi");
        std::ofstream(mDir / "home" / "mindi" / "settings.json") << R"({"ads": {}})";
        std::ofstream(playerStore())
            << R"({"ints": {"streak": 2, "totalwins": 5}, "texts": {"chips": "7000"}})";
    }
    // The environment belongs to the whole process, so it is put back as it was; otherwise later
    // tests would look for their default folder in one that is about to be deleted.
    void TearDown() override {
        if (mOldXdg)
            ::setenv("XDG_DATA_HOME", mOldXdg->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        Program::TearDown();
    }
    fs::path playerStore() const { return mDir / "home" / "mindi" / "prefs.json"; }

    std::optional<std::string> mOldXdg;
};

// Long enough for the table to stake, play and save: a whole match and the next one's set-up.
const char* WATCH = "wait 150\nquit\n";

// No --data-dir is given, so the program uses the default folder, where the player's store lies.
// The log is still written there; only the progress must stay out.
TEST_F(Autoplay, WatchingLeavesTheStoredProgressUntouched) {
    const std::string before = readFile(playerStore());
    ASSERT_EQ(run(WATCH, {"--autoplay", "--scene", "GameScene", "--mode", "cut"}), 0) << mErr;
    EXPECT_EQ(readFile(playerStore()), before);
    std::string log = readFile(mDir / "home" / "mindi" / "mindi.log");
    EXPECT_NE(log.find("autoplay: progress is kept in memory only"), std::string::npos);
    EXPECT_NE(log.find("saveProgress"), std::string::npos) << "the table did try to save: " << log.size();
}

// A screenshot of the table and a script run stake a match as a player's start would; neither may
// take the stake from the player's own store.
TEST_F(Autoplay, ScreenshotsAndScriptsLeaveTheStoredProgressUntouched) {
    const std::string before = readFile(playerStore());
    const fs::path picture = mDir / "table.png";
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    // These argument lists go straight to the parser rather than through run(), which would add a
    // script and --headless to the screenshot case too.
    const Case cases[] = {
        {"screenshot",
         {"--screenshot", picture.string(), "--scene", "GameScene", "--mode", "cut", "--at", "6"}},
        {"script", {"--headless", "--script", (mDir / "steps.txt").string(), "--scene", "GameScene"}},
    };
    std::ofstream(mDir / "steps.txt") << "wait 6\nquit\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases log to the same file, so the old one is removed; otherwise lines from the
        // first case could satisfy the checks of the second.
        fs::remove(mDir / "home" / "mindi" / "mindi.log");
        app::ParseResult parsed = app::parseOptions(c.args);
        ASSERT_TRUE(parsed.run) << parsed.message;
        std::ostringstream out, err;
        ASSERT_EQ(app::runApp(parsed.options, out, err), 0) << err.str();
        EXPECT_EQ(readFile(playerStore()), before);
        std::string log = readFile(mDir / "home" / "mindi" / "mindi.log");
        // The case's label doubles as the start of the logged line, so it must match the program's
        // wording.
        EXPECT_NE(log.find(std::string(c.what) + ": progress is kept in memory only"), std::string::npos);
        // Without a stake there would have been nothing to save, and an unchanged store would
        // prove little.
        EXPECT_NE(log.find("placeYourChips"), std::string::npos) << "the table did stake";
    }
    EXPECT_TRUE(fs::exists(picture));
}

// The counterpart of the tests above: with a folder named, autoplay does save its progress, but
// there and not in the player's own store.
TEST_F(Autoplay, AFolderOfItsOwnKeepsWhatTheSeatWon) {
    const std::string before = readFile(playerStore());
    fs::create_directories(mDir / "watch");
    // The named folder has its own settings, so the ads must be switched off here again.
    std::ofstream(mDir / "watch" / "settings.json") << R"({"ads": {}})";
    ASSERT_EQ(run(WATCH, {"--autoplay", "--scene", "GameScene", "--mode", "cut", "--data-dir",
                          (mDir / "watch").string()}),
              0)
        << mErr;
    EXPECT_EQ(readFile(playerStore()), before);
    auto doc = store(mDir / "watch");
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_TRUE(doc["texts"].contains("chips")) << "the match's progress went to the folder named";
}

}  // namespace
