// The table's wallet and the controller's dialogs over a real game scene: the stake, rewarded
// closes, quitting, the back key over a result dialog and the draw's information dialog.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "scene_fixture.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"

using platform::engine;

namespace {

// Adds nothing to the shared fixture; its own name puts these tests in a suite of their own.
class TableWalletTest : public GameSceneTest {};

// The stored wallet and the label change at different moments, so both are checked on each side of
// the label's change: at 1.2 s the label still reads 10000 while the store already holds 9500, and
// by 1.4 s the label shows 9500 too.
TEST_F(TableWalletTest, TheStakeShowsAboutOnePointThreeSecondsInAndIsStoredWhenTaken) {
    platform::LogCapture log;
    GameManager* gm = start(GameManager::CUT_MODE, 4);
    const TableHandles& h = gm->handles();
    engine().advance(1.2, 0.02);
    EXPECT_EQ(h.coinText->text(), "10000");
    EXPECT_TRUE(h.betPosition->activeSelf());  // the coins have landed
    for (auto* coin : h.coinObjects) EXPECT_FALSE(coin->activeSelf());
    // Taken as the match began, and on the disk with it: closing the game now gives nothing back.
    platform::PrefsStore disk;
    // A second store opened on the same path reads what was written out, which the game's own
    // instance in memory could not prove.
    disk.open(platform::PrefsStore::instance().path());
    EXPECT_EQ(disk.getString("chips"), "9500");
    engine().advance(0.2, 0.02);
    EXPECT_EQ(gm->chips(), 9500);
    EXPECT_EQ(h.coinText->text(), "9500");
    EXPECT_EQ(log.count("placeYourChips: 10000"), 1);
    EXPECT_EQ(log.count("placeYourChips after -500: 9500"), 1);
    // Running on through the draw and the deal, with the same log still open, shows that neither
    // takes a second stake.
    ASSERT_TRUE(firstTurnReached(gm));
    EXPECT_EQ(gm->chips(), 9500);
    EXPECT_EQ(log.count("placeYourChips after -500: 9500"), 1) << "one stake a match";
}

TEST_F(TableWalletTest, RewardedCloseCreditsOrStartsTheNextMatch) {
    GameManager* gm = start(GameManager::CUT_MODE, 7);
    AutoPlayer* you = autoplay();
    // The result dialog must stay up, as the test itself decides how the match is left.
    you->mCloseDialogs = false;
    ASSERT_TRUE(runUntil([&] { return resultShowing(gm); }, 300));
    // Read after the result, so the checks below hold whether this seed's match was won or lost.
    const int64_t chips = gm->chips();
    const std::string label = gm->handles().coinText->text();

    platform::LogCapture log;
    // The order matters: completing the ad marks it as watched, and the close then pays 500 and
    // uses the mark up, so the second close below counts as unwatched.
    gm->onRewardAdCompleted();
    gm->onRewardAdClosed();
    EXPECT_EQ(gm->chips(), chips + 500);
    EXPECT_TRUE(
        log.contains(fmt::format("rewardAdWatched is true, game mgr: onRewardAdClosed: {}", chips + 500)));
    EXPECT_EQ(gm->handles().coinText->text(), label);  // the label is left as it was
    EXPECT_EQ(log.count("createNewGame"), 0);

    gm->onRewardAdClosed();  // nothing watched: the next match is set up
    EXPECT_TRUE(
        log.contains(fmt::format("rewardAdWatched is false, game mgr: onRewardAdClosed: {}", chips + 500)));
    EXPECT_EQ(log.count("createNewGame"), 1);
    // The reward and the new stake cancel out: a balance of 9500 would go to 10000 and back to
    // 9500.
    ASSERT_TRUE(
        runUntil([&] { return log.contains("placeYourChips after -500: " + std::to_string(chips)); }, 5));
}

TEST_F(TableWalletTest, QuitSavesTheReducedWalletAndLoadsTheTitleHalfASecondLater) {
    // One bare object is enough here, since only the name of the active scene is checked.
    engine().registerScene("TitleScene", [] { platform::SceneObject::create("TitleRoot"); });
    GameManager* gm = start(GameManager::CUT_MODE, 12);
    ASSERT_TRUE(firstTurnReached(gm));
    platform::Input::pressBack();
    engine().step(0.016);
    ASSERT_TRUE(gm->quitDialog()->isShowing);

    // The table is cleared within this call, with no frame run before the checks; only the scene
    // change waits, and it falls between 0.4 s and 0.6 s.
    gm->quitGame();
    EXPECT_FALSE(gm->quitDialog()->isShowing);
    EXPECT_FALSE(gm->handles().dialogBG->activeSelf());
    for (int p = 0; p < 4; ++p) EXPECT_TRUE(gm->seat(p).mCards.empty());
    EXPECT_EQ(gm->trump(), CardSymbols::None);
    EXPECT_FALSE(gm->handles().betPosition->activeSelf());
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), "9500");  // no refund
    engine().advance(0.4, 0.02);
    EXPECT_EQ(engine().activeScene(), "GameScene");
    engine().advance(0.2, 0.02);
    EXPECT_EQ(engine().activeScene(), "TitleScene");
}

