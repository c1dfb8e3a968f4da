// The turn cycle around the table: where a finished trick goes, who leads after it, the lead of
// the next match, and a seat that cannot follow suit in either trump mode.
#include <gtest/gtest.h>

#include "cards/deck.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "table_fixture.h"

using platform::engine;
using platform::LogCapture;

namespace {

class TurnFlow : public TableFixture {
  protected:
    // The trump indicator and a deck to turn the hidden card up with.
    void addTrumpTable() {
        gm->mCardsDeck = mRoot->addComponent<Kx_Deck>();
        gm->mTrumpSuite = node("TrumpSuite", {0, 0});
        gm->mTrumpSuite->setActive(false);
        gm->mTrumpOrigin = node("TrumpOrigin", {0, 0});
        gm->mTrumpDest = node("TrumpDest", {400, 300});
    }

    // Lays a card face down as the seat's hidden card, out of its hand.
    void hide(int position, const std::string& name) {
        SceneObject* card = testcards::makeCardObject(name, gm->mDiscardsParent);
        card->getComponent<Card>()->mIsPlayerCard = false;
        seat(position)->mHiddenCard = card;
    }

    std::string hand(int position) {
        std::string out;
        for (SceneObject* obj : seat(position)->mCards) {
            if (!out.empty()) out += ' ';
            out += testcards::nameOf(obj->getComponent<Card>());
        }
        return out;
    }
};

struct AreaCase {
    int winner;
    const char* area;
};

TEST_F(TurnFlow, AFinishedTrickFliesToTheWinningTeamsAreaAndHides) {
    const AreaCase cases[] = {{0, "YourBase"}, {1, "RightSeat"}, {2, "YourBase"}, {3, "RightSeat"}};
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.winner);
        SetUp();
        LogCapture log;
        trick("S2 S5 S9 S4", 0);
        const std::vector<SceneObject*> pile = gm->mDiscardPile;
        gm->startRoutine(gm->clearDiscardPile(seat(c.winner), 0));
        // Emptied at once, so a card of the next trick never joins this one.
        EXPECT_TRUE(gm->mThrownCards.empty());
        EXPECT_TRUE(gm->mDiscardPile.empty());
        EXPECT_TRUE(log.contains("mindi Count: 0"));
        EXPECT_TRUE(log.contains("kount: 4"));
        engine().advance(0.45);
        const glm::vec3 to = engine().findObject(c.area)->worldPosition();
        for (SceneObject* card : pile) {
            EXPECT_NEAR(card->worldPosition().x, to.x, 1e-3) << card->name();
            EXPECT_NEAR(card->worldPosition().y, to.y, 1e-3) << card->name();
            EXPECT_TRUE(card->activeSelf()) << card->name();
        }
        engine().advance(0.25);
        for (SceneObject* card : pile) {
            EXPECT_FALSE(card->activeSelf()) << card->name();
            EXPECT_FALSE(card->isDestroyed()) << card->name();
        }
        TearDown();
    }
}

TEST_F(TurnFlow, AHumanWinnerMayLeadWhileTheOldTrickStillFlies) {
    give(0, "SA D3 C4");
    give(1, "S4 C8");
    give(2, "S2 C3");
    give(3, "S3 C5");
    yourTurn();
    gm->onCardClicked(find(0, "SA"));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.size() == 4; }, 10.0));
    const std::vector<SceneObject*> old = gm->mDiscardPile;
    // Decided: the table clears the trick.
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.empty(); }, 5.0));
    EXPECT_EQ(tricksPlayed(), 1);

    EXPECT_EQ(gm->mTurn, seat(0));
    EXPECT_TRUE(gm->mYourTurnGlow->activeSelf());
    EXPECT_FALSE(gm->mRightTurnGlow->activeSelf());
    EXPECT_EQ(greyed(), "");
    gm->onCardClicked(find(0, "C4"));
    ASSERT_EQ(gm->mThrownCards.size(), 1u);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.front()), "C4");
    // The old cards are still on their way to our area.
    for (SceneObject* card : old) EXPECT_TRUE(card->activeSelf()) << card->name();
}

struct LeadCase {
    int lastLead, nextLead;
    const char* name;
};

