#include "app/app.h"

#include <SDL.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "ads/ad_settings.h"
#include "ads/ads.h"
#include "ai/tournament.h"
#include "app/art_sprites.h"
#include "app/scenes.h"
#include "app/script.h"
#include "app/settings_file.h"
#include "app/shipped_files.h"
#include "app/simulator.h"
#include "app/table_service_setup.h"
#include "app/window_memory.h"
#include "art/icon.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "mindi/source_fingerprint.h"
#include "online/table_session.h"
#include "platform/audio.h"
#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/disk_cache.h"
#include "platform/engine.h"
#include "platform/frame_loop.h"
#include "platform/input.h"
#include "platform/json.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/web.h"
#include "platform/websocket.h"
#include "screens/progress_notice.h"
#include "wallet/level_settings.h"
#include "wallet/settings.h"

namespace app {

namespace {

using platform::engine;
using platform::Log;

constexpr double FIXED_STEP = 1.0 / 60.0;
constexpr double MAX_FRAME_DT = 0.1;  // after a stall the game slows down rather than jumps
constexpr int LARGE_ALLOCATION = 256 * 1024;

// The --log file: every line, for as long as the run lasts.
class LogFile {
  public:
    bool open(const std::string& path, std::string* why) {
        mFile = Log::openAppendable(path, why);
        if (!mFile) return false;
        mSink = Log::addSink([f = mFile](platform::LogLevel level, const std::string& line) {
            std::fprintf(f, "[%s] %s\n", Log::levelName(level), line.c_str());
        });
        return true;
    }
    ~LogFile() {
        if (mSink) Log::removeSink(mSink);
        if (mFile) std::fclose(mFile);
    }

  private:
    FILE* mFile = nullptr;
    int mSink = 0;
};

// Where prefs.json and mindi.log live. A folder given on the command line must work; the
// default one may not (a read-only home), and the game then runs without a log file. One instance
// of the game holds the folder at a time: a second one plays on without saving, and says so (two
// windows saving over each other would lose one window's progress without a word).
bool setUpDataDir(const Options& o, platform::FolderLock& lock, std::ostream& err) {
    const bool given = !o.mDataDir.empty();
    std::string dir = given ? o.mDataDir : platform::PrefsStore::defaultDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        if (given) {
            err << fmt::format("mindi: cannot use data folder '{}': {}\n", dir,
                               ec ? ec.message() : "not a folder");
            return false;
        }
        err << fmt::format("mindi: warning: cannot create data folder '{}'; progress will not be kept\n",
                           dir);
    } else if (!Log::openFile(dir + "/mindi.log")) {
        err << fmt::format("mindi: warning: cannot write the log file in '{}'\n", dir);
    }
    // Watching the seat play itself, a screenshot and a script must not spend or win the player's
    // chips: without a folder of their own such runs keep their progress in memory only.
    const char* unattended = o.mAutoplay              ? "autoplay"
                             : !o.mScript.empty()     ? "script"
                             : !o.mScreenshot.empty() ? "screenshot"
                                                      : nullptr;
    if (unattended && !given) {
        platform::PrefsStore::instance().open("");
        Log::info(fmt::format("{}: progress is kept in memory only (--data-dir names a folder to keep it)",
                              unattended));
        return true;
    }
    platform::PrefsStore::instance().open(dir + "/prefs.json");
    std::string why;
    bool elsewhere = false;
    if (!lock.acquire(dir, &why, &elsewhere)) {
        if (elsewhere) {
            err << fmt::format("mindi: warning: {}; this one plays without saving\n", why);
            platform::PrefsStore::instance().holdReadOnly(why);
        } else {
            Log::warning("data folder: " + why);  // saves will tell whether the folder is usable
        }
    }
    return true;
}

int runScreenshot(const Options& o, std::ostream& err) {
    std::unique_ptr<platform::OffscreenRenderer> r;
    try {
        r = std::make_unique<platform::OffscreenRenderer>(o.mWidth, o.mHeight,
                                                          platform::resolveFontPath(o.mFont));
    } catch (const platform::RenderError& e) {
        err << "mindi: " << e.what() << "\n";
        return 1;
    }
    engine().advance(o.mScreenshotAt, FIXED_STEP);
    std::string why;
    if (!r->saveScreenshot(o.mScreenshot, why)) {
        err << "mindi: " << why << "\n";
        return 1;
    }
    Log::info(fmt::format("screenshot saved to {}", o.mScreenshot));
    return 0;
}

int finish(ScriptRunner& runner, std::ostream& err) {
    if (runner.state() == ScriptRunner::State::Failed) {
        err << "mindi: " << runner.error() << "\n";
        return runner.exitCode();
    }
    return 0;
}

int runHeadless(const Options& o, std::optional<Script>& script, std::ostream& err) {
    // Pictures for screenshot steps are drawn offscreen, set up on the first one.
    std::unique_ptr<platform::OffscreenRenderer> offscreen;
    auto shot = [&](const std::string& path, std::string& why) {
        if (!offscreen) {
            try {
                offscreen = std::make_unique<platform::OffscreenRenderer>(o.mWidth, o.mHeight,
                                                                          platform::resolveFontPath(o.mFont));
            } catch (const platform::RenderError& e) {
                why = e.what();
                return false;
            }
        }
        return offscreen->saveScreenshot(path, why);
    };
    ScriptRunner runner(std::move(*script), shot);
    // A table with people lives in real time (its turn timer, the others' taps): with a table service
    // the headless clock keeps the wall's pace.
    const bool realTime = online::Kx_TableSession::find() != nullptr;
    const auto began = std::chrono::steady_clock::now();
    while (true) {
        ScriptRunner::State s = runner.poll();
        if (s != ScriptRunner::State::Running || engine().quitRequested()) break;
        engine().step(FIXED_STEP);
        if (realTime) std::this_thread::sleep_until(began + std::chrono::duration<double>(engine().time()));
    }
    return finish(runner, err);
}

// Frames shown and loop steps so far, for bench/window_cost: written to $MINDI_FRAME_STATS
// whenever they changed and the loop is about to rest, or every half second while it draws.
class FrameStatsFile {
  public:
    FrameStatsFile() {
        if (const char* p = std::getenv("MINDI_FRAME_STATS"); p && *p) mPath = p;
    }
    void update(uint64_t presented, uint64_t steps, bool resting) {
        if (mPath.empty() || (presented == mWritten && steps == mStepsWritten)) return;
        Uint64 now = SDL_GetTicks64();
        if (!resting && now < mLastWrite + 500) return;
        mLastWrite = now;
        mWritten = presented;
        mStepsWritten = steps;
        if (FILE* f = std::fopen(mPath.c_str(), "w")) {
            std::fprintf(f, "presented %llu\nsteps %llu\n", static_cast<unsigned long long>(presented),
                         static_cast<unsigned long long>(steps));
            std::fclose(f);
        }
    }

