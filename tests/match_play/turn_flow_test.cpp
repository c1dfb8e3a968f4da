// The turn cycle around the table: where a finished trick goes, who leads after it, the lead of
// the next match, and a seat that cannot follow suit in either trump mode.
#include <gtest/gtest.h>

#include "cards/deck.h"
#include "match/auto_player.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "table_fixture.h"

using platform::engine;
using platform::LogCapture;

namespace {

class TurnFlow : public TableFixture {};

struct AreaCase {
    int winner;
    const char* area;
};

TEST_F(TurnFlow, AFinishedTrickFliesToTheWinningTeamsAreaAndHides) {
    // The human's card completes the trick; whoever played the highest spade takes it.
    const AreaCase cases[] = {{0, "YourBase"}, {1, "RightPlayer"}, {2, "YourBase"}, {3, "RightPlayer"}};
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.winner);
        SetUp();
        LogCapture log;
        // Led by the left seat; the human plays last. The winner holds the ace.
        const std::array<const char*, 4> cards{"S2", "S5", "S9", "S4"};
        std::array<std::string, 4> played{cards[0], cards[1], cards[2], cards[3]};
        played[static_cast<size_t>(c.winner)] = "SA";
        give(0, played[0] + " H2");
        trick(played[1] + " " + played[2] + " " + played[3], 1);
        yourTurn();
        std::vector<SceneObject*> pile;
        for (const std::string& n : {played[1], played[2], played[3]}) pile.push_back(object(n));
        gm->onCardClicked(find(0, played[0]));
        pile.push_back(object(played[0]));
        // Decided half a second after the fourth card; the cards fly then.
        engine().advance(0.51);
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
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->plays().size() == 4; }, 10.0));
    std::vector<SceneObject*> old;
    for (const char* n : {"SA", "S4", "S2", "S3"}) old.push_back(object(n));
    // Decided: the table clears the trick, and the human leads.
    ASSERT_TRUE(engine().runFastUntil([&] { return shownTricks() == 1; }, 5.0));
    EXPECT_EQ(tricksPlayed(), 1);
    EXPECT_EQ(glowing(), 0);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::Play);
    EXPECT_EQ(greyed(), "");
    gm->onCardClicked(find(0, "C4"));
    EXPECT_EQ(onTable(), "C4");
    // The old cards are still on their way to our area.
    for (SceneObject* card : old) EXPECT_TRUE(card->activeSelf()) << card->name();
}

struct LeadCase {
    int lastLead, nextLead;
    const char* name;
};

TEST_F(TurnFlow, TheFirstLeadPassesOneSeatOnFromMatchToMatch) {
    // The match's last trick; the next match is led by the seat after the one that led this one.
    const LeadCase cases[] = {{0, 1, "Lily"}, {1, 2, "Thomas"}, {2, 3, "Robert"}, {3, 0, "You"}};
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.lastLead);
        SetUp();
        mArranged.tricks = {6, 6};
        mArranged.tens = {2, 2};
        mArranged.firstSeat = c.lastLead;
        give(0, "S9");
        give(1, "S4");
        give(2, "S2");
        give(3, "S3");
        yourTurn();
        LogCapture log;
        SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>();
        ASSERT_TRUE(engine().runFastUntil([&] { return log.contains("createNewGame"); }, 30.0));
        EXPECT_TRUE(log.contains(fmt::format("changeTurn: {}", c.name)));
        ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->tricksPlayed() == 0; }, 10.0));
        EXPECT_EQ(gm->match()->firstSeat(), c.nextLead);
        TearDown();
    }
}

TEST_F(TurnFlow, ATrickLedByTheRightSeatPassesToTheHuman) {
    give(0, "S9 D2");
    give(3, "S4 C8");
    aiTurn(3);
    engine().advance(1.05);
    ASSERT_EQ(onTable(), "S4");
    engine().advance(0.7);
    EXPECT_EQ(glowing(), 0);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::Play);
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
        mMode = GameManager::HIDE_MODE;
        hide(1, "H7");
        give(0, c.hand);
        give(1, "S6");
        trickBefore(0, "S5");
        yourTurn();
        // Turned up at once: its suit is the trump, and nothing is marked yet.
        EXPECT_EQ(gm->trump(), CardSymbols::Heart);
        EXPECT_EQ(greyed(), "");
        // A tap before the hand is marked again plays nothing.
        gm->onCardClicked(seat(0)->mCards.front());
        EXPECT_EQ(onTable(), "S5");
        engine().advance(0.65);
        EXPECT_EQ(greyed(), c.greyedAfter);
        EXPECT_EQ(hand(1), "S6 H7") << "back in its owner's hand";
        TearDown();
    }
}

