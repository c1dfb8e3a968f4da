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

// Cards are written as suit letter and rank, parted by spaces. The expected greyed cards keep the
// order they have in the hand, because the whole string is compared.
struct GreyCase {
    const char* what;
    int mode;
    CardSymbols trump;
    bool trumpSetThisTurn;
    const char* table;  // played by the seats before the human; empty: the human leads
    const char* hand;
    const char* greyed;
};

class Greying : public TableFixture {};

TEST_F(Greying, MarksOnlyTheCardsThatMayBePlayed) {
    const CardSymbols none = CardSymbols::None, hearts = CardSymbols::Heart;
    // The rows differ in whether the human leads, can follow, and has just had the trump turned
    // up. With S5 led, H3 D9 HK C2 in hand and hearts turned up this turn, only the hearts stay
    // playable; had hearts been known earlier, all four would.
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
        // Each row gets a fresh table by calling the fixture's own set-up and tear-down. The
        // framework also calls both around the whole test, so the fixture must bear two set-ups in
        // a row and two tear-downs in a row.
        SetUp();
        GameManager::mGameMode = c.mode;
        // Mode, trump, hand and table all have to be in place before yourTurn, since the marks are
        // read straight after it.
        mArranged.trump = c.trump;
        mArranged.trumpSetThisTurn = c.trumpSetThisTurn;
        give(0, c.hand);
        trickBefore(0, c.table);
        yourTurn();
        EXPECT_EQ(greyed(), c.greyed);
        // Marking the cards asks the match; it changes nothing in it.
        EXPECT_EQ(gm->match()->trumpSetThisTurn(), c.mode == HIDE && c.trumpSetThisTurn);
        EXPECT_TRUE(gm->mYourTurnGlow->activeSelf());
        TearDown();
    }
}

TEST_F(Greying, AnEarlierGreyIsLiftedWhenEveryCardMayBePlayed) {
    GameManager::mGameMode = HIDE;
    mArranged.trump = CardSymbols::Heart;
    give(0, "H3 D9");
    // D9 starts out marked. The hand holds no spade to follow S5 with, so both cards are playable
    // and the old mark has to go.
    find(0, "D9")->getComponent<Card>()->setSelected(true, false);
    trickBefore(0, "S5");
    yourTurn();
    EXPECT_EQ(greyed(), "");
}

TEST_F(Greying, LogsTheNumberOfOtherCards) {
    LogCapture log;
    give(0, "S2 H3 D4");
    trickBefore(0, "S5");
    yourTurn();
    EXPECT_TRUE(log.contains("It is your turn"));
    // S2 follows the led spade; H3 and D4 are the two cards counted.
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

    // These checks come before the clock moves: the card must change hands at once, not when its
    // flight ends. Three cards less one leaves two, and S5 plus S2 makes two on the table.
    EXPECT_EQ(seat(0)->mCards.size(), 2u);
    ASSERT_EQ(gm->mThrownCards.size(), 2u);
    EXPECT_EQ(gm->mDiscardPile.back(), card);
    EXPECT_EQ(gm->mThrownCards.back(), card->getComponent<Card>());
    EXPECT_EQ(card->getComponent<Card>()->mPlayerID, 0);
    EXPECT_EQ(card->parent(), gm->mDiscardsParent);
    EXPECT_FLOAT_EQ(card->localScale().x, 0.8f);
    EXPECT_TRUE(seat(0)->mCardPlayed);
    EXPECT_FALSE(gm->mYourTurnGlow->activeSelf());
    // H3 and D4 were greyed while spades had to be followed; playing a card clears those marks.
    EXPECT_EQ(greyed(), "");

    // Position and angle are moved over time, so the clock runs on before they are compared with
    // the discard spot.
    engine().advance(0.45);
    const glm::vec3 at = card->worldPosition(), to = gm->mYourDiscard->worldPosition();
    EXPECT_NEAR(at.x, to.x, 1e-3);
    EXPECT_NEAR(at.y, to.y, 1e-3);
    // The angle is compared the short way round, so 180 and -180 count as the same.
    EXPECT_NEAR(std::abs(platform::tween::shortestAngle(card->localEulerAngles().z, -180.0f)), 0.0f, 1e-3);

    for (const char* line :
         {"onCardClicked: S2", "mCurrentMode : 1002", "discardCard", "discardCard: card: S2",
          "discardCard: , mTurn. mName: You", "mTurn. mName (2 in if): You", "cardObj: S2"})
        EXPECT_TRUE(log.contains(line)) << line;
    // A single tap is expected to write this line twice, so the count is pinned as well as its
    // presence.
    EXPECT_EQ(log.count("onCardClicked: S2"), 2);
}

