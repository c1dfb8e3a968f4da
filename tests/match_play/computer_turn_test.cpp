// A computer seat's turn on a real controller: the choice over its hand, the card's way to
// the table, the trick's end and the match's end.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/vector_animation.h"
#include "screens/mindi_animation.h"
#include "support/scratch_store.h"
#include "table_fixture.h"

using platform::engine;
using platform::LogCapture;

namespace {

// A test deals hands with give(), sets counts and trump in mArranged, then starts a turn and runs
// the virtual clock. Arrange first: the turn is played on whatever has been set up by then.
class ComputerTurn : public TableFixture {};

TEST_F(ComputerTurn, PicksFromTheSeatOfTheTurn) {
    LogCapture log;
    mArranged.trump = CardSymbols::Heart;
    give(1, "S10 S4 H2");
    give(2, "SK S5 HA");
    // Each seat leads by what it holds: the left seat's best plain card is a ten, so its lowest
    // card; the top seat its king.
    aiTurn(1);
    engine().advance(1.05);
    EXPECT_EQ(onTable(), "H2");
    EXPECT_TRUE(log.contains("pickLeadinCard: Lily"));
    EXPECT_TRUE(log.contains("pickBestProbableCard: H2"));
    SetUp();
    mArranged.trump = CardSymbols::Heart;
    give(2, "SK S5 HA");
    aiTurn(2);
    engine().advance(1.05);
    EXPECT_EQ(onTable(), "SK");
    SetUp();
    // Cannot follow clubs: its lowest trump, here its only one; nothing is logged for the choice.
    log.clear();
    mArranged.trump = CardSymbols::Heart;
    give(2, "SK S5 HA");
    trickBefore(2, "C3");
    aiTurn(2);
    engine().advance(1.05);
    EXPECT_EQ(onTable(), "C3 HA");
    EXPECT_TRUE(log.withPrefix("pick").empty());
}

// `target` is the name of a scene object that is looked up at the end of the flight; `angle` is
// the card's local z rotation at rest, in degrees.
struct ThrowCase {
    int seat;
    const char* target;
    float angle;
};

TEST_F(ComputerTurn, ThrowsTheCardToItsOwnPlace) {
    const ThrowCase cases[] = {
        {1, "LeftDiscard", 90.0f}, {2, "TopDiscard", 0.0f}, {3, "RightDiscard", -90.0f}};
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.target);
        SetUp();
        LogCapture log;
        give(c.seat, "DA C4");
        aiTurn(c.seat);
        SceneObject* card = object("DA");
        ASSERT_TRUE(engine().runFastUntil([&] { return card->parent() == h().discardsParent; }, 2.0));
        EXPECT_TRUE(card->activeSelf());
        EXPECT_EQ(card->getComponent<Card>()->mPlayerID, c.seat);
        EXPECT_EQ(seat(c.seat)->mCards.size(), 1u);
        if (c.seat == 2) {
            EXPECT_NEAR(platform::tween::shortestAngle(card->worldEulerAngles().z, -90.0f), 0.0f, 1e-3);
        }
        EXPECT_TRUE(log.contains(fmt::format("throwAICard: D1 mTurn.mPlayerPosition: {}", c.seat)));
        engine().advance(0.5);
        const glm::vec3 to = platform::engine().findObject(c.target)->worldPosition();
        EXPECT_NEAR(card->worldPosition().x, to.x, 1e-3);
        EXPECT_NEAR(card->worldPosition().y, to.y, 1e-3);
        EXPECT_FLOAT_EQ(card->localScale().x, 0.8f);
        EXPECT_NEAR(platform::tween::shortestAngle(card->localEulerAngles().z, c.angle), 0.0f, 1e-3);
        TearDown();
    }
}

TEST_F(ComputerTurn, CuttingInCutModeSetsTheTrumpAndDecidesAfterTheIndicator) {
    LogCapture log;
    give(1, "C5 D9 C2 H7");
    give(2, "S6");
    trick("S5", 0);
    aiTurn(1);
    engine().advance(1.05);
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    EXPECT_EQ(onTable(), "S5 H7");
    EXPECT_TRUE(log.contains("pickTrumpCard: H7"));
    // The indicator first (0.05 s, then it grows), and the turn passes only after it.
    EXPECT_TRUE(h().trumpSuite->activeSelf());
    engine().advance(0.4);
    EXPECT_EQ(glowing(), rules::NO_SEAT) << "its glow went with its card";
    ASSERT_TRUE(engine().runFastUntil([&] { return glowing() == 2; }, 2.0));
}