TEST_F(TurnFlow, HideModeComputerWhoCannotFollowRevealsAndPlaysItsLowestTrump) {
    LogCapture log;
    mMode = GameManager::HIDE_MODE;
    hide(0, "H7");
    give(0, "S3");
    give(2, "HK D9 H4 C2");
    trick("S5 S8", 0);
    aiTurn(2);
    engine().advance(1.05);
    // Turned up as soon as the seat finds it cannot follow; its card comes 0.7 s later.
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    EXPECT_EQ(shownOnTable(), 2);
    engine().advance(0.6);
    EXPECT_EQ(shownOnTable(), 2);
    engine().advance(0.15);
    ASSERT_EQ(shownOnTable(), 3);
    EXPECT_EQ(onTable(), "S5 S8 H4");
    EXPECT_EQ(hand(2), "HK D9 C2");
    // The indicator runs before the turn passes on.
    engine().advanceFast(1.5);
    EXPECT_TRUE(h().trumpSuite->activeSelf());
    EXPECT_EQ(glowing(), 3);
}

// Every seat followed suit for twelve tricks: the seat that hid a card leads the last one with
// nothing but its hidden card, which is turned up for it and played.
TEST_F(TurnFlow, HideModeHumanLeadingTheLastTrickWithOnlyTheHiddenCardTurnsItUpAndPlaysIt) {
    LogCapture log;
    mMode = GameManager::HIDE_MODE;
    hide(0, "H7");
    give(1, "S4");
    give(2, "C2");
    give(3, "D3");
    mArranged.tricks = {6, 6};
    mArranged.tens = {2, 2};
    yourTurn();
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    engine().advance(0.65);
    EXPECT_EQ(hand(0), "H7");
    EXPECT_EQ(greyed(), "");
    EXPECT_TRUE(log.contains("requestForHiddenCard calling selectEligibleCards"));
    gm->onCardClicked(find(0, "H7"));
    EXPECT_EQ(onTable(), "H7");
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->over(); }, 10.0));
    EXPECT_EQ(tricksPlayed(), 13);
    ASSERT_TRUE(engine().runFastUntil([&] { return log.contains("Winning Card: H7, winner: You"); }, 5.0));
}

TEST_F(TurnFlow, HideModeComputerLeadingTheLastTrickWithOnlyTheHiddenCardTurnsItUpAndPlaysIt) {
    LogCapture log;
    mMode = GameManager::HIDE_MODE;
    hide(1, "H7");
    give(0, "S4");
    give(2, "C2");
    give(3, "D3");
    mArranged.tricks = {6, 6};
    mArranged.tens = {2, 2};
    aiTurn(1);
    engine().advance(1.05);
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    ASSERT_TRUE(engine().runFastUntil([&] { return shownOnTable() == 1; }, 2.0));
    EXPECT_EQ(onTable(), "H7");
    EXPECT_EQ(hand(1), "");
}

TEST_F(TurnFlow, CutModeHumanCutDecidesTheTrickAfterTheIndicator) {
    give(0, "H7 D4");
    give(1, "S6");
    trick("S5 S8 S2", 1);
    yourTurn();
    EXPECT_EQ(greyed(), "");
    gm->onCardClicked(find(0, "H7"));
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
    EXPECT_EQ(shownOnTable(), 4);
    // 0.1 s delay, 0.3 s grow, the indicator's flight starts, then the trick waits its 0.5 s.
    engine().advance(0.2);
    EXPECT_TRUE(h().trumpSuite->activeSelf());
    engine().advance(0.6);
    EXPECT_EQ(shownTricks(), 0) << "not decided yet";
    ASSERT_TRUE(engine().runFastUntil([&] { return shownTricks() == 1; }, 2.0));
    // The cut wins it for our team.
    EXPECT_EQ(tricks(rules::OURS), 1);
    EXPECT_EQ(glowing(), 0);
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
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->lossDialog()->isShowing; }, 10.0));
    EXPECT_EQ(tens(rules::THEIRS), 4);
    // No computer lead follows, however long the table waits.
    engine().advanceFast(5.0);
    EXPECT_TRUE(gm->match()->trick().empty());
    EXPECT_EQ(seat(1)->mCards.size(), 1u);
    EXPECT_TRUE(gm->lossDialog()->isShowing);
    EXPECT_EQ(gm->lossDialog()->mOurMindi, 0);
    EXPECT_EQ(gm->lossDialog()->mTheirMindi, 4);
    EXPECT_EQ(gm->lossDialog()->mOurScore, 1);
    EXPECT_EQ(gm->lossDialog()->mTheirScore, 5);
    EXPECT_TRUE(log.contains("You Lost. They won 4 mindis and 5 hands"));
    EXPECT_EQ(gm->walletOf().mWinStreak, 0);
}

TEST_F(TurnFlow, NoTurnIsMarkedWhileTheDecidedMatchAwaitsItsResult) {
    mArranged.tricks = {6, 6};
    mArranged.tens = {2, 2};
    give(0, "S9");
    give(1, "S4");
    give(2, "SA");
    give(3, "S2");
    yourTurn();
    gm->onCardClicked(find(0, "S9"));
    // The right seat plays last; its glow goes with its card.
    ASSERT_TRUE(engine().runFastUntil([&] { return shownOnTable() == 4; }, 10.0));
    EXPECT_EQ(glowing(), rules::NO_SEAT);
    ASSERT_TRUE(engine().runFastUntil([&] { return shownTricks() == 13; }, 5.0));
    EXPECT_EQ(glowing(), rules::NO_SEAT);
}

}  // namespace