TEST_F(TurnFlow, TheFirstLeadPassesOneSeatOnFromMatchToMatch) {
    const LeadCase cases[] = {{0, 1, "Lily"}, {1, 2, "Thomas"}, {2, 3, "Robert"}, {3, 0, "You"}};
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.lastLead);
        SetUp();
        LogCapture log;
        gm->mFirstTurn = seat(c.lastLead);
        gm->setFirstTurn();
        EXPECT_EQ(gm->mFirstTurn, seat(c.nextLead));
        EXPECT_TRUE(log.contains(fmt::format("changeTurn: {}", seat(c.nextLead)->mName)));
        TearDown();
    }
}

TEST_F(TurnFlow, ATrickLedByTheRightSeatPassesToTheHuman) {
    give(0, "S9 D2");
    give(3, "S4 C8");
    aiTurn(3);
    engine().advance(1.05);
    ASSERT_EQ(gm->mThrownCards.size(), 1u);
    engine().advance(0.7);
    EXPECT_EQ(gm->mTurn, seat(0));
    EXPECT_TRUE(gm->mYourTurnGlow->activeSelf());
    EXPECT_FALSE(gm->mRightTurnGlow->activeSelf());
    EXPECT_EQ(greyed(), "D2");
}

struct RevealCase {
    const char* what;
    const char* hand;
    const char* greyedAfter;
};

TEST_F(TurnFlow, HideModeHumanWhoCannotFollowTurnsTheHiddenCardUpThenMustTrump) {
    const RevealCase cases[] = {
        {"holds trumps", "H3 D9 HK C2", "D9 C2"},
        {"holds no trump", "D3 D9 C2", ""},
    };
    for (const RevealCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        GameManager::mGameMode = GameManager::HIDE_MODE;
        addTrumpTable();
        hide(1, "H7");
        give(0, c.hand);
        trickBefore(0, "S5");
        yourTurn();
        // Turned up at once: its suit is the trump, and nothing is marked yet.
        EXPECT_EQ(gm->trump(), CardSymbols::Heart);
        EXPECT_EQ(greyed(), "");
        // A tap before the hand is marked again plays nothing.
        gm->onCardClicked(seat(0)->mCards.front());
        EXPECT_EQ(gm->mThrownCards.size(), 1u);
        engine().advance(0.65);
        EXPECT_EQ(greyed(), c.greyedAfter);
        EXPECT_EQ(hand(1), "H7") << "back in its owner's hand";
        TearDown();
    }
}

TEST_F(TurnFlow, HideModeComputerWhoCannotFollowRevealsAndPlaysItsLowestTrump) {
    LogCapture log;
    GameManager::mGameMode = GameManager::HIDE_MODE;
    addTrumpTable();
    hide(0, "H7");
    give(2, "HK D9 H4 C2");
    trick("S5 S8", 0);
    aiTurn(2);
    engine().advance(1.05);
    // Turned up as soon as the seat finds it cannot follow; its card comes 0.7 s later.
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    EXPECT_EQ(gm->mThrownCards.size(), 2u);
    engine().advance(0.6);
    EXPECT_EQ(gm->mThrownCards.size(), 2u);
    engine().advance(0.15);
    ASSERT_EQ(gm->mThrownCards.size(), 3u);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.back()), "H4");
    EXPECT_EQ(hand(2), "HK D9 C2");
    // The indicator runs before the turn passes on.
    engine().advanceFast(1.5);
    EXPECT_TRUE(gm->mTrumpSuite->activeSelf());
    EXPECT_EQ(gm->mTurn, seat(3));
}

// Every seat followed suit for twelve tricks: the seat that hid a card leads the last one with
// nothing but its hidden card, which is turned up for it and played.
TEST_F(TurnFlow, HideModeHumanLeadingTheLastTrickWithOnlyTheHiddenCardTurnsItUpAndPlaysIt) {
    LogCapture log;
    GameManager::mGameMode = GameManager::HIDE_MODE;
    addTrumpTable();
    hide(0, "H7");
    give(1, "S4");
    give(2, "C2");
    give(3, "D3");
    mArranged.tricks = {6, 6};
    yourTurn();
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    engine().advance(0.65);
    EXPECT_EQ(hand(0), "H7");
    EXPECT_EQ(greyed(), "");
    EXPECT_TRUE(log.contains("requestForHiddenCard calling selectEligibleCards"));
    gm->onCardClicked(find(0, "H7"));
    ASSERT_EQ(gm->mThrownCards.size(), 1u);
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.front()), "H7");
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mMatchOver; }, 10.0));
    EXPECT_EQ(tricksPlayed(), 13);
    EXPECT_TRUE(log.contains("Winning Card: H7, winner: You"));
}

