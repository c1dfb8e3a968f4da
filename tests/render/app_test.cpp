/*
 * Runs the whole program in-process and checks its exit codes, its error text and the files it
 * leaves in a scratch folder. Most tests hand a command line to run(), which goes through the
 * option parser and then app::runApp, and keeps the error text in mErr. Each run() replaces mErr,
 * so a message has to be checked before the next call. Scripts reach the program as a file on
 * disk, and pictures come back as raw pixels for comparison. The last test leaves the program out
 * and drives the script runner directly against the engine's clock.
 */
#include "app/app.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/script.h"
#include "app/settings_file.h"
#include "platform/engine.h"

namespace fs = std::filesystem;

namespace {

// Runs the program in-process with a scratch data folder.
class AppRun : public ::testing::Test {
  protected:
    // The process id and the test name together keep tests that run at the same time in separate
    // processes out of each other's folders.
    void SetUp() override {
        mDir = fs::temp_directory_path() / ("mindi_app_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process that died before TearDown leaves its folder behind, and a later one may get
        // the same id, so old files are removed before the folder is made.
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    void TearDown() override { fs::remove_all(mDir); }

    std::string path(const std::string& name) const { return (mDir / name).string(); }

    // Every call writes the same steps.txt, so a second script replaces the first. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before the path is
    // returned.
    std::string writeScript(const std::string& text) {
        std::string p = path("steps.txt");
        std::ofstream(p) << text;
        return p;
    }

    // A refusal by the parser and an error from runApp both end up as an exit code plus mErr, so
    // tests need not know which stage stopped the run. The data folder is only named here, not
    // created: a test that wants files in it beforehand has to make it.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-dir", path("data")});
        app::ParseResult parsed = app::parseOptions(args);
        if (!parsed.run) {
            mErr = parsed.message;
            return parsed.exitCode;
        }
        std::ostringstream out, err;
        int code = app::runApp(parsed.options, out, err);
        mErr = err.str();
        return code;
    }

    // Width, height and the RGBA pixels of a saved PNG.
    static std::vector<uint8_t> loadPng(const std::string& p, int& w, int& h) {
        // An unreadable file gives an empty vector and leaves w and h as they were, so callers
        // start them at 0. RGBA32 fixes the byte order as red, green, blue, alpha on any machine.
        SDL_Surface* s = IMG_Load(p.c_str());
        if (!s) return {};
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        w = rgba->w;
        h = rgba->h;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        // Rows are copied one by one because a surface's pitch may be larger than w * 4, while the
        // result is packed without padding.
        for (int y = 0; y < h; ++y)
            std::memcpy(&px[static_cast<size_t>(y) * w * 4],
                        static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch, static_cast<size_t>(w) * 4);
        SDL_FreeSurface(rgba);
        return px;
    }

    fs::path mDir;
    std::string mErr;
};

TEST_F(AppRun, ScreenshotOfTheTable) {
    // The pixel sampled below depends on what lies on the table at this moment, so the seed, time
    // and size must change together with its coordinates.
    ASSERT_EQ(run({"--screenshot", path("table.png"), "--scene", "GameScene", "--mode", "cut", "--seed", "4",
                   "--at", "6", "--size", "640x360"}),
              0)
        << mErr;
    int w = 0, h = 0;
    std::vector<uint8_t> px = loadPng(path("table.png"), w, h);
    // These must be fatal: with a missing or smaller picture the fixed index below would read past
    // the end of px.
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 360);
    // The felt between the dealt deck and the right seat: green, not the black of an empty frame.
    const uint8_t* mid = &px[(static_cast<size_t>(180) * 640 + 420) * 4];
    // The sample is x 420, y 180, at byte (180 * 640 + 420) * 4 = 462480. Green has to lead red
    // and blue by more than 30, which black, white and grey all fail. The bytes are promoted to
    // int, so adding 30 cannot wrap.
    EXPECT_GT(mid[1], mid[0] + 30);
    EXPECT_GT(mid[1], mid[2] + 30);
    EXPECT_TRUE(fs::exists(path("data/mindi.log")));
}

TEST_F(AppRun, ScreenshotFailuresAreReported) {
    // The missing folders are not created for the picture. Failing to produce it exits with 1,
    // while a request that is refused exits with 2.
    EXPECT_EQ(run({"--screenshot", path("no/such/dir/x.png")}), 1);
    EXPECT_NE(mErr.find("cannot save '" + path("no/such/dir/x.png") + "'"), std::string::npos) << mErr;
    EXPECT_EQ(run({"--screenshot", path("x.png"), "--font", path("missing.ttf")}), 1);
    EXPECT_NE(mErr.find("mindi: cannot open font '" + path("missing.ttf") + "'"), std::string::npos) << mErr;
    EXPECT_FALSE(fs::exists(path("x.png")));
}

TEST_F(AppRun, UnknownSceneExitsTwoAndSimulateNeedsAServerToGoOnline) {
    EXPECT_EQ(run({"--screenshot", path("x.png"), "--scene", "Nowhere"}), 2);
    // The whole text is compared, including the order of the known scenes, so adding or renaming a
    // scene means updating it here.
    EXPECT_EQ(mErr,
              "mindi: unknown scene 'Nowhere' (known: SplashScene, TitleScene, HelpScene, GameScene, "
              "SettingsScene, StatsScene)\n");
    EXPECT_EQ(run({"--simulate", "3", "--online"}), 2);
    EXPECT_EQ(mErr, "mindi: --online needs the profile service's address (--server-url)\n");
    EXPECT_EQ(run({"--simulate", "2", "--server-url", "ftp://example.org/x"}), 2);
}

// The settings file's address gets the same start check as the command line's, but a bad one does
// not stop the start: the game plays without the profile service and says so on one line. A bad
// --server-url still stops it.
TEST_F(AppRun, SettingsFileServerAddressThatNoRequestCouldUseIsWarnedAboutAndLeftOut) {
    // The settings file has to be in place before the program starts, and run() does not create
    // the folder.
    fs::create_directories(path("data"));
    const std::string bare = "example.com";  // a bare host is taken as https
    for (const std::string& url : {std::string("http://example.com/webserver/Vantor_Server.php"),
                                   "https://p.example/" + std::string(4096, 'a'), bare}) {
        SCOPED_TRACE(url.substr(0, 40));
        std::ofstream(path("data/settings.json")) << nlohmann::json{{"server_url", url}}.dump();
        int code = run({"--simulate", "1", "--offline"});
        EXPECT_EQ(code, 0) << mErr;
        // The address the run takes from the file.
        std::string taken = "left over";
        std::ostringstream said;
        // A bad address still returns true, because it is a warning and not a failure. Since taken
        // starts as "left over", the empty string expected further down shows that the call
        // overwrote it.
        EXPECT_TRUE(app::profileServiceUrl("", path("data/settings.json"), taken, said));
        // Equal text means the run printed this warning and nothing else.
        EXPECT_EQ(said.str(), mErr);
        if (url == bare) {
            EXPECT_EQ(mErr, "");
            EXPECT_EQ(taken, "https://example.com/webserver/Vantor_Server.php");
            continue;
        }
        EXPECT_EQ(taken, "");
        // The first line break must be the last character. An empty mErr would pass as well, with
        // npos on both sides, so the prefix check below is what proves there is a warning.
        EXPECT_EQ(mErr.find('\n'), mErr.size() - 1) << "one line: " << mErr;
        // The long address has 18 + 4096 = 4114 characters, so this bound fails if the warning
        // quotes it whole.
        EXPECT_LT(mErr.size(), 400u);
        EXPECT_EQ(mErr.rfind("mindi: warning: the settings file's server_url", 0), 0u) << mErr;
        EXPECT_NE(mErr.find("playing without the profile service"), std::string::npos) << mErr;
    }
    EXPECT_EQ(run({"--simulate", "1", "--offline", "--server-url", "http://example.com/x"}), 2);
    EXPECT_NE(mErr.find("for --server-url: plain http is allowed only to loopback"), std::string::npos)
        << mErr;
}

// An address just under the cap that the game's additions take over it is refused with the length
// that was given, and the length with the additions said apart.
TEST_F(AppRun, AnAddressTooLongWithThePathQuotesTheLengthGiven) {
    const std::string given = "https://p.example/" + std::string(2048 - 18, 'a');  // 2048 exactly
    ASSERT_EQ(given.size(), 2048u);
    // The address already has its scheme, so only "/webserver/Vantor_Server.php" is added: 2048 +
    // 28 = 2076.
    EXPECT_EQ(run({"--simulate", "1", "--offline", "--server-url", given}), 2);
    EXPECT_NE(
        mErr.find(": 2048 characters long, and 2076 with the scheme and the service's path the game adds; "
                  "at most 2048 in all"),
        std::string::npos)
        << mErr;
}

// --script and --log follow the stores' rule: a regular file (a log may be a new one), no FIFO, no
// device, no symbolic link for the log; each refused at once with the reason.
TEST_F(AppRun, ScriptAndLogFilesMustBeRegularFiles) {
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One byte over the limit, 1048576 + 1, is the smallest size that must be refused.
    const std::string big = path("big.txt");
    { std::ofstream(big) << std::string(app::MAX_SCRIPT_BYTES + 1, '#'); }
    const std::string target = path("target.log");
    { std::ofstream(target) << "kept\n"; }
    fs::create_symlink(target, path("link.log"));
    // A valid script, so the cases that use it can only be refused because of their log file.
    const std::string steps = writeScript("quit\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--headless", "--script", "/dev/zero"},
         "mindi: cannot read script '/dev/zero': not a regular file\n"},
        {{"--headless", "--script", fifo}, "mindi: cannot read script '" + fifo + "': not a regular file\n"},
        {{"--headless", "--script", big},
         "mindi: cannot read script '" + big + "': 1048577 bytes, larger than the limit of 1048576 bytes\n"},
        {{"--headless", "--script", steps, "--log", "/dev/full"},
         "mindi: cannot open log file '/dev/full': not a regular file\n"},
        {{"--headless", "--script", steps, "--log", fifo},
         "mindi: cannot open log file '" + fifo + "': not a regular file\n"},
        {{"--headless", "--script", steps, "--log", path("link.log")},
         "mindi: cannot open log file '" + path("link.log") + "': it is a symbolic link\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(mErr, c.error);
    }
    // The link's target must be unchanged: opening the log through the link and truncating or
    // appending to it would show here.
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "kept\n");
    // A new file is a fine log.
    EXPECT_EQ(run({"--headless", "--script", steps, "--log", path("new.log")}), 0) << mErr;
    EXPECT_GT(fs::file_size(path("new.log")), 0u);
}

