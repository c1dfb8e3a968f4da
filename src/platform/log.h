#pragma once
#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class LogLevel { Info, Warning, Error };

// The game's diagnostic log. Lines go to every sink; tests capture them to check wording.
class Log {
  public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    static void info(const std::string& line) { write(LogLevel::Info, line); }
    static void warning(const std::string& line) { write(LogLevel::Warning, line); }
    static void error(const std::string& line) { write(LogLevel::Error, line); }
    static void write(LogLevel level, const std::string& line);

    // Opens (appends to) a log file; returns false if it cannot be opened.
    static bool openFile(const std::string& path);
    static void closeFile();
    static void setStderr(bool on);

    // Extra sinks (the simulator's --log, tests). Returns an id for removeSink.
    static int addSink(Sink sink);
    static void removeSink(int id);

    static const char* levelName(LogLevel level);
};

// Collects every line written while it lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return mLines; }
    bool contains(const std::string& line) const;
    int count(const std::string& line) const;
    // Lines that start with the prefix, in order.
    std::vector<std::string> withPrefix(const std::string& prefix) const;
    void clear() { mLines.clear(); }

  private:
    int mSink = 0;
    std::vector<std::string> mLines;
};

}  // namespace platform
