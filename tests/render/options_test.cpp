/*
 * Checks how command lines become options, by passing argument lists to parseOptions and reading
 * the ParseResult. The result either has run set and carries the options, or has run clear and
 * carries a message with an exit code: 0 for help, 2 for a refusal. The tables compare messages in
 * full, so changing a wording in the parser means changing it here too. The last test covers
 * pixelScaleForOutput, which picks the art scale from an output size.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include "app/art_sprites.h"

using app::parseOptions;

namespace {

TEST(Options, BadCommandLinesStopWithOneLineAndExitTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover unknown words, missing or unwanted values, malformed or out-of-range values,
    // and flags that need or exclude each other. A number must use up its whole text, so "12x" is
    // refused, and one too large for 64 bits gets the same message instead of being clamped.
    // "--data-dir=" counts as having no value. "nan" needs its own case because every ordered
    // comparison with it is false, so a plain range test can let it through.
    const Case cases[] = {
        {{"--bogus"}, "mindi: unknown option '--bogus' (see --help)"},
        {{"play"}, "mindi: unexpected argument 'play' (see --help)"},
        {{"--seed"}, "mindi: --seed needs a value"},
        {{"--seed", "-4"}, "mindi: bad value '-4' for --seed: expected a whole number of 0 or more"},
        {{"--seed", "12x"}, "mindi: bad value '12x' for --seed: expected a whole number of 0 or more"},
        {{"--seed", "99999999999999999999999"},
         "mindi: bad value '99999999999999999999999' for --seed: expected a whole number of 0 or more"},
        {{"--data-dir="}, "mindi: --data-dir needs a value"},
        {{"--verbose=yes"}, "mindi: --verbose takes no value"},
        {{"--help=yes"}, "mindi: --help takes no value"},
        {{"--version=2"}, "mindi: --version takes no value"},
        {{"--mode", "fast"}, "mindi: bad value 'fast' for --mode: expected cut or hide"},
        {{"--simulate", "0"},
         "mindi: bad value '0' for --simulate: expected a number of matches from 1 to 1000000"},
        {{"--scale", "0"}, "mindi: bad value '0' for --scale: expected a number above 0, at most 8"},
        {{"--scale", "nan"}, "mindi: bad value 'nan' for --scale: expected a number above 0, at most 8"},
        {{"--scale", "100"}, "mindi: bad value '100' for --scale: expected a number above 0, at most 8"},
        {{"--size", "800"}, "mindi: bad value '800' for --size: expected WIDTHxHEIGHT, each from 16 to 8192"},
        {{"--size", "0x600"},
         "mindi: bad value '0x600' for --size: expected WIDTHxHEIGHT, each from 16 to 8192"},
        {{"--screenshot", "a.png", "--at", "-1"},
         "mindi: bad value '-1' for --at: expected seconds from 0 to 3600"},
        {{"--screenshot", "a.png", "--at", "inf"},
         "mindi: bad value 'inf' for --at: expected seconds from 0 to 3600"},
        {{"--at", "1"}, "mindi: --at needs --screenshot"},
        {{"--server-url", "ftp://x"},
         "mindi: bad value 'ftp://x' for --server-url: expected an https:// address"},
        {{"--online", "--offline"}, "mindi: --online and --offline cannot be used together"},
        {{"--headless"}, "mindi: --headless needs --script or --simulate"},
        {{"--screenshot", "a.png", "--script", "s.txt"},
         "mindi: --screenshot and --script cannot be used together (a script can take screenshots)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        app::ParseResult r = parseOptions(c.args);
        EXPECT_FALSE(r.run);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.message, c.message);
        // The message has no line break, not even at its end, so whoever prints it has to add one.
        EXPECT_EQ(r.message.find('\n'), std::string::npos);
    }
}

// An address no request could use is refused at start, not per request in the verbose log.
TEST(Options, ServerUrlThatNoRequestCouldUseIsRefused) {
    struct Case {
        std::string url;
        std::string message;  // empty: accepted
    };
    // 18 + 100 * 1024 = 102418 characters, the number the message reports. The address itself is
    // left out of that message, unlike in the other refusals.
    const std::string huge = "https://p.example/" + std::string(100 * 1024, 'a');
    const Case cases[] = {
        {"http://example.com/webserver/Vantor_Server.php",
         "mindi: bad value 'http://example.com/webserver/Vantor_Server.php' for --server-url: plain http is "
         "allowed only to loopback, not to \"example.com\""},
        {"http://10.0.0.1:8080",
         "mindi: bad value 'http://10.0.0.1:8080' for --server-url: plain http is "
         "allowed only to loopback, not to \"10.0.0.1\""},
        {huge, "mindi: bad value for --server-url: 102418 characters long, at most 2048"},
        {"https://p.example/a\nb",
         "mindi: bad value 'https://p.example/a\\nb' for --server-url: not a valid URL"},
        {"http://127.0.0.1:8080", ""},
        {"http://localhost:8080/webserver/Vantor_Server.php", ""},
        {"https://p.example/" + std::string(2000, 'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        app::ParseResult r = parseOptions({"--server-url", c.url});
        if (c.message.empty()) {
            EXPECT_TRUE(r.run) << r.message;
            EXPECT_EQ(r.options.mServerUrl, c.url);
            continue;
        }
        EXPECT_FALSE(r.run);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(Options, HelpGoesToStdoutWithExitZero) {
    // Help wins even after another valid option, and it is not an error, hence exit code 0.
    app::ParseResult r = parseOptions({"--seed", "3", "--help"});
    EXPECT_FALSE(r.run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.message, app::helpText());
    // The comparison with helpText() would hold for any text, so this loop checks that the help
    // really names these flags.
    for (const char* flag : {"--data-dir", "--seed", "--screenshot", "--script", "--headless", "--simulate",
                             "--mode", "--font", "--scale", "--offline", "--online", "--log"})
        EXPECT_NE(r.message.find(flag), std::string::npos) << flag;
}

TEST(Options, GoodFlagsAreKept) {
    // Values are given both as a separate argument and after an equals sign, as in --seed=42, and
    // both forms must work in one command line.
    app::ParseResult r =
        parseOptions({"--data-dir", "/tmp/d", "--seed=42", "--server-url", "https://p.example", "--offline",
                      "--verbose", "--fullscreen", "--font", "/f.ttf", "--scale", "1.5", "--mode", "hide",
                      "--log", "/tmp/l", "--scene", "HelpScene"});
    ASSERT_TRUE(r.run) << r.message;
    const app::Options& o = r.options;
    EXPECT_EQ(o.mDataDir, "/tmp/d");
    // Fatal, because reading an optional that holds no value is undefined behaviour.
    ASSERT_TRUE(o.mSeed.has_value());
    EXPECT_EQ(*o.mSeed, 42u);
    EXPECT_EQ(o.mServerUrl, "https://p.example");
    // mOnline has three states: unset when neither flag is given, true for --online and false for
    // --offline. Testing only the value would mix up "not given" with "offline".
    ASSERT_TRUE(o.mOnline.has_value());
    EXPECT_FALSE(*o.mOnline);
    EXPECT_TRUE(o.mVerbose);
    EXPECT_TRUE(o.mFullscreen);
    EXPECT_EQ(o.mFont, "/f.ttf");
    EXPECT_FLOAT_EQ(o.spriteScale(), 1.5f);
    EXPECT_EQ(o.mMode, "hide");
    EXPECT_EQ(o.mLogFile, "/tmp/l");
    EXPECT_EQ(o.mScene, "HelpScene");
    EXPECT_TRUE(o.windowed());
}

TEST(Options, DefaultsFollowWhatIsRun) {
    // An empty command line is valid and opens a window.
    app::ParseResult window = parseOptions({});
    ASSERT_TRUE(window.run);
    EXPECT_TRUE(window.options.windowed());
    // A window takes the scale its size needs (pixelScaleForOutput) unless one is given.
    EXPECT_FALSE(window.options.mScale.has_value());
    EXPECT_FALSE(window.options.mOnline.has_value());

    app::ParseResult shot = parseOptions({"--screenshot", "x.png", "--size", "640x360", "--at", "2.5"});
    ASSERT_TRUE(shot.run) << shot.message;
    EXPECT_FALSE(shot.options.windowed());
    // Without --scale a screenshot is drawn at scale 1, while the window above leaves mScale unset
    // so that its size can decide.
    EXPECT_FLOAT_EQ(shot.options.spriteScale(), 1.0f);
    EXPECT_EQ(shot.options.mWidth, 640);
    EXPECT_EQ(shot.options.mHeight, 360);
    EXPECT_DOUBLE_EQ(shot.options.mScreenshotAt, 2.5);

    app::ParseResult sim = parseOptions({"--simulate", "20", "--mode", "cut", "--online"});
    ASSERT_TRUE(sim.run);
    EXPECT_EQ(sim.options.mSimulate, 20);
    // --simulate alone is enough to do without a window; --headless is not needed.
    EXPECT_FALSE(sim.options.windowed());
    EXPECT_TRUE(*sim.options.mOnline);
}

}  // namespace

TEST(Options, AWindowsArtScaleIsWhatItsPixelsNeed) {
    struct Case {
        int w, h;
        float scale;
    };
    // The expected scales fit the smaller of w / 1280 and h / 720, rounded up to the next half and
    // never below 1. 1366x768 gives about 1.07 and so 1.5, while 2560x720 gives 2 and 1 and so
    // stays at 1. An 800x450 output would need only 0.625 but still gets 1, and so does an empty
    // 0x0 one.
    const Case cases[] = {{1280, 720, 1.0f},  {800, 450, 1.0f},   {1920, 1080, 1.5f}, {1366, 768, 1.5f},
                          {2560, 1440, 2.0f}, {3840, 2160, 3.0f}, {2560, 720, 1.0f},  {0, 0, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(app::pixelScaleForOutput(c.w, c.h), c.scale) << c.w << "x" << c.h;
}