TEST_F(AppRun, HeadlessScriptTapsAndTakesScreenshots) {
    std::string before = path("before.png"), after = path("after.png");
    std::string script = writeScript(
        "# past the splash, then open the mode dialog\n"
        "wait 4.5\n"
        "screenshot " +
        before +
        "\n"
        "\n"
        "tap PlayButton\n"
        "wait 0.5\n"
        "screenshot " +
        after + "\n");
    ASSERT_EQ(run({"--headless", "--script", script, "--size", "640x360"}), 0) << mErr;
    int w = 0, h = 0;
    std::vector<uint8_t> a = loadPng(before, w, h);
    std::vector<uint8_t> b = loadPng(after, w, h);
    // Two pictures that failed to load would both be empty and equal, and the comparison below
    // would then blame the tap.
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b) << "the tap opened no dialog";
    std::ifstream log(path("data/mindi.log"));
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_NE(ss.str().find("script: tap PlayButton"), std::string::npos);
}

TEST_F(AppRun, ScriptErrorsNameTheLine) {
    struct Case {
        std::string text;
        int code;
        std::string error;
    };
    const Case cases[] = {
        {"wait 0.1\n\njump 3\n", 2, ":3: unknown step 'jump'"},
        {"wait soon\n", 2, ":1: wait needs seconds from 0 to 3600, not 'soon'"},
        {"tap\n", 2, ":1: tap needs an object name"},
        {"wait 0.1\ntap NoSuchCard\nscreenshot never.png\n", 1,
         ":2: no active object named 'NoSuchCard' to tap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string script = writeScript(c.text);
        EXPECT_EQ(run({"--headless", "--script", script}), c.code);
        EXPECT_EQ(mErr, "mindi: " + script + c.error + "\n");
    }
    EXPECT_FALSE(fs::exists("never.png"));
    EXPECT_EQ(run({"--headless", "--script", path("absent.txt")}), 2);
    EXPECT_NE(mErr.find("cannot read script '" + path("absent.txt") + "'"), std::string::npos);
}

TEST_F(AppRun, QuitEndsTheScriptEarly) {
    std::string script = writeScript("quit\nscreenshot " + path("late.png") + "\n");
    EXPECT_EQ(run({"--headless", "--script", script}), 0) << mErr;
    EXPECT_FALSE(fs::exists(path("late.png")));
}

TEST(Script, WaitRunsOnTheVirtualClock) {
    // The engine is shared by the whole process. Resetting it starts the clock at 0, which the
    // times below rely on, and the reset at the end keeps this test's time from reaching the next
    // one.
    platform::Engine::reset();
    app::Script s;
    std::string err;
    ASSERT_TRUE(app::parseScript("wait 0.5\nscreenshot a\nwait 1\nscreenshot b\n", "t", s, err)) << err;
    std::vector<std::pair<std::string, double>> shots;
    // The callback saves no picture. It notes the engine's time at each screenshot and returns
    // true so that the script goes on.
    app::ScriptRunner runner(s, [&](const std::string& p, std::string&) {
        shots.emplace_back(p, platform::engine().time());
        return true;
    });
    while (runner.poll() == app::ScriptRunner::State::Running) platform::engine().step(0.1);
    ASSERT_EQ(shots.size(), 2u);
    // The second wait counts from the end of the first, so the times are 0.5 and 0.5 + 1 = 1.5.
    // The tolerance covers the rounding of repeated 0.1 steps but not a screenshot taken one step
    // late.
    EXPECT_NEAR(shots[0].second, 0.5, 1e-6);
    EXPECT_NEAR(shots[1].second, 1.5, 1e-6);
    EXPECT_EQ(runner.state(), app::ScriptRunner::State::Finished);
    platform::Engine::reset();
}

}  // namespace
