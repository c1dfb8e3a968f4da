#include "match/game_manager.h"

#include <fmt/format.h>

#include "scene_fixture.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"

using platform::engine;

namespace {

TEST_F(GameSceneTest, SceneStartSeatsPlayersAndReachesTheFirstTurn) {
    platform::LogCapture log;
    GameManager* gm = start(GameManager::CUT_MODE, 11);
    ASSERT_NE(gm, nullptr);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(gm->seat(p).mPlayerPosition, p);
        EXPECT_EQ(gm->seat(p).mIsAI, p != 0);
    }
    EXPECT_EQ(gm->seat(1).mName, "Lily");
    EXPECT_TRUE(log.contains("initPlayers mPlayers.Count: 4"));
    EXPECT_TRUE(log.contains("mGameMode: 101"));
    EXPECT_EQ(gm->currentMode(), GameManager::PLAY_MODE);
    EXPECT_EQ(gm->handles().modeText->text(), "CUT MODE");
    // Draw, info dialog, deal: the first turn is set with 13 cards in every hand.
    ASSERT_TRUE(firstTurnReached(gm));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(gm->seat(p).mCards.size(), 13u);
    EXPECT_EQ(gm->chips(), 9500);  // the stake
}

TEST_F(GameSceneTest, ModeZeroLeavesTheLabel) {
    GameManager* gm = start(0, 3);
    EXPECT_EQ(gm->handles().modeText->text(), "");
}

TEST_F(GameSceneTest, BackKeyOpensAndClosesTheQuitDialog) {
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    platform::Input::pressBack();
    engine().step(0.016);
    EXPECT_TRUE(gm->quitDialog()->isShowing);
    EXPECT_TRUE(gm->handles().dialogBG->activeSelf());
    platform::Input::pressBack();
    engine().step(0.016);
    EXPECT_FALSE(gm->quitDialog()->isShowing);
    EXPECT_FALSE(gm->handles().dialogBG->activeSelf());
}

TEST_F(GameSceneTest, ClosingTheResultTwiceSetsUpOneMatch) {
    platform::LogCapture log;
    GameManager* gm = start(GameManager::CUT_MODE, 8);
    AutoPlayer* you = autoplay();
    you->mCloseDialogs = false;
    ASSERT_TRUE(runUntil([&] { return resultShowing(gm); }, 300));
    const int64_t before = gm->chips();
    gm->closeWinDialog();
    gm->closeLoseDialog();
    EXPECT_EQ(log.count("createNewGame"), 2);
    ASSERT_TRUE(runUntil(
        [&] { return gm->match() && gm->match()->tricksPlayed() == 0 && table_scene::dealt(gm); }, 20));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(gm->seat(p).mCards.size(), 13u);
    EXPECT_EQ(gm->chips(), before - 500);  // one stake
    EXPECT_EQ(log.count("placeYourChips after -500: " + std::to_string(before - 500)), 1);
}

TEST_F(GameSceneTest, EmptyWalletIsToppedUpAndDealsOnlyAfterOk) {
    platform::PrefsStore::instance().setString("chips", "0");
    GameManager* gm = start(GameManager::CUT_MODE, 9);
    // The scene's first match checks the wallet too: the gift comes before any stake or draw.
    ASSERT_TRUE(runUntil([&] { return gm->messageBox()->isShowing; }, 1));
    EXPECT_EQ(gm->chips(), 10000);
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "10000");
    engine().advanceFast(5.0);
    for (int p = 0; p < 4; ++p) EXPECT_TRUE(gm->seat(p).mCards.empty());  // waits for OK
    EXPECT_EQ(gm->chips(), 10000);
    EXPECT_EQ(gm->match(), nullptr);
    gm->onCloseMessageBox();
    ASSERT_TRUE(firstTurnReached(gm));
    EXPECT_EQ(gm->chips(), 9500);
}

