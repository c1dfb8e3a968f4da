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
    // By 1.05 s after the turn starts the seat has chosen and its card is on the table.
    engine().advance(1.05);
    ASSERT_EQ(gm->mThrownCards.size(), 1u);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.back()), "H2");
    EXPECT_TRUE(log.contains("pickLeadinCard: Lily"));
    EXPECT_TRUE(log.contains("pickBestProbableCard: H2"));
    // Starts again with a new table, so the trump and the hand have to be given once more. The log
    // capture carries on across it.
    SetUp();
    mArranged.trump = CardSymbols::Heart;
    give(2, "SK S5 HA");
    aiTurn(2);
    engine().advance(1.05);
    ASSERT_EQ(gm->mThrownCards.size(), 1u);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.back()), "SK");
    SetUp();
    // Cannot follow clubs: its lowest trump, here its only one; nothing is logged for the choice.
    log.clear();
    mArranged.trump = CardSymbols::Heart;
    give(2, "SK S5 HA");
    // The club three is already down, so this seat follows instead of leading and finds no club in
    // its hand.
    trickBefore(2, "C3");
    aiTurn(2);
    engine().advance(1.05);
    // The club three and the card just played.
    ASSERT_EQ(gm->mThrownCards.size(), 2u);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.back()), "HA");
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
        // Google Test has already called SetUp once and will call TearDown once more after the
        // loop, so both must bear being repeated.
        SetUp();
        LogCapture log;
        SceneObject* card = give(c.seat, "D9 C4").front();
        // throwAICard is handed only the card, and its log line reads the seat from mTurn, so the
        // turn must be set before the throw.
        gm->setTurn(seat(c.seat), true);
        gm->throwAICard(card);
        // No time has passed yet: the move from hand to pile, the new parent and the player's
        // number are all settled inside the call. Only the flight needs the clock.
        EXPECT_TRUE(card->activeSelf());
        EXPECT_EQ(card->parent(), gm->mDiscardsParent);
        EXPECT_EQ(card->getComponent<Card>()->mPlayerID, c.seat);
        EXPECT_EQ(seat(c.seat)->mCards.size(), 1u);
        ASSERT_EQ(gm->mDiscardPile.size(), 1u);
        EXPECT_EQ(gm->mDiscardPile.front(), card);
        // The top seat's card starts its flight at -90 degrees and ends it at 0. Comparing by
        // shortest angle makes -90 and 270 the same.
        if (c.seat == 2) {
            EXPECT_NEAR(platform::tween::shortestAngle(card->worldEulerAngles().z, -90.0f), 0.0f, 1e-3);
        }
        EXPECT_TRUE(log.contains(fmt::format("throwAICard: D9 mTurn.mPlayerPosition: {}", c.seat)));
        // Half a second is enough for the whole flight, including the shrinking to 0.8.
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
    // The cut shows the trump indicator, which needs these three nodes. Origin and rest are set
    // apart to give it a way to fly.
    gm->mTrumpSuite = node("TrumpSuite", {0, 0});
    gm->mTrumpSuite->setActive(false);
    gm->mTrumpOrigin = node("TrumpOrigin", {0, 0});
    gm->mTrumpDest = node("TrumpDest", {400, 300});
    // The suits first show in the order clubs, diamonds, hearts. The cut takes the last of these,
    // and the seven is its only heart.
    give(1, "C5 D9 C2 H7");
    trick("S5", 0);
    aiTurn(1);
    engine().advance(1.05);
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.back()), "H7");
    EXPECT_TRUE(log.contains("pickTrumpCard: H7"));
    // The indicator first (0.05 s, then it grows), and the turn passes only after it.
    EXPECT_TRUE(gm->mTrumpSuite->activeSelf());
    // At 1.45 s the trump is known, but the turn must still be with the seat that cut. It passes
    // to the next seat within the following two seconds.
    engine().advance(0.4);
    EXPECT_EQ(gm->mTurn, seat(1));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mTurn == seat(2); }, 2.0));
}