TEST_F(ComputerTurn, ATrickRunsRoundTheTableAndTheWinnerLeads) {
    LogCapture log;
    // You lead the spade nine; right plays last.
    give(0, "S9 D3");
    give(1, "S4 C8");
    give(2, "S2 C3");
    give(3, "S10 SQ H5");
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    ASSERT_TRUE(engine().runFastUntil([&] { return shownOnTable() == 4; }, 10.0));
    std::string played;
    for (const rules::Play p : gm->match()->plays()) played += p.card.name() + " ";
    // Left and top play low; right plays fourth with three low cards down: its ten.
    EXPECT_EQ(played, "S9 S4 S2 S10 ");
    std::vector<SceneObject*> pile;
    for (const char* n : {"S9", "S4", "S2", "S10"}) pile.push_back(object(n));

    ASSERT_TRUE(
        engine().runFastUntil([&] { return log.contains("Winning Card: S10, winner: Robert"); }, 5.0));
    EXPECT_EQ(tricks(rules::THEIRS), 1);
    EXPECT_EQ(tens(rules::THEIRS), 1);
    EXPECT_EQ(glowing(), 3);

    engine().advance(0.7);
    // Their side's area, then shrunk away and hidden.
    for (SceneObject* card : pile) {
        EXPECT_FALSE(card->activeSelf()) << card->name();
        EXPECT_NEAR(card->worldPosition().x, h().seats[3].panel->worldPosition().x, 1e-3);
    }
    // The winner leads 1.5 s after the trick was decided.
    ASSERT_TRUE(engine().runFastUntil([&] { return shownOnTable() == 1; }, 3.0));
    EXPECT_EQ(onTable(), "SQ");
}

TEST_F(ComputerTurn, TheTurnPassesClockwiseAfterSevenTenths) {
    give(0, "S9");
    give(1, "S4");
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    engine().advance(0.65);
    EXPECT_EQ(glowing(), rules::NO_SEAT) << "the human's glow went with its card";
    engine().advance(0.1);
    EXPECT_EQ(glowing(), 1);
}

TEST_F(ComputerTurn, TheLastTrickEndsTheMatchWithoutAnotherTurn) {
    LogCapture log;
    platform::PrefsStore::instance().setString("chips", "9500");
    mArranged.tricks = {6, 6};
    mArranged.tens = {2, 2};
    give(0, "S9");
    give(1, "S4");
    give(2, "SA");
    give(3, "S2");
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    ASSERT_TRUE(engine().runFastUntil([&] { return shownTricks() == 13; }, 10.0));
    EXPECT_EQ(tricksPlayed(), 13);
    // Top took the trick: our turn would be next, but the match is decided.
    EXPECT_EQ(glowing(), rules::NO_SEAT);
    engine().advance(1.45);
    EXPECT_FALSE(log.contains("showScoreCard"));
    engine().advance(0.1);
    EXPECT_TRUE(log.contains("showScoreCard"));
    EXPECT_TRUE(log.contains("Our team won with 7 hands  and 2 mindis"));
    EXPECT_TRUE(gm->winDialog()->isShowing);
    EXPECT_EQ(gm->chips(), 10500);
}

TEST_F(ComputerTurn, FourTensEndTheMatchAtOnceAndATapPlaysNothing) {
    LogCapture log;
    mArranged.tricks = {3, 2};
    mArranged.tens = {3, 0};
    // You win the trick with the ace, taking the left seat's ten: our fourth.
    give(0, "DA S3 S4");
    give(1, "D10 C8");
    give(2, "D2 C3");
    give(3, "D3 C5");
    yourTurn();
    gm->onCardClicked(find(0, "DA"));
    ASSERT_TRUE(engine().runFastUntil([&] { return log.contains("Winning Card: D1, winner: You"); }, 10.0));
    EXPECT_TRUE(gm->match()->over());
    EXPECT_EQ(tricksPlayed(), 6);
    EXPECT_EQ(tens(rules::OURS), 4);
    // No turn is marked for the winner, and a tap in the 1.5 s before the result plays nothing.
    EXPECT_EQ(glowing(), rules::NO_SEAT);
    gm->onCardClicked(find(0, "S3"));
    EXPECT_EQ(shownOnTable(), 4);
    EXPECT_EQ(seat(0)->mCards.size(), 2u);
    engine().advance(3.0);
    EXPECT_EQ(shownOnTable(), 0);
    EXPECT_EQ(log.count("showScoreCard"), 1);
    EXPECT_EQ(log.count("It is your turn"), 1);
}

