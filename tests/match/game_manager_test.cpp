/*
 * Runs the game scene on stepped engine time and checks its GameManager: seating and dealing, the
 * back key, the wallet and its stake, and dragging a card. The tests start a table from a mode and
 * a number, poll until the state they need is reached, then read the manager's fields, the
 * captured log and the stored preferences. A match costs 500 chips, and a wallet that cannot pay
 * is set to 10000 and holds the deal until the message box is closed. The wallet is read as the
 * scene starts, so a test that needs a certain balance stores it before start().
 */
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
    ASSERT_EQ(gm->mPlayers.size(), 4u);
    for (int p = 0; p < 4; ++p) {
        // A seat's index in mPlayers is also its position, and only seat 0 is played by hand.
        EXPECT_EQ(gm->mPlayers[static_cast<size_t>(p)]->mPlayerPosition, p);
        EXPECT_EQ(gm->mPlayers[static_cast<size_t>(p)]->mIsAI, p != 0);
    }
    EXPECT_EQ(gm->mPlayers[1]->mName, "Lily");
    EXPECT_TRUE(log.contains("initPlayers mPlayers.Count: 4"));
    EXPECT_TRUE(log.contains("mGameMode: 101"));
    // mGameMode holds the chosen variant, 101 for the cut game, while mCurrentMode says what the
    // table is doing and has moved on to PLAY_MODE.
    EXPECT_EQ(gm->mCurrentMode, GameManager::PLAY_MODE);
    EXPECT_EQ(gm->mModeText->text(), "CUT MODE");
    EXPECT_EQ(gm->mYourAngle, glm::vec3(0, 0, -180));
    // Draw, info dialog, deal: the first turn is set with 13 cards in every hand.
    ASSERT_TRUE(
        runUntil([&] { return gm->mTurn && !gm->mDealing && gm->mPlayers[3]->mCards.size() == 13; }, 20));
    for (auto& seat : gm->mPlayers) EXPECT_EQ(seat->mCards.size(), 13u);
    EXPECT_EQ(gm->mChips, 9500);  // the stake
}

TEST_F(GameSceneTest, ModeZeroLeavesTheLabelAndTapMode) {
    GameManager* gm = start(0, 3);
    // Without a variant the manager never enters PLAY_MODE during start, so the field keeps its
    // zero.
    EXPECT_EQ(gm->mCurrentMode, 0);
    EXPECT_EQ(gm->mModeText->text(), "");
}

TEST_F(GameSceneTest, BackKeyOpensAndClosesTheQuitDialog) {
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    platform::Input::pressBack();
    // The press is acted on in the next step, so each one needs a frame before the dialog is read.
    // The backdrop must open and close together with the dialog.
    engine().step(0.016);
    EXPECT_TRUE(gm->mQuitDialog->isShowing);
    EXPECT_TRUE(gm->mDialogBG->activeSelf());
    platform::Input::pressBack();
    engine().step(0.016);
    EXPECT_FALSE(gm->mQuitDialog->isShowing);
    EXPECT_FALSE(gm->mDialogBG->activeSelf());
}

TEST_F(GameSceneTest, CreateNewGameTwiceSetsUpOneMatch) {
    platform::LogCapture log;
    GameManager* gm = start(GameManager::CUT_MODE, 8);
    ASSERT_TRUE(
        runUntil([&] { return gm->mTurn && !gm->mDealing && gm->mPlayers[0]->mCards.size() == 13; }, 20));
    // Read after the first deal, when that match's stake is already gone, so the difference below
    // belongs to the new match alone.
    int64_t before = gm->mChips;
    // The second call comes while the first is still setting up. Both are logged, but only one may
    // take a stake: 9500 becomes 9000, not 8500.
    gm->createNewGame();
    gm->createNewGame();
    EXPECT_EQ(log.count("createNewGame"), 2);
    ASSERT_TRUE(runUntil([&] { return !gm->mCreatingNewGame; }, 20));
    for (auto& seat : gm->mPlayers) EXPECT_EQ(seat->mCards.size(), 13u);
    EXPECT_EQ(gm->mChips, before - 500);  // one stake
}

