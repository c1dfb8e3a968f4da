#include "platform/prefs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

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
    const char* bad[] = {"{ not json", "[1,2,3]", "\"ints\"", ""};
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
    // Leftover temporary files of killed writers do not disturb loading, and the next open
    // clears them away.
    int leftovers = 0;
    for (auto& e : fs::directory_iterator(mDir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) ++leftovers;
    EXPECT_EQ(leftovers, 0);
}

// Runs open() in a child so a store that hangs the reader cannot hang the test; the child writes
// the log lines it saw to a file. Returns false when the child did not finish within the time.
bool openInChild(const std::string& path, const fs::path& logOut, std::chrono::seconds limit) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> lines;
        {
            LogCapture log;
            PrefsStore s;
            s.open(path);
            lines = log.lines();
            if (s.hasKey("chips")) lines.push_back("HAS KEYS");
        }
        std::ofstream out(logOut);
        for (auto& l : lines) out << l << "\n";
        out.close();
        ::_exit(0);
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

std::vector<std::string> readLines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// What stands in place of the store is not read unless it is a regular file of a sane size;
// it is moved aside like any unreadable store, and the game starts from defaults at once.
TEST_F(PrefsTest, OnlyARegularFileOfASaneSizeIsRead) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"zero device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"random device", [](const std::string& p) { fs::create_symlink("/dev/urandom", p); },
         "not a regular file"},
        {"folder", [](const std::string& p) { fs::create_directories(p + "/x"); }, "not a regular file"},
        {"huge file",
         [](const std::string& p) {
             std::ofstream f(p);
             f << "{\"texts\": {\"chips\": \"" << std::string(PrefsStore::MAX_FILE_BYTES, '9') << "\"}}";
         },
         "larger than the limit of 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(mPath);
        const fs::path logOut = mDir.parent_path() / (mDir.filename().string() + ".log");
        ASSERT_TRUE(openInChild(mPath, logOut, std::chrono::seconds(10))) << "open() did not return";
        std::vector<std::string> lines = readLines(logOut);
        fs::remove(logOut);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("moved to"), std::string::npos) << lines[0];
        // Kept for a human to look at, and out of the way of the next save.
        EXPECT_FALSE(fs::exists(fs::symlink_status(mPath)));
        int aside = 0;
        for (auto& e : fs::directory_iterator(mDir))
            if (e.path().filename().string().find("unreadable") != std::string::npos) ++aside;
        EXPECT_EQ(aside, 1);
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    // Just under the cap is still read.
    {
        std::ofstream f(mPath);
        f << "{\"texts\": {\"chips\": \"" << std::string(PrefsStore::MAX_FILE_BYTES - 64, '9') << "\"}}";
    }
    PrefsStore s;
    s.open(mPath);
    EXPECT_EQ(s.getString("chips").size(), PrefsStore::MAX_FILE_BYTES - 64);
}

// A damaged store that cannot be renamed (here a file of /proc, which even root cannot move) is
// reported as left in place, and no save writes over it.
TEST_F(PrefsTest, UnreadableStoreThatCannotBeMovedIsSaidSoAndNotSavedOver) {
    const std::string path = "/proc/self/comm";  // text, not JSON; rename(2) always fails here
    LogCapture log;
    PrefsStore s;
    s.open(path);
    EXPECT_FALSE(s.hasKey("chips"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].find("moved to"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("could not be moved aside"), std::string::npos) << log.lines()[0];
    log.clear();
    s.setInt("totalwins", 3);
    EXPECT_FALSE(s.save());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("not saving"), std::string::npos) << log.lines()[0];
}

// Temporary files of saves that were killed go at the next start; a live writer's stays.
TEST_F(PrefsTest, StaleTemporaryFilesAreRemovedAtOpen) {
    pid_t gone = fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    pid_t alive = fork();
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string goneTmp = mPath + ".tmp." + std::to_string(gone);
    const std::string ownTmp = mPath + ".tmp." + std::to_string(::getpid());
    const std::string liveTmp = mPath + ".tmp." + std::to_string(alive);
    const std::string otherFile = mPath + ".tmp.notes";
    const std::string otherStore = (mDir / "other.json.tmp.").string() + std::to_string(gone);
    for (const std::string& p : {goneTmp, ownTmp, liveTmp, otherFile, otherStore}) std::ofstream(p) << "{";
    LogCapture log;
    PrefsStore s;
    s.open(mPath);
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
    EXPECT_FALSE(fs::exists(goneTmp));
    EXPECT_FALSE(fs::exists(ownTmp));
    EXPECT_TRUE(fs::exists(liveTmp));
    EXPECT_TRUE(fs::exists(otherFile));
    EXPECT_TRUE(fs::exists(otherStore));
    EXPECT_TRUE(log.lines().empty());
}

