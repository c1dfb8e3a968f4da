#include "platform/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = fs::temp_directory_path() / ("mindi-log-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mPath = (mDir / "mindi.log").string();
    }
    void TearDown() override {
        Log::closeFile();
        fs::remove_all(mDir);
    }
    static std::vector<std::string> readLines(const std::string& p) {
        std::vector<std::string> out;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    fs::path mDir;
    std::string mPath;
};

// The data folder's log stays bounded: past its size it becomes mindi.log.1 (one old file is
// kept) and a new one starts; a sink such as --log still sees every line.
TEST_F(LogFileTest, RotatesAtItsSizeKeepingOneOldFile) {
    const uint64_t cap = 4096;
    ASSERT_TRUE(Log::openFile(mPath, cap));
    std::vector<std::string> sunk;
    int sink = Log::addSink([&](LogLevel, const std::string& l) { sunk.push_back(l); });
    const int LINES = 1000;  // about 30 KB: several rotations
    for (int i = 0; i < LINES; ++i) Log::info("line " + std::to_string(i) + " of the test run");
    Log::removeSink(sink);
    Log::closeFile();
    EXPECT_EQ(sunk.size(), static_cast<size_t>(LINES));
    EXPECT_LE(fs::file_size(mPath), cap);
    ASSERT_TRUE(fs::exists(mPath + ".1"));
    EXPECT_LE(fs::file_size(mPath + ".1"), cap + 64);
    EXPECT_FALSE(fs::exists(mPath + ".2"));
    // The newest lines are in the files, in order, the last one last.
    std::vector<std::string> old = readLines(mPath + ".1"), now = readLines(mPath);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.back(), "[info] line 999 of the test run");
    EXPECT_EQ(old.size() + now.size(),
              static_cast<size_t>(std::stoi(now.back().substr(12)) - std::stoi(old.front().substr(12)) + 1));

    // A log that outgrew the cap in an earlier run is rotated when it is opened.
    { std::ofstream(mPath, std::ios::app) << std::string(cap, 'x') << "\n"; }
    ASSERT_TRUE(Log::openFile(mPath, cap));
    Log::info("fresh");
    Log::closeFile();
    EXPECT_EQ(readLines(mPath), std::vector<std::string>{"[info] fresh"});
    EXPECT_EQ(readLines(mPath + ".1").back(), std::string(cap, 'x'));
}

// A FIFO or a device in place of the log is refused at once (opening a FIFO for writing would
// wait for a reader for ever).
TEST_F(LogFileTest, OnlyARegularFileIsOpened) {
    ASSERT_EQ(::mkfifo(mPath.c_str(), 0600), 0);
    pid_t pid = fork();
    if (pid == 0) ::_exit(Log::openFile(mPath) ? 1 : 0);
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) != pid)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!WIFEXITED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "openFile waited on the FIFO";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a FIFO was taken as the log";
    fs::remove(mPath);
    fs::create_symlink("/dev/null", mPath);
    EXPECT_FALSE(Log::openFile(mPath));
}

// Where the older lines cannot be kept as FILE.1, the log starts again empty and its first line
// says that the older ones are gone.
TEST_F(LogFileTest, ARotationThatCannotKeepTheOldFileSaysSo) {
    const uint64_t cap = 1024;
    fs::create_directories(mPath + ".1/in-the-way");  // a folder that is not empty: rename fails
    ASSERT_TRUE(Log::openFile(mPath, cap));
    for (int i = 0; i < 100; ++i) Log::info("line " + std::to_string(i) + " of the test run");
    Log::closeFile();
    std::vector<std::string> now = readLines(mPath);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.front().rfind("[warning] log: could not keep the older lines as '" + mPath + ".1' (", 0),
              0u)
        << now.front();
    EXPECT_NE(now.front().find("); they are gone"), std::string::npos);
    EXPECT_EQ(now.back(), "[info] line 99 of the test run");
    EXPECT_LE(fs::file_size(mPath), cap + 200);
}

// Outside text (a server's names, a stored file) cannot forge a line or send a terminal escape.
TEST(LogEscape, ControlCharactersAreEscapedInEveryLine) {
    struct Case {
        std::string raw, logged;
    };
    const Case cases[] = {
        {"plain text, unchanged", "plain text, unchanged"},
        {"Lily\n[info] player 2: forged", "Lily\\n[info] player 2: forged"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"del\x7f", "del\\x7f"},
        {"Zoë, 李, 🂡", "Zoë, 李, 🂡"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\u009b31m"},
        {"bad \xff\xfe utf-8 \xc3", "bad \\xff\\xfe utf-8 \\xc3"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        // Format characters that would reorder or hide what follows them.
        {"Lily\u202e8.0 :stnemyap\u202c", "Lily\\u202e8.0 :stnemyap\\u202c"},
        {"a\u2066b\u2069 c\u200bd\u200fe\ufeff", "a\\u2066b\\u2069 c\\u200bd\\u200fe\\ufeff"},
        {"line\u2028sep\u2029", "line\\u2028sep\\u2029"},
        {"tag\U000E0041", "tag\\U000e0041"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Log::escapeControl(c.raw), c.logged);
        LogCapture log;
        Log::info(c.raw);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], c.logged);
    }
}

TEST(LogEscape, ExcerptGivesSizeAndAShortPrefixCutAtACharacter) {
    EXPECT_EQ(Log::excerpt("{}"), "2 bytes: {}");
    const std::string big = "{\"Profiles\":" + std::string(2 * 1024 * 1024, ' ') + "}";
    std::string e = Log::excerpt(big, 20);
    EXPECT_EQ(e, "2097165 bytes: {\"Profiles\":        ...");
    // "é" is two bytes: a cut inside it would leave half a character.
    EXPECT_EQ(Log::excerpt("abcé", 4), "5 bytes: abc...");
    EXPECT_EQ(Log::excerpt("abcé", 5), "5 bytes: abcé");
}

}  // namespace
