/*
 * Stores a payload behind a fixed header and hands it back only when magic, key, length and
 * checksum all agree with the file. The key is stored in the header and also goes into the
 * checksum. Writing goes through a temporary file whose name holds the process id, and a final
 * rename puts it in place.
 */
#include "platform/disk_cache.h"

#include <unistd.h>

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

bool readCacheFile(const std::string& path, uint64_t key, std::vector<uint8_t>& payload) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    Header h{};
    // The length is checked before resize(), so a damaged header cannot ask for a huge allocation.
    bool ok = std::fread(&h, sizeof h, 1, f) == 1 && std::memcmp(h.magic, MAGIC, sizeof MAGIC) == 0 &&
              h.key == key && h.bytes <= MAX_PAYLOAD;
    if (ok) {
        payload.resize(h.bytes);
        // One byte beyond the stated length also fails the file: fgetc must meet the end.
        ok = (h.bytes == 0 || std::fread(payload.data(), 1, h.bytes, f) == h.bytes) && std::fgetc(f) == EOF &&
             fingerprint(payload.data(), payload.size(), key) == h.checksum;
    }
    std::fclose(f);
    if (!ok) payload.clear();
    return ok;
}

bool writeCacheFile(const std::string& path, uint64_t key, const void* data, size_t bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.key = key;
    h.bytes = bytes;
    h.checksum = fingerprint(data, bytes, key);
    bool ok = std::fwrite(&h, sizeof h, 1, f) == 1 && (bytes == 0 || std::fwrite(data, 1, bytes, f) == bytes);
    // Buffered bytes may reach the disk only at fclose, so its result counts; standing first, it
    // also runs after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace platform
