#include "platform/disk_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/frame_diff.h"

namespace platform {
namespace {

constexpr char MAGIC[8] = {'M', 'I', 'N', 'D', 'I', 'C', 'A', '1'};
// Far more than any sprite or sound; a header that claims more is broken.
constexpr uint64_t MAX_PAYLOAD = uint64_t(1) << 31;

// Written and read as raw memory, so field order, sizes and byte order are the file format.
struct Header {
    char magic[8];
    uint64_t key;
    uint64_t bytes;
    uint64_t checksum;
};

}  // namespace

std::string defaultCacheDir() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/mindi";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/mindi";
    return "";
}

namespace {

// Reads exactly n bytes, or fails.
bool readAll(int fd, void* to, size_t n) {
    auto* p = static_cast<uint8_t*>(to);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* from, size_t n) {
    const auto* p = static_cast<const uint8_t*>(from);
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Opens a cache file only if it is a regular file: a FIFO would block the start for ever, a device
// never end. Never blocks on opening. -1 otherwise.
int openRegular(const std::string& path, int flags, struct stat* st) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool readCacheFile(const std::string& path, uint64_t key, std::vector<uint8_t>& payload, uint64_t maxBytes) {
    payload.clear();
    struct stat st {};
    const int fd = openRegular(path, O_RDONLY, &st);
    if (fd < 0) return false;
    Header h{};
    // Every length is checked against the file's own size and what the caller can use before
    // anything is allocated: a flipped length field costs nothing.
    const uint64_t fileBytes = static_cast<uint64_t>(st.st_size);
    bool ok = fileBytes >= sizeof h && readAll(fd, &h, sizeof h) &&
              std::memcmp(h.magic, MAGIC, sizeof MAGIC) == 0 && h.key == key &&
              h.bytes <= std::min(maxBytes, MAX_PAYLOAD) && h.bytes == fileBytes - sizeof h;
    if (ok) {
        payload.resize(h.bytes);
        uint8_t extra = 0;
        ok = (h.bytes == 0 || readAll(fd, payload.data(), h.bytes)) && ::read(fd, &extra, 1) == 0 &&
             fingerprint(payload.data(), payload.size(), key) == h.checksum;
    }
    ::close(fd);
    if (!ok) payload.clear();
    return ok;
}

bool writeCacheFile(const std::string& path, uint64_t key, const void* data, size_t bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    struct stat st {};
    const int fd = openRegular(tmp, O_WRONLY | O_CREAT | O_TRUNC, &st);
    if (fd < 0) return false;
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.key = key;
    h.bytes = bytes;
    h.checksum = fingerprint(data, bytes, key);
    bool ok = writeAll(fd, &h, sizeof h) && (bytes == 0 || writeAll(fd, data, bytes));
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace platform
