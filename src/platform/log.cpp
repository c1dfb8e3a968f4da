#include "platform/log.h"

#include <cstdio>
#include <map>
#include <memory>

namespace platform {
namespace {

struct LogState {
    FILE* file = nullptr;
    bool toStderr = false;
    int nextId = 1;
    std::map<int, Log::Sink> sinks;
};

LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

const char* Log::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::write(LogLevel level, const std::string& line) {
    auto& s = state();
    if (s.file) {
        std::fprintf(s.file, "[%s] %s\n", levelName(level), line.c_str());
        // Info lines are many; warnings and errors reach the disk at once.
        if (level != LogLevel::Info) std::fflush(s.file);
    }
    if (s.toStderr) std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
    // Copy: a sink may remove itself while we call it.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(level, line);
}

bool Log::openFile(const std::string& path) {
    closeFile();
    state().file = std::fopen(path.c_str(), "a");
    return state().file != nullptr;
}

void Log::closeFile() {
    if (state().file) std::fclose(state().file);
    state().file = nullptr;
}

void Log::setStderr(bool on) {
    state().toStderr = on;
}

int Log::addSink(Sink sink) {
    int id = state().nextId++;
    state().sinks.emplace(id, std::move(sink));
    return id;
}

void Log::removeSink(int id) {
    state().sinks.erase(id);
}

LogCapture::LogCapture() {
    mSink = Log::addSink([this](LogLevel, const std::string& line) { mLines.push_back(line); });
}

LogCapture::~LogCapture() {
    Log::removeSink(mSink);
}

bool LogCapture::contains(const std::string& line) const {
    return count(line) > 0;
}

int LogCapture::count(const std::string& line) const {
    int n = 0;
    for (auto& l : mLines)
        if (l == line) ++n;
    return n;
}

std::vector<std::string> LogCapture::withPrefix(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : mLines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace platform
