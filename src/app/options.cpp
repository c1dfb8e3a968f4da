/*
 * Turns the command line into an Options value, or into a message with an exit code. parseOptions
 * walks the arguments once, finds each name in a static table and lets that entry's function check
 * the text and store it, so a repeated flag keeps its last value. The first problem ends the parse
 * through fail(). Rules that tie several flags together are checked after the walk, when the order
 * of the flags no longer matters. runConfigOf then picks out the part of the options that a run's
 * session needs.
 */
#include "app/options.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "ai/levels.h"
#include "app/settings_file.h"
#include "cards/constants.h"
#include "mindi/build_info.h"
#include "online/friends_screen.h"
#include "online/table_address.h"
#include "platform/language.h"
#include "platform/log.h"
#include "wallet/settings.h"

namespace app {

namespace {

// Written by hand, not built from the table in flags(), so a new flag has to be added in both
// places. The defaults quoted here (1280x720, 0.5 seconds, 1 thread) repeat the initial values in
// Options and must change with them.
const std::string HELP =
    "mindi - the four-seat card game in which the tens decide the match\n"
    "\n"
    "usage: mindi [options]\n"
    "\n"
    "  --help                 show this text\n"
    "  --version              print the version and exit\n"
    "  --data-dir DIR         where prefs.json and mindi.log live\n"
    "  --seed N               seed the random source (a reproducible run)\n"
    "  --server-url URL       the profile service (https://...)\n"
    "  --online / --offline   use the profile service, or never touch the network\n"
    "  --table-server URL     the table service, for PLAY WITH FRIENDS (wss://..., or ws:// to\n"
    "                         this machine)\n"
    "  --table-code CODE      open PLAY WITH FRIENDS with a private table's code to join\n"
    "  --verbose              also write the log to stderr\n"
    "  --log FILE             keep every log line in FILE too\n"
    "  --fullscreen           start in fullscreen (F11 toggles)\n"
    "  --renderer KIND        how the window draws: software (default) or accelerated\n"
    "  --scene NAME           start in another scene\n"
    "  --size WxH             window or picture size in pixels (default 1280x720)\n"
    "  --scale N              sprite pixel scale (default: what the window needs, 1 otherwise)\n"
    "  --font PATH            the TrueType font for labels (or set MINDI_FONT)\n"
    "  --screenshot FILE      draw one frame without a window, save it as PNG, exit\n"
    "  --at SECONDS           ... after this much game time (default 0.5)\n"
    "  --script FILE          run steps: wait S, tap NAME, back, key KEY, screenshot FILE, quit\n"
    "  --headless             no window (with --script or --simulate)\n"
    "  --autoplay             your seat plays by itself (to watch a match, or for screenshots);\n"
    "                         progress is kept only with --data-dir\n"
    "  --simulate N           play N matches headless and print a summary\n"
    "  --fast                 ... on the match model alone, no scene: the computer seats' rules\n"
    "                         at all four seats\n"
    "  --mode cut|hide        the trump mode for --simulate and --tournament\n"
    "  --tournament N         play N duplicate pairs of matches between two computer levels\n"
    "                         (each deal twice, the teams swapped) and print the results\n"
    "  --team LEVEL           ... the level of one team: Classic, Strong, Expert or Master\n"
    "  --versus LEVEL         ... the level of the other team\n"
    "  --threads T            ... play on T threads (default 1)\n"
    "  --speed 1|1.5|2|3      the table's animation speed for this run (the stored setting stays)\n"
    "  --lang CODE            the language for this run: en, hi, gu or mr (the stored setting stays)\n";

// Accepts the text only when the whole of it is a number: from_chars stops at the first character
// it cannot use, so "12x" leaves p short of e. It takes no leading space or plus sign, and reports
// overflow through ec. An out-of-range number is still written to out, so callers read into a
// local and copy it only on success.
bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && !s.empty() && out >= lo && out <= hi;
}

// Covers the full unsigned 64-bit range. from_chars takes no minus sign for an unsigned type, so
// "-1" is refused rather than wrapped to a huge number.
bool parseU64(const std::string& s, uint64_t& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && !s.empty();
}

// strtod skips leading blanks by itself, so the first character is tested beforehand. The end
// check refuses trailing text, and isfinite refuses "inf", "nan" and overflows such as "1e999".
// The decimal point strtod expects depends on the C locale in force.
bool parseDouble(const std::string& s, double& out) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// One row of the option table. The functions capture nothing and write only to the Options they
// are handed, so one shared table serves every parse.
struct Flag {
    const char* name;
    // Decides whether parseOptions uses up the following argument. When true, apply gets a value
    // that is not empty; when false it gets an empty string.
    bool takesValue;
    // Returns an error text (without the "mindi: " prefix) or empty.
    std::function<std::string(Options&, const std::string&)> apply;
};

// The flag comes first in the parameters although the message shows the value first. The value is
// inserted as it stands, so a caller that wants control characters escaped does that before the
// call.
std::string badValue(const std::string& flag, const std::string& value, const char* expected) {
    return fmt::format("bad value '{}' for {}: expected {}", value, flag, expected);
}

// Built on the first call and kept until the program ends, which lets parseOptions hold a pointer
// to an entry. Names must stay unique: the lookup does not stop at a match, so a second entry of
// the same name would win.
const std::vector<Flag>& flags() {
    static const std::vector<Flag> table = {
        {"--data-dir", true,
         [](Options& o, const std::string& v) {
             o.mDataDir = v;
             return std::string();
         }},
        {"--seed", true,
         [](Options& o, const std::string& v) {
             // 0 is a valid seed, so the optional in Options tells "no seed given" apart from it.
             uint64_t n = 0;
             if (!parseU64(v, n)) return badValue("--seed", v, "a whole number of 0 or more");
             o.mSeed = n;
             return std::string();
         }},
        {"--server-url", true,
         [](Options& o, const std::string& v) {
             // Tested before anything else, so that an overlong address is reported by its length
             // and not echoed in the message.
             if (v.size() > MAX_SERVER_URL_LENGTH)
                 return fmt::format("bad value for --server-url: {} characters long, at most {}", v.size(),
                                    MAX_SERVER_URL_LENGTH);
             bool https = v.rfind("https://", 0) == 0 && v.size() > 8;
             bool http = v.rfind("http://", 0) == 0 && v.size() > 7;
             if (!https && !http)
                 return badValue("--server-url", platform::Log::escapeControl(v), "an https:// address");
             // The prefix test lets both schemes through; serverUrlProblem has the final word, and
             // a text from it that is not empty is the reason for refusing.
             if (std::string why = serverUrlProblem(v); !why.empty())
                 return fmt::format("bad value '{}' for --server-url: {}", platform::Log::escapeControl(v),
                                    why);
             o.mServerUrl = v;
             return std::string();
         }},
        {"--table-server", true,
         [](Options& o, const std::string& v) {
             // The resulting URL serves only as a test here, and the address is stored as typed.
             // The message quotes at most its first 200 characters.
             std::string why;
             if (online::tableServerUrl(v, &why).empty())
                 return fmt::format("bad value '{}' for --table-server: {}",
                                    platform::Log::escapeControl(v.substr(0, 200)), why);
             o.mTableServer = v;
             return std::string();
         }},
        {"--table-code", true,
         [](Options& o, const std::string& v) {
             // The length is taken after codeCharacters has been applied, not from the typed text.
             // The stored code is that same result, so mTableCode is either empty or six
             // characters long.
             if (online::codeCharacters(v).size() != 6)
                 return badValue("--table-code", platform::Log::escapeControl(v.substr(0, 40)),
                                 "a table's code of six characters");
             o.mTableCode = online::codeCharacters(v);
             return std::string();
         }},
        {"--online", false,
         [](Options& o, const std::string&) {
             // mOnline has three states: true, false and not given. This flag and --offline
             // overwrite each other here, so giving both is caught after the loop.
             o.mOnline = true;
             return std::string();
         }},
        {"--offline", false,
         [](Options& o, const std::string&) {
             o.mOnline = false;
             return std::string();
         }},
        {"--verbose", false,
         [](Options& o, const std::string&) {
             o.mVerbose = true;
             return std::string();
         }},
        {"--fullscreen", false,
         [](Options& o, const std::string&) {
             o.mFullscreen = true;
             return std::string();
         }},
        {"--renderer", true,
         [](Options& o, const std::string& v) {
             // The parser writes straight into the options. Should a failed call leave something
             // there, it is dropped, because fail() returns a result with fresh options.
             if (!platform::parseRendererKind(v, o.mRenderer))
                 return badValue("--renderer", v, "software or accelerated");
             return std::string();
         }},
        {"--screenshot", true,
         [](Options& o, const std::string& v) {
             o.mScreenshot = v;
             return std::string();
         }},
        {"--at", true,
         [](Options& o, const std::string& v) {
             double s = 0;
             if (!parseDouble(v, s) || s < 0 || s > 3600)
                 return badValue("--at", v, "seconds from 0 to 3600");
             o.mScreenshotAt = s;
             // Needed because "--at 0.5" cannot be told from the default by its value, and --at
             // without --screenshot has to be refused.
             o.mAtGiven = true;
             return std::string();
         }},
        {"--scene", true,
         [](Options& o, const std::string& v) {
             // Any name is accepted at this point; the text is not compared with the scenes the
             // engine knows.
             o.mScene = v;
             return std::string();
         }},
        {"--size", true,
         [](Options& o, const std::string& v) {
             // Splits at the first lower-case x: "1920x1080" gives "1920" and "1080". A second x
             // stays in the height part, where parseInt refuses it. The upper bound of 8192 means
             // the casts to int lose nothing.
             auto x = v.find('x');
             long long w = 0, h = 0;
             if (x == std::string::npos || !parseInt(v.substr(0, x), 16, 8192, w) ||
                 !parseInt(v.substr(x + 1), 16, 8192, h))
                 return badValue("--size", v, "WIDTHxHEIGHT, each from 16 to 8192");
             o.mWidth = static_cast<int>(w);
             o.mHeight = static_cast<int>(h);
             o.mSizeGiven = true;
             return std::string();
         }},
        {"--scale", true,
         [](Options& o, const std::string& v) {
             double s = 0;
             // The art refuses anything above 8; a huge scale would also ask for gigabytes.
             if (!parseDouble(v, s) || s <= 0 || s > 8)
                 return badValue("--scale", v, "a number above 0, at most 8");
             // Left unset when the flag is absent, so a window can tell "choose for me" from a
             // scale of 1 asked for by name; spriteScale() turns unset into 1.
             o.mScale = static_cast<float>(s);
             return std::string();
         }},
        {"--script", true,
         [](Options& o, const std::string& v) {
             o.mScript = v;
             return std::string();
         }},
        {"--headless", false,
         [](Options& o, const std::string&) {
             o.mHeadless = true;
             return std::string();
         }},
        {"--fast", false,
         [](Options& o, const std::string&) {
             o.mFast = true;
             return std::string();
         }},
        {"--autoplay", false,
         [](Options& o, const std::string&) {
             o.mAutoplay = true;
             return std::string();
         }},
        {"--font", true,
         [](Options& o, const std::string& v) {
             o.mFont = v;
             return std::string();
         }},
        {"--mode", true,
         [](Options& o, const std::string& v) {
             // Kept as text, with empty meaning not given. runConfigOf turns it into the game's
             // constant and relies on these two words being the only ones let in.
             if (v != "cut" && v != "hide") return badValue("--mode", v, "cut or hide");
             o.mMode = v;
             return std::string();
         }},
        {"--speed", true,
         [](Options& o, const std::string& v) {
             double x = 0;
             // The bounds on x keep the rounded value well inside an int; 0 marks text that gave
             // no usable number. "1.5" becomes 150 percent.
             int percent = parseDouble(v, x) && x > 0 && x < 10 ? static_cast<int>(std::lround(x * 100)) : 0;
             bool known = false;
             // Rounding alone would let near misses through: "1.501" also rounds to 150, but 150.1
             // is 0.1 away from it and is refused. The tolerance of 1e-6 only absorbs
             // floating-point error.
             for (int s : settings::SPEEDS)
                 known = known || (s == percent && std::abs(x * 100 - percent) < 1e-6);
             if (!known) return badValue("--speed", v, "1, 1.5, 2 or 3");
             o.mSpeedPercent = percent;
             return std::string();
         }},
        {"--lang", true,
         [](Options& o, const std::string& v) {
             // The lookup decides which codes are valid, while the list in the message is fixed
             // text and has to be extended by hand.
             if (!platform::findLanguage(v)) return badValue("--lang", v, "en, hi, gu or mr");
             o.mLang = v;
             return std::string();
         }},
        {"--simulate", true,
         [](Options& o, const std::string& v) {
             long long n = 0;
             // The range starts at 1 because 0 in mSimulate means that no simulation was asked
             // for; mTournament follows the same rule.
             if (!parseInt(v, 1, 1000000, n))
                 return badValue("--simulate", v, "a number of matches from 1 to 1000000");
             o.mSimulate = static_cast<int>(n);
             return std::string();
         }},
        {"--tournament", true,
         [](Options& o, const std::string& v) {
             long long n = 0;
             if (!parseInt(v, 1, 1000000, n))
                 return badValue("--tournament", v, "a number of pairs from 1 to 1000000");
             o.mTournament = static_cast<int>(n);
             return std::string();
         }},
        {"--team", true,
         [](Options& o, const std::string& v) {
             // The level is only checked here and stored as typed. A string returned by value from
             // levelList lives until the end of the full expression, so its c_str() stays valid
             // while badValue formats the message.
             if (!ai::parseLevel(v)) return badValue("--team", v, ai::levelList().c_str());
             o.mTeam = v;
             return std::string();
         }},
        {"--versus", true,
         [](Options& o, const std::string& v) {
             if (!ai::parseLevel(v)) return badValue("--versus", v, ai::levelList().c_str());
             o.mVersus = v;
             return std::string();
         }},
        {"--threads", true,
         [](Options& o, const std::string& v) {
             long long n = 0;
             if (!parseInt(v, 1, 256, n)) return badValue("--threads", v, "a number from 1 to 256");
             o.mThreads = static_cast<int>(n);
             // "--threads 1" equals the default, so this mark is what shows that the flag was used
             // without a tournament.
             o.mThreadsGiven = true;
             return std::string();
         }},
        {"--log", true,
         [](Options& o, const std::string& v) {
             o.mLogFile = v;
             return std::string();
         }},
    };
    return table;
}

// Options read so far are not passed on: the result holds default ones. Exit code 2 marks a
// command-line error, while main returns 1 for an exception.
ParseResult fail(std::string message) {
    ParseResult r;
    r.run = false;
    r.exitCode = 2;
    r.message = "mindi: " + message;
    return r;
}

}  // namespace

