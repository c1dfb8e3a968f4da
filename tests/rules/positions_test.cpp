// Positions written out by hand: the trick rule, which cards may be played (the HIDE MODE reveal
// paths and the trump turned up this turn), the end of a match, and what each seat may see.
#include <gtest/gtest.h>

#include "model_cards.h"
#include "rules/hand_order.h"
#include "rules/match_state.h"

using namespace rules;
using modelcards::card;
using modelcards::cards;
using modelcards::names;

namespace {

// One finished or partial trick and the index, counted in play order from 0, of the card that
// takes it.
struct TrickCase {
    const char* what;
    Suit trump;
    const char* cards;  // in play order
    int winner;         // index of the winning card
};

// A trump beats every other suit, a higher trump beats a lower one, and without trumps the highest
// card of the led suit wins. In "H5 C2 HA C3" with clubs as trump, C2 beats the lead, HA cannot
// beat C2, and C3 takes it at index 3. With Suit::None no card counts as a trump, so the led suit
// alone decides.
TEST(TrickRule, HighestTrumpElseHighestOfTheLedSuit) {
    const TrickCase cases[] = {
        {"led suit, no trump played", Suit::Diamond, "S9 SK H10 SA", 3},
        {"a single low trump beats the led suit", Suit::Diamond, "S9 SK D2 SA", 2},
        {"trump led", Suit::Diamond, "D5 SA D10 D3", 2},
        {"nobody followed: the lead wins", Suit::Diamond, "C10 SA HK SQ", 0},
        {"jack above ten", Suit::Diamond, "C2 D10 H10 DJ", 3},
        {"four tens", Suit::Diamond, "H10 S10 D10 C10", 2},
        {"the ace above the king", Suit::Diamond, "SK SA H2 C3", 1},
        {"no trump known", Suit::None, "H5 HA S10 H9", 1},
        {"led suit is the trump", Suit::Heart, "H5 HA S10 H9", 1},
        {"two trumps", Suit::Club, "H5 C2 HA C3", 3},
    };
    for (const TrickCase& c : cases) {
        const std::vector<Card> t = cards(c.cards);
        EXPECT_EQ(winningIndex(t.data(), static_cast<int>(t.size()), c.trump), c.winner) << c.what;
    }
    // An empty trick has no winner; the count of 0 must be honoured before the null pointer is
    // read.
    EXPECT_EQ(winningIndex(nullptr, 0, Suit::Heart), -1);
}

// Ids run suit by suit in the order D, C, H, S with 13 ranks each from the two up to the ace, so
// C2 is 13 and SA is 39 + 12 = 51. shortName writes ranks as numbers with the ace as 1, but parse
// refuses H1 and H11: it reads the letter names, so the two forms are not interchangeable.
TEST(Cards, IdsNamesAndSets) {
    EXPECT_EQ(card("SA").shortName(), "S1");
    EXPECT_EQ(card("D10").shortName(), "D10");
    EXPECT_EQ(card("HK").shortName(), "H13");
    EXPECT_EQ(card("C2").id(), 13);
    EXPECT_EQ(Card(Suit::Spade, ACE).id(), 51);
    EXPECT_FALSE(card("X2").valid());
    EXPECT_FALSE(card("H1").valid());
    EXPECT_FALSE(card("H11").valid());
    for (int id = 0; id < NUM_CARDS; ++id) EXPECT_EQ(Card::parse(Card::fromId(id).name()).id(), id);
    CardSet s;
    for (Card c : cards("H3 S9 H8 D4")) s.add(c);
    EXPECT_EQ(s.size(), 4);
    // The cards went in as H3 S9 H8 D4; a set forgets that and walks in id order, so the lowest
    // id, D4, is at position 0.
    EXPECT_EQ(names(s.inSuit(Suit::Heart)), "H3 H8");
    EXPECT_EQ(s.inSuit(Suit::Heart).last(), card("H8"));
    EXPECT_EQ(s.nth(0), card("D4"));
    EXPECT_EQ(s.nth(3), card("S9"));
    EXPECT_FALSE(s.hasSuit(Suit::Club));
    EXPECT_EQ(CardSet::all().size(), 52);
    // nth and pick agree with a plain walk over the set, for every position of many sets.
    Rng rng(3);
    for (int k = 0; k < 2000; ++k) {
        // The mask keeps the 52 bits that stand for cards, since a stray higher bit would be a
        // card that does not exist.
        const CardSet set(rng.next() & CardSet::all().bits());
        std::vector<Card> walk;
        for (Card c : set) walk.push_back(c);
        ASSERT_EQ(static_cast<int>(walk.size()), set.size());
        for (int n = 0; n < set.size(); ++n) ASSERT_EQ(set.nth(n), walk[static_cast<size_t>(n)]);
        // One past the last position gives an invalid card, not a wrapped or repeated one.
        EXPECT_FALSE(set.nth(set.size()).valid());
        if (!walk.empty()) {
            // pick spreads the 32-bit draw over the whole set, so the smallest draw gives the
            // first card and the largest the last. A plain remainder would fail this: 0xffffffff
            // modulo 7 is 3, not the last index 6.
            EXPECT_EQ(set.pick(0), walk.front());
            EXPECT_EQ(set.pick(0xffffffffu), walk.back());
            EXPECT_TRUE(set.contains(set.pick(static_cast<uint32_t>(rng.next()))));
        }
    }
    EXPECT_FALSE(CardSet().pick(12345).valid());
}

// The processor's own bit routines, where it has them, choose exactly the cards the portable ones
// choose: sparse, dense and edge sets, every position, out-of-range positions, random picks.
TEST(Cards, FastBitRoutinesChooseAsThePortableOnes) {
    const rules::detail::BitSelect& fast = rules::detail::fastSelect();
    const rules::detail::BitSelect& portable = rules::detail::PORTABLE_SELECT;
    // The edge sets are the empty one, the lowest card, the highest card, the full pack and a
    // single whole suit.
    std::vector<uint64_t> sets = {0, 1, uint64_t(1) << 51, CardSet::all().bits(),
                                  CardSet::ofSuit(Suit::Spade).bits()};
    Rng rng(11);
    for (int k = 0; k < 3000; ++k) {
        const uint64_t r = rng.next() & CardSet::all().bits();
        sets.push_back(r);
        // Combining three random words keeps each bit with a chance of 1 in 8, which leaves about
        // 6 or 7 of the 52 cards.
        sets.push_back(r & rng.next() & rng.next());  // a few cards, as late in a match
    }
    for (uint64_t bits : sets) {
        // Runs from just below the first position to past the 52nd, so both routines must also
        // agree on what they return when there is no such card.
        for (int n = -1; n <= 53; ++n)
            ASSERT_EQ(fast.nth(bits, n), portable.nth(bits, n)) << bits << " n " << n;
        for (uint32_t r : {0u, 1u, 0x80000000u, 0xffffffffu, static_cast<uint32_t>(rng.next())})
            ASSERT_EQ(fast.pick(bits, r), portable.pick(bits, r)) << bits << " r " << r;
    }
    // The routines in use are one of the two.
    EXPECT_TRUE(rules::bitRoutinesName() == std::string(fast.name) ||
                rules::bitRoutinesName() == std::string(portable.name));
}

// A position: hands from YOU on, the trick so far from `leader`.
struct Position {
    // The test tables fill these fields by position, so adding or moving one in the middle changes
    // the meaning of the rows.
    TrumpMode mode = TrumpMode::Hide;
    const char* hands[4] = {"", "", "", ""};
    Seat leader = YOU;
    const char* trick = "";
    Suit trump = Suit::None;
    Seat hiddenOwner = NO_SEAT;
    // The card lying face down. It is not listed in its owner's hand as well, because a card in
    // two places makes fromSetup refuse the position.
    const char* hidden = "";
    bool trumpSetThisTurn = false;
    int tricksPlayed = 0;
};

// Turns the short form into a real MatchState through fromSetup, so each position also passes the
// model's own checks.
MatchState make(const Position& p) {
    MatchState::Setup s;
    s.mode = p.mode;
    s.leader = p.leader;
    // The seat that hides is the first seat of the match, so an owner, when there is one, decides
    // it; the leader of the current trick may be someone else.
    s.firstSeat = p.hiddenOwner != NO_SEAT ? p.hiddenOwner : p.leader;
    // A row that lists fewer than four hands leaves the others as null pointers, not as the
    // default empty strings, because an explicit initialiser replaces the default for the whole
    // array.
    for (int i = 0; i < 4; ++i) s.hands[static_cast<size_t>(i)] = cards(p.hands[i] ? p.hands[i] : "");
    s.trick = cards(p.trick);
    s.trump = p.trump;
    s.hiddenOwner = p.hiddenOwner;
    if (*p.hidden) s.hiddenCard = card(p.hidden);
    s.trumpSetThisTurn = p.trumpSetThisTurn;
    s.tricksPlayed = p.tricksPlayed;
    // fromSetup wants the tricks of both teams to add up to those played. How they are shared does
    // not matter to these tests: 12 gives 6 and 6, 5 gives 2 and 3.
    s.tricks = {p.tricksPlayed / 2, p.tricksPlayed - p.tricksPlayed / 2};
    std::string why;
    auto m = MatchState::fromSetup(s, &why);
    EXPECT_TRUE(m.has_value()) << why;
    // A refused setup has already failed the test above; the dealt match just gives the caller a
    // valid object to return with.
    return m ? *m : MatchState::deal(p.mode, YOU, 1);
}

struct LegalCase {
    const char* what;
    Position at;
    const char* legal;  // for the seat to play, in id order (D, C, H, S)
};

// Following suit comes first. In HIDE MODE a seat that cannot follow gets the hidden card turned
// up before it plays, and legalCards answers as if that had happened. With S5 led and another seat
// hiding H7, a hand of H3 D9 C2 may play H3 alone. If the hidden card is the seat's own it returns
// to the hand first, so D9 C2 becomes D9 C2 H7, and H7 must be played.
TEST(LegalCards, AsTheTableMarksThem) {
    LegalCase cases[] = {
        {"leading: any card", {TrumpMode::Cut, {"S3 H4 D5"}}, "D5 H4 S3"},
        {"cut: follow suit", {TrumpMode::Cut, {"S2 S9 H2 D3", "", "", ""}, LEFT, "S5 S7 S8"}, "S2 S9"},
        {"cut: cannot follow, any card", {TrumpMode::Cut, {"H2 D3 C4"}, RIGHT, "S5"}, "D3 C4 H2"},
        {"cut: trump known, cannot follow: any card",
         {TrumpMode::Cut, {"H3 D9 C2"}, RIGHT, "S5", Suit::Heart},
         "D9 C2 H3"},
        {"hide: follow suit", {TrumpMode::Hide, {"S2 H3 D9"}, RIGHT, "S5", Suit::Heart}, "S2"},
        {"hide: cannot follow, trump known earlier: any card",
         {TrumpMode::Hide, {"H3 D9 C2"}, RIGHT, "S5", Suit::Heart},
         "D9 C2 H3"},
        {"hide: trump turned up this turn: trumps only",
         {TrumpMode::Hide, {"H3 D9 HK C2"}, RIGHT, "S5", Suit::Heart, NO_SEAT, "", true},
         "H3 HK"},
        {"hide: trump turned up this turn, holds none: any card",
         {TrumpMode::Hide, {"D3 D9 C2"}, RIGHT, "S5", Suit::Heart, NO_SEAT, "", true},
         "D3 D9 C2"},
        {"hide: cannot follow, another seat's card is turned up: then trumps",
         {TrumpMode::Hide, {"H3 D9 C2"}, RIGHT, "S5", Suit::None, LEFT, "H7"},
         "H3"},
        {"hide: cannot follow, own card comes back: it is a trump",
         {TrumpMode::Hide, {"D9 C2"}, RIGHT, "S5", Suit::None, YOU, "H7"},
         "H7"},
        {"hide: own card of the led suit comes back: follow with it",
         {TrumpMode::Hide, {"D9 C2"}, RIGHT, "S5", Suit::None, YOU, "S7"},
         "S7"},
        {"hide: another seat's card of the led suit: nothing of it in hand, any card",
         {TrumpMode::Hide, {"D9 C2"}, RIGHT, "S5", Suit::None, TOP, "S7"},
         "D9 C2"},
        {"hide: the owner leads the last trick with only its hidden card",
         {TrumpMode::Hide, {"", "S4", "C2", "D3"}, YOU, "", Suit::None, YOU, "H7", false, 12},
         "H7"},
        {"hide: the owner follows in the last trick with only its hidden card",
         {TrumpMode::Hide, {"", "", "", ""}, LEFT, "S4 C2 D3", Suit::None, YOU, "H7", false, 12},
         "H7"},
    };
    for (LegalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The left seat holds the hand in the cases that lead from the right: the seat to play
        // is the one after the trick so far.
        const MatchState m = make(c.at);
        // The seat follows from the leader and the number of cards played: three cards from LEFT
        // on bring the turn round to YOU.
        const Seat seat = m.turn();
        ASSERT_NE(seat, NO_SEAT);
        EXPECT_EQ(names(m.legalCards(seat)), c.legal);
        // Playing one of them is accepted; and the reveal, when due, comes with it.
        MatchState after = m;
        // Has to be read before the play, which turns the card up and so ends the state being
        // asked about.
        const bool due = m.revealDue();
        const PlayResult r = after.play(seat, m.legalCards(seat).first());
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.revealed, due);
    }
}

