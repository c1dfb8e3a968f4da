#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace platform {

// The persistent key-value store of ints and texts. save() is crash-safe: it writes a
// temporary file, syncs it, renames it over the old store and syncs the folder, so a crash
// at any moment leaves either the old or the new store.
class PrefsStore {
  public:
    // The process-wide store used by the game.
    static PrefsStore& instance();

    // A store file larger than this is not read (the game's own is a few hundred bytes).
    static constexpr uint64_t MAX_FILE_BYTES = 1024 * 1024;

    // Opens the store file at path (creating nothing until the first save). An unreadable file
    // (not JSON, not a regular file, larger than MAX_FILE_BYTES) is moved aside (never deleted), a
    // warning is logged, and the store starts empty; where it cannot be moved, it stays and no
    // save replaces it until it can. Temporary files of saves that were killed are removed.
    void open(const std::string& path);
    const std::string& path() const { return mPath; }

    bool hasKey(const std::string& key) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();
    // Returns false (and logs a warning) when the file could not be written.
    bool save();

    // Where the store lives: $XDG_DATA_HOME/mindi or ~/.local/share/mindi, unless overridden.
    static std::string defaultDataDir();

  private:
    // Renames the store file to "<path>.unreadable-<time>"; result gets the new name, or the reason.
    bool moveAside(std::string* result);

    std::string mPath;
    bool mDamagedInPlace = false;  // an unreadable file is still at mPath
    std::map<std::string, int> mInts;
    std::map<std::string, std::string> mTexts;
};

// Reads a small file of ours (the store, the settings) whole. False with the reason when it is not
// a regular file (a FIFO would block, a device never end), is larger than maxBytes or cannot be read.
bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& why);

}  // namespace platform
