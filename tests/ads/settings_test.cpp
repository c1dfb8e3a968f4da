// The ad settings file: defaults, a missing file, a malformed file and fields of the wrong form.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ads/ad_settings.h"
#include "platform/log.h"

namespace {

using ads::AdSettings;
using platform::LogCapture;
using platform::ShowResult;

// Looks for one phrase across the captured lines, so it tells that some value fell back to its
// default but not which one. An empty capture gives false.
bool warned(const LogCapture& log) {
    for (const auto& line : log.lines())
        if (line.find("using the default") != std::string::npos) return true;
    return false;
}

TEST(AdSettings, DefaultsAreTheStatedValuesAndNoKeys) {
    AdSettings s;
    EXPECT_EQ(s.mediationAppKey, "");
    EXPECT_EQ(s.gameId, "");
    EXPECT_FALSE(s.testMode);
    EXPECT_EQ(s.videoPlacementId, "video");
    EXPECT_EQ(s.rewardPlacementId, "rewardedVideo");
    EXPECT_FALSE(s.autoResult.has_value());
    // No cap on the interstitials: every ask shows one when it is ready, as always.
    EXPECT_EQ(s.interstitialEveryMatches, 0);
    EXPECT_DOUBLE_EQ(s.interstitialEveryMinutes, 0);
    EXPECT_DOUBLE_EQ(s.resultInterstitialDelaySeconds, 0);
    // The vector comparison is strict about size and order: the video placement comes first, then
    // the reward one.
    auto config = s.networkConfig();
    EXPECT_EQ(config.servicePlacements, (std::vector<std::string>{"video", "rewardedVideo"}));
}

TEST(AdSettings, ReadsEveryField) {
    LogCapture log;
    // The "other" member beside "ads" has to be passed over without a warning. Each field that the
    // defaults test pins gets a different value here, so one the parser skipped would show up
    // below.
    AdSettings s = ads::parseAdSettings(R"({"other": 1, "ads": {
        "mediationAppKey": "0fA9b3C1", "gameId": "3456789", "testMode": true,
        "videoPlacementId": "inter_video", "rewardPlacementId": "reward-2",
        "fillRate": 0.25, "loadDelaySeconds": 0.5, "interstitialSeconds": 3, "videoSeconds": 8,
        "autoResult": "skipped", "interstitialEveryMatches": 3, "interstitialEveryMinutes": 4.5,
        "resultInterstitialDelaySeconds": 2}})",
                                        "settings.json");
    EXPECT_FALSE(warned(log));
    EXPECT_EQ(s.mediationAppKey, "0fA9b3C1");
    EXPECT_EQ(s.gameId, "3456789");
    EXPECT_TRUE(s.testMode);
    EXPECT_EQ(s.videoPlacementId, "inter_video");
    EXPECT_EQ(s.rewardPlacementId, "reward-2");
    EXPECT_DOUBLE_EQ(s.fillRate, 0.25);
    EXPECT_DOUBLE_EQ(s.loadDelaySeconds, 0.5);
    EXPECT_DOUBLE_EQ(s.interstitialSeconds, 3);
    EXPECT_DOUBLE_EQ(s.videoSeconds, 8);
    EXPECT_EQ(s.autoResult, ShowResult::Skipped);
    EXPECT_EQ(s.interstitialEveryMatches, 3);
    EXPECT_DOUBLE_EQ(s.interstitialEveryMinutes, 4.5);
    EXPECT_DOUBLE_EQ(s.resultInterstitialDelaySeconds, 2);
}