TEST_F(TableWalletTest, BackKeyOverAResultDialogClosesItAndStartsTheNextMatch) {
    GameManager* gm = start(GameManager::CUT_MODE, 13);
    AutoPlayer* you = autoplay();
    you->mCloseDialogs = false;
    // The second round starts from a match that the back key itself set up.
    for (int match = 0; match < 2; ++match) {
        ASSERT_TRUE(runUntil([&] { return resultShowing(gm); }, 300));
        // Read before the key press, because closing the dialog clears the flag.
        const bool won = gm->winDialog()->isShowing;
        Kx_ResultDialog* dialog = won ? static_cast<Kx_ResultDialog*>(gm->winDialog()) : gm->lossDialog();
        // A fresh capture each round, so lines from the round before cannot satisfy the checks.
        platform::LogCapture log;
        platform::Input::pressBack();
        engine().step(0.016);
        EXPECT_FALSE(dialog->isShowing) << won;
        EXPECT_FALSE(gm->handles().dialogBG->activeSelf()) << won;
        EXPECT_FALSE(gm->quitDialog()->isShowing) << won;
        EXPECT_TRUE(log.contains(won ? "closeWinDialog" : "closeLoseDialog"));
        EXPECT_TRUE(log.contains("createNewGame"));
    }
}

TEST_F(TableWalletTest, DrawIsAnnouncedAndItsCardsRemovedTwoAndAHalfSecondsLater) {
    GameManager* gm = start(GameManager::HIDE_MODE, 14);
    EXPECT_EQ(gm->handles().modeText->text(), "HIDE MODE");
    ASSERT_TRUE(runUntil([&] { return gm->infoDialog()->isShowing; }, 20));
    double shownAt = engine().time();
    auto* message = gm->infoDialog()->mMessage->getComponent<platform::Text>();
    EXPECT_TRUE(gm->handles().dialogBG->activeSelf());
    // Weak tokens do not keep the cards alive, so an expired one means the card is destroyed and
    // not just hidden.
    std::vector<std::weak_ptr<void>> drawCards;
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(gm->seat(p).mCards.size(), 1u);
        drawCards.push_back(gm->seat(p).mCards.front()->aliveToken());
    }
    engine().advance(2.4, 0.02);
    EXPECT_TRUE(gm->infoDialog()->isShowing);
    ASSERT_TRUE(runUntil([&] { return !gm->infoDialog()->isShowing; }, 5));
    EXPECT_NEAR(engine().time() - shownAt, 2.5, 0.05);
    EXPECT_FALSE(gm->handles().dialogBG->activeSelf());
    engine().step(0.016);
    for (auto& token : drawCards) EXPECT_TRUE(token.expired());
    ASSERT_TRUE(firstTurnReached(gm));
    // The leader named is the seat that leads the match.
    EXPECT_EQ(message->text(), gm->seat(gm->match()->firstSeat()).mName + " will take the first turn");
}

}  // namespace
