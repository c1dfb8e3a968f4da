// Which of the human's cards may be played, and what a tap on one does.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/tween.h"
#include "table_fixture.h"

using platform::engine;
using platform::LogCapture;
using platform::SceneObject;

namespace {

constexpr int CUT = GameManager::CUT_MODE;
constexpr int HIDE = GameManager::HIDE_MODE;

struct GreyCase {
    const char* what;
    int mode;
    CardSymbols trump;
    bool trumpSetThisTurn;
    const char* table;  // played by the seats before the human; empty: the human leads
    const char* hand;
    // The names expected to be greyed, in hand order with single spaces; the test compares whole
    // strings, so order matters. An empty string means every card may be played.
    const char* greyed;
};

class Greying : public TableFixture {};

// The rows cover one rule with one exception. A hand holding the led suit keeps only that suit,
// and a hand without it may play anything. The exception is hide mode with the trump turned up
// this turn: a trump in the hand must then be played. After S5 with hearts trump, "H3 D9 HK C2"
// keeps H3 and HK and greys D9 and C2.
TEST_F(Greying, MarksOnlyTheCardsThatMayBePlayed) {
    const CardSymbols none = CardSymbols::None, hearts = CardSymbols::Heart;
    const GreyCase cases[] = {
        {"leading: everything playable", CUT, none, false, "", "S3 H4 D5", ""},
        {"cut: 3 spades and 7 others", CUT, none, false, "S5", "S2 S9 SQ H2 H3 H4 D2 D3 C2 C3",
         "H2 H3 H4 D2 D3 C2 C3"},
        {"cut: cannot follow, trump unset", CUT, none, false, "S5", "H2 D3 C4", ""},
        {"cut: only the led suit", CUT, none, false, "S5 S7", "S2 SK", ""},
        {"cut: a trump turned up means nothing in cut mode", CUT, hearts, true, "S5", "S2 H3", "H3"},
        {"hide: follow suit", HIDE, hearts, false, "S5", "S2 H3 D9", "H3 D9"},
        {"hide: trump turned up this turn, but following", HIDE, hearts, true, "S5", "S2 H3", "H3"},
        {"hide: cannot follow, trump known earlier", HIDE, hearts, false, "S5", "H3 D9 C2", ""},
        {"hide: trump turned up this turn, holds trumps", HIDE, hearts, true, "S5", "H3 D9 HK C2", "D9 C2"},
        {"hide: trump turned up this turn, no trump", HIDE, hearts, true, "S5", "D3 D9 C2", ""},
    };
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // googletest runs SetUp and TearDown once for the whole test, so the loop calls them
        // itself to give each row its own table.
        SetUp();
        mMode = c.mode;
        mArranged.trump = c.trump;
        // A cut row may set this too, but the match is then expected to report false: only hide
        // mode carries the flag.
        mArranged.trumpSetThisTurn = c.trumpSetThisTurn;
        give(0, c.hand);
        trickBefore(0, c.table);
        yourTurn();
        EXPECT_EQ(greyed(), c.greyed);
        // Marking the cards asks the match; it changes nothing in it.
        EXPECT_EQ(gm->match()->trumpSetThisTurn(), c.mode == HIDE && c.trumpSetThisTurn);
        EXPECT_TRUE(h().seats[0].turnGlow->activeSelf());
        TearDown();
    }
}

TEST_F(Greying, AnEarlierGreyIsLiftedWhenEveryCardMayBePlayed) {
    mMode = HIDE;
    mArranged.trump = CardSymbols::Heart;
    give(0, "H3 D9");
    trickBefore(0, "S5");
    yourTurn();
    // With no spade in hand and the trump known earlier, nothing should be grey. D9 is marked by
    // hand here, so the empty result shows that selectEligibleCards also clears old marks.
    find(0, "D9")->getComponent<Card>()->setSelected(true, false);
    gm->selectEligibleCards();
    EXPECT_EQ(greyed(), "");
}

TEST_F(Greying, LogsTheNumberOfOtherCards) {
    LogCapture log;
    give(0, "S2 H3 D4");
    trickBefore(0, "S5");
    yourTurn();
    EXPECT_TRUE(log.contains("It is your turn"));
    // Counts the cards outside the led suit: H3 and D4, but not S2.
    EXPECT_TRUE(log.contains("select eligible cards: 2"));
}

class Discarding : public TableFixture {};