TEST_F(ComputerTurn, ATrickRunsRoundTheTableAndTheWinnerLeads) {
    LogCapture log;
    // You lead the spade nine; right plays last.
    give(0, "S9 D3");
    give(1, "S4 C8");
    give(2, "S2 C3");
    give(3, "S10 SQ H5");
    // The turn is set up by hand here, so the seat that opens the match has to be named as well.
    gm->mFirstTurn = seat(0);
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.size() == 4; }, 10.0));
    std::string played;
    for (const Card* c : gm->mThrownCards) played += testcards::nameOf(c) + " ";
    // Left and top play low; right plays fourth with three low cards down: its ten.
    EXPECT_EQ(played, "S9 S4 S2 S10 ");
    // Copied while the four cards are still on the table, as the checks below need them after the
    // trick has been cleared away.
    const std::vector<SceneObject*> pile = gm->mDiscardPile;

    ASSERT_TRUE(
        engine().runFastUntil([&] { return log.contains("Winning Card: S10, winner: Robert"); }, 5.0));
    // The right seat belongs to the other side. Its winning card is itself a ten, so both of their
    // counts go up by one.
    EXPECT_EQ(tricks(rules::THEIRS), 1);
    EXPECT_EQ(tens(rules::THEIRS), 1);
    EXPECT_TRUE(gm->mThrownCards.empty());
    EXPECT_EQ(gm->mTurn, seat(3));
    EXPECT_TRUE(gm->mRightTurnGlow->activeSelf());

    // By then the four cards have gone to the winner's place and been hidden.
    engine().advance(0.7);
    // Their side's area, then shrunk away and hidden.
    for (SceneObject* card : pile) {
        EXPECT_FALSE(card->activeSelf()) << card->name();
        EXPECT_NEAR(card->worldPosition().x, gm->mRightPlayerTarget->worldPosition().x, 1e-3);
    }
    // The winner leads 1.5 s after the trick was decided.
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.size() == 1; }, 3.0));
    // The right seat has the spade queen and heart five left and no trump is set. Its best card is
    // above a ten, so it leads that one and not its lowest.
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.front()), "SQ");
}

TEST_F(ComputerTurn, TheTurnPassesClockwiseAfterSevenTenths) {
    give(0, "S9");
    give(1, "S4");
    gm->mFirstTurn = seat(0);
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    // The two checks, at 0.65 s and 0.75 s, close in on the 0.7 s pause. The left seat is next
    // after yours.
    engine().advance(0.65);
    EXPECT_EQ(gm->mTurn, seat(0));
    engine().advance(0.1);
    EXPECT_EQ(gm->mTurn, seat(1));
    EXPECT_TRUE(gm->mLeftTurnGlow->activeSelf());
    EXPECT_FALSE(gm->mYourTurnGlow->activeSelf());
}

TEST_F(ComputerTurn, TheLastTrickEndsTheMatchWithoutAnotherTurn) {
    LogCapture log;
    // Twelve tricks are done, six each, and the tens are level at two. The next trick is the
    // thirteenth and decides the match on tricks alone.
    mArranged.tricks = {6, 6};
    mArranged.tens = {2, 2};
    give(0, "S9");
    give(1, "S4");
    give(2, "SA");
    give(3, "S2");
    gm->mChips = 9500;
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mMatchOver; }, 10.0));
    EXPECT_EQ(tricksPlayed(), 13);
    // Top took the trick: our turn would be next, but the match is decided.
    EXPECT_FALSE(gm->mTopTurnGlow->activeSelf());
    // The result may not show at 1.45 s after the end of the match but must show by 1.55 s.
    engine().advance(1.45);
    EXPECT_FALSE(log.contains("showScoreCard"));
    engine().advance(0.1);
    EXPECT_TRUE(log.contains("showScoreCard"));
    EXPECT_TRUE(log.contains("Our team won with 7 hands  and 2 mindis"));
    EXPECT_TRUE(gm->mWinDialog->isShowing);
    // A win adds 1000 to the 9500 set above.
    EXPECT_EQ(gm->mChips, 10500);
}