// `name` becomes the suffix of the generated test's name, so it must be unique and free of spaces
// and punctuation. `json` is a single member without a trailing comma, because the test splices it
// in just before the closing braces.
struct BadField {
    const char* name;
    const char* json;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadField.
void PrintTo(const BadField& c, std::ostream* os) {
    *os << c.json;
}

class AdSettingsBadField : public ::testing::TestWithParam<BadField> {};

// A bad field is warned about and left at its default; the good ones beside it are kept.
TEST_P(AdSettingsBadField, WarnsAndKeepsTheDefault) {
    LogCapture log;
    // FillRateAboveOne, for instance, becomes {"ads": {"gameId": "7654321", "fillRate": 1.5}}:
    // well-formed JSON in which one value alone is out of order.
    std::string text = std::string(R"({"ads": {"gameId": "7654321", )") + GetParam().json + "}}";
    AdSettings s = ads::parseAdSettings(text, "settings.json");
    EXPECT_TRUE(warned(log)) << text;
    EXPECT_EQ(s.gameId, "7654321");
    // Compared with a fresh object and not with literals, so a changed default needs no edit here.
    AdSettings d;
    EXPECT_EQ(s.mediationAppKey, d.mediationAppKey);
    EXPECT_EQ(s.videoPlacementId, d.videoPlacementId);
    EXPECT_EQ(s.rewardPlacementId, d.rewardPlacementId);
    EXPECT_EQ(s.testMode, d.testMode);
    EXPECT_DOUBLE_EQ(s.fillRate, d.fillRate);
    EXPECT_DOUBLE_EQ(s.loadDelaySeconds, d.loadDelaySeconds);
    EXPECT_EQ(s.autoResult, d.autoResult);
    EXPECT_EQ(s.interstitialEveryMatches, d.interstitialEveryMatches);
    EXPECT_DOUBLE_EQ(s.interstitialEveryMinutes, d.interstitialEveryMinutes);
    EXPECT_DOUBLE_EQ(s.resultInterstitialDelaySeconds, d.resultInterstitialDelaySeconds);
}

// Each case breaks one rule at a time. "1a2b3c4z" has the eight characters of the key accepted
// above but one that is not hexadecimal, and 12345678 has eight digits but no quotes. A fraction
// is refused for matches, while 4.5 minutes is a good value.
INSTANTIATE_TEST_SUITE_P(
    Ads, AdSettingsBadField,
    ::testing::Values(BadField{"KeyTooShort", R"("mediationAppKey": "1a2b3c")"},
                      BadField{"KeyNotHex", R"("mediationAppKey": "1a2b3c4z")"},
                      BadField{"KeyNotText", R"("mediationAppKey": 12345678)"},
                      BadField{"TestModeText", R"("testMode": "yes")"},
                      BadField{"PlacementWithSlash", R"("videoPlacementId": "../video")"},
                      BadField{"PlacementEmpty", R"("rewardPlacementId": "")"},
                      BadField{"FillRateAboveOne", R"("fillRate": 1.5)"},
                      BadField{"DelayNegative", R"("loadDelaySeconds": -1)"},
                      BadField{"UnknownResult", R"("autoResult": "watched")"},
                      BadField{"MatchesNotWhole", R"("interstitialEveryMatches": 2.5)"},
                      BadField{"MatchesNegative", R"("interstitialEveryMatches": -1)"},
                      BadField{"MinutesText", R"("interstitialEveryMinutes": "ten")"},
                      BadField{"DelayTooLong", R"("resultInterstitialDelaySeconds": 100)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept out of the table above, whose text already carries a good gameId. Eight digits are refused,
// where the seven of "1234567" are accepted.
TEST(AdSettings, BadGameIdIsWarnedAbout) {
    LogCapture log;
    AdSettings s = ads::parseAdSettings(R"({"ads": {"gameId": "12345678"}})", "settings.json");
    EXPECT_TRUE(warned(log));
    EXPECT_EQ(s.gameId, "");
}

TEST(AdSettings, MissingFileGivesDefaultsQuietlyAndMalformedOneWarns) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("mindi-ad-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = ads::settingsPath(dir.string());
    EXPECT_EQ(fs::path(path).filename(), "settings.json");
    {
        // Stricter than asking for no warning: a missing file must log nothing at all.
        LogCapture log;
        AdSettings s = ads::loadAdSettings(path);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(s.videoPlacementId, "video");
    }
    // In order: text cut off before its closing braces, an array at the top level, an empty file,
    // and "ads" as an array. The first already holds a good gameId, which must not leak out of the
    // failed parse.
    for (const char* text : {"{\"ads\": {\"gameId\": \"1234567\"", "[1, 2]", "", "{\"ads\": []}"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the load; opening it again truncates what the previous round wrote.
        std::ofstream(path) << text;
        LogCapture log;
        AdSettings s = ads::loadAdSettings(path);
        EXPECT_TRUE(warned(log)) << text;
        EXPECT_EQ(s.gameId, "") << text;
    }
    // A good text at the same path loads normally after the bad ones.
    std::ofstream(path) << R"({"ads": {"gameId": "1234567"}})";
    EXPECT_EQ(ads::loadAdSettings(path).gameId, "1234567");
    fs::remove_all(dir);
}

// A FIFO or a device in place of the settings file gives the defaults and a warning at once
// (reading a FIFO would wait for a writer for ever, /dev/zero would never end).
TEST(AdSettings, OnlyARegularFileIsRead) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("mindi-ad-settings-fifo-" + std::to_string(::getpid()));
    // A leftover directory under the same process id would make mkfifo fail, since the name would
    // already exist.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string fifo = (dir / "fifo.json").string(), zero = (dir / "zero.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A link reaches the device without the privileges that creating a device node needs.
    fs::create_symlink("/dev/zero", zero);
    // The loads run in a child so that one that blocks can be killed without hanging the whole
    // test run. The child reports only through its exit status, and _exit keeps it from running
    // the exit handlers it inherited from the parent.
    pid_t pid = fork();
    if (pid == 0) {
        LogCapture log;
        bool ok = ads::loadAdSettings(fifo).gameId.empty() && warned(log);
        ok = ok && ads::loadAdSettings(zero).gameId.empty() && warned(log);
        ::_exit(ok ? 0 : 1);
    }
    // Does not read as a normal exit, so a child that never finishes is told apart from one that
    // returned 0.
    int status = -1;
    // Polls for up to 2000 × 5 ms, about ten seconds; WNOHANG leaves the status untouched while
    // the child still runs.
    for (int i = 0; i < 2000 && ::waitpid(pid, &status, WNOHANG) != pid; ++i) ::usleep(5000);
    // After a timeout the child is killed and reaped, and the status stays as it was, so the
    // expectation below fails.
    if (!WIFEXITED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the settings reader waited or warned nothing";
    // Removes the link itself, not the device it points to.
    fs::remove_all(dir);
}

}  // namespace