// One value of the wrong kind costs only its own key: the rest of the player's progress stays, and
// each loss is one warning naming the key.
TEST_F(PrefsTest, ABadValueCostsOnlyItsOwnKey) {
    struct Case {
        const char* what;
        const char* stored;  // the ints and texts sections, with "chips" beside the bad one
        const char* key;
        bool kept;            // the key is still there (clamped or converted), or dropped
        int64_t asInt;        // getInt64 when kept as an int
        const char* asText;   // getString when kept as a text
        const char* warning;  // part of the one warning line
    } cases[] = {
        {"count beyond an int", R"("ints": {"totalwins": 99999999999})", "totalwins", true, 99999999999, "",
         "out of range; read as 2147483647"},
        {"count below an int", R"("ints": {"streak": -99999999999})", "streak", true, -99999999999, "",
         "out of range; read as -2147483648"},
        {"fraction", R"("ints": {"totalwins": 5.5})", "totalwins", false, 0, "", "not a whole number (5.5)"},
        {"text among the ints", R"("ints": {"totalwins": "12"})", "totalwins", false, 0, "",
         "not a whole number (\"12\")"},
        {"null", R"("ints": {"sound": null})", "sound", false, 0, "", "not a whole number (null)"},
        {"number among the texts", R"("texts": {"name": 123500})", "name", true, 0, "123500",
         "is a number; read as \"123500\""},
        {"object among the texts", R"("texts": {"name": {"a": 1}})", "name", false, 0, "", "not a text"},
        {"ints not an object", R"("ints": [1, 2])", "0", false, 0, "", "'ints' is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The player's good values sit in the other section.
        const bool intsBad = std::string(c.stored).rfind("\"ints\"", 0) == 0;
        {
            std::ofstream f(mPath);
            f << "{" << c.stored
              << (intsBad ? R"(, "texts": {"chips": "123500"})" : R"(, "ints": {"totalwins": 77})") << "}";
        }
        LogCapture log;
        PrefsStore s;
        s.open(mPath);
        EXPECT_TRUE(fs::exists(mPath));  // nothing moved aside
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.warning), std::string::npos) << log.lines()[0];
        if (intsBad) {
            EXPECT_EQ(s.getString("chips"), "123500");
        } else {
            EXPECT_EQ(s.getInt("totalwins"), 77);
        }
        EXPECT_EQ(s.hasKey(c.key), c.kept);
        if (c.kept && s.hasInt(c.key)) {
            EXPECT_EQ(s.getInt64(c.key), c.asInt);
            EXPECT_EQ(s.getInt(c.key), c.asInt > 0 ? INT32_MAX : INT32_MIN);  // clamped for ints
        }

        if (c.kept && s.hasText(c.key)) {
            EXPECT_EQ(s.getString(c.key), c.asText);
        }
        EXPECT_EQ(s.keeping(), Keeping::Kept);
    }
}

