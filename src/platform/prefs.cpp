/*
 * Keeps ints and texts in two in-memory maps and stores them as one JSON object with an "ints" and
 * a "texts" member. open() sets the path and fills the maps, so it has to come before save(),
 * which refuses an empty path. Setters and deletes touch only the maps; nothing reaches the disk
 * until save(). The two share mDamagedInPlace: while it is set, save() must first get the
 * unreadable file out of the way.
 */
#include "platform/prefs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/log.h"

namespace platform {
namespace fs = std::filesystem;

PrefsStore& PrefsStore::instance() {
    static PrefsStore s;
    return s;
}

// A variable that is set but empty counts as unset. With neither variable the folder is relative
// to the working directory.
std::string PrefsStore::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/mindi";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/mindi";
    return "./mindi-data";
}

bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& why) {
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer, so the type
    // check below gets its chance to refuse it. That check uses the descriptor, not the path, so
    // it looks at the very file that will be read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        why = fmt::format("{} bytes, larger than the limit of {} bytes", st.st_size, maxBytes);
        return false;
    }
    // The size is read again while reading: a file that grows meanwhile is cut off at the cap.
    text.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::string("cannot read it: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // Checked after the append, so text can hold up to one buffer more than maxBytes before
        // the read is refused. On failure text may keep a partial content, and callers must not
        // use it.
        if (text.size() > maxBytes) {
            ::close(fd);
            why = fmt::format("larger than the limit of {} bytes", maxBytes);
            return false;
        }
    }
    ::close(fd);
    return true;
}

namespace {

// "prefs.json.tmp.<pid>" files left by saves that never finished (the program was killed). One
// whose writer still runs is left alone; our own pid's can only be an older process's, as this
// process is not saving while it opens the store.
void removeStaleTemporaries(const std::string& path) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + ".tmp.";
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        long long pid = 0;
        auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // The whole suffix must be a positive number: "prefs.json.tmp.12x" is left alone. Zero and
        // negative values must not reach kill(), where they stand for process groups rather than
        // one process.
        if (err != std::errc() || p != digits.data() + digits.size() || pid <= 0 || pid > INT32_MAX) continue;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        const bool ours = pid == ::getpid();
        // Signal 0 delivers nothing and only tests whether the process exists. A failure with
        // EPERM means it does exist under another user, so only ESRCH counts as gone.
        const bool writerGone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (!ours && !writerGone) continue;
        ::unlink(it->path().c_str());  // housekeeping: nothing of the player is in it
    }
}

}  // namespace

void PrefsStore::open(const std::string& path) {
    mPath = path;
    mInts.clear();
    mTexts.clear();
    mDamagedInPlace = false;
    removeStaleTemporaries(path);
    struct stat st {};
    // lstat does not follow links, so a link with a missing target is not taken for a missing
    // store. Errors other than ENOENT go on to the read, which reports them.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    std::string text;
    std::string why;
    try {
        if (!readRegularFile(path, MAX_FILE_BYTES, text, why)) throw std::runtime_error(why);
        auto doc = parseJson(text, &why);
        if (doc.is_discarded()) throw std::runtime_error(why);
        if (!doc.is_object()) throw std::runtime_error("not an object");
        // Entries are collected in locals and moved to the members only once all have passed, so
        // one bad entry cannot leave half a store loaded.
        std::map<std::string, int> ints;
        std::map<std::string, std::string> texts;
        if (doc.contains("ints")) {
            for (auto& [k, v] : doc.at("ints").items()) {
                if (!v.is_number_integer())
                    throw std::runtime_error("int value of '" + k + "' is not an integer");
                auto n = v.get<int64_t>();
                // The value is read as 64 bits so that the range can be tested before narrowing:
                // 3000000000 is refused rather than wrapped to a negative int.
                if (n < INT32_MIN || n > INT32_MAX)
                    throw std::runtime_error("int value of '" + k + "' out of range");
                ints[k] = static_cast<int>(n);
            }
        }
        if (doc.contains("texts")) {
            for (auto& [k, v] : doc.at("texts").items()) {
                if (!v.is_string()) throw std::runtime_error("text value of '" + k + "' is not a text");
                texts[k] = v.get<std::string>();
            }
        }
        mInts = std::move(ints);
        mTexts = std::move(texts);
    } catch (const std::exception& e) {
        // Keep the player's file for a human to look at; start from defaults.
        std::string aside;
        if (moveAside(&aside)) {
            Log::warning("prefs: store '" + path + "' is unreadable (" + e.what() + "); moved to '" + aside +
                         "', starting from defaults");
        } else {
            // It stays where it is, and no save may replace it until it can be moved.
            mDamagedInPlace = true;
            Log::warning("prefs: store '" + path + "' is unreadable (" + e.what() +
                         ") and could not be moved aside (" + aside +
                         "); it is left as it is, starting from defaults without saving");
        }
    }
}

