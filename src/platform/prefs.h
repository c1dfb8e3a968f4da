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

    // Opens the store file at path (creating nothing until the first save). An unreadable file
    // is moved aside (never deleted), a warning is logged, and the store starts empty.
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
    std::string mPath;
    std::map<std::string, int> mInts;
    std::map<std::string, std::string> mTexts;
};

}  // namespace platform
