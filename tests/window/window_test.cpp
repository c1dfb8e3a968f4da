// The real window on a bare X server (Xvfb, no window manager): it opens where it was left, F11
// covers the whole screen with the whole picture and a second F11 brings the window back, and
// what the window was is remembered for the next start. Looked at from outside, as the player
// sees it: the window's geometry from the X server and the screen's pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A binary PPM (P6, 8 bits) as xwdtopnm writes it.
bool readPpm(const fs::path& path, Picture& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    auto skip = [&] {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    };
    skip();
    in >> out.width;
    skip();
    in >> out.height;
    skip();
    in >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0) return false;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return static_cast<size_t>(in.gcount()) == out.rgb.size();
}

struct Geometry {
    int x = -1, y = -1, w = 0, h = 0;
    bool operator==(const Geometry&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Geometry& g) {
    return o << g.w << "x" << g.h << "+" << g.x << "+" << g.y;
}

Geometry readGeometry(const fs::path& path) {
    Geometry g;
    std::ifstream(path) >> g.x >> g.y >> g.w >> g.h;
    return g;
}

bool dark(const unsigned char* p) {
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

// Mean difference per channel of two pictures' regions of the same size.
double meanDifference(const Picture& a, const Picture& b, const Geometry& r) {
    double sum = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
    return sum / (3.0 * r.w * r.h);
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class BareXServer : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"xvfb-run", "xdotool", "xwd", "xwdtopnm", "xwininfo"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
        mDir = fs::temp_directory_path() / ("mindi_window_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        fs::create_directories(mDir / "out");
        // No banner: the screens compared must show the same picture.
        std::ofstream(mDir / "data" / "settings.json") << R"({"ads": {}})";
    }
    void TearDown() override {
        if (!mDir.empty()) fs::remove_all(mDir);
    }

    void store(const std::string& json) { std::ofstream(mDir / "data" / "prefs.json") << json; }
    nlohmann::json stored() {
        std::ifstream in(mDir / "data" / "prefs.json");
        std::stringstream ss;
        ss << in.rdbuf();
        return nlohmann::json::parse(ss.str(), nullptr, false);
    }

    // F11 twice on the help screen (a picture that stands still), on a 1600 x 900 screen.
    void run() {
        // Tests run side by side: each picks a display number of its own, and takes another when
        // that one turns out to be taken.
        int rc = -1;
        for (int attempt = 0; attempt < 4 && rc != 0; ++attempt) {
            int display = 200 + (::getpid() * 7 + attempt * 131) % 3000;
            std::string cmd = "xvfb-run -n " + std::to_string(display) + " -s '-screen 0 1600x900x24' " +
                              std::string(MINDI_SOURCE_DIR) + "/tests/window/run_window.sh " +
                              std::string(MINDI_BINARY_DIR) + "/mindi " + (mDir / "data").string() + " " +
                              (mDir / "out").string() + " --scene HelpScene >/dev/null 2>&1";
            rc = std::system(cmd.c_str());
        }
        ASSERT_EQ(rc, 0) << "see " << (mDir / "out");
        for (int i = 1; i <= 3; ++i) {
            mGeometry[i] = readGeometry(mDir / "out" / ("geometry-" + std::to_string(i) + ".txt"));
            ASSERT_TRUE(readPpm(mDir / "out" / ("screen-" + std::to_string(i) + ".ppm"), mScreen[i])) << i;
            ASSERT_EQ(mScreen[i].width, 1600);
            ASSERT_EQ(mScreen[i].height, 900);
        }
    }

    fs::path mDir;
    Geometry mGeometry[4];
    Picture mScreen[4];
};

TEST_F(BareXServer, F11CoversTheScreenWithTheWholePictureAndComesBack) {
    store(R"({"ints": {"window_x": 100, "window_y": 60, "window_width": 1000, "window_height": 600}})");
    run();
    const Geometry windowed{100, 60, 1000, 600};
    EXPECT_EQ(mGeometry[1], windowed) << "the window opens where it was left";
    EXPECT_EQ(mGeometry[2], (Geometry{0, 0, 1600, 900})) << "full screen covers the display";
    EXPECT_EQ(mGeometry[3], windowed) << "and gives the place back";

    // Full screen on a 16:9 display leaves no bar: every edge of the screen shows the picture.
    const Picture& full = mScreen[2];
    for (auto [x, y] : {std::pair{4, 4}, {1595, 4}, {4, 895}, {1595, 895}, {800, 2}, {800, 897}})
        EXPECT_FALSE(dark(full.at(x, y))) << "black at " << x << "," << y;

    // Back in the window the picture is the one it showed before: whole, not shifted or cropped.
    EXPECT_LT(meanDifference(mScreen[1], mScreen[3], windowed), 3.0);

    auto doc = stored();
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["ints"]["window_x"], 100);
    EXPECT_EQ(doc["ints"]["window_y"], 60);
    EXPECT_EQ(doc["ints"]["window_width"], 1000);
    EXPECT_EQ(doc["ints"]["window_height"], 600);
    EXPECT_EQ(doc["ints"]["window_fullscreen"], 0);
}

TEST_F(BareXServer, ARememberedFullScreenOpensFullScreen) {
    store(R"({"ints": {"window_x": 200, "window_y": 100, "window_width": 800, "window_height": 450,
                       "window_fullscreen": 1}})");
    run();
    EXPECT_EQ(mGeometry[1], (Geometry{0, 0, 1600, 900}));
    EXPECT_FALSE(dark(mScreen[1].at(4, 895)));
    // A window remembered smaller than the game can be read at comes back at the smallest size.
    EXPECT_EQ(mGeometry[2], (Geometry{200, 100, 960, 540})) << "F11 leaves to the remembered place";
    EXPECT_EQ(mGeometry[3], (Geometry{0, 0, 1600, 900}));
    EXPECT_EQ(stored()["ints"]["window_fullscreen"], 1);
}

