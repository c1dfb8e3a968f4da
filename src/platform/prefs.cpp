/*
 * Loads named whole numbers and texts from one JSON file into two maps, and writes both back whole
 * on save(). Reads and changes in between touch memory only. mKeeping is the shared state that
 * decides whether the file may be written: open() sets it from what it finds, holdReadOnly() can
 * tighten it, and save() consults it first and then updates it from the outcome. holdReadOnly()
 * has to come after open(), which resets the state. FolderLock stands apart from the store and
 * holds its lock through an open descriptor.
 */
#include "platform/prefs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Takes the first variable that is set and not empty: HOME=/home/me gives
// /home/me/.local/share/mindi. An empty XDG_DATA_HOME counts as unset, or the folder would be
// /mindi at the root. The last resort depends on the working directory.
std::string PrefsStore::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/mindi";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/mindi";
    return "./mindi-data";
}

// The fault's kind lets open() tell a file that may be whole but cannot be read from one that is
// damaged. Use text only after true: a failure halfway leaves part of the file in it.
bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& why,
                     ReadFault* fault) {
    auto failWith = [&](ReadFault kind, std::string reason) {
        if (fault) *fault = kind;
        why = std::move(reason);
        return false;
    };
    if (fault) *fault = ReadFault::None;
    // O_NONBLOCK keeps this from waiting on a FIFO that has no writer; the type check below then
    // turns it away. That check uses the descriptor, so the file checked is the file read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return failWith(err == ENOENT ? ReadFault::Missing : ReadFault::CannotOpen,
                        std::string("cannot open it: ") + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close(), which may change errno.
        const int err = errno;
        ::close(fd);
        return failWith(ReadFault::CannotRead, std::string("cannot read it: ") + std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failWith(ReadFault::NotRegular, "not a regular file");
    }
    // A file of exactly maxBytes is still accepted.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return failWith(ReadFault::TooLarge,
                        fmt::format("{} bytes, larger than the limit of {} bytes", st.st_size, maxBytes));
    }
    // The size is read again while reading: a file that grows meanwhile is cut off at the cap.
    text.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before it got any data; nothing is lost by asking
            // again.
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return failWith(ReadFault::CannotRead, std::string("cannot read it: ") + std::strerror(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // Checked after each block, so text exceeds the cap by one buffer at most before the read
        // is given up.
        if (text.size() > maxBytes) {
            ::close(fd);
            return failWith(ReadFault::TooLarge, fmt::format("larger than the limit of {} bytes", maxBytes));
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
    // A bare file name has no parent path; its folder is the current one.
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
        // The rest of the name must be one positive decimal number that fits a pid: "123" passes,
        // "123x" and "0" do not. To kill() below, zero or a negative number would mean a group of
        // processes.
        if (err != std::errc() || p != digits.data() + digits.size() || pid <= 0 || pid > INT32_MAX) continue;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        const bool ours = pid == ::getpid();
        // Signal 0 sends nothing and only asks whether the process exists. A failure with EPERM
        // means that it runs under another user, so only ESRCH counts as gone.
        const bool writerGone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (!ours && !writerGone) continue;
        ::unlink(it->path().c_str());  // housekeeping: nothing of the player is in it
    }
}

}  // namespace

namespace {

// A stored value as a warning shows it: its JSON, cut short.
std::string shownValue(const nlohmann::json& v) {
    std::string text = v.dump();
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// The readable part of a store document. A section or value of the wrong kind costs only itself:
// the player's other progress is kept. Each loss is one warning line.
void readValues(const nlohmann::json& doc, const std::string& path, std::map<std::string, int64_t>& ints,
                std::map<std::string, std::string>& texts) {
    auto warn = [&](const std::string& what) { Log::warning("prefs: store '" + path + "': " + what); };
    // Null for a missing section, which is no loss and gets no warning, and for one of the wrong
    // kind, which gets one.
    auto section = [&](const char* name) -> const nlohmann::json* {
        auto it = doc.find(name);
        if (it == doc.end()) return nullptr;
        if (!it->is_object()) {
            warn(fmt::format("'{}' is not an object; its values are ignored", name));
            return nullptr;
        }
        return &*it;
    };
    if (const nlohmann::json* in = section("ints")) {
        for (auto& [k, v] : in->items()) {
            // The JSON library counts 3.0 as a floating-point number, so it is dropped like 3.5.
            if (v.is_number_integer()) {
                // Unsigned beyond int64 is clamped here; within int64 it is kept whole.
                int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)
                                ? INT64_MAX
                                : v.get<int64_t>();
                // The map keeps n whole for getInt64; the bound named in the warning is what
                // getInt returns.
                if (n < INT32_MIN || n > INT32_MAX)
                    warn(fmt::format("int value of '{}' ({}) is out of range; read as {}", k, n,
                                     n < 0 ? INT32_MIN : INT32_MAX));
                ints[k] = n;
            } else {
                warn(fmt::format("int value of '{}' is not a whole number ({}); dropped", k, shownValue(v)));
            }
        }
    }
    if (const nlohmann::json* in = section("texts")) {
        for (auto& [k, v] : in->items()) {
            if (v.is_string()) {
                texts[k] = v.get<std::string>();
            } else if (v.is_number_integer()) {
                // A hand-edited file may hold a number where the game writes its decimal text.
                texts[k] = v.dump();
                warn(fmt::format("text value of '{}' is a number; read as \"{}\"", k, texts[k]));
            } else {
                warn(fmt::format("text value of '{}' is not a text ({}); dropped", k, shownValue(v)));
            }
        }
    }
}

}  // namespace

