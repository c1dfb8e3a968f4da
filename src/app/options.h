#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/run_session.h"
#include "platform/render.h"

namespace app {

// Everything the command line can say. Settings nothing reads yet are still kept here so the
// game code finds them in one place.
struct Options {
    std::string mDataDir;  // empty: PrefsStore::defaultDataDir()
    std::optional<uint64_t> mSeed;
    std::string mServerUrl;
    std::optional<bool> mOnline;  // --online / --offline; unset: find out
    std::string mTableServer;     // the table service's address, as given
    std::string mTableCode;       // a private table's code to offer on the friends' lobby
    bool mVerbose = false;
    bool mFullscreen = false;
    // How the window draws; software is the default (measured cheaper under X without a GPU).
    platform::RendererKind mRenderer = platform::RendererKind::Software;
    std::string mScreenshot;
    double mScreenshotAt = 0.5;
    bool mAtGiven = false;
    std::string mScene;  // empty: the default start scene
    int mWidth = 1280;
    int mHeight = 720;
    bool mSizeGiven = false;
    std::string mScript;
    bool mHeadless = false;
    bool mAutoplay = false;  // the human's seat is played by the automatic player
    std::string mFont;       // empty: $MINDI_FONT or the system font
    std::optional<float> mScale;
    std::string mMode;                 // "cut", "hide" or empty
    std::optional<int> mSpeedPercent;  // --speed: the table's speed for this run, in percent
    std::string mLang;                 // --lang: the language for this run; empty: the stored or the system's
    int mSimulate = 0;                 // matches to simulate; 0: none
    bool mFast = false;                // simulate on the match model alone
    std::string mLogFile;
    // --tournament: duplicate pairs between two computer levels on the match model; 0: none.
    int mTournament = 0;
    std::string mTeam, mVersus;  // level names, as given
    int mThreads = 1;
    bool mThreadsGiven = false;

    // Sprite pixel scale for pictures and headless runs: as given, else 1. A window, unless one
    // is given, takes what its size needs (pixelScaleForOutput).
    float spriteScale() const;
    bool windowed() const { return mScreenshot.empty() && !mHeadless && mSimulate == 0 && mTournament == 0; }
};

// The outcome of reading the command line: run with the options, or stop with an exit code
// after printing the message (help to stdout when the code is 0, else a one-line error).
struct ParseResult {
    Options options;
    bool run = true;
    int exitCode = 0;
    std::string message;
};

ParseResult parseOptions(const std::vector<std::string>& args);
ParseResult parseOptions(int argc, char** argv);

const std::string& helpText();
std::string versionText();  // "mindi VERSION\n"

// The run's configuration from its flags (the page's query in the browser) and the profile
// service's full address (the flag's or the settings file's, already checked): made once at start,
// the same way on the desktop and in the browser, and kept by the run's session.
RunConfig runConfigOf(const Options& o, const std::string& serverUrl);

}  // namespace app
