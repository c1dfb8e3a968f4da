// The computer seats' choices over hands written out by hand.
#include "match/card_choice.h"

#include <gtest/gtest.h>

#include "test_cards.h"

using testcards::nameOf;
using testcards::Records;

namespace {

constexpr CardSymbols NONE = CardSymbols::None;
constexpr CardSymbols HEARTS = CardSymbols::Heart;
constexpr CardSymbols SPADES = CardSymbols::Spade;

struct LeadCase {
    const char* what;
    CardSymbols trump;
    const char* hand;
    const char* led;
};

TEST(ComputerLead, FollowsTheLeadTable) {
    const LeadCase cases[] = {
        {"no trump, best card an ace", NONE, "H4 SA D9 C2", "SA"},
        {"no trump, best card a jack", NONE, "H4 SJ D9", "SJ"},
        {"no trump, best card a ten: lowest card", NONE, "H4 S10 D9 C3", "C3"},
        {"no trump, all low", NONE, "H8 S5 D9", "S5"},
        {"trump set, best plain card is a king", HEARTS, "SK S4 HA H2", "SK"},
        {"trump set, best plain card a ten: lowest of the whole hand, a trump", HEARTS, "S10 S4 H2", "H2"},
        {"trump set, best plain card a nine: lowest of the whole hand", HEARTS, "S9 C4 HA", "C4"},
        {"trump set, trumps only: lowest trump even with the ace", HEARTS, "HA H7 H3 HK", "H3"},
        {"trump set, the trump ace does not count as a plain card", SPADES, "SA D9 C5", "C5"},
        {"one card left", HEARTS, "D10", "D10"},
    };
    for (const LeadCase& c : cases) {
        Records r;
        EXPECT_EQ(nameOf(card_choice::leadingCard(r.make(c.hand), c.trump)), c.led) << c.what;
    }
}

TEST(ComputerLead, HighestAndLowestCandidates) {
    Records r;
    auto hand = r.make("S10 S4 H2 HK");
    // With hearts trump the best plain card is the ten, so the candidate is the lowest plain card.
    EXPECT_EQ(nameOf(card_choice::highestCard(hand, HEARTS)), "S4");
    EXPECT_EQ(nameOf(card_choice::highestCard(hand, NONE)), "HK");
    EXPECT_EQ(nameOf(card_choice::lowestCard(hand)), "H2");
    EXPECT_EQ(card_choice::lowestCard({}), nullptr);
}

TEST(ComputerLead, EqualRanksTakeTheLaterCardAsLowest) {
    Records r;
    // Rank order keeps hand order among equals, so the last two in the hand is the lowest.
    EXPECT_EQ(nameOf(card_choice::lowestCard(r.make("S2 C7 D2"))), "D2");
    EXPECT_EQ(nameOf(card_choice::highestCard(r.make("SK CK D2"), NONE)), "SK");
}

struct FollowCase {
    const char* what;
    const char* table;
    const char* hand;
    const char* played;  // "none": cannot follow
};

TEST(ComputerFollow, FollowsTheRules) {
    const FollowCase cases[] = {
        {"ten of the led suit on the table, king in hand", "S10", "SK S3 H9", "SK"},
        {"ten on the table, only low cards", "S10", "S9 S3 HA", "S3"},
        {"a ten of another suit counts too", "S5 H10", "SA S2", "SA"},
        {"ten on the table beats the fourth-seat rule", "S5 S7 D10", "S10 S3", "S3"},
        {"fourth, three low cards: the ten", "S5 S7 H2", "SQ S10 S3", "S10"},
        {"fourth, three low cards, no ten: lowest", "S5 S7 H2", "SQ S3", "S3"},
        {"fourth, a jack on the table: lowest", "S5 SJ H2", "S10 S3", "S3"},
        {"fourth, an ace on the table: lowest", "SA S7 H2", "S10 S3", "S3"},
        {"second, no ten: lowest even holding the ten", "S5", "S10 S3 SK", "S3"},
        {"third, no ten: lowest even holding the ten", "S5 S7", "S10 S3", "S3"},
        {"the only card of the suit", "C4 CA", "C2 H10", "C2"},
        {"cannot follow", "S5", "H10 D3", "none"},
    };
    for (const FollowCase& c : cases) {
        Records r;
        EXPECT_EQ(nameOf(card_choice::followCard(r.make(c.hand), r.make(c.table))), c.played) << c.what;
    }
}

TEST(ComputerFollow, FollowerIgnoresCardsOfOtherSuitsInTheCandidates) {
    Records r;
    auto table = r.make("S5 S7 H2");
    // The candidates are given: the rule only sorts and picks among them.
    EXPECT_EQ(nameOf(card_choice::followingCard(r.make("S3 S10"), table)), "S10");
    EXPECT_EQ(card_choice::followingCard({}, table), nullptr);
}

struct CutCase {
    const char* hand;
    const char* cut;
};

TEST(ComputerCut, TakesTheSuitWhoseFirstCardComesLastInTheHand) {
    const CutCase cases[] = {
        {"C5 D9 C2 H7", "H7"},         // groups clubs, diamonds, hearts
        {"H3 S9 H8 D4 S2 D10", "D4"},  // groups hearts, spades, diamonds: lowest diamond
        {"S5 S9 S3", "S3"},            // one suit
        {"DA DK C2 D3", "C2"},         // a later diamond does not move the diamond group
        {"HQ", "HQ"},
    };
    for (const CutCase& c : cases) {
        Records r;
        EXPECT_EQ(nameOf(card_choice::trumpCutCard(r.make(c.hand))), c.cut) << c.hand;
    }
    EXPECT_EQ(card_choice::trumpCutCard({}), nullptr);
}

}  // namespace