struct TenShowCase {
    const char* what;
    const char* table;  // led by the left seat; the human plays the fourth card
    const char* yours;
    int ourTens, theirTens;  // before the trick
    const char* playing;     // the animations that play: ours, our four, theirs, their text, their four
};

TEST_F(ComputerTurn, TheTenCelebrationSuitsTheTrick) {
    const TenShowCase cases[] = {
        {"no ten", "S2 SA S3", "S4", 0, 0, "-----"},
        {"our first ten", "S2 SA S10", "S4", 0, 0, "O----"},
        {"our fourth ten", "S10 S2 S3", "SA", 3, 0, "OF---"},
        {"their ten", "SA S2 S3", "S10", 0, 1, "--TX-"},
        {"their fourth ten", "S2 S3 SA", "S10", 0, 3, "--T-F"},
    };
    for (const TenShowCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        mArranged.tens = {c.ourTens, c.theirTens};
        mArranged.tricks = {3, 3};
        give(0, std::string(c.yours) + " H2");
        give(1, "C2");
        trick(c.table, 1);
        yourTurn();
        gm->onCardClicked(find(0, c.yours));
        // Decided half a second after the card; the celebration 0.45 s after that.
        engine().advance(0.5 + 0.4);
        const TableHandles& t = h();
        EXPECT_FALSE(t.ourMindiAnimation->activeSelf());
        engine().advance(0.1);
        const SceneObject* anims[] = {t.ourMindiAnimation, t.ourMindiCotAnimation, t.theirMindiAnimation,
                                      t.theirMindiTextAnimation, t.theirMindiCotAnimation};
        std::string playing;
        for (size_t i = 0; i < 5; ++i) {
            const bool on =
                anims[i]->activeSelf() && anims[i]->getComponent<platform::VectorAnimation>()->isPlaying();
            playing += on ? "OFTXF"[i] : '-';
        }
        EXPECT_EQ(playing, c.playing);
        // Both teams' tens stay in sight, a team without any too.
        EXPECT_TRUE(t.ourMindiPanel->activeSelf());
        EXPECT_TRUE(t.theirMindiPanel->activeSelf());
        // The panel's punch ends where it began, and every celebration hides itself at its end.
        engine().advanceFast(5.0);
        EXPECT_NEAR(t.ourMindiPanel->localScale().x, 1.0f, 1e-4);
        EXPECT_NEAR(t.theirMindiPanel->localScale().x, 1.0f, 1e-4);
        for (const SceneObject* a : anims) EXPECT_FALSE(a->activeSelf()) << a->name();
        TearDown();
    }
}

class Scoring : public TableFixture {};

TEST_F(Scoring, EachTrickCountsForTheWinnersTeam) {
    LogCapture log;
    // Top takes a trick with a ten in it, then left one without: as the model counts them.
    give(0, "S9 D2");
    give(1, "S4 DA");
    give(2, "S10 D3");
    give(3, "S2 D4");
    yourTurn();
    h().theirMindiScoreLbl->setText("old");
    gm->onCardClicked(find(0, "S9"));
    ASSERT_TRUE(
        engine().runFastUntil([&] { return log.contains("Winning Card: S10, winner: Thomas"); }, 10.0));
    EXPECT_EQ(tricks(rules::OURS), 1);
    EXPECT_EQ(tens(rules::OURS), 1);
    EXPECT_EQ(h().ourHandScoreLbl->text(), "Hands: 1");
    EXPECT_EQ(h().ourMindiScoreLbl->text(), "1");
    EXPECT_TRUE(h().ourHandsPanel->activeSelf());
    EXPECT_TRUE(log.contains("mOurScore: 1, mOurMindiScore: 1"));
    EXPECT_TRUE(log.contains("mTheirScore: 0, mTheirMindiScore: 0"));
    // Top leads the diamond three; our two loses to left's ace.
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->yourMove() == GameManager::YourMove::Play; }, 10.0));
    gm->onCardClicked(find(0, "D2"));
    ASSERT_TRUE(engine().runFastUntil([&] { return log.contains("Winning Card: D1, winner: Lily"); }, 10.0));
    EXPECT_EQ(h().theirHandScoreLbl->text(), "Hands: 1");
    EXPECT_EQ(h().theirMindiScoreLbl->text(), "0") << "no ten yet, and the count says so";
    EXPECT_TRUE(h().theirMindiPanel->activeSelf());
    EXPECT_EQ(tricksPlayed(), 2);
    EXPECT_TRUE(log.contains("mTheirScore: 1, mTheirMindiScore: 0"));
}