  private:
    std::string mPath;
    uint64_t mWritten = ~uint64_t(0);
    uint64_t mStepsWritten = ~uint64_t(0);
    Uint64 mLastWrite = 0;
};

// The program's icon on the window's title bar and in the task switcher, large enough for a
// high-density screen (the desktop scales it down elsewhere). A window without it still plays.
void addWindowIcon(platform::WindowSettings& ws) {
    try {
        art::Bitmap icon = art::makeIcon(128);
        ws.iconSize = icon.width;
        ws.iconRgba = std::move(icon.rgba);
    } catch (const std::exception& e) {
        Log::warning(std::string("window icon: ") + e.what());
    }
}

// The name the desktop shows for the window, in the language the player reads now.
std::string windowTitle() {
    return platform::tr("Mindi");
}

// The window, opened before anything else is made so the player sees it at once.
std::unique_ptr<platform::WindowRenderer> openWindow(const Options& o, std::ostream& err) {
    platform::WindowSettings ws;
    ws.title = windowTitle();
    ws.width = o.mWidth;
    ws.height = o.mHeight;
    ws.fullscreen = o.mFullscreen;
    ws.fontPath = platform::resolveFontPath(o.mFont);
    ws.renderer = o.mRenderer;
    recallWindow(ws, o.mSizeGiven);
    std::unique_ptr<platform::WindowRenderer> window;
    try {
        window = std::make_unique<platform::WindowRenderer>(ws);
    } catch (const platform::RenderError& e) {
        err << "mindi: " << e.what() << "\n";
        return nullptr;
    }
    return window;
}

// What can wait until the first frame is on screen: the title bar's icon, and the sound device
// (finding out that there is none can take a tenth of a second). Clips loaded and sounds started
// before it opens carry on audibly once it does.
void afterFirstFrame(platform::WindowRenderer& window) {
    platform::WindowSettings icon;
    addWindowIcon(icon);
    window.setIcon(icon.iconSize, icon.iconRgba);
    platform::AudioDevice::instance().open(true);
}

// Building a scene and drawing its first frame leave freed scratch memory (pictures read from the
// cache, layouts) in the middle of the heap; hand it back to the system rather than keep it.
void returnFreedMemory() {
    ::malloc_trim(0);
}

// The window's frame loop. It draws only frames that differ from the one on screen, and
// between frames it sleeps until the next input event or the next moment something is due
// (a routine's wait, a tween's start or end, a script step); while something moves it runs
// at FIXED_STEP. The game clock advances by the real time that passed.
int runWindow(std::unique_ptr<platform::WindowRenderer> window, std::optional<Script>& script,
              std::ostream& err) {
    std::optional<ScriptRunner> runner;
    if (script)
        runner.emplace(std::move(*script), [&](const std::string& path, std::string& why) {
            return window->saveScreenshot(path, why);
        });
    FrameStatsFile stats;
    // A message from the table service wakes the resting loop at once (SDL's queue takes events from
    // any thread).
    platform::WebSocket::setWaker([] {
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    });
    struct WakerCleanup {
        ~WakerCleanup() { platform::WebSocket::setWaker(nullptr); }
    } wakerCleanup;

    constexpr double INF = platform::REST_FOR_EVER;
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    auto seconds = [freq](Uint64 from, Uint64 to) { return static_cast<double>(to - from) / freq; };
    Uint64 last = SDL_GetPerformanceCounter();
    double planned = 0.0;  // how long the loop meant to sleep before this frame
    double dueAt = -1.0;   // the game time it slept towards, if it waited for an event
    bool wokeByEvent = false;
    std::string scene = engine().activeScene();
    // The window's name follows the language, which the settings can switch.
    std::string titleLanguage = platform::currentLanguage();
    bool trimAfterFrame = true;
    Uint64 lastTrim = last;
    const Uint64 TRIM_EVERY = static_cast<Uint64>(freq * 2.0);
    window->pollEvents();
    while (!engine().quitRequested()) {
        Uint64 frameStart = SDL_GetPerformanceCounter();
        if (runner && runner->state() == ScriptRunner::State::Running) {
            // At the end of a script the window stays open for the player.
            if (runner->poll() == ScriptRunner::State::Failed) break;
        }
        if (engine().quitRequested()) break;
        // A sleep the loop chose is game time; a stall beyond it is not made up (the game slows
        // down rather than jumps). A wake-up for something due lands the clock on it.
        double dt = std::min(seconds(last, frameStart), planned + MAX_FRAME_DT);
        if (!wokeByEvent && dueAt >= 0.0) dt = std::max(dt, dueAt - engine().time());
        last = frameStart;
        engine().step(dt);
        if (platform::Keys::pressed(platform::Key::F11)) window->toggleFullscreen();  // from a script
        if (platform::currentLanguage() != titleLanguage) {
            titleLanguage = platform::currentLanguage();
            window->setTitle(windowTitle());
        }
        bool shown = window->renderIfChanged();
        if (shown && window->framesPresented() == 1) {
            stats.update(1, engine().frameCount(), true);
            afterFirstFrame(*window);
        }
        // Pictures first drawn as play goes on leave the copies they were made from behind, freed
        // but kept by the allocator: hand them back now and then while frames are drawn.
        if (shown && !trimAfterFrame && frameStart > lastTrim + TRIM_EVERY) trimAfterFrame = true;
        if (shown && trimAfterFrame) {
            returnFreedMemory();
            trimAfterFrame = false;
            lastTrim = frameStart;
        }
        if (engine().activeScene() != scene) {
            scene = engine().activeScene();
            trimAfterFrame = true;  // once the new scene's first frame is drawn
        }

        const double scriptDue = runner ? runner->nextWakeTime() : platform::REST_FOR_EVER;
        double wait;
        const double slowMove = engine().animating() ? INF : window->nextSlowMove();
        if (slowMove < INF) {
            // Nothing changes but a few slow moves (the title's turning stars): the loop wakes when
            // they have moved by a pixel, going at their pace, or when something is due.
            double due = std::min({engine().nextEventTime(), scriptDue, slowMove});
            if (engine().externalPending()) due = std::min(due, engine().time() + platform::EXTERNAL_POLL);
            wait = std::clamp(due - engine().time(), FIXED_STEP, platform::LONGEST_SLOW_REST);
        } else if (!shown && window->pending()) {
            // Only moves too small to show (a slow spin, a slight pulse): step again soon, but
            // every other frame is enough for them to add up, and never past something due.
            double due = std::min(engine().nextEventTime(), scriptDue);
            if (engine().externalPending()) due = std::min(due, engine().time() + platform::EXTERNAL_POLL);
            wait = std::clamp(due - engine().time(), FIXED_STEP, 2.0 * FIXED_STEP);
        } else {
            wait = platform::restAfterFrame(shown, scriptDue);
        }
        // When resting towards something due, the clock is landed on it at the wake-up.
        dueAt = wait > FIXED_STEP && wait < INF ? engine().time() + wait : -1.0;
        wait -= seconds(frameStart, SDL_GetPerformanceCounter());
        if (wait < 0.0) wait = 0.0;
        stats.update(window->framesPresented(), engine().frameCount(), wait > 0.1);
        planned = wait;
        wokeByEvent = window->waitEvents(wait == INF ? -1.0 : wait);
    }
    rememberWindow(window->geometry());
    return runner ? finish(*runner, err) : 0;
}

}  // namespace