// Runs fn in a child process with the given user id (root's tests drop to "nobody", since root
// may open anything) and returns what it wrote to its pipe.
std::string inChild(uid_t uid, const std::function<std::string()>& fn) {
    int p[2];
    if (::pipe(p) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        ::close(p[0]);
        if (uid != ::getuid() && ::setuid(uid) != 0) ::_exit(3);
        std::string out = fn();
        (void)!::write(p[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(p[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

// A store that is there but cannot be opened (what a run as root leaves behind, or no descriptors
// left) is not damaged: it stays where it is, whole, the run says its progress is not kept, and no
// save writes over it.
TEST_F(PrefsTest, AStoreThatCannotBeOpenedIsLeftAloneAndNeverSavedOver) {
    const std::string original = R"({"ints": {"totalwins": 77}, "texts": {"chips": "123500"}})";
    const uid_t nobody = ::getuid() == 0 ? 65534 : ::getuid();
    struct Case {
        const char* what;
        std::function<void()> setUp;  // in the child, before the store is opened
    } cases[] = {
        {"no permission", [] {}},
        {"no descriptors left",
         [] {
             rlimit low{16, 16};
             ::setrlimit(RLIMIT_NOFILE, &low);
             while (::open("/dev/null", O_RDONLY) >= 0) {
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(mPath) << original; }
        const bool denied = std::string(c.what) == "no permission";
        ::chmod(mPath.c_str(), denied ? 0000 : 0644);
        ::chown(mDir.c_str(), nobody, static_cast<gid_t>(-1));  // the folder stays the child's to write
        const std::string seen = inChild(nobody, [&] {
            c.setUp();
            LogCapture log;
            PrefsStore s;
            s.open(mPath);
            std::string out =
                fmt::format("keeping={} chips='{}'\n", static_cast<int>(s.keeping()), s.getString("chips"));
            s.setString("chips", "10000");
            out += fmt::format("saved={}\n", s.save());
            for (const std::string& l : log.lines()) out += l + "\n";
            return out;
        });
        EXPECT_NE(seen.find(fmt::format("keeping={}", static_cast<int>(Keeping::Unopenable))),
                  std::string::npos)
            << seen;
        EXPECT_NE(seen.find("saved=false"), std::string::npos) << seen;
        EXPECT_NE(seen.find("left as it is"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("moved to"), std::string::npos) << seen;
        ::chmod(mPath.c_str(), 0644);
        std::ifstream in(mPath);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, original);
        int others = 0;
        for (auto& e : fs::directory_iterator(mDir)) others += e.path() != fs::path(mPath);
        EXPECT_EQ(others, 0);
    }
}

// A failed save (a folder that became read-only, a full disk) is known to the store until a save
// succeeds again, so the screens can say that progress is not being kept.
TEST_F(PrefsTest, AFailedSaveIsKnownUntilASaveSucceeds) {
    PrefsStore s;
    s.open(mPath);
    s.setInt("totalwins", 1);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(s.keeping(), Keeping::Kept);
    // A folder in place of the temporary file makes the write fail as a read-only folder would,
    // even for root.
    const std::string tmp = mPath + ".tmp." + std::to_string(::getpid());
    fs::create_directories(tmp + "/x");
    LogCapture log;
    s.setInt("totalwins", 2);
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.keeping(), Keeping::SaveFailing);
    EXPECT_NE(s.keepingReason().find("cannot write"), std::string::npos) << s.keepingReason();
    ASSERT_EQ(log.lines().size(), 1u);
    fs::remove_all(tmp);
    EXPECT_TRUE(s.save());
    EXPECT_EQ(s.keeping(), Keeping::Kept);
    EXPECT_TRUE(log.contains("prefs: saving to '" + mPath + "' works again"));
    PrefsStore b;
    b.open(mPath);
    EXPECT_EQ(b.getInt("totalwins"), 2);
}

// One data folder, one instance: a second lock on it is refused while the first is held, and the
// hold ends with its holder, even one killed outright.
TEST_F(PrefsTest, AFolderLockIsHeldByOneProcessAtATime) {
    FolderLock first;
    ASSERT_TRUE(first.acquire(mDir.string()));
    const std::string second = inChild(::getuid(), [&] {
        FolderLock l;
        std::string why;
        bool elsewhere = false;
        bool got = l.acquire(mDir.string(), &why, &elsewhere);
        return fmt::format("got={} elsewhere={} why={}", got, elsewhere, why);
    });
    EXPECT_NE(second.find("got=false elsewhere=true why=another instance of the game"), std::string::npos)
        << second;
    first.release();
    // A holder killed with SIGKILL leaves the folder free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        FolderLock l;
        if (!l.acquire(mDir.string())) ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1;  // EOF when the child could not take it
    ::close(ready[0]);
    FolderLock probe;
    const bool refused = !probe.acquire(mDir.string());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(held);
    EXPECT_TRUE(refused);
    FolderLock after;
    EXPECT_TRUE(after.acquire(mDir.string()));
    // A store held read-only keeps its values and saves nothing.
    { std::ofstream(mPath) << R"({"texts": {"chips": "123500"}})"; }
    PrefsStore s;
    s.open(mPath);
    s.holdReadOnly("another instance of the game is using the data folder");
    EXPECT_EQ(s.keeping(), Keeping::HeldElsewhere);
    EXPECT_EQ(s.getString("chips"), "123500");
    s.setString("chips", "1");
    EXPECT_FALSE(s.save());
    PrefsStore b;
    b.open(mPath);
    EXPECT_EQ(b.getString("chips"), "123500");
}

}  // namespace