// Walks through a reveal made by a separate call to reveal(), before the card is played, and
// checks what each seat may see on both sides of it.
TEST(Reveal, ANonOwnerWhoCannotFollowTurnsItUpAndTheOwnerGetsItBack) {
    // You led the spade five; left cannot follow; top hid the heart seven.
    MatchState m =
        make({TrumpMode::Hide, {"S9", "D4 H2 C5", "S2 D7", "S3 C9"}, YOU, "S5", Suit::None, TOP, "H7"});
    ASSERT_EQ(m.turn(), LEFT);
    EXPECT_TRUE(m.revealDue());
    EXPECT_EQ(names(m.legalCards(LEFT)), "H2");  // must play a trump, once it is turned up
    // An observation taken now, to show that LEFT learns a reveal is due without learning which
    // card it is.
    const Observation before = m.observe(LEFT);
    EXPECT_TRUE(before.revealDue);
    EXPECT_FALSE(before.hiddenCard.valid()) << "not its card to see";
    EXPECT_TRUE(m.observe(TOP).hiddenCard.valid());

    const Reveal r = m.reveal();
    EXPECT_EQ(r.card, card("H7"));
    EXPECT_EQ(r.owner, TOP);
    EXPECT_EQ(m.trump(), Suit::Heart);
    EXPECT_EQ(names(m.handInOrder(TOP)), "S2 D7 H7") << "back at the end of the owner's hand";
    EXPECT_FALSE(m.revealDue());
    EXPECT_TRUE(m.trumpSetThisTurn());
    // A second call does nothing and says so by giving no owner.
    EXPECT_EQ(m.reveal().owner, NO_SEAT) << "only once";
    EXPECT_TRUE(m.observe(RIGHT).hiddenCard.valid()) << "public once turned up";

    // D4 was in hand but LEFT holds a trump, so it is refused. A refusal leaves the turn where it
    // was, and the same seat can then play H2.
    EXPECT_FALSE(m.play(LEFT, card("D4")).accepted);
    const PlayResult p = m.play(LEFT, card("H2"));
    EXPECT_TRUE(p.accepted);
    EXPECT_FALSE(p.revealed) << "already turned up";
    // trumpSet tells of a trump made by playing off suit, as in CUT MODE, and not of one turned
    // up.
    EXPECT_FALSE(p.trumpSet);
    // The seat just after the reveal is held to trumps too; the one after that is not.
    EXPECT_TRUE(m.trumpSetThisTurn());
    // Following suit outranks the duty to play a trump: TOP now holds S2 D7 H7, and with spades
    // led S2 is its one choice.
    EXPECT_EQ(names(m.legalCards(TOP)), "S2");  // it can follow
}