// The observer hears of a change of state, not of a new reason for the same state. State and
// reason are both set before it is called.
void PrefsStore::setKeeping(Keeping keeping, std::string reason) {
    const bool changed = keeping != mKeeping;
    mKeeping = keeping;
    mKeepingReason = std::move(reason);
    if (changed && mKeepingObserver) mKeepingObserver(mKeeping);
}

// Stops saving while values can still be read and changed in memory. save() does not lift this
// state; open() does.
void PrefsStore::holdReadOnly(const std::string& reason) {
    // A file that may not be written at all keeps its own, stronger reason.
    if (mKeeping == Keeping::Unopenable || mKeeping == Keeping::DamagedInPlace) return;
    setKeeping(Keeping::HeldElsewhere, reason);
    Log::warning("prefs: not saving to '" + mPath + "': " + reason);
}

// Empties the maps first, so each early return below leaves the defaults in force. An empty path
// gives a store that lives in memory only, for which save() returns false.
void PrefsStore::open(const std::string& path) {
    mPath = path;
    mInts.clear();
    mTexts.clear();
    setKeeping(Keeping::Kept, "");
    if (path.empty()) return;
    removeStaleTemporaries(path);
    struct stat st {};
    // No file yet is an ordinary first run. Other errors go on to the read below, which finds the
    // reason for them.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    std::string text;
    std::string why;
    ReadFault fault = ReadFault::None;
    if (!readRegularFile(path, MAX_FILE_BYTES, text, why, &fault)) {
        if (fault == ReadFault::Missing) return;  // gone between the two looks
        if (fault == ReadFault::CannotOpen || fault == ReadFault::CannotRead) {
            // Nothing says the file is damaged: the player's progress may be whole in it. It is
            // neither moved nor written over; this run starts from defaults and keeps nothing.
            setKeeping(Keeping::Unopenable, "the store cannot be read (" + why + ")");
            Log::warning("prefs: store '" + path + "' " + why +
                         "; it is left as it is, starting from defaults without saving");
            return;
        }
        // What is left is a file that is too large or not a regular one; it is treated like broken
        // JSON.
        damaged(why);
        return;
    }
    auto doc = parseJson(text, &why);
    if (doc.is_discarded()) return damaged(why);
    if (!doc.is_object()) return damaged("not an object");
    readValues(doc, path, mInts, mTexts);
}

void PrefsStore::damaged(const std::string& what) {
    // Keep the player's file for a human to look at; start from defaults.
    mInts.clear();
    mTexts.clear();
    std::string aside;
    if (moveAside(&aside)) {
        Log::warning("prefs: store '" + mPath + "' is unreadable (" + what + "); moved to '" + aside +
                     "', starting from defaults");
    } else {
        // It stays where it is, and no save may replace it until it can be moved.
        setKeeping(Keeping::DamagedInPlace, "the unreadable store could not be moved aside (" + aside + ")");
        Log::warning("prefs: store '" + mPath + "' is unreadable (" + what +
                     ") and could not be moved aside (" + aside +
                     "); it is left as it is, starting from defaults without saving");
    }
}

// Renames the store to an unused name beside it. *result gets that name on success and the
// system's error text on failure. If ".unreadable-1000" is taken, "-1" is added, then "-2" and so
// on, so an earlier file put aside in the same second is kept.
bool PrefsStore::moveAside(std::string* result) {
    std::error_code ec;
    const std::string stamp = std::to_string(std::time(nullptr));
    std::string aside = mPath + ".unreadable-" + stamp;
    // symlink_status does not follow links, so a link whose target is gone still counts as a name
    // in use.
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

// Clamps rather than cuts off the high bits: a stored 3000000000 comes back as 2147483647, not as
// a negative number.
int PrefsStore::getInt(const std::string& key, int defaultValue) const {
    auto it = mInts.find(key);
    if (it == mInts.end()) return defaultValue;
    return static_cast<int>(std::clamp<int64_t>(it->second, INT32_MIN, INT32_MAX));
}

int64_t PrefsStore::getInt64(const std::string& key, int64_t defaultValue) const {
    auto it = mInts.find(key);
    return it == mInts.end() ? defaultValue : it->second;
}

// The kinds are not converted here: a key set with setInt gives the default.
std::string PrefsStore::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = mTexts.find(key);
    return it == mTexts.end() ? defaultValue : it->second;
}