TEST_F(Discarding, OnlyTheFirstOfTwoQuickTapsPlays) {
    give(0, "S2 S9 D4");
    trickBefore(0, "S5");
    yourTurn();
    gm->onCardClicked(find(0, "S2"));
    // S9 would be a legal card too, so what stops it is that the first tap has already used up the
    // turn.
    gm->onCardClicked(find(0, "S9"));
    EXPECT_EQ(gm->mThrownCards.size(), 2u);
    EXPECT_EQ(seat(0)->mCards.size(), 2u);
}

struct RefusalCase {
    const char* what;
    // A plain function pointer takes only lambdas that capture nothing, so each arrangement works
    // on the manager and card handed to it.
    void (*arrange)(GameManager*, SceneObject* card);
};

TEST_F(Discarding, RefusesQuietly) {
    const RefusalCase cases[] = {
        {"a greyed card", [](GameManager*, SceneObject*) {}},  // D4 is greyed: spades led
        {"not your turn", [](GameManager* g, SceneObject*) { g->setTurn(g->mPlayers[1].get(), true); }},
        {"already played", [](GameManager* g, SceneObject*) { g->mPlayers[0]->mCardPlayed = true; }},
        {"not your card",
         [](GameManager*, SceneObject* c) { c->getComponent<Card>()->mIsPlayerCard = false; }},
        {"while dealing", [](GameManager* g, SceneObject*) { g->mDealing = true; }},
        {"the match is decided", [](GameManager* g, SceneObject*) { g->mMatchOver = true; }},
        {"the hidden card is being turned up",
         [](GameManager* g, SceneObject*) { g->mRevealingHiddenCard = true; }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        SetUp();
        give(0, "S2 D4");
        trickBefore(0, "S5");
        yourTurn();
        // The first case taps the greyed diamond; the others a playable spade.
        SceneObject* card = find(0, i == 0 ? "D4" : "S2");
        // The obstacle is put in after yourTurn, so the turn starts normally and the tap itself
        // meets the refusal.
        cases[i].arrange(gm, card);
        gm->onCardClicked(card);
        // The lone card on the table is S5, and the human still holds both cards.
        EXPECT_EQ(gm->mThrownCards.size(), 1u);
        EXPECT_EQ(seat(0)->mCards.size(), 2u);
        EXPECT_NE(card->parent(), gm->mDiscardsParent);
        TearDown();
    }
}

TEST_F(Discarding, CuttingSetsTheTrump) {
    give(0, "H7 D4");
    trickBefore(0, "S5");
    yourTurn();
    // With no spade in hand and no trump yet, the first off-suit card makes its suit the trump.
    gm->onCardClicked(find(0, "H7"));
    EXPECT_EQ(gm->trump(), CardSymbols::Heart);
}

TEST_F(Discarding, LeadingNeverSetsTheTrump) {
    give(0, "H7 D4");
    yourTurn();
    // On an empty table there is no led suit to fail to follow, so D4 is a lead and not a cut.
    gm->onCardClicked(find(0, "D4"));
    EXPECT_EQ(gm->mThrownCards.size(), 1u);
    EXPECT_EQ(gm->trump(), CardSymbols::None);
}

}  // namespace