// Here play() does the reveal itself. LEFT turns up the trump and plays H2; TOP has no spade and
// must play H3 rather than D2; after TOP's card the duty ends, so RIGHT may play C3 although it
// holds H4.
TEST(Reveal, TheTrumpTurnedUpBindsTheNextSeatButNotTheOneAfter) {
    MatchState m =
        make({TrumpMode::Hide, {"S9", "D4 H2", "D2 H3", "C3 H4"}, YOU, "S5", Suit::None, YOU, "H7"});
    ASSERT_TRUE(m.play(LEFT, card("H2")).revealed);
    EXPECT_EQ(names(m.legalCards(TOP)), "H3");
    ASSERT_TRUE(m.play(TOP, card("H3")).accepted);
    EXPECT_FALSE(m.trumpSetThisTurn());
    EXPECT_EQ(names(m.legalCards(RIGHT)), "C3 H4");
}

TEST(Reveal, ClearedWhenTheTrickEnds) {
    // Right turns it up as the trick's fourth card; the winner then leads freely, and the next
    // seat that cannot follow may play anything.
    MatchState m =
        make({TrumpMode::Hide, {"H5 D2", "S3 C8", "S2 C9", "D3 C5"}, YOU, "S9 S4 SK", Suit::None, YOU, "H7"});
    ASSERT_EQ(m.turn(), RIGHT);
    // RIGHT has no spade, so H7 is turned up, but it has no heart either and may play D3. No trump
    // was played, so the SK from TOP wins.
    const PlayResult r = m.play(RIGHT, card("D3"));
    ASSERT_TRUE(r.revealed);
    ASSERT_TRUE(r.trickComplete);
    EXPECT_EQ(r.winner, TOP);
    EXPECT_FALSE(m.trumpSetThisTurn());
}