// Setting a key as one kind removes it as the other, so an old text cannot linger beside the new
// number.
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
// write() may take only part of the data: if it takes 60 of 100 bytes, the next round offers the
// other 40. On false, errno holds the reason, so the caller must read it before another system
// call.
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

// True means that the file now holds the maps. Unopenable and HeldElsewhere refuse at once, and
// DamagedInPlace first tries again to move the old file away. SaveFailing does not block: each
// save tries afresh, so saving resumes once the cause is gone.
bool PrefsStore::save() {
    if (mPath.empty()) return false;
    if (mKeeping == Keeping::Unopenable || mKeeping == Keeping::HeldElsewhere) {
        Log::warning("prefs: not saving to '" + mPath + "': " + mKeepingReason);
        return false;
    }
    if (mKeeping == Keeping::DamagedInPlace) {
        std::string aside;
        if (!moveAside(&aside)) {
            Log::warning("prefs: not saving: the unreadable store '" + mPath +
                         "' could not be moved aside (" + aside + ")");
            return false;
        }
        // Set before writing, because the old file is out of the way now. Should the write fail,
        // the state becomes SaveFailing and the next save does not try the move again.
        setKeeping(Keeping::Kept, "");
        Log::warning("prefs: unreadable store '" + mPath + "' moved to '" + aside + "'");
    }
    if (!writeStore()) return false;
    // Has to come before the state is reset, or the recovery would go unnoticed.
    if (mKeeping == Keeping::SaveFailing) Log::info("prefs: saving to '" + mPath + "' works again");
    setKeeping(Keeping::Kept, "");
    return true;
}

// Writes a temporary file, flushes it and renames it over the store, so the store's name leads to
// either the old contents or the new, never to half of them. The temporary is in the same folder
// because rename() cannot cross file systems.
bool PrefsStore::writeStore() {
    auto failed = [this](const std::string& why) {
        Log::warning(why);
        setKeeping(Keeping::SaveFailing, why);
        return false;
    };
    nlohmann::json doc;
    // Both sections exist even when empty; an empty map is written as {}.
    doc["ints"] = nlohmann::json::object();
    doc["texts"] = nlohmann::json::object();
    for (auto& [k, v] : mInts) doc["ints"][k] = v;
    for (auto& [k, v] : mTexts) doc["texts"][k] = v;
    std::string data = doc.dump(1) + "\n";

    fs::path target(mPath);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    // An error is not examined here: without the folder, the open below fails and gives the
    // reason.
    fs::create_directories(dir, ec);
    // The pid keeps two processes off the same temporary, and removeStaleTemporaries reads it back
    // from the name.
    std::string tmp = mPath + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return failed("prefs: cannot write '" + tmp + "': " + std::strerror(errno));
    // The data is flushed before the rename; otherwise a power cut could leave the store's name on
    // a file whose contents never reached the disk.
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    // The first error is the one reported, so it is kept before close() and unlink() can change
    // errno.
    int err = ok ? 0 : errno;
    // Closes the file whatever happened before. A failure here counts too, since some file systems
    // report a write error only at this point.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), mPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return failed("prefs: cannot save '" + mPath + "': " + std::strerror(err));
    }
    // The rename is a change to the folder, so the folder is flushed as well. This does not affect
    // the result, as the new store is already in place.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Does not wait for the lock. Any lock this object holds is dropped first, so a failed call leaves
// it with none. *heldElsewhere separates a folder in use from one where the lock file cannot be
// made or locked.
bool FolderLock::acquire(const std::string& dir, std::string* why, bool* heldElsewhere) {
    release();
    if (heldElsewhere) *heldElsewhere = false;
    const std::string path = dir + "/" + FILE_NAME;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why) *why = fmt::format("cannot make the lock file '{}': {}", path, std::strerror(errno));
        return false;
    }
    // The lock belongs to the open descriptor, not to the file's existence: a file left by a
    // killed process blocks nobody, as the system drops its lock when the process ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            if (heldElsewhere) *heldElsewhere = true;
            if (why) *why = fmt::format("another instance of the game is using the data folder '{}'", dir);
        } else if (why) {
            *why = fmt::format("cannot lock '{}': {}", path, std::strerror(err));
        }
        return false;
    }
    mFd = fd;
    return true;
}

// Does nothing when no lock is held. The lock file itself stays in the folder.
void FolderLock::release() {
    if (mFd < 0) return;
    ::close(mFd);  // drops the lock
    mFd = -1;
}

}  // namespace platform