// A wallet that the last match emptied gets the same gift at the next, and the deal only after OK.
TEST_F(GameSceneTest, AWalletEmptiedByAMatchIsToppedUpBeforeTheNext) {
    platform::PrefsStore::instance().setString("chips", "500");
    GameManager* gm = start(GameManager::CUT_MODE, 12);
    AutoPlayer* you = autoplay();
    you->mCloseDialogs = false;
    ASSERT_TRUE(runUntil([&] { return resultShowing(gm); }, 300));
    ASSERT_EQ(gm->chips(), 0) << "the seed's first match is lost";
    you->sceneObject()->destroy();  // the human takes it from here
    engine().step(0.0);
    gm->closeLoseDialog();
    ASSERT_TRUE(runUntil([&] { return gm->messageBox()->isShowing; }, 1));
    EXPECT_EQ(gm->chips(), 10000);
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "10000");
    engine().advanceFast(5.0);
    EXPECT_TRUE(gm->seat(0).mCards.empty());  // waits for OK
    gm->onCloseMessageBox();
    ASSERT_TRUE(runUntil([&] { return table_scene::dealt(gm); }, 20));
    EXPECT_EQ(gm->seat(0).mCards.size(), 13u);
    EXPECT_EQ(gm->chips(), 9500);
}

TEST_F(GameSceneTest, StoredWalletIsReadAsSixtyFourBitsAndAnythingElseAsZero) {
    struct Case {
        const char* stored;
        int64_t read;  // the wallet as read
        bool warned;   // a damaged text is logged
    } cases[] = {{"123456789012", 123456789012, false},
                 {"500", 500, false},
                 {"300", 300, false},
                 {"0", 0, false},
                 {"-5", 0, true},
                 {"-9223372036854775808", 0, true},
                 {"99999999999999999999", 0, true},
                 {"abc", 0, true},
                 {"12x", 0, true},
                 {"", 0, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.stored);
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        platform::PrefsStore::instance().setString("chips", c.stored);
        platform::LogCapture log;
        GameManager* gm = start(GameManager::CUT_MODE, 1);
        EXPECT_TRUE(log.contains(fmt::format("mChips: {}, mTotalWins: 0, mWinStreak: 0", c.read)));
        EXPECT_EQ(!log.withPrefix("wallet: the stored chips").empty(), c.warned);
        // Whatever cannot pay the stake gets the gift first, and the stake never goes below zero.
        const bool gift = c.read < 500;
        engine().step(0.0);
        EXPECT_EQ(gm->messageBox()->isShowing, gift);
        const int64_t table = gift ? 10000 : c.read;
        EXPECT_EQ(gm->handles().coinText->text(), std::to_string(table));
        if (gift) gm->onCloseMessageBox();
        ASSERT_TRUE(runUntil(
            [&] { return log.contains("placeYourChips after -500: " + std::to_string(table - 500)); }, 5));
        EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), std::to_string(table - 500));
    }
}

// A card that may not be played now, dragged onto the table, is logged and goes back in line;
// nothing is played (the drag that plays is with the table's comforts).
TEST_F(GameSceneTest, DraggingACardThatMayNotBePlayedOnlyLogs) {
    GameManager* gm = start(GameManager::CUT_MODE, 8);
    ASSERT_TRUE(firstTurnReached(gm));
    platform::engine().advanceFast(1.0);  // the hand has settled
    ASSERT_TRUE(gm->keyCards().empty()) << "a computer seat leads at this seed";
    platform::SceneObject* card = gm->seat(0).mCards.back();
    glm::vec3 before = card->localPosition();
    glm::vec2 at = platform::Input::toDesign(card, {0, 0});
    platform::LogCapture log;
    platform::Input::pointerDown(at);
    platform::Input::pointerMove(at + glm::vec2(0, 60));
    platform::Input::pointerMove(at + glm::vec2(0, 160));
    platform::Input::pointerUp(at + glm::vec2(0, 160));
    platform::engine().step(0.016);
    EXPECT_TRUE(log.contains("onBeginDrag : " + card->name()));
    EXPECT_TRUE(log.contains("OnEndDrag: " + card->name() + ", mDraggingBegun: True"));
    EXPECT_EQ(card->localPosition(), before);
    EXPECT_EQ(gm->seat(0).mCards.size(), 13u);
}

}  // namespace