TEST_F(BareXServer, APlaceOffEveryDisplayIsNotUsed) {
    store(R"({"ints": {"window_x": 5000, "window_y": -3000, "window_width": 4000, "window_height": 3,
                       "window_fullscreen": 0}})");
    run();
    // The size makes no sense and is ignored; the place is off the screen: centred.
    EXPECT_EQ(mGeometry[1], (Geometry{160, 90, 1280, 720}));
    std::ifstream log(mDir / "data" / "mindi.log");
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_NE(ss.str().find("window: stored window_height is 3; ignored"), std::string::npos);
}

}  // namespace

namespace {

// The title's logo stars turn slowly, by less than a pixel a frame: the window leaves such moves
// as shown until they add up to a pixel, and must still show the turn going on, frame after frame.
TEST(SlowSpin, TheTitlesStarsGoOnTurningOnScreen) {
    if (!have("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    const fs::path dir = fs::temp_directory_path() / ("mindi_spin_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.json") << R"({"ads": {}})";
    int rc = -1;
    for (int attempt = 0; attempt < 4 && rc != 0; ++attempt) {
        int display = 200 + (::getpid() * 11 + attempt * 131) % 3000;
        // The frames shown so far, read 5 s in (the splash gone at 4 s) and 2 s later.
        const std::string frames = (dir / "frames").string();
        std::string cmd = "xvfb-run -n " + std::to_string(display) + " -s '-screen 0 1600x900x24' sh -c '" +
                          "XDG_CACHE_HOME=" + (dir / "cache").string() + " MINDI_FRAME_STATS=" + frames +
                          " " + std::string(MINDI_BINARY_DIR) + "/mindi --data-dir " +
                          (dir / "data").string() + " & sleep 5; cp " + frames + " " + frames +
                          "-1; sleep 2; cp " + frames + " " + frames +
                          "-2; kill $!; wait; true' >/dev/null 2>&1";
        rc = std::system(cmd.c_str());
    }
    ASSERT_EQ(rc, 0);
    auto count = [&](const char* which) {
        std::ifstream in(dir / (std::string("frames-") + which));
        std::string word;
        long n = -1;
        in >> word >> n;
        return n;
    };
    const long first = count("1"), second = count("2");
    fs::remove_all(dir);
    ASSERT_GE(first, 0);
    // About 30 frames a second; stars held for good would leave none or a handful.
    EXPECT_GT(second - first, 25) << first << " then " << second;
}

// The window's name is the game's in the language the player reads, and follows a language chosen
// in the settings at once (the desktop's task switcher shows it).
TEST(WindowName, FollowsTheLanguageChosenInTheSettings) {
    for (const char* tool : {"xvfb-run", "xdotool", "xprop"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    const fs::path dir = fs::temp_directory_path() / ("mindi_window_name_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.json") << R"({"ads": {}})";
    std::ofstream(dir / "steps") << "wait 1.5\ntap Language_hi\nwait 1.5\ntap Language_en\nwait 1.5\nquit\n";
    int rc = -1;
    for (int attempt = 0; attempt < 4 && rc != 0; ++attempt) {
        int display = 200 + (::getpid() * 13 + attempt * 131) % 3000;
        std::string cmd = "xvfb-run -n " + std::to_string(display) + " -s '-screen 0 1600x900x24' " +
                          std::string(MINDI_SOURCE_DIR) + "/tests/window/run_title.sh " +
                          std::string(MINDI_BINARY_DIR) + "/mindi " + (dir / "data").string() + " " +
                          (dir / "names").string() + " --lang gu --scene SettingsScene --script " +
                          (dir / "steps").string() + " >/dev/null 2>&1";
        rc = std::system(cmd.c_str());
    }
    ASSERT_EQ(rc, 0);
    std::vector<std::string> names;
    std::ifstream in(dir / "names");
    for (std::string line; std::getline(in, line);) names.push_back(line);
    fs::remove_all(dir);
    EXPECT_EQ(names, (std::vector<std::string>{"મિંડી", "मिंडी", "Mindi"}));
}

}  // namespace
