#pragma once
// A folder of one test's own under the system's temporary folder, with the game's store opened
// in it, so no test sees another's progress (or the player's). Removed with everything in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/prefs.h"

class ScratchStore {
  public:
    explicit ScratchStore(const std::string& tag) {
        mDir = std::filesystem::temp_directory_path() /
               ("mindi-" + tag + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
        std::filesystem::create_directories(mDir);
        platform::PrefsStore::instance().open(prefsPath());
    }
    ~ScratchStore() {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    const std::filesystem::path& dir() const { return mDir; }
    std::string prefsPath() const { return (mDir / "prefs.json").string(); }

  private:
    std::filesystem::path mDir;
};
