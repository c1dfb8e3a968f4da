// What the program makes of its data folder and the files named on its command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/options.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;

namespace {

class RunFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = fs::temp_directory_path() / ("mindi_runfiles_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        std::ofstream(mDir / "data" / "settings.json") << R"({"ads": {}})";
    }
    void TearDown() override { fs::remove_all(mDir); }

    int run(std::vector<std::string> args) {
        app::ParseResult parsed = app::parseOptions(args);
        EXPECT_TRUE(parsed.run) << parsed.message;
        std::ostringstream out, err;
        int code = app::runApp(parsed.options, out, err);
        mErr = err.str();
        return code;
    }
    // A headless run of the steps on the data folder.
    int play(const std::string& steps, std::vector<std::string> extra = {}) {
        const std::string file = (mDir / "steps.txt").string();
        std::ofstream(file) << steps;
        std::vector<std::string> args = {"--data-dir", data(), "--headless", "--script", file, "--seed", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    std::string data() const { return (mDir / "data").string(); }
    std::string read(const fs::path& p) const {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path mDir;
    std::string mErr;
};

// A match that changes the wallet, then leaves for the title (which saves it).
const char* MATCH_AND_QUIT =
    "wait 4.5\ntap PlayButton\nwait 1\ntap CutModeButton\nwait 12\nback\nwait 0.5\ntap QuitYes\nwait "
    "2\nquit\n";

// Two instances on one data folder would save over each other: the second plays without saving and
// says so, and once the first is gone a run saves again.
TEST_F(RunFiles, ASecondInstanceOnTheDataFolderPlaysWithoutSaving) {
    std::ofstream(mDir / "data" / "prefs.json")
        << R"({"ints": {"totalwins": 52}, "texts": {"chips": "9000"}})";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t first = fork();
    if (first == 0) {
        platform::FolderLock lock;
        if (!lock.acquire(data())) ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(play(MATCH_AND_QUIT), 0) << mErr;
    EXPECT_NE(mErr.find("another instance of the game is using the data folder"), std::string::npos) << mErr;
    EXPECT_NE(mErr.find("this one plays without saving"), std::string::npos) << mErr;
    EXPECT_EQ(read(mDir / "data" / "prefs.json"),
              R"({"ints": {"totalwins": 52}, "texts": {"chips": "9000"}})");
    EXPECT_NE(read(mDir / "data" / "mindi.log").find("prefs: not saving to"), std::string::npos);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(play(MATCH_AND_QUIT), 0) << mErr;
    EXPECT_EQ(mErr, "");
    EXPECT_NE(read(mDir / "data" / "prefs.json").find("\"chips\": \"8500\""), std::string::npos);
}

}  // namespace