float Options::spriteScale() const {
    if (mScale) return *mScale;
    return 1.0f;
}

// The reference stays valid for the whole run, but HELP is built during static initialisation, so
// another file's static initialiser must not rely on it.
const std::string& helpText() {
    return HELP;
}

std::string versionText() {
    // Joined by the preprocessor's neighbouring literals, so MINDI_VERSION must be a string
    // literal, not a number or a variable.
    return "mindi " MINDI_VERSION "\n";
}

// The arguments come without the program name. Reading stops at the first error or at a request
// for help or the version, so "--help --bogus" prints the help while "--bogus --help" fails.
ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.run = false;
            result.exitCode = 0;
            result.message = HELP;
            return result;
        }
        if (arg == "--version") {
            result.run = false;
            result.exitCode = 0;
            result.message = versionText();
            return result;
        }
        std::string value;
        bool inlineValue = false;
        // Splits at the first '=', so "--data-dir=a=b" gives the value "a=b". inlineValue records
        // that an '=' was present even with nothing behind it: "--seed=" is then an error and does
        // not swallow the next argument.
        if (arg.rfind("--", 0) == 0) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        } else {
            // There are no positional arguments, so an empty argument or a single-dash word other
            // than -h ends here.
            return fail(fmt::format("unexpected argument '{}' (see --help)", arg));
        }
        // Not in the flag table, as they end the parse; with a value they are still these flags.
        if (inlineValue && (arg == "--help" || arg == "--version"))
            return fail(fmt::format("{} takes no value", arg));
        const Flag* flag = nullptr;
        for (const Flag& f : flags())
            if (arg == f.name) flag = &f;
        if (!flag) return fail(fmt::format("unknown option '{}' (see --help)", arg));
        if (flag->takesValue) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value", arg));
                // The next argument is taken whatever it looks like, even when it starts with
                // "--". Advancing i keeps the loop from reading it again as a flag.
                value = args[++i];
            }
            // Because of this test, an empty string in the text options, such as mScreenshot or
            // mScript, can stand for "not given".
            if (value.empty()) return fail(fmt::format("{} needs a value", arg));
        } else if (inlineValue) {
            return fail(fmt::format("{} takes no value", arg));
        }
        if (std::string err = flag->apply(o, value); !err.empty()) return fail(err);
    }

    // Combinations that cannot mean anything sensible.
    bool sawOnline = false, sawOffline = false;
    // mOnline remembers only the later of the two flags, so the clash has to be looked for in the
    // arguments themselves.
    for (const std::string& a : args) {
        sawOnline = sawOnline || a == "--online";
        sawOffline = sawOffline || a == "--offline";
    }
    if (sawOnline && sawOffline) return fail("--online and --offline cannot be used together");
    if (o.mAtGiven && o.mScreenshot.empty()) return fail("--at needs --screenshot");
    if (!o.mScreenshot.empty() && !o.mScript.empty())
        return fail("--screenshot and --script cannot be used together (a script can take screenshots)");
    // A tournament has no default levels or mode, so all three must be named, and it excludes the
    // other ways of running without a window.
    if (o.mTournament > 0) {
        if (o.mTeam.empty() || o.mVersus.empty()) return fail("--tournament needs --team and --versus");
        if (o.mMode.empty()) return fail("--tournament needs --mode cut|hide");
        if (o.mSimulate > 0 || !o.mScreenshot.empty() || !o.mScript.empty())
            return fail("--tournament cannot be used with --simulate, --screenshot or --script");
    } else if (!o.mTeam.empty() || !o.mVersus.empty() || o.mThreadsGiven) {
        // --mode is not in this group, since runConfigOf passes it on for other runs too.
        return fail("--team, --versus and --threads need --tournament");
    }
    // --screenshot satisfies this test as well. --tournament does not, but it needs no --headless:
    // windowed() is already false for it.
    if (o.mHeadless && o.mScript.empty() && o.mSimulate == 0 && o.mScreenshot.empty())
        return fail("--headless needs --script or --simulate");
    if (o.mFast && o.mSimulate == 0) return fail("--fast needs --simulate");
    return result;
}

ParseResult parseOptions(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name. Building a std::string from a null pointer is
    // undefined, so a null entry becomes an empty argument, which parseOptions refuses.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parseOptions(args);
}

// The address comes from the parameter and o.mServerUrl is not looked at, so the caller decides
// between the flag and the settings file.
RunConfig runConfigOf(const Options& o, const std::string& serverUrl) {
    RunConfig run;
    run.seed = o.mSeed;
    run.speedPercent = o.mSpeedPercent;
    // With no mode given, RunConfig keeps its own initial value. Any text other than "hide" counts
    // as cut, so options not filled by parseOptions need the same check first.
    if (!o.mMode.empty()) run.mode = o.mMode == "hide" ? Constants::HIDE_MODE : Constants::CUT_MODE;
    run.serverUrl = serverUrl;
    // Unset counts as online; only an explicit --offline turns it off.
    run.online = o.mOnline.value_or(true);
    run.dataDir = o.mDataDir;
    return run;
}

}  // namespace app
