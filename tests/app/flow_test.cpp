// Whole flows of the program, replayed by scripts through the normal input path, headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app.h"
#include "app/options.h"

namespace fs = std::filesystem;

namespace {

class Flow : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = fs::temp_directory_path() / ("mindi_flow_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        // No ads in these runs: an interstitial would cover the buttons the script taps.
        std::ofstream(mDir / "data" / "settings.json") << R"({"ads": {}})";
    }
    void TearDown() override { fs::remove_all(mDir); }

    int run(const std::string& script, std::vector<std::string> extra = {}) {
        std::string steps = (mDir / "steps.txt").string();
        std::ofstream(steps) << script;
        std::vector<std::string> args = {
            "--data-dir", (mDir / "data").string(), "--headless", "--script", steps, "--seed", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        app::ParseResult parsed = app::parseOptions(args);
        EXPECT_TRUE(parsed.run) << parsed.message;
        std::ostringstream out, err;
        int code = app::runApp(parsed.options, out, err);
        mErr = err.str();
        return code;
    }
    nlohmann::json store() {
        std::ifstream in(mDir / "data" / "prefs.json");
        std::stringstream ss;
        ss << in.rdbuf();
        return nlohmann::json::parse(ss.str(), nullptr, false);
    }
    std::string log() {
        std::ifstream in(mDir / "data" / "mindi.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path mDir;
    std::string mErr;
};

// Splash, title, the mode dialog, a game in cut mode, the quit dialog, and back to the title,
// which shows the wallet the table left.
TEST_F(Flow, TitleToGameAndBackKeepsTheWallet) {
    ASSERT_EQ(run("wait 4.5\n"
                  "tap PlayButton\n"
                  "wait 1\n"
                  "tap CutModeButton\n"
                  "wait 12\n"
                  "back\n"
                  "wait 0.5\n"
                  "tap QuitYes\n"
                  "wait 2\n"
                  "quit\n"),
              0)
        << mErr;
    std::string l = log();
    EXPECT_NE(l.find("mGameMode: 101"), std::string::npos);
    EXPECT_NE(l.find("placeYourChips after -500: 9500"), std::string::npos);
    EXPECT_NE(l.find("quitGame"), std::string::npos);
    auto doc = store();
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["texts"]["chips"], "9500");  // the stake is lost, the rest kept
}

// The back key on the title with nothing open leaves the program.
TEST_F(Flow, BackOnTheTitleQuits) {
    EXPECT_EQ(run("wait 4.5\nback\nwait 1\nwait 100\n"), 0) << mErr;
    EXPECT_NE(log().find("application quit requested"), std::string::npos);
}

// Help and back again; a tap on something that is not there names it.
TEST_F(Flow, HelpAndBackAndUnknownObjects) {
    EXPECT_EQ(
        run("wait 4.5\ntap HelpButton\nwait 0.5\ntap HelpCloseButton\nwait 0.5\ntap PlayButton\nquit\n"), 0)
        << mErr;
    EXPECT_EQ(run("wait 4.5\ntap NoSuchButton\n"), 1);
    EXPECT_NE(mErr.find("NoSuchButton"), std::string::npos) << mErr;
}

// The run's flags reach the table opened on its own (--mode, --speed over the stored speed), and
// a run's speed is never stored; a second run without them plays the stored speed again.
TEST_F(Flow, TheRunsModeAndSpeedReachTheTableAndAreNotStored) {
    std::ofstream(mDir / "data" / "prefs.json") << R"({"ints": {"anim_speed": 150}})";
    ASSERT_EQ(run("wait 3\nquit\n", {"--scene", "GameScene", "--mode", "hide", "--speed", "2"}), 0) << mErr;
    std::string l = log();
    EXPECT_NE(l.find("mGameMode: 102"), std::string::npos);
    EXPECT_NE(l.find("table speed: 2\u00d7"), std::string::npos) << l;
    EXPECT_EQ(store()["ints"]["anim_speed"], 150);

    ASSERT_EQ(run("wait 3\nquit\n", {"--scene", "GameScene"}), 0) << mErr;
    l = log();
    EXPECT_NE(l.find("table speed: 1.5\u00d7"), std::string::npos) << l;
    EXPECT_NE(l.find("mGameMode: 0"), std::string::npos) << "no mode is left over from the run before";
}

}  // namespace
