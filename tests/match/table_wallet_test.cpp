// The table's wallet and the controller's dialogs over a real game scene: the stake, rewarded
// closes, quitting, the back key over a result dialog and the draw's information dialog.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "scene_fixture.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"

using platform::engine;

namespace {

class TableWalletTest : public GameSceneTest {
  protected:
    // The draw already sets mTurn while each seat holds a single card, so a turn alone does not
    // mean play has begun: the deal must also be over and our hand full.
    bool firstTurnReached(GameManager* gm) {
        return runUntil([&] { return gm->mTurn && !gm->mDealing && gm->mPlayers[0]->mCards.size() == 13; },
                        20);
    }
};

TEST_F(TableWalletTest, StakeIsTakenOnceAboutOnePointThreeSecondsInAndStoredAtOnce) {
    GameManager* gm = start(GameManager::CUT_MODE, 4);
    // Raised within the first frame, over a second before the chips move, and down again by the
    // first turn.
    EXPECT_TRUE(gm->mPlacedAlready);
    // A second start of the stake for the same match does nothing.
    gm->startRoutine(gm->placeYourChips());
    // Stops just short of the stake; the 0.2 s further down carries the clock to 1.4 s, so the
    // chips must go between the two.
    engine().advance(1.2, 0.02);
    EXPECT_EQ(gm->mChips, 10000);
    EXPECT_TRUE(gm->mBetPosition->activeSelf());  // the coins have landed
    for (auto* coin : gm->mCoinObjects) EXPECT_FALSE(coin->activeSelf());
    EXPECT_FALSE(platform::PrefsStore::instance().hasKey("chips"));  // nothing saved before the stake
    engine().advance(0.2, 0.02);
    EXPECT_EQ(gm->mChips, 9500);
    EXPECT_EQ(gm->mCoinText->text(), "9500");
    // On the disk with the stake: closing the game now does not give the chips back.
    platform::PrefsStore disk;
    // A second store opened on the same path reads what was written out, not what the running game
    // holds in memory.
    disk.open(platform::PrefsStore::instance().path());
    EXPECT_EQ(disk.getString("chips"), "9500");
    ASSERT_TRUE(firstTurnReached(gm));
    EXPECT_FALSE(gm->mPlacedAlready);
    // Had the second routine charged as well, this would be 9000.
    EXPECT_EQ(gm->mChips, 9500);
}

TEST_F(TableWalletTest, AWalletBelowTheStakeIsToppedUpBeforeTheMatch) {
    // The smallest wallet that is not empty and the largest that cannot pay the stake of 500.
    const int64_t cases[] = {1, 499};
    for (int64_t chips : cases) {
        SCOPED_TRACE(chips);
        // SetUp runs once per test, not per case, so the loop rebuilds the engine, input and
        // scenes itself.
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        GameManager* gm = start(GameManager::CUT_MODE, 6);
        ASSERT_TRUE(firstTurnReached(gm));
        // Lowered only after the first match has taken its own stake, so the shortage is met by
        // createNewGame().
        gm->mChips = chips;
        gm->createNewGame();
        // The stake is never taken from what the wallet does not hold.
        EXPECT_TRUE(gm->mMessageBox->isShowing);
        EXPECT_EQ(gm->mMessageBox->mMessage->getComponent<platform::Text>()->text(),
                  "Congratulations, you have been rewarded 10000 coins.");
        // The gift sets the wallet to 10000 instead of adding to it: 499 does not become 10499.
        // The stake then leaves 9500.
        EXPECT_EQ(gm->mChips, 10000);
        EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "10000");
        // Setting up waits for the message box: no card is dealt until it is closed.
        engine().advanceFast(5.0);
        EXPECT_TRUE(gm->mPlayers[0]->mCards.empty());
        gm->onCloseMessageBox();
        ASSERT_TRUE(runUntil([&] { return !gm->mCreatingNewGame; }, 20));
        for (auto& seat : gm->mPlayers) EXPECT_EQ(seat->mCards.size(), 13u);
        EXPECT_EQ(gm->mChips, 9500);
        EXPECT_EQ(gm->mCoinText->text(), "9500");
    }
}

TEST_F(TableWalletTest, RewardedCloseCreditsOrStartsTheNextMatch) {
    GameManager* gm = start(GameManager::CUT_MODE, 7);
    ASSERT_TRUE(firstTurnReached(gm));
    int64_t chips = gm->mChips;

    platform::LogCapture log;
    // Completion only raises the flag; the close pays the 500 and lowers it, so one watched ad
    // pays once.
    gm->onRewardAdCompleted();
    EXPECT_TRUE(gm->rewardAdWatched);
    gm->onRewardAdClosed();
    EXPECT_EQ(gm->mChips, chips + 500);
    EXPECT_FALSE(gm->rewardAdWatched);
    EXPECT_TRUE(
        log.contains(fmt::format("rewardAdWatched is true, game mgr: onRewardAdClosed: {}", chips + 500)));
    EXPECT_EQ(gm->mCoinText->text(), std::to_string(chips));  // the label is left as it was
    EXPECT_FALSE(gm->mCreatingNewGame);

    gm->onRewardAdClosed();  // nothing watched: the next match is set up
    // The label catches up during the setup: it showed 9500 while the wallet held 10000. The clock
    // has not moved since, so the new stake is still to come.
    EXPECT_EQ(gm->mCoinText->text(), std::to_string(chips + 500));
    EXPECT_TRUE(
        log.contains(fmt::format("rewardAdWatched is false, game mgr: onRewardAdClosed: {}", chips + 500)));
    EXPECT_TRUE(gm->mCreatingNewGame);
}