// The deployment's settings file: <data-dir>/settings.json, or else the one shipped with the
// program. Empty when there is none.
std::string findSettingsFile(const std::string& dataDir) {
    std::error_code ec;
    std::string own = dataDir + "/settings.json";
    if (std::filesystem::exists(own, ec)) return own;
    return findShippedFile("settings.json");
}

int runSimulate(const Options& o, const RunConfig& run, std::ostream& out, std::ostream& err) {
    SimulationOptions so;
    so.matches = o.mSimulate;
    so.mode = o.mMode == "hide" ? GameManager::HIDE_MODE : GameManager::CUT_MODE;
    so.seed = run.seed;
    so.speedPercent = run.speedPercent;
    so.online = o.mOnline.value_or(false);
    so.offline = !run.online;
    so.serverUrl = run.serverUrl;
    if (so.online && so.serverUrl.empty()) {
        err << "mindi: --online needs the profile service's address (--server-url)\n";
        return 2;
    }
    SimulationSummary summary = o.mFast ? runFastSimulation(so) : runSimulation(so);
    printSummary(summary, so, out);
    if (!summary.error.empty()) {
        err << "mindi: " << summary.error << "\n";
        return 1;
    }
    return 0;
}

// Matches between computer levels on the match model alone: no scene, no stored progress.
int runTournament(const Options& o, std::ostream& out) {
    ai::TournamentSetup setup;
    setup.pairs = o.mTournament;
    setup.mode = o.mMode == "hide" ? rules::TrumpMode::Hide : rules::TrumpMode::Cut;
    setup.team = *ai::parseLevel(o.mTeam);
    setup.versus = *ai::parseLevel(o.mVersus);
    setup.seed = o.mSeed.value_or(1);
    setup.threads = o.mThreads;
    const ai::TournamentResult r = ai::runTournament(setup);
    out << ai::formatTournament(r);
    return r.illegalCards > 0 ? 1 : 0;
}

