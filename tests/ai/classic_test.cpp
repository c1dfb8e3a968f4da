// The computer seats' choices over hands written out by hand.
#include "ai/classic.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using rules::Card;
using rules::Hand;

constexpr CardSymbols NONE = CardSymbols::None;
constexpr CardSymbols HEARTS = CardSymbols::Heart;
constexpr CardSymbols SPADES = CardSymbols::Spade;

// "S10 S4 H2" in that order.
Hand hand(const std::string& names) {
    std::istringstream in(names);
    Hand h;
    for (std::string n; in >> n;) h.push_back(Card::parse(n));
    return h;
}

// The cards of a trick so far, in play order.
rules::Trick table(const std::string& names) {
    rules::Trick t;
    for (Card c : hand(names)) t.cards[static_cast<size_t>(t.size++)] = c;
    return t;
}

std::string nameOf(Card c) {
    return c.valid() ? c.name() : "none";
}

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
        EXPECT_EQ(nameOf(ai::classic::leadingCard(hand(c.hand), c.trump)), c.led) << c.what;
    }
}

TEST(ComputerLead, HighestAndLowestCandidates) {
    const Hand h = hand("S10 S4 H2 HK");
    // With hearts trump the best plain card is the ten, so the candidate is the lowest plain card.
    EXPECT_EQ(nameOf(ai::classic::highestCard(h, HEARTS)), "S4");
    EXPECT_EQ(nameOf(ai::classic::highestCard(h, NONE)), "HK");
    EXPECT_EQ(nameOf(ai::classic::lowest(h)), "H2");
    EXPECT_FALSE(ai::classic::lowest(Hand{}).valid());
}

TEST(ComputerLead, EqualRanksTakeTheLaterCardAsLowest) {
    // Rank order keeps hand order among equals, so the last two in the hand is the lowest.
    EXPECT_EQ(nameOf(ai::classic::lowest(hand("S2 C7 D2"))), "D2");
    EXPECT_EQ(nameOf(ai::classic::highestCard(hand("SK CK D2"), NONE)), "SK");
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
        EXPECT_EQ(nameOf(ai::classic::followCard(hand(c.hand), table(c.table))), c.played) << c.what;
    }
}

TEST(ComputerFollow, FollowerIgnoresCardsOfOtherSuitsInTheCandidates) {
    const rules::Trick t = table("S5 S7 H2");
    // The candidates are given: the rule only sorts and picks among them.
    EXPECT_EQ(nameOf(ai::classic::followingCard(hand("S3 S10"), t)), "S10");
    EXPECT_FALSE(ai::classic::followingCard(Hand{}, t).valid());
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
        EXPECT_EQ(nameOf(ai::classic::trumpCutCard(hand(c.hand))), c.cut) << c.hand;
    }
    EXPECT_FALSE(ai::classic::trumpCutCard(Hand{}).valid());
}

TEST(ComputerNoFollow, LowestTrumpElseLowestCard) {
    EXPECT_EQ(nameOf(ai::classic::hukumCard(hand("HQ S9 H4 C2"), HEARTS)), "H4");
    EXPECT_EQ(nameOf(ai::classic::hukumCard(hand("S9 D4 C4"), HEARTS)), "C4");
}

// The whole choice, from what the seat sees of a position.
struct ChoiceCase {
    const char* what;
    rules::TrumpMode mode;
    CardSymbols trump;
    const char* trick;  // played before the seat, from its right on round to it
    const char* hand;
    const char* card;
    ai::Reason reason;
};

TEST(ClassicChoice, FromTheSeatsObservation) {
    const rules::TrumpMode CUT = rules::TrumpMode::Cut, HIDE = rules::TrumpMode::Hide;
    const ChoiceCase cases[] = {
        {"leads its ace", CUT, NONE, "", "H4 SA D9", "SA", ai::Reason::Lead},
        {"follows low", CUT, NONE, "S5", "S10 S3 SK", "S3", ai::Reason::Follow},
        {"cuts", CUT, NONE, "S5", "C5 D9 C2 H7", "H7", ai::Reason::Cut},
        {"cannot follow, trump known", CUT, HEARTS, "S5", "HQ D9 H4", "H4", ai::Reason::NoFollow},
        {"cannot follow after the reveal", HIDE, HEARTS, "S5", "D9 C2", "C2", ai::Reason::NoFollow},
    };
    for (const ChoiceCase& c : cases) {
        rules::MatchState::Setup s;
        s.mode = c.mode;
        const Hand played = hand(c.trick);
        s.leader = static_cast<rules::Seat>((rules::LEFT - played.size() + 4) % 4);
        s.firstSeat = s.leader;
        for (Card card : played) s.trick.push_back(card);
        for (Card card : hand(c.hand)) s.hands[rules::LEFT].push_back(card);
        s.trump = c.trump;
        const auto m = rules::MatchState::fromSetup(s);
        ASSERT_TRUE(m.has_value()) << c.what;
        const ai::Choice choice = ai::classicChoice(m->observe(rules::LEFT));
        EXPECT_EQ(nameOf(choice.card), c.card) << c.what;
        EXPECT_EQ(choice.reason, c.reason) << c.what;
        EXPECT_TRUE(m->legalCards(rules::LEFT).contains(choice.card)) << c.what;
        // Off turn there is nothing to choose.
        EXPECT_FALSE(ai::classicChoice(m->observe(rules::TOP)).card.valid()) << c.what;
    }
}

}  // namespace