TEST_F(TableWalletTest, QuitSavesTheReducedWalletAndLoadsTheTitleHalfASecondLater) {
    // A bare root object is enough, as only the name of the active scene is checked.
    engine().registerScene("TitleScene", [] { platform::SceneObject::create("TitleRoot"); });
    GameManager* gm = start(GameManager::CUT_MODE, 12);
    ASSERT_TRUE(firstTurnReached(gm));
    platform::Input::pressBack();
    // The key press is acted on when a frame runs.
    engine().step(0.016);
    ASSERT_TRUE(gm->mQuitDialog->isShowing);

    // The clock stands still from here to the wallet check, so the table must be cleared and the
    // chips saved within the call itself.
    gm->quitGame();
    EXPECT_FALSE(gm->mQuitDialog->isShowing);
    EXPECT_FALSE(gm->mDialogBG->activeSelf());
    for (auto& seat : gm->mPlayers) EXPECT_TRUE(seat->mCards.empty());
    EXPECT_EQ(gm->trump(), CardSymbols::None);
    EXPECT_EQ(gm->match(), nullptr) << "the match is gone with the table";
    EXPECT_FALSE(gm->mBetPosition->activeSelf());
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "9500");  // no refund
    // 0.4 s and then 0.6 s after quitting, one on each side of the half second.
    engine().advance(0.4, 0.02);
    EXPECT_EQ(engine().activeScene(), "GameScene");
    engine().advance(0.2, 0.02);
    EXPECT_EQ(engine().activeScene(), "TitleScene");
}

TEST_F(TableWalletTest, BackKeyOverAResultDialogClosesItAndStartsTheNextMatch) {
    struct Case {
        bool win;
    } cases[] = {{true}, {false}};
    for (auto& c : cases) {
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        GameManager* gm = start(GameManager::CUT_MODE, 13);
        ASSERT_TRUE(firstTurnReached(gm));
        // Both arms of the conditional need one common pointer type, so the first is cast to the
        // base and the second converts to it.
        Kx_ResultDialog* dialog = c.win ? static_cast<Kx_ResultDialog*>(gm->mWinDialog) : gm->mLossDialog;
        // The dialog is shown without playing a match out, so the background is switched on by
        // hand to give the close something to switch off.
        gm->mDialogBG->setActive(true);
        dialog->show();
        platform::Input::pressBack();
        engine().step(0.016);
        EXPECT_FALSE(dialog->isShowing) << c.win;
        EXPECT_FALSE(gm->mDialogBG->activeSelf()) << c.win;
        // During play the same key opens the quit dialog, so the result dialog has to take it
        // first.
        EXPECT_FALSE(gm->mQuitDialog->isShowing) << c.win;
        EXPECT_TRUE(gm->mCreatingNewGame) << c.win;
    }
}

TEST_F(TableWalletTest, DrawIsAnnouncedAndItsCardsRemovedTwoAndAHalfSecondsLater) {
    GameManager* gm = start(GameManager::HIDE_MODE, 14);
    EXPECT_EQ(gm->mModeText->text(), "HIDE MODE");
    EXPECT_EQ(gm->mCurrentMode, GameManager::CHOOSE_MODE);
    ASSERT_TRUE(runUntil([&] { return gm->mInfoDialog->isShowing; }, 20));
    double shownAt = engine().time();
    ASSERT_NE(gm->mFirstTurn, nullptr);
    auto* message = gm->mInfoDialog->mMessage->getComponent<platform::Text>();
    EXPECT_EQ(message->text(), gm->mFirstTurn->mName + " will take the first turn");
    EXPECT_TRUE(gm->mDialogBG->activeSelf());
    std::vector<std::weak_ptr<void>> drawCards;
    for (auto& seat : gm->mPlayers) {
        ASSERT_EQ(seat->mCards.size(), 1u);
        // The cards are about to be destroyed, so a plain pointer would dangle; a weak token can
        // still be asked whether its object is gone.
        drawCards.push_back(seat->mCards.front()->aliveToken());
    }
    // Just short of the 2.5 s, so a dialog that closes early fails here; the later check allows
    // 0.05 s for the length of a frame.
    engine().advance(2.4, 0.02);
    EXPECT_TRUE(gm->mInfoDialog->isShowing);
    ASSERT_TRUE(runUntil([&] { return !gm->mInfoDialog->isShowing; }, 5));
    EXPECT_NEAR(engine().time() - shownAt, 2.5, 0.05);
    EXPECT_FALSE(gm->mDialogBG->activeSelf());
    // One more frame after the dialog closes, so that the removed cards are really released before
    // their tokens are read.
    engine().step(0.016);
    for (auto& token : drawCards) EXPECT_TRUE(token.expired());
}

}  // namespace
