// Sprites drawn on first use and kept on disk: what a later start reads back, and what it must not
// trust.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/art_sprites.h"
#include "art/art.h"
#include "platform/disk_cache.h"
#include "platform/sprite.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own cache folder and an empty sprite registry. The registry is shared by the
// whole process, so it is cleared both before and after.
class ArtCache : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = fs::temp_directory_path() / ("mindi-art-cache-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removed but not created again: saving the first sprite has to make the folder itself.
        fs::remove_all(mDir);
        platform::Sprites::clear();
    }
    void TearDown() override {
        platform::Sprites::clear();
        fs::remove_all(mDir);
    }
    // The scale is part of the lookup, so it must match the 1.0 that the tests register with.
    std::string file(const std::string& sprite) const {
        return app::artCacheFolder(mDir.string(), 1.0f) + "/" + sprite + ".rgba";
    }
    // A new start: every sprite registered again, nothing in memory.
    platform::SpritePtr fresh(const std::string& name) {
        // Without this the pixels could come from memory and the file would never be read.
        platform::Sprites::clear();
        app::registerArtSprites(1.0f, mDir.string());
        return platform::Sprites::get(name);
    }
    fs::path mDir;
};

TEST_F(ArtCache, SpritesAreDrawnOnFirstUseAndReadBackLater) {
    EXPECT_EQ(app::registerArtSprites(1.0f, mDir.string()), art::spriteNames().size());
    platform::SpritePtr chip = platform::Sprites::get("cardBack");
    ASSERT_TRUE(chip);
    // Drawn directly, without registry or cache, as the reference for both the first use and the
    // later read.
    art::Bitmap drawn = art::makeSprite("cardBack", 1.0f);
    // The size is known before anything is drawn.
    EXPECT_EQ(chip->width, drawn.width);
    EXPECT_EQ(chip->height, drawn.height);
    // These two checks must come before pixels() is called, since that call is what draws the
    // sprite and writes its file.
    EXPECT_FALSE(chip->loaded());
    EXPECT_FALSE(fs::exists(file("cardBack")));
    EXPECT_EQ(chip->pixels(), drawn.rgba);
    EXPECT_TRUE(fs::exists(file("cardBack")));
    // Only what was shown is drawn.
    EXPECT_FALSE(fs::exists(file("table")));
    // The second start must give the same bytes as the drawing did.
    EXPECT_EQ(fresh("cardBack")->pixels(), drawn.rgba);
}

TEST_F(ArtCache, ABrokenOrStaleFileIsDrawnAgain) {
    const std::vector<uint8_t> good = art::makeSprite("cardBack", 1.0f).rgba;
    fresh("cardBack")->pixels();
    const auto size = fs::file_size(file("cardBack"));
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
    };
    const std::vector<Case> cases = {
        {"one byte of the pixels changed",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(-100, std::ios::end);
             f.put('\x5a');
         }},
        {"cut short", [size](const std::string& p) { fs::resize_file(p, size / 2); }},
        {"longer than it says", [](const std::string& p) { std::ofstream(p, std::ios::app) << "tail"; }},
        {"empty", [](const std::string& p) { fs::resize_file(p, 0); }},
        {"written for another art or scale",
         [&good](const std::string& p) { platform::writeCacheFile(p, 12345, good.data(), good.size()); }},
        {"of another size",
         [](const std::string& p) {
             std::vector<uint8_t> small(16, 7);
             std::ifstream in(p, std::ios::binary);  // keep the key, change the payload
             char header[16];
             in.read(header, sizeof header);
             uint64_t key;
             std::memcpy(&key, header + 8, sizeof key);
             in.close();
             platform::writeCacheFile(p, key, small.data(), small.size());
         }},
    };
    for (const Case& c : cases) {
        c.spoil(file("cardBack"));
        EXPECT_EQ(fresh("cardBack")->pixels(), good) << c.what;
        // Drawn again and saved whole.
        EXPECT_EQ(fs::file_size(file("cardBack")), size) << c.what;
    }
}

TEST_F(ArtCache, AFolderThatCannotBeWrittenOnlyCostsDrawing) {
    fs::create_directories(mDir);
    std::ofstream(mDir / ("art-blocker")) << "x";
    // The cache folder's place is taken by a file: nothing can be saved, the sprite still shows.
    const std::string blocked = (mDir / "art-blocker").string();
    // The cache root is now an ordinary file, so no folder can be made beneath it. Saving fails,
    // yet pixels() must still return the drawing.
    platform::Sprites::clear();
    app::registerArtSprites(1.0f, blocked);
    EXPECT_EQ(platform::Sprites::get("cardBack")->pixels(), art::makeSprite("cardBack", 1.0f).rgba);
}

TEST(DiskCache, ReadsOnlyWhatWasWrittenWithItsKey) {
    const std::string p =
        (fs::temp_directory_path() / ("mindi-disk-cache-" + std::to_string(::getpid()) + "/a/b.bin"))
            .string();
    const std::string data = "some bytes";
    ASSERT_TRUE(platform::writeCacheFile(p, 42, data.data(), data.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(platform::readCacheFile(p, 42, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), data);
    EXPECT_FALSE(platform::readCacheFile(p, 43, back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(platform::readCacheFile(p + ".missing", 42, back));
    fs::remove_all(fs::path(p).parent_path().parent_path());
}

// Runs fn in a child and returns its exit code, or -1 when it did not end within the limit (it hung).
int inChildWithin(std::chrono::seconds limit, const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) ::_exit(fn());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// What stands in a cached file's place is a miss, never a hang or a huge allocation: a FIFO (opening
// one for reading waits for a writer), a device, or a header whose length field was flipped.
TEST_F(ArtCache, WhatStandsInPlaceOfACachedFileIsAMissAtOnce) {
    const std::vector<uint8_t> good = art::makeSprite("cardBack", 1.0f).rgba;
    fresh("cardBack")->pixels();
    const std::string path = file("cardBack");
    // A FIFO, and a device, in place of the sprite: drawn again at once.
    for (const char* what : {"fifo", "device"}) {
        SCOPED_TRACE(what);
        fs::remove(path);
        if (std::string(what) == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/zero", path);
        }
        EXPECT_EQ(inChildWithin(std::chrono::seconds(10),
                                [&] { return fresh("cardBack")->pixels() == good ? 0 : 1; }),
                  0);
    }
    // The length field says 2 GiB: refused before anything is allocated.
    fs::remove(path);
    fresh("cardBack")->pixels();
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(16);
        const uint64_t huge = (uint64_t(1) << 31) - 1;
        f.write(reinterpret_cast<const char*>(&huge), sizeof huge);
    }
    EXPECT_EQ(inChildWithin(std::chrono::seconds(20),
                            [&] {
                                rusage before{}, after{};
                                ::getrusage(RUSAGE_SELF, &before);
                                const bool same = fresh("cardBack")->pixels() == good;
                                ::getrusage(RUSAGE_SELF, &after);
                                // ru_maxrss is in KiB; drawing the sprite again takes far less than 64 MiB.
                                return same && after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1;
                            }),
              0);
    // Straight from the cache: a length beyond what the caller can use is a miss too.
    std::vector<uint8_t> back;
    ASSERT_TRUE(platform::writeCacheFile(path, 7, good.data(), good.size()));
    EXPECT_FALSE(platform::readCacheFile(path, 7, back, good.size() - 1));
    EXPECT_TRUE(platform::readCacheFile(path, 7, back, good.size()));
}

}  // namespace
