#include "platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace platform {
namespace {

struct LogState {
    FILE* file = nullptr;
    std::string filePath;
    uint64_t fileBytes = 0;  // the file's size as far as we wrote it
    uint64_t maxFileBytes = Log::DEFAULT_MAX_FILE_BYTES;
    bool toStderr = false;
    int nextId = 1;
    std::map<int, Log::Sink> sinks;
};

LogState& state() {
    static LogState s;
    return s;
}

// Opens path for appending, only if it is (or becomes) a regular file: a FIFO or a device in its
// place would block the game or swallow every line (/dev/full), and a symbolic link is not followed
// (it could point anywhere). Returns its size in *size, or null with the reason in *why.
FILE* openRegularForAppend(const std::string& path, uint64_t* size, std::string* why, bool truncate = false) {
    const int flags =
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        // A FIFO without a reader (ENXIO) or a device says only that it is not a file for us.
        const bool odd =
            err != ELOOP && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
        if (why)
            *why = err == ELOOP ? "it is a symbolic link" : odd ? "not a regular file" : std::strerror(err);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = "not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "a");
    if (!f) {
        if (why) *why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return f;
}

// The current file becomes FILE.1 and a new one starts. Where the old one cannot be kept, the file
// starts again empty rather than growing without end, and its first line says why.
void rotate(LogState& s) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    const std::string old = s.filePath + ".1";
    std::string lost;
    if (std::rename(s.filePath.c_str(), old.c_str()) != 0) lost = std::strerror(errno);
    s.fileBytes = 0;
    s.file = openRegularForAppend(s.filePath, &s.fileBytes, nullptr, !lost.empty());
    if (s.file && !lost.empty()) {
        const int n = std::fprintf(
            s.file, "[warning] log: could not keep the older lines as '%s' (%s); they are gone\n",
            Log::escapeControl(old).c_str(), lost.c_str());
        if (n > 0) s.fileBytes += static_cast<uint64_t>(n);
        std::fflush(s.file);
    }
}

// Length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when there is none.
size_t utf8At(std::string_view text, size_t i, uint32_t* codePoint) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        *codePoint = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
    if (cp < SMALLEST[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *codePoint = cp;
    return n;
}

// Characters that draw nothing but change how the text around them is shown: bidirectional
// controls (U+202E would show the rest of a line backwards), invisible separators, line and
// paragraph separators. In a log line each could hide or forge what follows.
bool isFormatCharacter(uint32_t cp) {
    return cp == 0x00AD || cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F);
}

bool plainAscii(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string Log::escapeControl(std::string_view text) {
    if (plainAscii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8At(text, i, &cp);
        if (n == 0) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            out += fmt::format("\\x{:02x}", cp);
        } else if ((cp >= 0x80 && cp <= 0x9F) || (cp <= 0xFFFF && isFormatCharacter(cp))) {
            out += fmt::format("\\u{:04x}", cp);
        } else if (isFormatCharacter(cp)) {
            out += fmt::format("\\U{:08x}", cp);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string Log::excerpt(std::string_view text, size_t maxBytes) {
    size_t cut = 0;
    while (cut < text.size()) {
        uint32_t cp = 0;
        size_t n = utf8At(text, cut, &cp);
        if (n == 0) n = 1;
        if (cut + n > maxBytes) break;
        cut += n;
    }
    return fmt::format("{} bytes: {}{}", text.size(), text.substr(0, cut), cut < text.size() ? "..." : "");
}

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

void Log::write(LogLevel level, const std::string& rawLine) {
    auto& s = state();
    std::string escaped;
    if (!plainAscii(rawLine)) escaped = escapeControl(rawLine);
    const std::string& line = escaped.empty() ? rawLine : escaped;
    if (s.file) {
        const int n = std::fprintf(s.file, "[%s] %s\n", levelName(level), line.c_str());
        if (n > 0) s.fileBytes += static_cast<uint64_t>(n);
        // Info lines are many; warnings and errors reach the disk at once.
        if (level != LogLevel::Info) std::fflush(s.file);
        if (s.fileBytes >= s.maxFileBytes) rotate(s);
    }
    if (s.toStderr) std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
    // Copy: a sink may remove itself while we call it.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(level, line);
}

FILE* Log::openAppendable(const std::string& path, std::string* why) {
    uint64_t size = 0;
    return openRegularForAppend(path, &size, why);
}

bool Log::openFile(const std::string& path, uint64_t maxBytes) {
    closeFile();
    auto& s = state();
    s.filePath = path;
    s.maxFileBytes = maxBytes > 0 ? maxBytes : DEFAULT_MAX_FILE_BYTES;
    s.file = openRegularForAppend(path, &s.fileBytes, nullptr);
    // A file that outgrew the limit in an earlier run starts this one rotated.
    if (s.file && s.fileBytes >= s.maxFileBytes) rotate(s);
    return s.file != nullptr;
}

void Log::closeFile() {
    auto& s = state();
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.filePath.clear();
    s.fileBytes = 0;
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