int runApp(const Options& o, std::ostream& out, std::ostream& err) {
    if (o.mTournament > 0) return runTournament(o, out);
    platform::Engine::reset();
    platform::Input::install();
    // Leave nothing of the run behind, whichever way it ends (tests call runApp again).
    struct Cleanup {
        ~Cleanup() {
            platform::Engine::reset();
            platform::setLanguage(platform::SOURCE_LANGUAGE);
            platform::AudioClips::setDiskCache("", "");
            Log::closeFile();
            Log::setStderr(false);
        }
    } cleanup;
    Log::setStderr(o.mVerbose);
    LogFile logFile;
    if (std::string why; !o.mLogFile.empty() && !logFile.open(o.mLogFile, &why)) {
        err << fmt::format("mindi: cannot open log file '{}': {}\n", Log::escapeControl(o.mLogFile), why);
        return 2;
    }
    platform::FolderLock dataLock;
    if (!setUpDataDir(o, dataLock, err)) return 2;
    platform::Keys::clear();
    // Damaged settings are named once, at start; the screens then read them quietly.
    platform::engine().setLabelScale(settings::load(true).textScale());
    settings::loadLevels(true);
    // The language: --lang for this run, else the player's choice, else the desktop's.
    platform::setCatalogueFolder(findCatalogueFolder());
    platform::setLanguage(
        platform::chooseLanguage(o.mLang, platform::storedLanguage(), platform::languageFromEnvironment()));

    const std::string settingsFile =
        findSettingsFile(o.mDataDir.empty() ? platform::PrefsStore::defaultDataDir() : o.mDataDir);
    Log::info(settingsFile.empty() ? std::string("settings: none found, using defaults")
                                   : "settings: " + settingsFile);
    std::string fullServerUrl;
    if (!profileServiceUrl(o.mServerUrl, settingsFile, fullServerUrl, err)) return 2;
    // The run's options, made once here; the scenes read them from the run's session.
    const RunConfig run = runConfigOf(o, fullServerUrl);
    Kx_RunSession::install(run);
    struct WebCleanup {
        ~WebCleanup() {
            platform::Web::shutdown();
            platform::WebSocket::shutdown();
        }
    } webCleanup;
    if (o.mSimulate == 0) {
        std::string settingsText, why;
        if (!settingsFile.empty() &&
            !platform::readRegularFile(settingsFile, platform::PrefsStore::MAX_FILE_BYTES, settingsText, why))
            settingsText.clear();  // said once already, by the profile service's reading
        if (!setUpTableService(o, settingsText, settingsFile, err)) return 2;
    }
    platform::AudioDevice::instance().setLogger([](const std::string& line) { Log::info(line); });
    if (o.mSimulate > 0) {
        platform::AudioDevice::instance().open(false);
        return runSimulate(o, run, out, err);
    }

    registerScenes();
    const std::string scene = o.mScene.empty() ? defaultSceneName() : o.mScene;
    if (!engine().hasScene(scene)) {
        std::string known;
        for (const std::string& n : sceneNames()) known += (known.empty() ? "" : ", ") + n;
        err << fmt::format("mindi: unknown scene '{}' (known: {})\n", scene, known);
        return 2;
    }
    std::optional<Script> script;
    if (!o.mScript.empty()) {
        script.emplace();
        std::string why;
        if (!loadScript(o.mScript, *script, why)) {
            err << "mindi: " << why << "\n";
            return 2;
        }
    }

    std::unique_ptr<platform::WindowRenderer> window;
    if (o.windowed()) {
        // Large pictures (a baked sheet read from the cache, a scaled copy) get pages of their own,
        // which go back to the system as soon as they are freed, instead of growing the heap.
        ::mallopt(M_MMAP_THRESHOLD, LARGE_ALLOCATION);
        window = openWindow(o, err);
        if (!window) return 1;
        // Sprites at the scale this window needs, each drawn (or read from the cache of an earlier
        // start) when something first shows it.
        glm::ivec2 px = window->outputSize();
        float scale = o.mScale ? *o.mScale : pixelScaleForOutput(px.x, px.y);
        size_t added = registerArtSprites(scale, platform::defaultCacheDir());
        platform::AudioClips::setDiskCache(platform::defaultCacheDir(), MINDI_SOUND_FINGERPRINT);
        Log::info(fmt::format("loaded {} sprites at pixel scale {:g}", added, scale));
    } else {
        ArtLoadResult art = loadArtSprites(o.spriteScale());
        if (!art.ok()) {
            for (const std::string& e : art.errors) Log::error(e);
            err << fmt::format(
                "mindi: {}{}\n", art.errors.front(),
                art.errors.size() > 1 ? fmt::format(" (and {} more)", art.errors.size() - 1) : "");
            return 1;
        }
        Log::info(fmt::format("loaded {} sprites at pixel scale {:g}", art.loaded, o.spriteScale()));
    }

    // Sound only where a player can hear it (a window opens it after its first frame); headless
    // runs keep the same state silently.
    if (!o.windowed()) platform::AudioDevice::instance().open(false);
    // The ad placements live for the whole run; their identifiers come from the settings file.
    installAds(settingsFile.empty() ? ads::AdSettings{} : ads::loadAdSettings(settingsFile));
    installProgressNotice();
    engine().loadSceneNow(scene);
    if (o.mAutoplay) {
        auto* autoPlayer = platform::SceneObject::create("AutoPlayer");
        autoPlayer->dontDestroyOnLoad();
        autoPlayer->addComponent<AutoPlayer>();
    }
    if (!o.mScreenshot.empty()) return runScreenshot(o, err);
    if (o.mHeadless) return runHeadless(o, script, err);
    return runWindow(std::move(window), script, err);
}

}  // namespace app