TEST_F(ComputerTurn, FourTensEndTheMatchAtOnceAndATapPlaysNothing) {
    LogCapture log;
    // Five tricks are done and our side has three tens, so one more ten ends the match well before
    // the thirteenth trick.
    mArranged.tricks = {3, 2};
    mArranged.tens = {3, 0};
    // You win the trick with the ace, taking the left seat's ten: our fourth.
    give(0, "DA S3 S4");
    give(1, "D10 C8");
    give(2, "D2 C3");
    give(3, "D3 C5");
    yourTurn();
    gm->onCardClicked(find(0, "DA"));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mMatchOver; }, 10.0));
    EXPECT_EQ(tricksPlayed(), 6);
    // Three tens from the setup and the diamond ten that your ace has just taken.
    EXPECT_EQ(tens(rules::OURS), 4);
    EXPECT_TRUE(log.contains("Winning Card: DA, winner: You"));
    // No turn is marked for the winner, and a tap in the 1.5 s before the result plays nothing.
    EXPECT_FALSE(gm->mYourTurnGlow->activeSelf());
    // The spade three would be a fair lead if the match went on, so it is the finished match that
    // must stop this tap.
    gm->onCardClicked(find(0, "S3"));
    EXPECT_TRUE(gm->mThrownCards.empty());
    // You began with three cards and played only the ace.
    EXPECT_EQ(seat(0)->mCards.size(), 2u);
    // Long enough to pass the 1.5 s wait for the result and to let any stray turn or second result
    // show itself.
    engine().advance(3.0);
    EXPECT_TRUE(gm->mThrownCards.empty());
    EXPECT_EQ(log.count("showScoreCard"), 1);
    // The one line comes from yourTurn() at the start. Winning the trick must not add another.
    EXPECT_EQ(log.count("It is your turn"), 1);
}

// `mindis` is the number of tens in this trick, while `teamTens` is the winning side's total with
// them counted in. In `playing`, a dash stands for an animation that is not running.
struct TenShowCase {
    const char* what;
    int mindis, winner, teamTens;
    const char*
        playing;  // the animations that play, in field order: ours, our four, theirs, their text, their four
};

TEST_F(ComputerTurn, TheTenCelebrationSuitsTheTrick) {
    // The total picks the extra animation. Our side at four adds F to O. The other side below four
    // adds its text, X, but at four plays F in place of the text.
    const TenShowCase cases[] = {
        {"no ten", 0, 2, 0, "-----"},           {"our first ten", 1, 2, 1, "O----"},
        {"our fourth ten", 2, 0, 4, "OF---"},   {"their ten", 1, 1, 2, "--TX-"},
        {"their fourth ten", 1, 3, 4, "--T-F"},
    };
    for (const TenShowCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SceneObject* fx = node("Effects", {0, 0});
        gm->mOurMindiAnimation = buildMindiAnimation(fx, "Ours", false, true);
        gm->mOurMindiCotAnimation = buildMindiAnimation(fx, "OurFour", true, true);
        gm->mTheirMindiAnimation = buildMindiAnimation(fx, "Theirs", false, false);
        gm->mTheirMindiTextAnimation = buildMindiTextAnimation(fx, "TheirText");
        gm->mTheirMindiCotAnimation = buildMindiAnimation(fx, "TheirFour", true, false);
        gm->mOurMindiPanel = node("OurTens", {0, 0});
        gm->mTheirMindiPanel = node("TheirTens", {0, 0});
        // Both panels start hidden, so one that shows later was opened by the routine.
        gm->mOurMindiPanel->setActive(false);
        gm->mTheirMindiPanel->setActive(false);
        (seats::isOurTeam(c.winner) ? mArranged.tens[0] : mArranged.tens[1]) = c.teamTens;
        // The side's total must be in mArranged before this call, as the match is built from it.
        makeMatch(0);

        gm->startRoutine(gm->showMindiWonAnimation(c.mindis, seat(c.winner)));
        // Nothing plays at 0.4 s, and by 0.5 s the chosen animations are running.
        engine().advance(0.4);
        EXPECT_FALSE(gm->mOurMindiAnimation->activeSelf());
        engine().advance(0.1);
        const SceneObject* anims[] = {gm->mOurMindiAnimation, gm->mOurMindiCotAnimation,
                                      gm->mTheirMindiAnimation, gm->mTheirMindiTextAnimation,
                                      gm->mTheirMindiCotAnimation};
        std::string playing;
        for (size_t i = 0; i < 5; ++i) {
            // An animation counts only if it is both shown and running.
            const bool on =
                anims[i]->activeSelf() && anims[i]->getComponent<platform::VectorAnimation>()->isPlaying();
            // The letter is taken by position, so F appears twice: at index 1 for our four tens
            // and at index 4 for theirs.
            playing += on ? "OFTXF"[i] : '-';
        }
        EXPECT_EQ(playing, c.playing);
        // The panel opens for the winner's side and only when the trick held a ten.
        EXPECT_EQ(gm->mOurMindiPanel->activeSelf(), c.mindis > 0 && seats::isOurTeam(c.winner));
        EXPECT_EQ(gm->mTheirMindiPanel->activeSelf(), c.mindis > 0 && !seats::isOurTeam(c.winner));
        // The panel's punch ends where it began, and every celebration hides itself at its end.
        engine().advanceFast(5.0);
        EXPECT_NEAR(gm->mOurMindiPanel->localScale().x, 1.0f, 1e-4);
        EXPECT_NEAR(gm->mTheirMindiPanel->localScale().x, 1.0f, 1e-4);
        for (const SceneObject* a : anims) EXPECT_FALSE(a->activeSelf()) << a->name();
        TearDown();
    }
}