TEST_F(TurnFlow, HideModeComputerLeadingTheLastTrickWithOnlyTheHiddenCardTurnsItUpAndPlaysIt) {
    LogCapture log;
    GameManager::mGameMode = GameManager::HIDE_MODE;
    addTrumpTable();
    hide(1, "H7");
    give(0, "S4");
    give(2, "C2");
    give(3, "D3");
    mArranged.tricks = {6, 6};
    aiTurn(1);
    engine().advance(1.05);
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.size() == 1; }, 2.0));
    EXPECT_EQ(testcards::nameOf(gm->mThrownCards.front()), "H7");
    EXPECT_EQ(hand(1), "");
}

TEST_F(TurnFlow, CutModeHumanCutDecidesTheTrickAfterTheIndicator) {
    addTrumpTable();
    give(0, "H7 D4");
    trick("S5 S8 S2", 1);
    yourTurn();
    EXPECT_EQ(greyed(), "");
    gm->onCardClicked(find(0, "H7"));
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    EXPECT_EQ(gm->mThrownCards.size(), 4u);
    // 0.1 s delay, 0.3 s grow, the indicator's flight starts, then the trick waits its 0.5 s.
    engine().advance(0.2);
    EXPECT_TRUE(gm->mTrumpSuite->activeSelf());
    engine().advance(0.6);
    EXPECT_EQ(gm->mThrownCards.size(), 4u) << "not decided yet";
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.empty(); }, 2.0));
    // The cut wins it for our team.
    EXPECT_EQ(tricks(rules::OURS), 1);
    EXPECT_EQ(gm->mTurn, seat(0));
}

TEST_F(TurnFlow, TheirFourthTenEndsTheMatchAndTheLossDialogShowsTheCountsSoFar) {
    LogCapture log;
    mArranged.tricks = {1, 4};
    mArranged.tens = {0, 3};
    give(0, "D10 C2");
    give(1, "DA C3");
    give(2, "D2 C4");
    give(3, "D3 C5");
    yourTurn();
    gm->onCardClicked(find(0, "D10"));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mMatchOver; }, 10.0));
    EXPECT_EQ(tens(rules::THEIRS), 4);
    // No computer lead follows, however long the table waits.
    engine().advanceFast(5.0);
    EXPECT_TRUE(gm->mThrownCards.empty());
    EXPECT_EQ(seat(1)->mCards.size(), 1u);
    EXPECT_TRUE(gm->mLossDialog->isShowing);
    EXPECT_EQ(gm->mLossDialog->mOurMindi, 0);
    EXPECT_EQ(gm->mLossDialog->mTheirMindi, 4);
    EXPECT_EQ(gm->mLossDialog->mOurScore, 1);
    EXPECT_EQ(gm->mLossDialog->mTheirScore, 5);
    EXPECT_TRUE(log.contains("You Lost. They won 4 mindis and 5 hands"));
    EXPECT_EQ(gm->mWinStreak, 0);
}

TEST_F(TurnFlow, NoTurnIsMarkedWhileTheDecidedMatchAwaitsItsResult) {
    mArranged.tricks = {6, 6};
    give(0, "S9");
    give(1, "S4");
    give(2, "SA");
    give(3, "S2");
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    // The right seat plays last; its glow goes with its card.
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mThrownCards.size() == 4; }, 10.0));
    EXPECT_FALSE(gm->mRightTurnGlow->activeSelf());
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mMatchOver; }, 5.0));
    for (const SceneObject* glow :
         {gm->mYourTurnGlow, gm->mLeftTurnGlow, gm->mTopTurnGlow, gm->mRightTurnGlow})
        EXPECT_FALSE(glow->activeSelf()) << glow->name();
}

}  // namespace
