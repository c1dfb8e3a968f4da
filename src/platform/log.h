#pragma once
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info, Warning, Error };

// The game's diagnostic log. Lines go to every sink; tests capture them to check wording.
// Every line is made safe before any sink sees it (see escapeControl), so text from outside (a
// server's names, a stored file) can neither start a forged line nor send a terminal escape.
class Log {
  public:
    // The data folder's log is kept below this size: past it the file becomes FILE.1 (replacing an
    // older one) and a new one is started.
    static constexpr uint64_t DEFAULT_MAX_FILE_BYTES = 4 * 1024 * 1024;

    using Sink = std::function<void(LogLevel, const std::string&)>;

    static void info(const std::string& line) { write(LogLevel::Info, line); }
    static void warning(const std::string& line) { write(LogLevel::Warning, line); }
    static void error(const std::string& line) { write(LogLevel::Error, line); }
    static void write(LogLevel level, const std::string& line);

    // Opens (appends to) a log file, rotated at maxBytes; returns false if it cannot be opened.
    static bool openFile(const std::string& path, uint64_t maxBytes = DEFAULT_MAX_FILE_BYTES);
    // Opens path to append lines to: a regular file or a new one, never through a symbolic link,
    // never a FIFO or a device (one would block the game, another swallow every line). Null with the
    // reason otherwise. The data folder's log is opened the same way.
    static FILE* openAppendable(const std::string& path, std::string* why = nullptr);
    static void closeFile();
    static void setStderr(bool on);

    // Extra sinks (the simulator's --log, tests). Returns an id for removeSink.
    static int addSink(Sink sink);
    static void removeSink(int id);

    static const char* levelName(LogLevel level);

    // The line as it is when it holds nothing unsafe; otherwise control characters (C0, DEL, C1)
    // become \n, \r, \t, \xNN or \u00NN, format characters (bidirectional controls such as
    // U+202E, invisible separators) become \uNNNN, and bytes that are not UTF-8 become \xNN.
    static std::string escapeControl(std::string_view text);
    // What a line shows of a long outside text: "N bytes: " and its first characters (at most
    // maxBytes, never cutting a character), with "..." when there is more.
    static std::string excerpt(std::string_view text, size_t maxBytes = 96);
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