TEST_F(Discarding, PlaysTheCardToTheTableAndEndsTheTurn) {
    LogCapture log;
    give(0, "S2 H3 D4");
    trickBefore(0, "S5");
    yourTurn();
    SceneObject* card = find(0, "S2");
    gm->onCardClicked(card);

    // The clock has not moved since the tap, so all of these changes happen inside the click
    // itself. Only the card's flight takes time.
    EXPECT_EQ(seat(0)->mCards.size(), 2u);
    EXPECT_EQ(onTable(), "S5 S2");
    EXPECT_EQ(card->getComponent<Card>()->mPlayerID, 0);
    EXPECT_EQ(card->parent(), h().discardsParent);
    EXPECT_FLOAT_EQ(card->localScale().x, 0.8f);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::None);
    EXPECT_FALSE(h().seats[0].turnGlow->activeSelf());
    EXPECT_EQ(greyed(), "");

    engine().advance(0.45);
    const glm::vec3 at = card->worldPosition(), to = h().seats[0].discard->worldPosition();
    EXPECT_NEAR(at.x, to.x, 1e-3);
    EXPECT_NEAR(at.y, to.y, 1e-3);
    // Compared as a shortest turn because -180 and 180 degrees are the same rotation.
    EXPECT_NEAR(std::abs(platform::tween::shortestAngle(card->localEulerAngles().z, -180.0f)), 0.0f, 1e-3);

    for (const char* line :
         {"onCardClicked: S2", "mCurrentMode : 1002", "discardCard", "discardCard: card: S2",
          "discardCard: , mTurn. mName: You", "mTurn. mName (2 in if): You", "cardObj: S2"})
        EXPECT_TRUE(log.contains(line)) << line;
    // One tap logs this text twice, so the count of 2 does not mean two plays.
    EXPECT_EQ(log.count("onCardClicked: S2"), 2);
}

// Both spades follow suit and no time passes between the taps, so S9 can be refused only because
// the first tap has already ended the turn.
TEST_F(Discarding, OnlyTheFirstOfTwoQuickTapsPlays) {
    give(0, "S2 S9 D4");
    trickBefore(0, "S5");
    yourTurn();
    gm->onCardClicked(find(0, "S2"));
    gm->onCardClicked(find(0, "S9"));
    EXPECT_EQ(onTable(), "S5 S2");
    EXPECT_EQ(seat(0)->mCards.size(), 2u);
}

struct RefusalCase {
    const char* what;
    int next;            // the seat to play
    // In the second row seats 2, 3 and 0 have played, so SK is the human's own card and S2, though
    // a spade, comes out of turn.
    const char* table;   // played before it
    const char* tapped;  // the card tapped
};

TEST_F(Discarding, RefusesQuietly) {
    const RefusalCase cases[] = {
        {"a greyed card", 0, "S5", "D4"},  // spades led
        {"not your turn", 1, "S5 S9 SK", "S2"},
        {"a card on the table", 0, "S5", "S5"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        give(0, "S2 D4");
        give(1, "S3");
        trickBefore(c.next, c.table);
        sitDown(c.next);
        // Looked up among all cards, not in the hand, because the last row taps a card lying on
        // the table.
        SceneObject* card = object(c.tapped);
        ASSERT_NE(card, nullptr);
        const std::string before = onTable();
        const glm::vec3 where = card->worldPosition();
        gm->onCardClicked(card);
        // A frame of zero length lets the tap's effects show without moving anything by time, so
        // the position below can be compared exactly.
        engine().step(0.0);
        EXPECT_EQ(onTable(), before);
        EXPECT_EQ(seat(0)->mCards.size(), 2u);
        EXPECT_EQ(card->worldPosition(), where);
        TearDown();
    }
}

// A tap in the moments before the result plays nothing: the match is decided.
TEST_F(Discarding, ADecidedMatchTakesNoCard) {
    // Our fourth ten comes with this trick, with cards left in the hands.
    mArranged.tens = {3, 0};
    // Eight tricks are done, so this one is the ninth. That is far from thirteen: only the left
    // seat's ten, our fourth, ends the match.
    mArranged.tricks = {5, 3};
    give(0, "SA H2");
    give(1, "S10 H3");
    give(2, "S9 H4");
    give(3, "S8 H5");
    yourTurn();
    gm->onCardClicked(find(0, "SA"));
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->over(); }, 10.0));
    ASSERT_TRUE(
        engine().runFastUntil([&] { return tricksPlayed() == 9 && gm->match()->trick().empty(); }, 10.0));
    SceneObject* card = find(0, "H2");
    // The trick is empty and our ace won it, so H2 would be a legal lead if the match went on.
    // Only the decided match stands in its way.
    gm->onCardClicked(card);
    engine().step(0.0);
    EXPECT_EQ(seat(0)->mCards.size(), 1u);
    EXPECT_NE(card->parent(), h().discardsParent);
}

// The hand has no spade to follow with and no trump is set, so the suit of the card played becomes
// the trump, within the click.
TEST_F(Discarding, CuttingSetsTheTrump) {
    give(0, "H7 D4");
    trickBefore(0, "S5");
    yourTurn();
    gm->onCardClicked(find(0, "H7"));
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
}

// The same hand on an empty table: with no led suit there is nothing to cut, so the trump stays
// unset.
TEST_F(Discarding, LeadingNeverSetsTheTrump) {
    give(0, "H7 D4");
    yourTurn();
    gm->onCardClicked(find(0, "D4"));
    EXPECT_EQ(onTable(), "D4");
    EXPECT_EQ(gm->trump(), CardSymbols::None);
}

}  // namespace