// In CUT MODE there is no trump until a seat plays a card of another suit than the one led. A lead
// has nothing to follow, so D4 sets nothing, while C8 from LEFT on a diamond lead makes clubs the
// trump and wins against D2 and D3.
TEST(Cut, TheFirstCardOffSuitSetsTheTrumpAndLeadingNever) {
    MatchState m = make({TrumpMode::Cut, {"H7 D4", "S4 C8", "S2 C3", "S3 C5"}, YOU});
    PlayResult r = m.play(YOU, card("D4"));
    EXPECT_FALSE(r.trumpSet);
    EXPECT_EQ(m.trump(), Suit::None);
    MatchState n = make({TrumpMode::Cut, {"D4", "C8 S4", "D2", "D3"}, YOU});
    ASSERT_TRUE(n.play(YOU, card("D4")).accepted);
    r = n.play(LEFT, card("C8"));
    EXPECT_TRUE(r.trumpSet);
    EXPECT_EQ(n.trump(), Suit::Club);
    n.play(TOP, card("D2"));
    r = n.play(RIGHT, card("D3"));
    EXPECT_TRUE(r.trickComplete);
    EXPECT_EQ(r.winner, LEFT) << "the cut wins";
}

TEST(MatchEnd, ThirteenTricksOrFourTensToOneTeam) {
    // Our team holds three tens; you take the fourth with the ace.
    MatchState::Setup s;
    s.mode = TrumpMode::Cut;
    s.leader = YOU;
    s.hands = {cards("DA S3"), cards("D10 C8"), cards("D2 C3"), cards("D3 C5")};
    s.tricksPlayed = 5;
    s.tricks = {3, 2};
    s.tens = {3, 0};
    MatchState m = *MatchState::fromSetup(s);
    ASSERT_TRUE(m.play(YOU, card("DA")).accepted);
    m.play(LEFT, card("D10"));
    m.play(TOP, card("D2"));
    const PlayResult r = m.play(RIGHT, card("D3"));
    // This is the sixth trick, so it is the fourth ten and not the count of tricks that ends the
    // match, with a card still in each hand.
    EXPECT_TRUE(r.matchOver);
    EXPECT_EQ(r.tens, 1);
    EXPECT_TRUE(m.over());
    EXPECT_EQ(m.tens(OURS), 4);
    EXPECT_TRUE(m.ourTeamWon());
    EXPECT_EQ(m.turn(), NO_SEAT);
    EXPECT_FALSE(m.play(YOU, card("S3")).accepted) << "nothing after the end";

    // More tens win whatever the tricks: 4 tricks to 9 is still a win with 3 tens to 1. Equal tens
    // are settled by tricks, and if those are equal too, as in 6 to 6, our team wins.
    const struct {
        int ourTricks, theirTricks, ourTens, theirTens;
        bool weWin;
    } results[] = {{7, 6, 2, 2, true},
                   {6, 7, 2, 2, false},
                   {4, 9, 3, 1, true},
                   {10, 3, 1, 3, false},
                   {6, 6, 2, 2, true}};
    for (auto& c : results)
        EXPECT_EQ(ourTeamWins(c.ourTricks, c.theirTricks, c.ourTens, c.theirTens), c.weWin);
    EXPECT_TRUE(isMatchOver(13, 2, 2));
    EXPECT_TRUE(isMatchOver(6, 0, 4));
    // Neither condition holds yet: 12 tricks are one short, and three tens to one leaves no team
    // with all four.
    EXPECT_FALSE(isMatchOver(12, 3, 1));
}

