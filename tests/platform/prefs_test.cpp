#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/log.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = fs::temp_directory_path() / ("mindi-prefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mPath = (mDir / "prefs.json").string();
    }
    void TearDown() override { fs::remove_all(mDir); }
    fs::path mDir;
    std::string mPath;
};

TEST_F(PrefsTest, RoundTripsIntsAndTexts) {
    PrefsStore a;
    a.open(mPath);
    EXPECT_FALSE(a.hasKey("chips"));
    EXPECT_EQ(a.getInt("totalwins", 7), 7);
    a.setString("chips", "9223372036854775807");
    a.setInt("totalwins", 12);
    a.setInt("streak", -3);
    a.setString("name", "Ünïcode \"quoted\"\nline");
    ASSERT_TRUE(a.save());
    PrefsStore b;
    b.open(mPath);
    EXPECT_EQ(b.getString("chips"), "9223372036854775807");
    EXPECT_EQ(b.getInt("totalwins"), 12);
    EXPECT_EQ(b.getInt("streak"), -3);
    EXPECT_EQ(b.getString("name"), "Ünïcode \"quoted\"\nline");
    EXPECT_TRUE(b.hasKey("streak"));
    // A key holds one kind of value.
    b.setInt("chips", 5);
    EXPECT_EQ(b.getString("chips", "none"), "none");
    b.deleteKey("streak");
    EXPECT_FALSE(b.hasKey("streak"));
}

TEST_F(PrefsTest, UnreadableStoreIsMovedAsideAndDefaultsUsed) {
    const char* bad[] = {"{ not json", "[1,2,3]", "{\"ints\": {\"chips\": \"x\"}}", ""};
    for (const char* content : bad) {
        { std::ofstream(mPath) << content; }
        LogCapture log;
        PrefsStore s;
        s.open(mPath);
        EXPECT_FALSE(s.hasKey("chips")) << content;
        EXPECT_FALSE(fs::exists(mPath)) << content;
        ASSERT_EQ(log.lines().size(), 1u) << content;
        EXPECT_NE(log.lines()[0].find("moved to"), std::string::npos);
        // The player's file is kept, not deleted.
        int aside = 0;
        for (auto& e : fs::directory_iterator(mDir))
            if (e.path().filename().string().find("unreadable") != std::string::npos) ++aside;
        EXPECT_GE(aside, 1);
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
}

// A child saves in a loop and is killed with SIGKILL at a random moment; the store must always
// load as one complete generation: both ints equal and the text matching them.
TEST_F(PrefsTest, KilledWhileSavingNeverLeavesACorruptStore) {
    std::mt19937 rng(1234);
    const int KILLS = 300;
    int generationsSeen = 0;
    for (int k = 0; k < KILLS; ++k) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            PrefsStore s;
            s.open(mPath);
            int g = s.getInt("gen", 0);
            for (;;) {
                ++g;
                s.setInt("gen", g);
                s.setString("text", "generation " + std::to_string(g) +
                                        std::string(static_cast<size_t>(g % 300), 'x'));
                s.setInt("check", g);
                s.save();
            }
        }
        std::uniform_int_distribution<int> us(0, 3000);
        ::usleep(static_cast<useconds_t>(us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        LogCapture log;
        PrefsStore s;
        s.open(mPath);
        ASSERT_TRUE(log.lines().empty()) << "store unreadable after kill " << k;
        if (!s.hasKey("gen")) continue;  // killed before the first save finished
        int g = s.getInt("gen");
        ASSERT_EQ(s.getInt("check"), g) << "torn store after kill " << k;
        ASSERT_EQ(s.getString("text"),
                  "generation " + std::to_string(g) + std::string(static_cast<size_t>(g % 300), 'x'));
        generationsSeen = g;
    }
    EXPECT_GT(generationsSeen, 0);
    // Leftover temporary files of killed writers do not disturb loading.
}

}  // namespace
