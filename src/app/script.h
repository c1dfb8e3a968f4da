#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace app {

// One line of a --script file.
struct ScriptStep {
    enum class Kind { Wait, Tap, Back, Key, Screenshot, Quit };
    Kind kind = Kind::Wait;
    double seconds = 0.0;  // Wait
    std::string arg;       // Tap: object name; Key: key name; Screenshot: file
    int line = 0;
};

struct Script {
    std::string path;
    std::vector<ScriptStep> steps;
};

// Reads steps, one a line: "wait SECONDS", "tap NAME", "back", "key KEY" (Left, Right, Up, Down,
// Enter, Space, F11, H, L, M, S, T; Escape is the back key), "screenshot FILE", "quit";
// blank lines and '#' comments are skipped. On a bad line returns false with "PATH:LINE: why".
bool parseScript(const std::string& text, const std::string& path, Script& out, std::string& error);
// Far longer than any script of steps; a larger file is refused rather than read.
constexpr uint64_t MAX_SCRIPT_BYTES = 1024 * 1024;
// Reads a regular file of at most MAX_SCRIPT_BYTES; anything else (a FIFO, a device) is refused
// at once with the reason.
bool loadScript(const std::string& path, Script& out, std::string& error);

// Plays a script against the live scene. Call poll() before every frame: it runs every step
// that is due and says whether to go on. Taps and the back key go through Input, so they
// reach the scene on the next frame, and the step after them waits for that frame.
class ScriptRunner {
  public:
    using Screenshot = std::function<bool(const std::string& path, std::string& error)>;
    enum class State { Running, Finished, Quit, Failed };

    ScriptRunner(Script script, Screenshot screenshot);
    State poll();
    State state() const { return mState; }
    // Engine time at which poll() has work again (now, when it waits for a frame), or
    // infinity when the script is over.
    double nextWakeTime() const;
    // When Failed: the exit code and a one-line reason.
    int exitCode() const { return mExitCode; }
    const std::string& error() const { return mError; }

  private:
    State fail(const ScriptStep& step, const std::string& why, int code);

    Script mScript;
    Screenshot mScreenshot;
    size_t mNext = 0;
    double mWakeTime = -1.0;
    uint64_t mWakeFrame = 0;
    State mState = State::Running;
    int mExitCode = 0;
    std::string mError;
};

}  // namespace app
