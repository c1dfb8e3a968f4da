#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace platform {

// Whether the store's changes reach the disk, and if not, why: the screens tell the player.
enum class Keeping {
    Kept,            // saves go to the file (or there is no file: a run kept in memory on purpose)
    Unopenable,      // the file is there but cannot be opened or read (permissions, I/O): never saved over
    DamagedInPlace,  // the file is unreadable and could not be moved aside: never saved over
    HeldElsewhere,   // another instance of the game holds the data folder: this one does not save
    SaveFailing,     // the last save failed (read-only folder, full disk); the next one may succeed
};

// The persistent key-value store of ints and texts. save() is crash-safe: it writes a
// temporary file, syncs it, renames it over the old store and syncs the folder, so a crash
// at any moment leaves either the old or the new store.
class PrefsStore {
  public:
    // The process-wide store used by the game.
    static PrefsStore& instance();

    // A store file larger than this is not read (the game's own is a few hundred bytes).
    static constexpr uint64_t MAX_FILE_BYTES = 1024 * 1024;

    // Opens the store file at path (creating nothing until the first save). A damaged file (not
    // JSON, not a regular file, larger than MAX_FILE_BYTES) is moved aside (never deleted), a
    // warning is logged, and the store starts empty; where it cannot be moved, it stays and no
    // save replaces it until it can. A file that is there but cannot be opened or read (no
    // permission, an I/O error, no descriptors left) is not damaged: it stays where it is, the
    // store starts empty and is never saved over it (Keeping::Unopenable). Within a readable
    // file, a value of the wrong kind costs only its own key: an int that is not a whole number
    // is dropped, one beyond the range of an int is clamped (getInt64 still has it whole), a
    // number where a text belongs is read as its decimal text; each with a warning. Temporary
    // files of saves that were killed are removed.
    void open(const std::string& path);
    const std::string& path() const { return mPath; }

    // Whether changes reach the disk; reason() names the cause for the log (empty when kept).
    Keeping keeping() const { return mKeeping; }
    const std::string& keepingReason() const { return mKeepingReason; }
    // Another instance holds the data folder: values read stay readable, nothing is saved.
    void holdReadOnly(const std::string& reason);
    // Told whenever keeping() changes (the screens' notice); one observer, empty to stop.
    void setKeepingObserver(std::function<void(Keeping)> observer) { mKeepingObserver = std::move(observer); }

    bool hasKey(const std::string& key) const;
    bool hasInt(const std::string& key) const { return mInts.count(key) != 0; }
    bool hasText(const std::string& key) const { return mTexts.count(key) != 0; }
    int getInt(const std::string& key, int defaultValue = 0) const;
    // The stored whole number as written, even beyond the range of an int.
    int64_t getInt64(const std::string& key, int64_t defaultValue = 0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();
    // Returns false (and logs a warning) when the file could not be written, or may not be.
    bool save();

    // Where the store lives: $XDG_DATA_HOME/mindi or ~/.local/share/mindi, unless overridden.
    static std::string defaultDataDir();

  private:
    // Renames the store file to "<path>.unreadable-<time>"; result gets the new name, or the reason.
    bool moveAside(std::string* result);

    void setKeeping(Keeping keeping, std::string reason);
    // A damaged file: moved aside, or left in place (and never saved over) where it cannot be.
    void damaged(const std::string& what);
    bool writeStore();

    std::string mPath;
    Keeping mKeeping = Keeping::Kept;
    std::string mKeepingReason;
    std::function<void(Keeping)> mKeepingObserver;
    std::map<std::string, int64_t> mInts;  // as stored; getInt clamps what open() warned about
    std::map<std::string, std::string> mTexts;
};

// Why a file could not be read whole: it is not there or cannot be opened or read (the file may be
// fine), or what is there is not what we keep (a FIFO would block, a device never end, a huge file).
enum class ReadFault { None, Missing, CannotOpen, CannotRead, NotRegular, TooLarge };

// Reads a small file of ours (the store, the settings, a script) whole, opening it without blocking.
// False with the reason (and the kind of fault, when asked) when it is not a regular file, is larger
// than maxBytes or cannot be read.
bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& why,
                     ReadFault* fault = nullptr);

// An exclusive hold on a data folder for as long as this process lives (or until release()), so that
// two instances of the game never write one player's progress over each other. The hold is a lock
// on a file in the folder; the system drops it when the process ends, however it ends.
class FolderLock {
  public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static constexpr const char* FILE_NAME = "lock";

    // False when another process holds the folder (why says so) or the lock file cannot be made.
    // heldElsewhere tells the two apart.
    bool acquire(const std::string& dir, std::string* why = nullptr, bool* heldElsewhere = nullptr);
    void release();
    bool held() const { return mFd >= 0; }

  private:
    int mFd = -1;
};

}  // namespace platform