TEST_F(GameSceneTest, EmptyWalletIsToppedUpAndDealsOnlyAfterOk) {
    // Chips are stored as text, and this must be in place before the scene starts.
    platform::PrefsStore::instance().setString("chips", "0");
    GameManager* gm = start(GameManager::CUT_MODE, 9);
    // The scene's first match checks the wallet too: the gift comes before any stake or draw.
    EXPECT_EQ(gm->mChips, 10000);
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "10000");
    EXPECT_TRUE(gm->mMessageBox->isShowing);
    engine().advanceFast(5.0);
    for (auto& seat : gm->mPlayers) EXPECT_TRUE(seat->mCards.empty());  // waits for OK
    EXPECT_EQ(gm->mChips, 10000);
    gm->onCloseMessageBox();
    ASSERT_TRUE(
        runUntil([&] { return gm->mTurn && !gm->mDealing && gm->mPlayers[0]->mCards.size() == 13; }, 20));
    EXPECT_EQ(gm->mChips, 9500);

    // A later match finds the wallet empty: the same gift, and the deal only after OK.
    gm->mChips = 0;
    // The check goes by mChips in memory; the store still has the 9500 left by the first stake.
    // The call also clears the 13 cards of the last hand, as the empty hand below shows.
    gm->createNewGame();
    EXPECT_EQ(gm->mChips, 10000);
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "10000");
    EXPECT_TRUE(gm->mMessageBox->isShowing);
    engine().advanceFast(5.0);
    EXPECT_TRUE(gm->mPlayers[0]->mCards.empty());  // waits for OK
    gm->onCloseMessageBox();
    ASSERT_TRUE(runUntil([&] { return !gm->mCreatingNewGame; }, 20));
    EXPECT_EQ(gm->mPlayers[0]->mCards.size(), 13u);
    EXPECT_EQ(gm->mChips, 9500);
}

// The cases separate a valid but small wallet from a damaged one. "0" and "300" are read as they
// stand and merely earn the gift, while "-5" and "12x" count as 0 and are logged too.
// "123456789012" does not fit 32 bits, and "99999999999999999999" overflows even 64.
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
        // Each case needs its own scene start, since that is when the stored text is read.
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
        EXPECT_EQ(gm->mMessageBox->isShowing, gift);
        // The gift replaces the balance rather than adding to it: 300 becomes 10000, not 10300,
        // and 9500 after the stake. Exactly 500 is enough without a gift and leaves 0.
        const int64_t table = gift ? 10000 : c.read;
        EXPECT_EQ(gm->mChips, table);
        EXPECT_EQ(gm->mCoinText->text(), std::to_string(table));
        if (gift) gm->onCloseMessageBox();
        ASSERT_TRUE(runUntil(
            [&] { return log.contains("placeYourChips after -500: " + std::to_string(table - 500)); }, 5));
        // The stake is written to the store as well as logged, so a restart would read the reduced
        // balance.
        EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), std::to_string(table - 500));
    }
}

}  // namespace

namespace {

// Dragging a card of the hand only logs; the card neither moves nor is played.
TEST_F(GameSceneTest, DraggingACardOnlyLogs) {
    GameManager* gm = start(GameManager::CUT_MODE, 8);
    ASSERT_TRUE(
        runUntil([&] { return gm->mTurn && !gm->mDealing && gm->mPlayers[0]->mCards.size() == 13; }, 20));
    platform::engine().advanceFast(1.0);  // the hand has settled
    platform::SceneObject* card = gm->mPlayers[0]->mCards.back();
    // Compared exactly below, without a tolerance, so the card has to be at rest when this is
    // read.
    glm::vec3 before = card->localPosition();
    glm::vec2 at = platform::Input::toDesign(card, {0, 0});
    platform::LogCapture log;
    platform::Input::pointerDown(at);
    platform::Input::pointerMove(at + glm::vec2(0, 60));
    platform::Input::pointerMove(at + glm::vec2(0, 120));
    platform::Input::pointerUp(at + glm::vec2(0, 120));
    platform::engine().step(0.016);
    EXPECT_TRUE(log.contains("onBeginDrag : " + card->name()));
    EXPECT_TRUE(log.contains("OnEndDrag: " + card->name() + ", mDraggingBegun: False"));
    EXPECT_EQ(card->localPosition(), before);
    EXPECT_EQ(gm->mPlayers[0]->mCards.size(), 13u);
    // Other seats may have thrown cards by now, so the pile need not be empty; its last card just
    // must not be ours. The empty test comes first because back() on an empty container is
    // undefined.
    EXPECT_TRUE(gm->mThrownCards.empty() || gm->mThrownCards.back()->sceneObject() != card);
}

}  // namespace