struct ResultCase {
    const char* what;
    int ourHands, theirHands, ourTens, theirTens;  // before the trick
    const char* left;                              // the left seat's card; the top seat takes the ace
    bool win;
    int hands[2], tens[2];  // at the end
    const char* line;
};

TEST_F(Scoring, TheResultMovesWalletWinsAndStreak) {
    const ResultCase cases[] = {
        {"tens equal, more hands",
         6,
         6,
         2,
         2,
         "S4",
         true,
         {7, 6},
         {2, 2},
         "Our team won with 7 hands  and 2 mindis"},
        {"more tens, fewer hands",
         3,
         9,
         3,
         1,
         "S4",
         true,
         {4, 9},
         {3, 1},
         "Our team won with 4 hands  and 3 mindis"},
        {"fewer tens", 10, 2, 1, 3, "SA", false, {10, 3}, {1, 3}, "You Lost. They won 3 mindis and 3 hands"},
        {"four tens theirs by the sixth trick",
         2,
         3,
         0,
         3,
         "SA",
         false,
         {2, 4},
         {0, 4},
         "You Lost. They won 4 mindis and 4 hands"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LogCapture log;
        auto& store = platform::PrefsStore::instance();
        store.setString("chips", "9500");
        store.setInt("totalwins", 3);
        store.setInt("streak", 2);
        mArranged.tricks = {c.ourHands, c.theirHands};
        mArranged.tens = {c.ourTens, c.theirTens};
        const bool lastTen = c.tens[1] > c.theirTens;
        give(0, "S9");
        trick(std::string(c.left) + " " + (std::string(c.left) == "SA" ? "S3" : "SA") + " " +
                  (lastTen ? "S10" : "S2"),
              1);
        yourTurn();
        gm->onCardClicked(find(0, "S9"));
        ASSERT_TRUE(engine().runFastUntil([&] { return log.contains("showScoreCard"); }, 10.0));
        Kx_ResultDialog* shown = c.win ? static_cast<Kx_ResultDialog*>(gm->winDialog()) : gm->lossDialog();
        Kx_ResultDialog* other = c.win ? static_cast<Kx_ResultDialog*>(gm->lossDialog()) : gm->winDialog();
        EXPECT_TRUE(shown->isShowing);
        EXPECT_FALSE(other->isShowing);
        EXPECT_EQ(shown->mOurScore, c.hands[0]);
        EXPECT_EQ(shown->mTheirScore, c.hands[1]);
        EXPECT_EQ(shown->mOurMindi, c.tens[0]);
        EXPECT_EQ(shown->mTheirMindi, c.tens[1]);
        EXPECT_EQ(gm->chips(), c.win ? 10500 : 9500);
        EXPECT_EQ(h().coinText->text(), c.win ? "10,500" : "9,500");
        EXPECT_EQ(gm->walletOf().mTotalWins, c.win ? 4 : 3);
        EXPECT_EQ(gm->walletOf().mWinStreak, c.win ? 3 : 0);
        EXPECT_EQ(glowing(), rules::NO_SEAT);
        EXPECT_TRUE(log.contains(c.line));
        // On the disk at once: closing the game before the next match keeps the result.
        platform::PrefsStore disk;
        disk.open(store.path());
        EXPECT_EQ(disk.getString("chips"), c.win ? "10500" : "9500");
        EXPECT_EQ(disk.getInt("totalwins"), c.win ? 4 : 3);
        EXPECT_EQ(disk.getInt("streak"), c.win ? 3 : 0);
        TearDown();
    }
}

}  // namespace
