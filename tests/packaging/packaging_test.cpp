// The installed program and its Debian packages, made from the built tree: a staged install (DESTDIR)
// has every file in its place and runs from there, the desktop entry and metainfo validate, and
// the packages carry computed dependencies and pass lintian.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mindi/build_info.h"

namespace {

namespace fs = std::filesystem;

// Each check drives a command line tool through run() and judges it by its exit status and
// captured text, or by the files it leaves. Every StagedInstall test gets a fresh cmake install in
// its own scratch folder, so one test may move or run its tree without disturbing another. The
// Packages test calls cpack itself and needs no stage. Both routes start from a tree that is
// already built at BUILD. Paths go through quoted() before they reach the shell, and readFile and
// pngSize turn the resulting files into something a check can compare.
const std::string BUILD = MINDI_BINARY_DIR;

// A status of -1 means no exit code was obtained: popen failed, or the shell did not end by a
// normal exit. Comparing status with 0 therefore covers these cases as well as a failing command.
struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr
};

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and opens the string again. For example it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The redirection is appended to the text, so it covers one simple command; in a list joined with
// semicolons only the last part would have its stderr captured. The call blocks until the output
// ends.
Outcome run(const std::string& command) {
    Outcome r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) r.output.append(buf.data(), n);
    // The pipe is read to its end first, so a command with much output is not cut off by closing
    // early. pclose returns a wait status, not the exit code: on Linux an exit with 3 arrives as
    // 768, and WEXITSTATUS gives back the 3.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A file that is missing or cannot be opened gives an empty string and no error, so it shows up in