// One setup is changed step by step, so each refusal comes from the latest change and each
// acceptance shows that the fault before it was the only one left.
TEST(Setup, RefusesPositionsThatCannotBe) {
    std::string why;
    MatchState::Setup s;
    s.hands = {cards("SA"), cards("SA"), {}, {}};
    EXPECT_FALSE(MatchState::fromSetup(s, &why));
    EXPECT_NE(why.find("twice"), std::string::npos);
    s.hands = {cards("SA"), {}, {}, {}};
    // A trick of four cards is complete and would already have been taken, so a position can hold
    // three at most.
    s.trick = cards("H2 H3 H4 H5");
    EXPECT_FALSE(MatchState::fromSetup(s));
    s.trick = {};
    s.tricksPlayed = 3;
    EXPECT_FALSE(MatchState::fromSetup(s)) << "tricks by team must add up";
    s.tricks = {1, 2};
    // Hands of unequal size are accepted here: one seat holds a card and the others none.
    EXPECT_TRUE(MatchState::fromSetup(s));
    s.hiddenOwner = LEFT;
    s.hiddenCard = card("SA");
    EXPECT_FALSE(MatchState::fromSetup(s)) << "a hidden card in CUT MODE";
    s.mode = TrumpMode::Hide;
    EXPECT_FALSE(MatchState::fromSetup(s)) << "the hidden card is also in a hand";
    s.hiddenCard = card("SK");
    EXPECT_TRUE(MatchState::fromSetup(s));
}