// Adds the score labels, the coin text and the hands panels, so that the tests can read what the
// controller writes on them.
class Scoring : public TableFixture {
  protected:
    void SetUp() override {
        TableFixture::SetUp();
        // The loop goes over the addresses of the controller's own pointers, so each assignment
        // puts a new label straight into its field.
        for (auto* slot : {&gm->mOurHandScoreLbl, &gm->mTheirHandScoreLbl, &gm->mOurMindiScoreLbl,
                           &gm->mTheirMindiScoreLbl, &gm->mCoinText})
            *slot = SceneObject::create("label")->addComponent<platform::Text>();
        // A marker text: a label that still says "old" was never written to.
        gm->mOurMindiScoreLbl->setText("old");
        gm->mTheirMindiScoreLbl->setText("old");
        gm->mOurHandsPanel = node("OurHands", {0, 0});
        gm->mTheirHandsPanel = node("TheirHands", {0, 0});
        // Hidden at the start, so the first trick won by our side must be what shows it.
        gm->mOurHandsPanel->setActive(false);
    }
};

TEST_F(Scoring, EachTrickCountsForTheWinnersTeam) {
    LogCapture log;
    // Top takes a trick with a ten in it, then left one without: as the model counts them.
    give(0, "S9 D2");
    give(1, "S4 DA");
    give(2, "S10 D3");
    give(3, "S2 D4");
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    ASSERT_TRUE(
        engine().runFastUntil([&] { return log.contains("Winning Card: S10, winner: Thomas"); }, 10.0));
    // Top is your partner, so its trick and the ten in it count for our side.
    EXPECT_EQ(tricks(rules::OURS), 1);
    EXPECT_EQ(tens(rules::OURS), 1);
    EXPECT_EQ(gm->mOurHandScoreLbl->text(), "Hands: 1");
    EXPECT_EQ(gm->mOurMindiScoreLbl->text(), "1");
    EXPECT_TRUE(gm->mOurHandsPanel->activeSelf());
    EXPECT_TRUE(log.contains("mOurScore: 1, mOurMindiScore: 1"));
    EXPECT_TRUE(log.contains("mTheirScore: 0, mTheirMindiScore: 0"));
    // Top leads the diamond three; our two loses to left's ace.
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mTurn == seat(0) && !seat(0)->mCardPlayed; }, 10.0));
    // Top led the diamond three and right put down the four, so the left seat closes this trick
    // with its ace.
    gm->onCardClicked(find(0, "D2"));
    ASSERT_TRUE(engine().runFastUntil([&] { return log.contains("Winning Card: DA, winner: Lily"); }, 10.0));
    EXPECT_EQ(gm->mTheirHandScoreLbl->text(), "Hands: 1");
    EXPECT_EQ(gm->mTheirMindiScoreLbl->text(), "old");  // no ten yet: the label keeps its text
    EXPECT_EQ(tricksPlayed(), 2);
    EXPECT_TRUE(log.contains("mTheirScore: 1, mTheirMindiScore: 0"));
}

