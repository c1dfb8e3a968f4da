// The notice that progress is not being kept, on the real title and table scenes: it comes with the
// first failed save, stays over every scene, and goes when a save works again.
#include "screens/progress_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "scenes/title_scene.h"
#include "support/scratch_store.h"

namespace {

using platform::engine;
using platform::Keeping;
using platform::PrefsStore;

constexpr double FRAME = 1.0 / 60.0;

class ProgressNoticeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { platform::AudioDevice::instance().open(false); }
    void SetUp() override {
        mScratch.emplace("notice");
        platform::Engine::reset();
        platform::Input::install();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 7;
    }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }
    void load(const std::string& scene) {
        engine().loadScene(scene);
        engine().step(FRAME);
        engine().step(FRAME);
    }
    // The notice as drawn: its text when its bar is active in the tree, else empty.
    static std::string onScreen() {
        auto* text = engine().findObject("ProgressNoticeText");
        return text ? text->getComponent<platform::Text>()->text() : "";
    }
    std::optional<ScratchStore> mScratch;
};

TEST_F(ProgressNoticeTest, AFailedSaveIsShownOnEveryScreenUntilASaveWorks) {
    installProgressNotice();
    load(TITLE_SCENE);
    EXPECT_EQ(onScreen(), "");
    // A folder where the save's temporary file goes makes every save fail, as a read-only
    // folder or a full disk would (for root too).
    const std::string obstacle = mScratch->prefsPath() + ".tmp." + std::to_string(::getpid());
    std::filesystem::create_directories(obstacle + "/x");
    ASSERT_TRUE(platform::Input::tapObject("SoundToggle"));
    engine().step(FRAME);
    EXPECT_EQ(PrefsStore::instance().keeping(), Keeping::SaveFailing);
    EXPECT_EQ(onScreen(), PROGRESS_NOT_SAVED_NOTICE);
    // Drawn over the scene and its dialogs.
    EXPECT_GE(engine().findObject("ProgressNotice")->sortingOrder(), 50);

    Kx_RunSession::get().mGameMode = GameManager::CUT_MODE;
    load("GameScene");
    ASSERT_NE(GameManager::current, nullptr);
    EXPECT_EQ(onScreen(), PROGRESS_NOT_SAVED_NOTICE);
    GameManager::current->saveProgress();  // still failing: still shown
    EXPECT_EQ(onScreen(), PROGRESS_NOT_SAVED_NOTICE);
    std::filesystem::remove_all(obstacle);
    GameManager::current->saveProgress();
    EXPECT_EQ(PrefsStore::instance().keeping(), Keeping::Kept);
    EXPECT_EQ(onScreen(), "");
}

// A store that cannot be read (here: denied to the player's user, as a run as root leaves it) is
// named on the title and at the table, and the table's saves never reach the file.
TEST_F(ProgressNoticeTest, AStoreThatCannotBeReadIsNamedOnTheTitleAndAtTheTable) {
    const std::string path = mScratch->prefsPath();
    { std::ofstream(path) << R"({"ints": {"totalwins": 77}, "texts": {"chips": "123500"}})"; }
    ::chmod(path.c_str(), 0000);
    const uid_t nobody = ::getuid() == 0 ? 65534 : ::getuid();
    ::chown(mScratch->dir().c_str(), nobody, static_cast<gid_t>(-1));
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(p[0]);
        if (nobody != ::getuid() && ::setuid(nobody) != 0) ::_exit(3);
        PrefsStore::instance().open(path);
        installProgressNotice();
        load(TITLE_SCENE);
        std::string seen = onScreen() + "\n";
        Kx_RunSession::get().mGameMode = GameManager::CUT_MODE;
        load("GameScene");
        GameManager::current->saveProgress();
        seen += onScreen() + "\n";
        (void)!::write(p[1], seen.data(), seen.size());
        ::_exit(0);
    }
    ::close(p[1]);
    std::string seen;
    char buf[1024];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(seen, PROGRESS_UNREADABLE_NOTICE + "\n" + PROGRESS_UNREADABLE_NOTICE + "\n");
    ::chmod(path.c_str(), 0644);
    std::ifstream in(path);
    std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, R"({"ints": {"totalwins": 77}, "texts": {"chips": "123500"}})");
}

TEST(ProgressNoticeText, EveryStateThatKeepsNothingHasItsWords) {
    EXPECT_EQ(progressNoticeText(Keeping::Kept), "");
    EXPECT_EQ(progressNoticeText(Keeping::Unopenable), PROGRESS_UNREADABLE_NOTICE);
    EXPECT_EQ(progressNoticeText(Keeping::DamagedInPlace), PROGRESS_UNREADABLE_NOTICE);
    EXPECT_EQ(progressNoticeText(Keeping::HeldElsewhere), PROGRESS_HELD_ELSEWHERE_NOTICE);
    EXPECT_EQ(progressNoticeText(Keeping::SaveFailing), PROGRESS_NOT_SAVED_NOTICE);
}

}  // namespace
