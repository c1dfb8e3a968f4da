// Sprites drawn on first use and kept on disk: what a later start reads back, and what it must not
// trust.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>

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
    // Called for its side effect: it writes the intact file whose size is taken next.
    fresh("cardBack")->pixels();
    const auto size = fs::file_size(file("cardBack"));
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
    };
    const std::vector<Case> cases = {
        {"one byte of the pixels changed",
         [](const std::string& p) {
             // Opening for both reading and writing keeps the contents, so one byte changes while
             // the length stays right. A length check alone would not notice.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(-100, std::ios::end);
             f.put('\x5a');
         }},
        {"cut short", [size](const std::string& p) { fs::resize_file(p, size / 2); }},
        {"longer than it says", [](const std::string& p) { std::ofstream(p, std::ios::app) << "tail"; }},
        {"empty", [](const std::string& p) { fs::resize_file(p, 0); }},
        {"written for another art or scale",
         [&good](const std::string& p) { platform::writeCacheFile(p, 12345, good.data(), good.size()); }},
        {"of another size", [](const std::string& p) {
             std::vector<uint8_t> small(16, 7);
             std::ifstream in(p, std::ios::binary);  // keep the key, change the payload
             // The key sits in bytes 8 to 15 of the 16-byte header. Reusing it leaves a
             // well-formed file with the right key, whose 16-byte payload alone gives it away.
             char header[16];
             in.read(header, sizeof header);
             uint64_t key;
             std::memcpy(&key, header + 8, sizeof key);
             // Closed first, because the same path is written again next.
             in.close();
             platform::writeCacheFile(p, key, small.data(), small.size());
         }},
    };
    for (const Case& c : cases) {
        // Each case spoils the file that the case before it had redrawn, so every one starts from
        // a whole file.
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
        (fs::temp_directory_path() / ("mindi-disk-cache-" + std::to_string(::getpid()) + "/a/b.bin")).string();
    const std::string data = "some bytes";
    // Neither folder in the path exists yet, so writing has to create both.
    ASSERT_TRUE(platform::writeCacheFile(p, 42, data.data(), data.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(platform::readCacheFile(p, 42, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), data);
    // A wrong key must also empty the output, which still holds the bytes of the successful read
    // above.
    EXPECT_FALSE(platform::readCacheFile(p, 43, back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(platform::readCacheFile(p + ".missing", 42, back));
    // Two steps up from a/b.bin is this test's own scratch folder.
    fs::remove_all(fs::path(p).parent_path().parent_path());
}

}  // namespace
