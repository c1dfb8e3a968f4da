/*
 * Reads a script of steps and plays it against the running engine. parseScript checks every line
 * before any step runs, and ScriptRunner then works through the result: poll() runs the steps that
 * are due and returns when one has to wait. Two marks carry a wait from call to call, a time for
 * wait steps and a frame number for taps and keys. Once the state has left Running it does not
 * change again.
 */
#include "app/script.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace app {

namespace {

// Longest wait a step may ask for; a typo like "wait 1e9" must not hang a headless run.
constexpr double MAX_WAIT = 3600.0;
// Engine time may land a hair below the target through floating-point error; without this margin
// the step would come a frame late.
constexpr double EPS = 1e-9;

// Dropping '\r' lets files with Windows line endings work.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// When a line is bad, out still holds the steps before it, so use it only after true is returned.
bool parseScript(const std::string& text, const std::string& path, Script& out, std::string& error) {
    out.path = path;
    out.steps.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Only the first blank splits the line: "tap Big Button" gives the argument "Big Button".
        // A '#' further along belongs to the argument.
        size_t sp = line.find_first_of(" \t");
        std::string word = line.substr(0, sp);
        std::string arg = sp == std::string::npos ? "" : trim(line.substr(sp));
        auto bad = [&](const std::string& why) {
            error = fmt::format("{}:{}: {}", path, lineNo, why);
            return false;
        };
        ScriptStep step;
        step.line = lineNo;
        step.arg = arg;
        if (word == "wait") {
            char* end = nullptr;
            double s = arg.empty() ? -1.0 : std::strtod(arg.c_str(), &end);
            // The empty case is tested first because end is still null then. "5s" fails as strtod
            // stops at the s, and isfinite catches "nan", which would pass both range comparisons.
            if (arg.empty() || end != arg.c_str() + arg.size() || !std::isfinite(s) || s < 0 || s > MAX_WAIT)
                return bad(fmt::format("wait needs seconds from 0 to {:g}, not '{}'", MAX_WAIT, arg));
            step.kind = ScriptStep::Kind::Wait;
            step.seconds = s;
        } else if (word == "tap") {
            if (arg.empty()) return bad("tap needs an object name");
            step.kind = ScriptStep::Kind::Tap;
        } else if (word == "back" || word == "quit") {
            if (!arg.empty()) return bad(fmt::format("{} takes nothing after it", word));
            step.kind = word == "back" ? ScriptStep::Kind::Back : ScriptStep::Kind::Quit;
        } else if (word == "key") {
            if (arg == "Escape") {
                step.kind = ScriptStep::Kind::Back;
            } else if (platform::Keys::fromName(arg)) {
                // Checked here so that poll() can dereference the same lookup without testing it
                // again.
                step.kind = ScriptStep::Kind::Key;
            } else {
                return bad(fmt::format("unknown key '{}'", arg));
            }
        } else if (word == "screenshot") {
            if (arg.empty()) return bad("screenshot needs a file name");
            step.kind = ScriptStep::Kind::Screenshot;
        } else {
            return bad(fmt::format("unknown step '{}'", word));
        }
        out.steps.push_back(step);
    }
    return true;
}

bool loadScript(const std::string& path, Script& out, std::string& error) {
    // The same rule as the stores: a regular file of a sane size, opened without blocking, so a
    // FIFO cannot hang the start and a device cannot fill the memory.
    std::string text, why;
    if (!platform::readRegularFile(path, MAX_SCRIPT_BYTES, text, why)) {
        error = fmt::format("cannot read script '{}': {}", platform::Log::escapeControl(path), why);
        return false;
    }
    return parseScript(text, path, out, error);
}

ScriptRunner::ScriptRunner(Script script, Screenshot screenshot)
    : mScript(std::move(script)), mScreenshot(std::move(screenshot)) {}

// Returns the new state so that poll() can stop and report in one statement.
ScriptRunner::State ScriptRunner::fail(const ScriptStep& step, const std::string& why, int code) {
    mState = State::Failed;
    mExitCode = code;
    mError = fmt::format("{}:{}: {}", mScript.path, step.line, why);
    return mState;
}

double ScriptRunner::nextWakeTime() const {
    if (mState != State::Running) return std::numeric_limits<double>::infinity();
    if (mWakeTime >= 0.0) return mWakeTime;
    // A wait for a frame has no time of its own, so the answer is now.
    return platform::engine().time();
}

ScriptRunner::State ScriptRunner::poll() {
    auto& eng = platform::engine();
    while (mState == State::Running) {
        if (mWakeTime >= 0.0 && eng.time() + EPS < mWakeTime) return mState;
        if (eng.frameCount() < mWakeFrame) return mState;
        // Cleared only after both waits are over; a negative value means no timed wait, which
        // nextWakeTime() relies on.
        mWakeTime = -1.0;
        // Tested after the waits, so a "wait 2" on the last line is served in full before the
        // script counts as finished.
        if (mNext >= mScript.steps.size()) {
            mState = State::Finished;
            break;
        }
        const ScriptStep& step = mScript.steps[mNext++];
        switch (step.kind) {
            case ScriptStep::Kind::Wait:
                // At engine time 10, "wait 2.5" sets 12.5 and the next turn of the loop returns.
                // "wait 0" goes on within the same poll.
                mWakeTime = eng.time() + step.seconds;
                break;
            case ScriptStep::Kind::Tap:
                if (!platform::Input::tapObject(step.arg))
                    return fail(step, fmt::format("no active object named '{}' to tap", step.arg), 1);
                platform::Log::info(fmt::format("script: tap {}", step.arg));
                // At frame 40 this sets 41, holding back the next step until the scene has had a
                // frame to react.
                mWakeFrame = eng.frameCount() + 1;
                break;
            case ScriptStep::Kind::Back:
                platform::Input::pressBack();
                mWakeFrame = eng.frameCount() + 1;
                break;
            case ScriptStep::Kind::Key:
                platform::Keys::press(*platform::Keys::fromName(step.arg));
                platform::Log::info(fmt::format("script: key {}", step.arg));
                mWakeFrame = eng.frameCount() + 1;
                break;
            case ScriptStep::Kind::Screenshot: {
                std::string why;
                // A runner built without a screenshot function fails here. A saved picture sets no
                // wait, so the next step runs in the same poll.
                if (!mScreenshot || !mScreenshot(step.arg, why))
                    return fail(step, why.empty() ? fmt::format("cannot save '{}'", step.arg) : why, 1);
                platform::Log::info(fmt::format("script: saved {}", step.arg));
                break;
            }
            case ScriptStep::Kind::Quit:
                // Ends the loop, so steps after quit are not run.
                mState = State::Quit;
                platform::engine().quit();
                break;
        }
    }
    return mState;
}

}  // namespace app