bool PrefsStore::moveAside(std::string* result) {
    std::error_code ec;
    const std::string stamp = std::to_string(std::time(nullptr));
    std::string aside = mPath + ".unreadable-" + stamp;
    // rename() would silently replace an existing file, so a free name is searched first: a second
    // move within the same second gets "-1" at the end. symlink_status makes a dangling link count
    // as taken.
    for (int i = 1; fs::exists(fs::symlink_status(aside, ec)); ++i)
        aside = mPath + ".unreadable-" + stamp + "-" + std::to_string(i);
    if (::rename(mPath.c_str(), aside.c_str()) != 0) {
        *result = std::strerror(errno);
        return false;
    }
    *result = aside;
    return true;
}

bool PrefsStore::hasKey(const std::string& key) const {
    return mInts.count(key) || mTexts.count(key);
}

// Looks among the ints only: a key that holds just a text gives the default.
int PrefsStore::getInt(const std::string& key, int defaultValue) const {
    auto it = mInts.find(key);
    return it == mInts.end() ? defaultValue : it->second;
}

std::string PrefsStore::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = mTexts.find(key);
    return it == mTexts.end() ? defaultValue : it->second;
}

// Dropping the text of the same name gives the key one type, that of the last set; setString does
// the reverse.
void PrefsStore::setInt(const std::string& key, int value) {
    mTexts.erase(key);
    mInts[key] = value;
}

void PrefsStore::setString(const std::string& key, const std::string& value) {
    mInts.erase(key);
    mTexts[key] = value;
}

void PrefsStore::deleteKey(const std::string& key) {
    mInts.erase(key);
    mTexts.erase(key);
}

void PrefsStore::deleteAll() {
    mInts.clear();
    mTexts.clear();
}

namespace {
// write() may take fewer bytes than asked, so the loop continues from off until everything is
// written. An interrupted call is repeated.
bool writeAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool PrefsStore::save() {
    if (mPath.empty()) return false;
    // The final rename below would overwrite the unreadable file, so it is moved away first. If
    // that fails again, the flag stays set and the next save tries once more.
    if (mDamagedInPlace) {
        std::string aside;
        if (!moveAside(&aside)) {
            Log::warning("prefs: not saving: the unreadable store '" + mPath +
                         "' could not be moved aside (" + aside + ")");
            return false;
        }
        mDamagedInPlace = false;
        Log::warning("prefs: unreadable store '" + mPath + "' moved to '" + aside + "'");
    }
    nlohmann::json doc;
    doc["ints"] = nlohmann::json::object();
    doc["texts"] = nlohmann::json::object();
    for (auto& [k, v] : mInts) doc["ints"][k] = v;
    for (auto& [k, v] : mTexts) doc["texts"][k] = v;
    std::string data = doc.dump(1) + "\n";

    fs::path target(mPath);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    // The error is not looked at here: if the folder is missing, opening the temporary file fails
    // and is logged.
    fs::create_directories(dir, ec);
    // Being next to the store keeps the rename within one folder, and the pid lets
    // removeStaleTemporaries tell whether the writer still runs.
    std::string tmp = mPath + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::warning("prefs: cannot write '" + tmp + "': " + std::strerror(errno));
        return false;
    }
    // The data must be on disk before the rename, or a power cut could leave the new name on an
    // incomplete file.
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    // close() stands first so that it runs even when writing has failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), mPath.c_str()) != 0) {
        Log::warning("prefs: cannot save '" + mPath + "': " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. It is a best effort: the result does not
    // change the return value.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace platform