// the callers as a failed search for expected text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Width and height from a PNG's header; {0, 0} when the file is not a PNG.
std::pair<int, int> pngSize(const fs::path& path) {
    // These 24 bytes are the 8 byte signature, the 4 byte chunk length, the name IHDR at 12, the
    // width at 16 and the height at 20. The length is tested first because the fixed offsets below
    // need all of them.
    const std::string head = readFile(path).substr(0, 24);
    if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || head.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG numbers are big-endian. The bytes 00 00 02 D0 build up as 0, 0, 2, then 2 * 256 + 208 =
    // 720. The cast matters where char is signed: D0 would otherwise be -48, and the OR would set
    // all the high bits.
    auto be32 = [&](size_t at) {
        int v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(head[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// Owns one temporary folder and deletes it with everything inside when it goes out of scope.
// Creation can fail without an exception, so users assert that path() is not empty before building
// on it.
class Scratch {
  public:
    Scratch() {
        // mkdtemp overwrites the six X characters in place, hence the writable string; afterwards
        // tmpl holds the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "mindi-packaging-XXXXXX").string();
        if (mkdtemp(tmpl.data())) mPath = tmpl;
    }
    ~Scratch() {
        // The overload with an error code does not report a failed removal by throwing, which in a
        // destructor would end the whole test program.
        std::error_code ec;
        if (!mPath.empty()) fs::remove_all(mPath, ec);
    }
    const fs::path& path() const { return mPath; }

  private:
    // Stays empty if the folder could not be made.
    fs::path mPath;
};

// A DESTDIR install of the built tree under /usr, as a package would lay it out.
class StagedInstall : public testing::Test {
  protected:
    void SetUp() override {
        // With an empty path the stage would be the relative folder "stage" in the current
        // directory. A fatal failure in SetUp also makes gtest skip the test body.
        ASSERT_FALSE(mScratch.path().empty());
        mStage = mScratch.path() / "stage";
        // DESTDIR is put in front of the prefix only while copying: /usr/bin/mindi lands in
        // stage/usr/bin/mindi, while the install still counts as one under /usr.
        Outcome r = run("DESTDIR=" + quoted(mStage.string()) + " cmake --install " + quoted(BUILD) +
                        " --prefix /usr");
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // Runs an installed program with a home of its own, so nothing of the real user's is read or written.
    Outcome runInstalled(const fs::path& program, const std::string& args) {
        // The home lies beside the stage, not in it, and is shared by all runs of one test. args
        // reaches the shell as it stands so that it can hold several options; callers must quote
        // the paths in it.
        const fs::path home = mScratch.path() / "home";
        fs::create_directories(home);
        return run("env -u XDG_DATA_HOME -u MINDI_FONT HOME=" + quoted(home.string()) + " XDG_CACHE_HOME=" +
                   quoted((home / "cache").string()) + " " + quoted(program.string()) + " " + args);
    }

    Scratch mScratch;
    // Names the tree only until a test moves it; the moved tree is still cleaned up because it
    // stays inside mScratch.
    fs::path mStage;
};

TEST_F(StagedInstall, PutsEveryFileInItsPlace) {
    // A minimum, not an exact listing: a file installed in addition does not fail the test, so new
    // files have to be added here to be covered.
    const char* files[] = {
        "usr/bin/mindi",
        "usr/bin/mindi-profile-server",
        "usr/share/mindi/settings.json",
        "usr/share/applications/mindi.desktop",
        "usr/share/icons/hicolor/scalable/apps/mindi.svg",
        "usr/share/man/man6/mindi.6.gz",
        "usr/share/man/man8/mindi-profile-server.8.gz",
        "usr/lib/systemd/system/mindi-profile-server.service",
        "usr/share/doc/mindi/copyright",
        "usr/share/doc/mindi/changelog.gz",
        "usr/share/doc/mindi-profile-server/copyright",
        "usr/share/doc/mindi-profile-server/changelog.gz",
        "usr/bin/mindi-table-server",
        "usr/share/man/man8/mindi-table-server.8.gz",
        "usr/lib/systemd/system/mindi-table-server.service",
        "usr/share/doc/mindi-table-server/copyright",
        "usr/share/doc/mindi-table-server/changelog.gz",
        "usr/share/locale/hi/LC_MESSAGES/mindi.mo",
        "usr/share/locale/gu/LC_MESSAGES/mindi.mo",
        "usr/share/locale/mr/LC_MESSAGES/mindi.mo",
    };
    for (const char* f : files) EXPECT_TRUE(fs::is_regular_file(mStage / f)) << f;
    // Others need the execute bit because the users of an installed program are usually neither
    // its owner nor in its group.
    EXPECT_EQ(fs::status(mStage / "usr/bin/mindi").permissions() & fs::perms::others_exec,
              fs::perms::others_exec);

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string box = std::to_string(size) + "x" + std::to_string(size);
        // The folder name and the real pixel size must agree: for 48 the file in 48x48 has to
        // measure 48 by 48. A missing icon reads as {0, 0} and fails here too.
        EXPECT_EQ(pngSize(mStage / "usr/share/icons/hicolor" / box / "apps/mindi.png"),
                  std::make_pair(size, size))
            << box;
    }
    int metainfo = 0;
    // The part of the name before the suffix is left open; each match adds 1, and exactly one is
    // wanted.
    for (const auto& entry : fs::directory_iterator(mStage / "usr/share/metainfo"))
        metainfo += entry.path().string().ends_with(".metainfo.xml");
    EXPECT_EQ(metainfo, 1);
}

TEST_F(StagedInstall, TheInstalledGameRunsThereAndFindsItsDataThere) {
    // Moved after installing: what the program finds, it finds relative to itself.
    const fs::path moved = mScratch.path() / "moved";
    // Source and target are in the same scratch folder, so a plain rename is enough. From here on
    // mStage no longer exists, and a path remembered from the install would lead nowhere.
    fs::rename(mStage, moved);
    const fs::path bin = moved / "usr/bin";

    Outcome version = runInstalled(bin / "mindi", "--version");
    EXPECT_EQ(version.status, 0);
    // The output includes stderr, so the exact comparison also fails on a warning printed beside
    // the version.
    EXPECT_EQ(version.output, std::string("mindi ") + MINDI_VERSION + "\n");
    Outcome serverVersion = runInstalled(bin / "mindi-profile-server", "--version");
    EXPECT_EQ(serverVersion.status, 0);
    EXPECT_EQ(serverVersion.output, std::string("mindi-profile-server ") + MINDI_VERSION + "\n");
    Outcome tablesVersion = runInstalled(bin / "mindi-table-server", "--version");
    EXPECT_EQ(tablesVersion.status, 0);
    EXPECT_EQ(tablesVersion.output, std::string("mindi-table-server ") + MINDI_VERSION + "\n");

    const fs::path data = mScratch.path() / "data", shot = mScratch.path() / "table.png";
    Outcome screenshot =
        runInstalled(bin / "mindi", "--data-dir " + quoted(data.string()) + " --screenshot " +
                                        quoted(shot.string()) + " --scene GameScene --at 2");
    // Fatal, since the checks below read the picture and the log that this run writes.
    ASSERT_EQ(screenshot.status, 0) << screenshot.output;
    EXPECT_EQ(pngSize(shot), std::make_pair(1280, 720));
    const std::string log = readFile(data / "mindi.log");
    // The full path under the moved tree tells the staged settings from a copy installed on the
    // machine itself.
    EXPECT_NE(log.find("settings: " + (moved / "usr/share/mindi/settings.json").string()), std::string::npos)
        << log;

    // The catalogues too: a Gujarati run reads the installed one.
    const fs::path gujarati = mScratch.path() / "gujarati";
    Outcome shown = runInstalled(bin / "mindi", "--lang gu --data-dir " + quoted(gujarati.string()) +
                                                    " --screenshot " + quoted(shot.string()) + " --at 1");
    ASSERT_EQ(shown.status, 0) << shown.output;
    const std::string guLog = readFile(gujarati / "mindi.log");
    EXPECT_NE(
        guLog.find(" texts from " + (moved / "usr/share/locale/gu/LC_MESSAGES/mindi.mo").string() + ")"),
        std::string::npos)
        << guLog;
}

TEST_F(StagedInstall, DesktopEntryAndMetainfoValidate) {
    Outcome desktop =
        run("desktop-file-validate " + quoted((mStage / "usr/share/applications/mindi.desktop").string()));
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    // The validator can print hints or warnings and still exit with 0, so silence is required as
    // well.
    EXPECT_EQ(desktop.output, "");
    const std::string entry = readFile(mStage / "usr/share/applications/mindi.desktop");
    // The newlines on both sides force a match of the whole line; without them Icon=mindi would
    // also be found in a longer icon name.
    EXPECT_NE(entry.find("\nCategories=Game;CardGame;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=mindi\n"), std::string::npos) << entry;
    // Named and described in each language of the game.
    for (const char* line : {"\nName[hi]=मिंडी\n", "\nName[gu]=મિંડી\n", "\nName[mr]=मिंडी\n",
                             "\nComment[hi]=", "\nComment[gu]=", "\nComment[mr]="})
        EXPECT_NE(entry.find(line), std::string::npos) << line << " in " << entry;

    // The tree as a software centre reads it: metainfo, its desktop entry and icon together.
    Outcome tree = run("appstreamcli validate-tree --no-net " + quoted(mStage.string()));
    // With --no-net the links in the metainfo are not fetched, so the result does not depend on a
    // connection.
    EXPECT_EQ(tree.status, 0) << tree.output;
    for (const auto& entry : fs::directory_iterator(mStage / "usr/share/metainfo")) {
        // Inside this loop entry is the directory entry and hides the desktop file's text of the
        // same name.
        Outcome metainfo = run("appstreamcli validate --no-net " + quoted(entry.path().string()));
        EXPECT_EQ(metainfo.status, 0) << metainfo.output;
        const std::string xml = readFile(entry.path());
        EXPECT_NE(xml.find("<description>"), std::string::npos);
        EXPECT_NE(xml.find("<screenshot type=\"default\">"), std::string::npos);
        // This id has to equal the desktop file's name, as it is what ties the software centre's
        // page to the program that it launches.
        EXPECT_NE(xml.find("<launchable type=\"desktop-id\">mindi.desktop</launchable>"), std::string::npos);
        // Only the opening tags are compared, which leaves translators free to change the wording.
        for (const char* lang : {"hi", "gu", "mr"}) {
            EXPECT_NE(xml.find(std::string("<name xml:lang=\"") + lang + "\">"), std::string::npos) << lang;
            EXPECT_NE(xml.find(std::string("<summary xml:lang=\"") + lang + "\">"), std::string::npos)
                << lang;
        }
    }
}

TEST_F(StagedInstall, TheServicesAreSandboxedAndServeLoopbackOnly) {
    struct Service {
        const char* name;
        // File name of the database inside the service's state folder.
        const char* db;
    };
    for (const Service& service :
         {Service{"mindi-profile-server", "profiles.db"}, Service{"mindi-table-server", "tables.db"}}) {
        const std::string name = service.name;
        const fs::path unitPath = mStage / ("usr/lib/systemd/system/" + name + ".service");
        const std::string unit = readFile(unitPath);
        // The path is the final one under /usr, not the stage, because systemd starts the unit
        // after a real installation. The space after the name keeps a longer program name from
        // matching.
        EXPECT_NE(unit.find("\nExecStart=/usr/bin/" + name + " "), std::string::npos) << unit;
        EXPECT_NE(unit.find(" --bind 127.0.0.1 "), std::string::npos);
        // StateDirectory gives the service a writable /var/lib folder of that name.
        // ProtectSystem=strict makes nearly everything else read-only, so the database path and
        // the directory name must change together.
        EXPECT_NE(unit.find(" --db /var/lib/" + name + "/" + service.db), std::string::npos);
        for (const std::string& line :
             {std::string("DynamicUser=yes"), "StateDirectory=" + name, std::string("NoNewPrivileges=yes"),
              std::string("ProtectSystem=strict"), std::string("ProtectHome=yes"),
              std::string("PrivateTmp=yes")})
            EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << name << ": " << line;
        EXPECT_EQ(unit.find("--cert"), std::string::npos);
        // systemd's own reckoning of what the service could still do, from 0 (nothing) to 10 (everything);
        // the threshold is in tenths. The units score 0.9: anything above 1.5 means sandboxing was lost.
        Outcome security =
            run("systemd-analyze security --offline=yes --threshold=15 --root=" + quoted(mStage.string()) +
                " " + name + ".service");
        // A score above the threshold gives a nonzero exit: 0.9 counts as 9 and passes 15, while
        // 1.6 would count as 16 and fail. The unit is read from the stage, so it need not be
        // installed.
        EXPECT_EQ(security.status, 0) << security.output;
        // Shows that a report on this very unit was produced, so a zero exit alone is not enough.
        EXPECT_NE(security.output.find("Overall exposure level for " + name + ".service:"), std::string::npos)
            << security.output;
    }
}

// The Debian packages, made by cpack from the built tree into a folder of their own.
TEST(Packages, CarryComputedDependenciesAndPassLintian) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    Outcome cpack = run("cpack -G DEB --config " + quoted(BUILD + "/CPackConfig.cmake") + " -B " +
                        quoted(scratch.path().string()));
    ASSERT_EQ(cpack.status, 0) << cpack.output;
    const std::string version = MINDI_VERSION;
    // The command ends its answer with a newline, which would otherwise end up in the middle of
    // the file names below.
    std::string arch = run("dpkg --print-architecture").output;
    while (!arch.empty() && arch.back() == '\n') arch.pop_back();
    const fs::path game = scratch.path() / ("mindi_" + version + "_" + arch + ".deb");
    const fs::path server = scratch.path() / ("mindi-profile-server_" + version + "_" + arch + ".deb");
    // Fatal, because every dpkg-deb call below needs the packages. The names follow the Debian
    // pattern of name, version and architecture joined by underscores.
    ASSERT_TRUE(fs::is_regular_file(game)) << cpack.output;
    ASSERT_TRUE(fs::is_regular_file(server)) << cpack.output;
    const fs::path tables = scratch.path() / ("mindi-table-server_" + version + "_" + arch + ".deb");
    ASSERT_TRUE(fs::is_regular_file(tables)) << cpack.output;

    // Dependencies come from the libraries the binaries link (dpkg-shlibdeps), not from a list.
    const std::string gameDepends = run("dpkg-deb -f " + quoted(game.string()) + " Depends").output;
    for (const char* lib :
         {"libsdl2-2.0-0 (>=", "libcairo2 (>=", "libcurl4 (>=", "libc6 (>=", "fonts-dejavu-core"})
        EXPECT_NE(gameDepends.find(lib), std::string::npos) << lib << " in " << gameDepends;
    const std::string serverDepends = run("dpkg-deb -f " + quoted(server.string()) + " Depends").output;
    for (const char* lib : {"libsqlite3-0 (>=", "libc6 (>="})
        EXPECT_NE(serverDepends.find(lib), std::string::npos) << lib << " in " << serverDepends;
    // A server package that pulled in SDL would bring graphics libraries onto machines without a
    // screen.
    EXPECT_EQ(serverDepends.find("libsdl2"), std::string::npos) << serverDepends;
    const std::string tablesDepends = run("dpkg-deb -f " + quoted(tables.string()) + " Depends").output;
    for (const char* lib : {"libsqlite3-0 (>=", "libpq5 (>=", "libc6 (>="})
        EXPECT_NE(tablesDepends.find(lib), std::string::npos) << lib << " in " << tablesDepends;
    EXPECT_EQ(tablesDepends.find("libsdl2"), std::string::npos) << tablesDepends;

    // Each package holds its own program and not the other's.
    const std::string gameFiles = run("dpkg-deb -c " + quoted(game.string())).output;
    const std::string serverFiles = run("dpkg-deb -c " + quoted(server.string())).output;
    for (const char* f :
         {"./usr/bin/mindi\n", "./usr/share/applications/mindi.desktop\n",
          "./usr/share/icons/hicolor/48x48/apps/mindi.png\n", "./usr/share/man/man6/mindi.6.gz\n"})
        EXPECT_NE(gameFiles.find(f), std::string::npos) << f;
    // The bare name is searched for, so a stray manual, unit or document folder of the server
    // fails this as well as its program.
    EXPECT_EQ(gameFiles.find("mindi-profile-server"), std::string::npos);
    EXPECT_EQ(gameFiles.find("mindi-table-server"), std::string::npos);
    const std::string tablesFiles = run("dpkg-deb -c " + quoted(tables.string())).output;
    for (const char* f :
         {"./usr/bin/mindi-table-server\n", "./usr/lib/systemd/system/mindi-table-server.service\n",
          "./usr/share/man/man8/mindi-table-server.8.gz\n"})
        EXPECT_NE(tablesFiles.find(f), std::string::npos) << f;
    EXPECT_EQ(serverFiles.find("mindi-table-server"), std::string::npos);
    for (const char* f :
         {"./usr/bin/mindi-profile-server\n", "./usr/lib/systemd/system/mindi-profile-server.service\n",
          "./usr/share/man/man8/mindi-profile-server.8.gz\n"})
        EXPECT_NE(serverFiles.find(f), std::string::npos) << f;

    // Without --fail-on a warning would leave the exit status at 0. --allow-root lets the test run
    // in a container where the user is root.
    Outcome lintian = run("lintian --allow-root --fail-on error,warning " + quoted(game.string()) + " " +
                          quoted(server.string()) + " " + quoted(tables.string()));
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    EXPECT_EQ(lintian.output.find("\nE: "), std::string::npos) << lintian.output;
    EXPECT_EQ(lintian.output.find("\nW: "), std::string::npos) << lintian.output;
}

}  // namespace
