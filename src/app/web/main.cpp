// The browser build's program: the same start as the desktop (options, store, scenes, ads), with
// the page's canvas, pointer, keyboard, Web Audio, fetch and localStorage underneath, and the
// browser's animation frames as the frame loop.
//
// The page turns its query (?seed=, ?mode=, ?autoplay=1, ?script=, ?scene=) into the desktop's
// flags and puts its files under /site (settings, the atlas layout, a script) and the player's
// store under /data, which the page keeps in localStorage.
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "ads/ad_settings.h"
#include "ads/ads.h"
#include "ai/nets.h"
#include "app/options.h"
#include "app/scenes.h"
#include "app/script.h"
#include "app/settings_file.h"
#include "app/table_service_setup.h"
#include "app/web/accessible.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/audio_source.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/language.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/web/page.h"
#include "platform/web/render_web.h"
#include "platform/websocket.h"
#include "screens/decorations.h"
#include "screens/progress_notice.h"
#include "wallet/level_settings.h"
#include "wallet/settings.h"

namespace {

using platform::engine;
using platform::Log;

constexpr double FIXED_STEP = 1.0 / 60.0;
constexpr double MAX_FRAME_DT = 0.1;  // after a stall the game slows down rather than jumps
constexpr double INF = std::numeric_limits<double>::infinity();
// While a web reply is on its way, look for it this often.
constexpr double EXTERNAL_POLL = 0.01;
constexpr const char* STORE_PATH = "/data/prefs.json";
constexpr const char* SETTINGS_PATH = "/site/settings.json";
constexpr const char* ATLAS_PATH = "/site/atlas.json";
constexpr const char* LOCALE_PATH = "/site/locale";

struct Program {
    std::unique_ptr<platform::WebRenderer> renderer;
    std::optional<app::ScriptRunner> runner;
    bool manualClock = false;  // tests step the clock themselves (mindi_advance)
    bool begun = false;        // the scene is loaded and the frame loop runs
    std::string scene;
    std::string language;      // chosen at the start; shown from the beginning on
    std::string pageLanguage;  // the one the page was last told of (its lang, the tab's name)
    bool autoplay = false;
    double lastFrameMs = 0.0;
    bool stopped = false;
    // The page holds the game (a phone held upright shows a prompt to turn it): no frames, and the
    // game's clock stands still until it lets go.
    bool paused = false;
    // The loop sleeps (no animation frames) while nothing moves and nothing is due, as the
    // desktop's window loop does; a touch, a key or the due moment wakes it.
    bool sleeping = false;
    long wakeTimer = 0;
    double planned = 0.0;  // how long the loop meant to wait before this frame
    double dueAt = -1.0;   // the game time it slept towards, if it waited for an event
    bool wokeByEvent = false;
    // The frames the loop ran and the time they took on the page's thread (step and draw).
    uint64_t loopFrames = 0;
    double loopMs = 0.0;
    double loopMaxMs = 0.0;
    std::string answer;  // mindi_query's reply, kept until the next call
    // The least size of a control a touch reaches, in CSS pixels (a finger's width on a touch
    // screen, none for a mouse): the page says which, the letterbox turns it into design units.
    float fingerCss = 0.0f;
};

Program& program() {
    static Program p;
    return p;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The baked sprites: names, sizes and the scale they were drawn at. Their pixels stay with the page.
bool loadAtlasSprites(std::string& error) {
    auto doc = nlohmann::json::parse(readFile(ATLAS_PATH), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc["sprites"].is_object() || !doc["scale"].is_number()) {
        error = "the baked art's layout is missing or malformed";
        return false;
    }
    const float scale = doc["scale"].get<float>();
    size_t loaded = 0;
    for (auto& [name, v] : doc["sprites"].items()) {
        if (!v.is_array() || v.size() != 5 || !v[3].is_number_integer() || !v[4].is_number_integer()) {
            error = fmt::format("the baked art's entry for '{}' is malformed", name);
            return false;
        }
        platform::Sprites::add(platform::Sprites::make(name, v[3].get<int>(), v[4].get<int>(), {}, scale));
        ++loaded;
    }
    Log::info(fmt::format("loaded {} sprites at pixel scale {:g}", loaded, scale));
    return true;
}

void stop(const std::string& why) {
    Program& p = program();
    if (p.stopped) return;
    p.stopped = true;
    emscripten_cancel_main_loop();
    if (!why.empty()) Log::error(why);
    mindi_quit();
}

// One step of the game's clock with the script before it, as the desktop's loops do.
bool step(double dt) {
    Program& p = program();
    if (p.runner && p.runner->state() == app::ScriptRunner::State::Running) {
        if (p.runner->poll() == app::ScriptRunner::State::Failed) {
            stop("mindi: " + p.runner->error());
            return false;
        }
    }
    if (engine().quitRequested()) {
        stop("");
        return false;
    }
    engine().step(dt);
    // The page follows the language the game shows (the settings can switch it).
    if (platform::currentLanguage() != p.pageLanguage) {
        p.pageLanguage = platform::currentLanguage();
        mindi_show_language(p.pageLanguage.c_str(), platform::tr("Mindi").c_str());
    }
    return true;
}

void wake(bool byEvent);

void wakeOnTimer(void*) {
    program().wakeTimer = 0;
    wake(false);
}

// No animation frames until `seconds` have passed (or for ever) or a touch comes.
void sleepFor(double seconds) {
    Program& p = program();
    p.sleeping = true;
    emscripten_pause_main_loop();
    if (seconds < INF) p.wakeTimer = emscripten_set_timeout(wakeOnTimer, seconds * 1000.0, nullptr);
}

void wake(bool byEvent) {
    Program& p = program();
    if (!p.sleeping || p.stopped || p.paused) return;
    p.sleeping = false;
    p.wokeByEvent = byEvent;
    if (p.wakeTimer) emscripten_clear_timeout(p.wakeTimer);
    p.wakeTimer = 0;
    emscripten_resume_main_loop();
}

void frame() {
    Program& p = program();
    if (p.stopped) return;
    try {
        if (p.manualClock) {
            p.renderer->renderIfChanged();
            return;
        }
        const double start = emscripten_get_now();
        // A sleep the loop chose is game time; a stall beyond it is not made up (the game slows
        // down rather than jumps). A wake-up for something due lands the clock on it.
        double dt = std::min(std::max(0.0, (start - p.lastFrameMs) / 1000.0), p.planned + MAX_FRAME_DT);
        if (!p.wokeByEvent && p.dueAt >= 0.0) dt = std::max(dt, p.dueAt - engine().time());
        p.lastFrameMs = start;
        p.wokeByEvent = false;
        if (!step(dt)) return;
        const bool shown = p.renderer->renderIfChanged();
        const double spentMs = emscripten_get_now() - start;
        ++p.loopFrames;
        p.loopMs += spentMs;
        p.loopMaxMs = std::max(p.loopMaxMs, spentMs);

        p.dueAt = -1.0;
        if (shown || engine().animating()) {
            p.planned = FIXED_STEP;  // the next animation frame
            return;
        }
        double next = engine().nextEventTime();
        if (p.runner && p.runner->state() == app::ScriptRunner::State::Running)
            next = std::min(next, p.runner->nextWakeTime());
        if (engine().externalPending()) next = std::min(next, engine().time() + EXTERNAL_POLL);
        const double wait = std::max(next - engine().time(), FIXED_STEP);
        if (next < INF) p.dueAt = next;
        p.planned = wait;
        // Within a couple of frames the animation frames themselves are the better clock.
        if (wait > 2 * FIXED_STEP)
            sleepFor(wait == INF ? INF : wait - (emscripten_get_now() - start) / 1000.0);
    } catch (const std::exception& e) {
        stop(fmt::format("mindi: {}", e.what()));
    }
}

int start(const app::Options& o) {
    platform::Engine::reset();
    platform::Input::install();
    Log::addSink([](platform::LogLevel level, const std::string& line) {
        mindi_log(level == platform::LogLevel::Info      ? 0
                  : level == platform::LogLevel::Warning ? 1
                                                         : 2,
                  line.c_str());
    });
    if (!o.mScreenshot.empty() || o.mSimulate > 0 || o.mHeadless || !o.mDataDir.empty()) {
        Log::error("mindi: the page takes only seed, mode, autoplay, script and scene");
        return 2;
    }
    // A page opened with ?autoplay=1 or ?script= plays by itself: anyone may send such a link,
    // and it must not spend or win the player's chips. Its progress is kept in memory only, as
    // the desktop keeps an --autoplay run's.
    if (o.mAutoplay || !o.mScript.empty()) {
        platform::PrefsStore::instance().open("");
        Log::info(fmt::format("{}: progress is kept in memory only (the page was opened with ?{})",
                              o.mAutoplay ? "autoplay" : "script", o.mAutoplay ? "autoplay=1" : "script="));
    } else {
        platform::PrefsStore::instance().open(STORE_PATH);
    }
    Log::info(std::string("settings: ") + SETTINGS_PATH);
    platform::Keys::clear();
    // Damaged settings are named once, at start; the screens then read them quietly.
    platform::engine().setLabelScale(settings::load(true).textScale());
    settings::loadLevels(true);
    // The language: ?lang= for this visit, else the player's choice, else the browser's; the page
    // fetches its fonts and catalogue before the game begins.
    {
        char tags[512] = "";
        mindi_browser_languages(tags, sizeof tags);
        std::vector<std::string> list;
        std::stringstream split(tags);
        for (std::string tag; std::getline(split, tag, ',');) list.push_back(tag);
        platform::setCatalogueFolder(LOCALE_PATH);
        program().language =
            platform::chooseLanguage(o.mLang, platform::storedLanguage(), platform::languageFromList(list));
        platform::prepareLanguage(program().language, nullptr);
    }
    std::string serverUrl;
    if (!o.mServerUrl.empty()) {
        std::string why = app::serverUrlProblem(o.mServerUrl);
        if (why.empty() && !Constants::serverUrlFrom(o.mServerUrl, serverUrl)) why = "not an address";
        if (!why.empty()) {
            Log::error(fmt::format("mindi: '{}' is not a usable profile service address: {}",
                                   Log::escapeControl(o.mServerUrl.substr(0, 200)), why));
            return 2;
        }
    }
    // The run's options, made once here as the desktop makes them; the scenes read them from the
    // run's session.
    RunConfig run = app::runConfigOf(o, serverUrl);
    run.askBeforeLeaving = true;  // a page cannot close itself
    Kx_RunSession::install(run);
    // The table service of PLAY WITH FRIENDS, from the page's settings (or the query's flag).
    {
        std::ostringstream said;
        const bool usable = app::setUpTableService(o, readFile(SETTINGS_PATH), SETTINGS_PATH, said);
        if (!said.str().empty()) Log::warning(said.str().substr(0, said.str().find('\n')));
        if (!usable) return 2;
    }
    // A table service's message wakes a resting page, as a touch does (the table moves on by itself).
    platform::WebSocket::setWaker([] { wake(true); });
    platform::AudioDevice::instance().setLogger([](const std::string& line) { Log::info(line); });

    app::registerScenes();
    const std::string scene = o.mScene.empty() ? app::defaultSceneName() : o.mScene;
    if (!engine().hasScene(scene)) {
        Log::error(fmt::format("mindi: unknown scene '{}'", scene));
        return 2;
    }
    Program& p = program();
    if (!o.mScript.empty()) {
        app::Script script;
        std::string why;
        if (!app::loadScript(o.mScript, script, why)) {
            Log::error("mindi: " + why);
            return 2;
        }
        p.runner.emplace(std::move(script), [](const std::string& name, std::string& why) {
            return program().renderer->saveScreenshot(name, why);
        });
    }
    p.scene = scene;
    p.autoplay = o.mAutoplay;
    platform::AudioDevice::instance().open(true);
    return 0;
}

// The rest of the start, once the page has the art and the font: the scene and the frame loop.
// splashShown: how long the page has already shown the splash, which the game's splash continues.
int begin(double splashShown) {
    Program& p = program();
    std::string why;
    if (!loadAtlasSprites(why)) {
        Log::error("mindi: " + why);
        return 1;
    }
    installAds(ads::loadAdSettings(SETTINGS_PATH));
    platform::setLanguage(p.language);
    p.renderer = std::make_unique<platform::WebRenderer>();
    installProgressNotice();
    engine().loadSceneNow(p.scene);
    if (auto* timer = engine().findComponent<loading>(true); timer && splashShown > 0.0) {
        timer->setShownBefore(splashShown);
        // The page's star has turned meanwhile; the game's goes on from there.
        if (platform::SceneObject* star = engine().findObject("SplashStar", true))
            if (auto* spin = star->getComponent<Rotate>())
                star->setLocalEulerAngles(
                    {0.0f, 0.0f, static_cast<float>(std::fmod(splashShown * spin->speed * 100.0, 360.0))});
    }
    if (p.autoplay) {
        auto* autoPlayer = platform::SceneObject::create("AutoPlayer");
        autoPlayer->dontDestroyOnLoad();
        autoPlayer->addComponent<AutoPlayer>();
    }
    p.begun = true;
    return 0;
}

// An object's box on the page in CSS pixels (its picture, else its tap area), for tests that
// touch it where the player would.
// The finger's width in design units at the canvas's size now.
void fitFinger() {
    const float scale = platform::Letterbox::fit(mindi_canvas_width(), mindi_canvas_height()).scale;
    const float dpr = static_cast<float>(std::max(0.1, mindi_device_pixel_ratio()));
    const float design = scale > 0.0f ? program().fingerCss * dpr / scale : 0.0f;
    platform::Input::setLeastTouchSize({design, design});
}

// What a touch at a point of the page (CSS pixels) reaches.
nlohmann::json touchAt(const std::string& where) {
    float x = 0.0f, y = 0.0f;
    if (std::sscanf(where.c_str(), "%f %f", &x, &y) != 2) return {{"error", "hit wants two numbers"}};
    const float dpr = static_cast<float>(std::max(0.1, mindi_device_pixel_ratio()));
    const glm::vec2 design =
        platform::Letterbox::fit(mindi_canvas_width(), mindi_canvas_height()).toDesign({x * dpr, y * dpr});
    platform::SceneObject* o = platform::Input::hitTest(design);
    return {{"object", o ? nlohmann::json(o->name()) : nlohmann::json(nullptr)}};
}

nlohmann::json objectInfo(const std::string& name) {
    nlohmann::json out = {{"name", name}, {"found", false}};
    platform::SceneObject* o = engine().findObject(name, true);
    if (!o) return out;
    out["found"] = true;
    out["active"] = o->activeInHierarchy();
    glm::vec2 size{0.0f};
    if (auto* img = o->getComponent<platform::Image>()) size = img->size();
    if (auto* tap = o->getComponent<platform::TapHandler>(); tap && (size.x <= 0 || size.y <= 0))
        size = tap->hitSize();
    const platform::Letterbox& lb = program().renderer->letterbox();
    const double dpr = std::max(0.1, mindi_device_pixel_ratio());
    glm::vec2 lo{INFINITY}, hi{-INFINITY};
    for (glm::vec2 c :
         {glm::vec2(-0.5f, -0.5f), glm::vec2(0.5f, -0.5f), glm::vec2(0.5f, 0.5f), glm::vec2(-0.5f, 0.5f)}) {
        glm::vec2 px = lb.toPixels(platform::Input::toDesign(o, c * size)) / static_cast<float>(dpr);
        lo = glm::min(lo, px), hi = glm::max(hi, px);
    }
    out["rect"] = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    if (auto* text = o->getComponent<platform::Text>()) out["text"] = text->mText;
    return out;
}

}  // namespace

extern "C" {

// A clip the page's sound worker synthesised: the first scene then finds it made, and its first
// frame does not wait for the music to be synthesised here.
EMSCRIPTEN_KEEPALIVE void mindi_preload_sound(const char* name, const int16_t* samples, int frames,
                                              int channels, int rate) {
    if (!name || !samples || frames < 0 || channels < 1 || program().stopped) return;
    platform::PcmClip pcm;
    pcm.sampleRate = rate;
    pcm.channels = channels;
    pcm.samples.assign(samples, samples + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    platform::AudioClips::preload(name, pcm);
}

// A clip the page will hand over later (mindi_preload_sound): the scenes do not make it themselves.
EMSCRIPTEN_KEEPALIVE void mindi_expect_sound(const char* name) {
    if (name) platform::AudioClips::expect(name);
}

// The Master's networks, fetched by the page apart from the program.
EMSCRIPTEN_KEEPALIVE void mindi_nets(const uint8_t* bytes, int size) {
    std::string why;
    if (size > 0 && ai::installShippedNets(bytes, static_cast<size_t>(size), why))
        Log::info(fmt::format("networks: {} bytes", size));
    else
        Log::warning(fmt::format("networks: not loaded ({}); the Master plays without them", why));
}

// The page has the art and the font: the game begins. splashShown: seconds the page has shown the
// splash already.
EMSCRIPTEN_KEEPALIVE void mindi_begin(double splashShown) {
    Program& p = program();
    if (p.begun || p.stopped) return;
    int code = 1;
    try {
        code = begin(std::isfinite(splashShown) ? splashShown : 0.0);
    } catch (const std::exception& e) {
        Log::error(fmt::format("mindi: {}", e.what()));
    }
    if (code != 0) {
        stop("");
        return;
    }
    p.lastFrameMs = emscripten_get_now();
    // The browser calls frame() before each repaint.
    emscripten_set_main_loop(frame, 0, false);
    if (p.paused) {
        emscripten_pause_main_loop();
        p.sleeping = true;
    }
}

// Pointer input in canvas device pixels: phase 0 down, 1 move, 2 up.
EMSCRIPTEN_KEEPALIVE void mindi_pointer(int phase, float x, float y) {
    glm::vec2 design = platform::Letterbox::fit(mindi_canvas_width(), mindi_canvas_height()).toDesign({x, y});
    // 0 down, 1 move, 2 up; 3 a mouse hovering with no button down, 4 leaving the page.
    if (phase == 0)
        platform::Input::pointerDown(design);
    else if (phase == 1)
        platform::Input::pointerMove(design);
    else if (phase == 3)
        platform::Input::pointerHover(design);
    else if (phase == 4)
        platform::Input::pointerLeave();
    else
        platform::Input::pointerUp(design);
    wake(true);
}

// A screen reader's button for a control of the canvas (or a card of the hand) was pressed.
EMSCRIPTEN_KEEPALIVE int mindi_activate(const char* object) {
    Program& p = program();
    if (!p.begun || p.stopped || p.paused || !object) return 0;
    const bool done = app::web::activate(object);
    if (done) wake(true);
    return done ? 1 : 0;
}

// Esc, or the browser's back gesture.
EMSCRIPTEN_KEEPALIVE void mindi_back() {
    platform::Input::pressBack();
    wake(true);
}

// A key beyond the back key, by the name the game gives it ("Left", "Enter", "S", ...).
EMSCRIPTEN_KEEPALIVE void mindi_key(const char* name) {
    std::optional<platform::Key> key = platform::Keys::fromName(name ? name : "");
    if (!key || *key == platform::Key::F11) return;  // full screen is the browser's own
    platform::Keys::press(*key);
    wake(true);
}

// The next frame draws the whole canvas (a resize, a page shown again).
EMSCRIPTEN_KEEPALIVE void mindi_invalidate() {
    if (program().renderer) program().renderer->invalidate();
    fitFinger();
    wake(true);
}

// Whether the player has a keyboard: the page says none on a bare touch screen until a key is
// pressed; the screens show their keys' hints only where there is one.
EMSCRIPTEN_KEEPALIVE void mindi_keyboard(int present) {
    if (platform::Keys::keyboard() == (present != 0)) return;
    platform::Keys::setKeyboard(present != 0);
    wake(true);
}

// A touch screen: every control answers to touches within a finger's width (CSS pixels) of its
// middle, however small it is drawn; 0 for a mouse.
EMSCRIPTEN_KEEPALIVE void mindi_finger(float cssPixels) {
    program().fingerCss = std::max(0.0f, cssPixels);
    fitFinger();
}

// The page holds the game, or lets it go on from where it stood (the time held is not game time).
EMSCRIPTEN_KEEPALIVE void mindi_pause(int on) {
    Program& p = program();
    if (p.stopped || p.paused == (on != 0)) return;
    if (on) {
        if (p.begun && !p.sleeping) emscripten_pause_main_loop();
        if (p.wakeTimer) emscripten_clear_timeout(p.wakeTimer);
        p.wakeTimer = 0;
        p.sleeping = true;
        p.paused = true;
        return;
    }
    p.paused = false;
    p.lastFrameMs = emscripten_get_now();
    p.planned = 0.0;
    p.dueAt = -1.0;
    if (p.begun) wake(true);
}

// Tests: takes the clock off the animation frames, or runs it on by fixed steps and draws.
EMSCRIPTEN_KEEPALIVE void mindi_set_manual_clock(int on) {
    program().manualClock = on != 0;
    program().lastFrameMs = emscripten_get_now();
    wake(true);
}

EMSCRIPTEN_KEEPALIVE double mindi_advance(double seconds) {
    Program& p = program();
    if (!p.begun || p.stopped || !std::isfinite(seconds) || seconds < 0) return engine().time();
    try {
        const long steps = std::lround(seconds / FIXED_STEP);
        for (long i = 0; i < steps; ++i)
            if (!step(FIXED_STEP)) break;
        if (!p.stopped) p.renderer->renderIfChanged();
    } catch (const std::exception& e) {
        stop(fmt::format("mindi: {}", e.what()));
    }
    return engine().time();
}

// The page's own words (web/shell/boot.js: loading, the prompt to turn the phone, the end of a
// visit, a failed start, the screen reader's), in the player's language once the game runs (before
// it the page has its own table of them, which web/site.mjs takes from po/). The catalogue's
// template collects them from the page itself.
EMSCRIPTEN_KEEPALIVE const char* mindi_page_text(const char* english, const char* why, const char* percent) {
    static std::string text;
    const char* msgid = english ? english : "";  // a variable: no text for the catalogue here
    text = platform::tr(msgid, {{"why", why ? why : ""}, {"percent", percent ? percent : ""}});
    return text.c_str();
}

// Tests and the page ask about the game: "state", or "object NAME". The reply is JSON.
EMSCRIPTEN_KEEPALIVE const char* mindi_query(const char* request) {
    Program& p = program();
    const std::string q = request ? request : "";
    nlohmann::json out;
    if (q.rfind("object ", 0) == 0 && p.renderer) {
        out = objectInfo(q.substr(7));
    } else if (q.rfind("hit ", 0) == 0 && p.begun) {
        out = touchAt(q.substr(4));
    } else if (q == "a11y" && p.begun && !p.stopped) {
        out = app::web::describe();
    } else {
        out = {{"scene", engine().activeScene()},
               {"time", engine().time()},
               {"frames", engine().frameCount()},
               {"stopped", p.stopped},
               {"sleeping", p.sleeping},
               {"paused", p.paused},
               // Game time of the next timed wake-up the loop knows of; -1 when nothing is due.
               {"dueAt", p.dueAt}};
        out["loop"] = {{"frames", p.loopFrames}, {"ms", p.loopMs}, {"maxMs", p.loopMaxMs}};
        if (p.runner)
            out["script"] = p.runner->state() == app::ScriptRunner::State::Running    ? "running"
                            : p.runner->state() == app::ScriptRunner::State::Failed   ? "failed"
                            : p.runner->state() == app::ScriptRunner::State::Finished ? "finished"
                                                                                      : "quit";
        if (p.renderer) {
            const platform::WebRenderStats& s = p.renderer->stats();
            out["render"] = {{"frames", s.frames},
                             {"drawnFrames", s.drawnFrames},
                             {"fullFrames", s.fullFrames},
                             {"ops", s.ops},
                             {"lastDrawnOps", s.lastDrawnOps},
                             {"lastDirtyShare", s.lastDirtyShare},
                             {"spriteHandles", s.spriteHandles},
                             {"textHandles", s.textHandles}};
        }
    }
    p.answer = out.dump();
    return p.answer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    app::ParseResult parsed = app::parseOptions(argc, argv);
    if (!parsed.run) {
        Log::addSink([](platform::LogLevel, const std::string& line) { mindi_log(2, line.c_str()); });
        Log::error(parsed.message);
        mindi_quit();
        return parsed.exitCode;
    }
    int code = 0;
    try {
        code = start(parsed.options);
    } catch (const std::exception& e) {
        Log::error(fmt::format("mindi: {}", e.what()));
        code = 1;
    }
    if (code != 0) {
        program().stopped = true;
        mindi_quit();
        return code;
    }
    // main() returns and the page lives on; it calls mindi_begin() once the art is in.
    return 0;
}