// In HIDE MODE dealing does not start the play. Until the first seat hides a card there is no turn
// and no legal card for anyone, and a successful hide() gives that seat the lead.
TEST(Hide, TheFirstSeatHidesBeforeAnythingIsPlayed) {
    MatchState m = MatchState::deal(TrumpMode::Hide, TOP, 9);
    EXPECT_TRUE(m.hideDue());
    EXPECT_EQ(m.turn(), NO_SEAT);
    EXPECT_TRUE(m.legalCards(TOP).empty());
    // The position in the hand is arbitrary; any card the first seat holds would do.
    const Card c = m.handInOrder(TOP)[4];
    EXPECT_TRUE(m.hide(c));
    EXPECT_EQ(m.hiddenOwner(), TOP);
    EXPECT_EQ(m.hiddenCard(), c);
    EXPECT_TRUE(m.cardHidden());
    EXPECT_FALSE(m.hand(TOP).contains(c));
    EXPECT_EQ(m.turn(), TOP);
    // Both views are taken after the hide. The others know who hid a card, and can see 12 cards
    // left in that hand, but not which card it was.
    const Observation mine = m.observe(TOP), theirs = m.observe(LEFT);
    EXPECT_EQ(mine.hiddenCard, c);
    EXPECT_FALSE(theirs.hiddenCard.valid());
    EXPECT_EQ(theirs.hiddenOwner, TOP);
    EXPECT_EQ(theirs.handSizes[TOP], 12);
    EXPECT_TRUE(theirs.legal.empty()) << "not its turn";
    // The first seat is leading, so its whole remaining hand is legal, without the hidden card.
    EXPECT_EQ(mine.legal, m.hand(TOP));
}

// The longest suit comes first and ranks rise inside a suit with the ace on top: three hearts,
// then two spades, then the single club. With two cards each, diamonds are shown before clubs.
TEST(HandOrder, GroupsBySizeThenRankUp) {
    const std::pair<const char*, const char*> cases[] = {
        {"H5 SK S2 HA H9 C3", "H5 H9 HA S2 SK C3"},
        {"D7 C4 D2 C9", "D2 D7 C4 C9"},
        {"SA SK", "SK SA"},
    };
    for (auto& [hand, shown] : cases) {
        std::string out;
        for (Card c : displayOrder(cards(hand))) out += (out.empty() ? "" : " ") + c.name();
        EXPECT_EQ(out, shown) << hand;
    }
}

}  // namespace