// Hands here are tricks won. `line` is the exact log text, which names the winning side's counts
// even when you lose.
struct ResultCase {
    const char* what;
    int ourHands, theirHands, ourTens, theirTens;
    bool win;
    const char* line;
};

TEST_F(Scoring, TheResultMovesWalletWinsAndStreak) {
    // Tens are compared before tricks: 3 tens with 4 tricks beat 1 ten with 9. Tricks matter only
    // when the tens are level, as in the first row. The last row ends after 2 + 4 = 6 tricks,
    // because one side has all four tens.
    const ResultCase cases[] = {
        {"tens equal, more hands", 7, 6, 2, 2, true, "Our team won with 7 hands  and 2 mindis"},
        {"more tens, fewer hands", 4, 9, 3, 1, true, "Our team won with 4 hands  and 3 mindis"},
        {"fewer tens", 10, 3, 1, 3, false, "You Lost. They won 3 mindis and 3 hands"},
        {"four tens theirs by the sixth trick", 2, 4, 0, 4, false, "You Lost. They won 4 mindis and 4 hands"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A new store for each case, so the values read back from disk cannot come from the case
        // before.
        ScratchStore scratch("result");
        LogCapture log;
        gm->mChips = 9500;
        gm->mTotalWins = 3;
        gm->mWinStreak = 2;
        // The counts go in before makeMatch, which builds the finished match that showScoreCard
        // reads.
        mArranged.tricks = {c.ourHands, c.theirHands};
        mArranged.tens = {c.ourTens, c.theirTens};
        makeMatch(0);
        // Lit on purpose, so the later check shows that the result puts it out.
        gm->mYourTurnGlow->setActive(true);
        gm->showScoreCard();
        // The cast gives the conditional a common base type, into which the other dialog's pointer
        // converts.
        Kx_ResultDialog* shown = c.win ? static_cast<Kx_ResultDialog*>(gm->mWinDialog) : gm->mLossDialog;
        Kx_ResultDialog* other = c.win ? static_cast<Kx_ResultDialog*>(gm->mLossDialog) : gm->mWinDialog;
        EXPECT_TRUE(shown->isShowing);
        EXPECT_FALSE(other->isShowing);
        EXPECT_EQ(shown->mOurScore, c.ourHands);
        EXPECT_EQ(shown->mTheirScore, c.theirHands);
        EXPECT_EQ(shown->mOurMindi, c.ourTens);
        EXPECT_EQ(shown->mTheirMindi, c.theirTens);
        // A win pays 1000, and a loss takes nothing at this point.
        EXPECT_EQ(gm->mChips, c.win ? 10500 : 9500);
        EXPECT_EQ(gm->mCoinText->text(), c.win ? "10,500" : "9,500");
        EXPECT_EQ(gm->mTotalWins, c.win ? 4 : 3);
        // The streak grows from 2 to 3 on a win and falls to 0 on a loss, while total wins never
        // go down.
        EXPECT_EQ(gm->mWinStreak, c.win ? 3 : 0);
        EXPECT_FALSE(gm->mYourTurnGlow->activeSelf());
        EXPECT_TRUE(log.contains(c.line));
        // On the disk at once: closing the game before the next match keeps the result.
        platform::PrefsStore disk;
        // A second store object reads the file itself, so values held only in the game's memory
        // would not be found. Chips are kept as a string, the two counts as integers.
        disk.open(scratch.prefsPath());
        EXPECT_EQ(disk.getString("chips"), c.win ? "10500" : "9500");
        EXPECT_EQ(disk.getInt("totalwins"), c.win ? 4 : 3);
        EXPECT_EQ(disk.getInt("streak"), c.win ? 3 : 0);
        TearDown();
    }
}

}  // namespace
