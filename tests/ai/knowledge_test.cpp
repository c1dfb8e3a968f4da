// What a seat works out from its observation is true of the real deal, and the deals drawn for it
// fit everything it knows, each with the same chance.
#include "ai/knowledge.h"

#include <gtest/gtest.h>

#include <map>

#include "ai/classic.h"
#include "rules/match_state.h"

using namespace rules;
using ai::bit;
using ai::countOf;
using ai::suitBits;

namespace {

// Checks one seat's knowledge against the real position, and a few deals drawn from it.
void checkSeat(const MatchState& m, Seat seat, Rng& rng) {
    // The inference sees only the observation. The match itself is used from here on just as the
    // truth to compare with.
    const Observation o = m.observe(seat);
    const ai::Knowledge k = ai::infer(o);
    ASSERT_TRUE(k.consistent);
    const bool hiddenDown = m.cardHidden();
    // Gathers the cards this seat cannot place: those in other hands that it does not know, and
    // later the hidden card if it is out of its sight. The set must come out equal to k.unseen.
    uint64_t othersTruth = 0;
    for (Seat p = 0; p < NUM_SEATS; ++p) {
        const uint64_t truth = m.hand(p).bits();
        ASSERT_EQ(k.known[static_cast<size_t>(p)] & ~truth, 0u) << "a card known in a hand that is not there";
        // Known cards are taken out first, because a void speaks only of the cards not yet placed.
        // The same exception is made for the drawn deals below.
        const uint64_t unknown = truth & ~k.known[static_cast<size_t>(p)];
        for (int su = 0; su < 4; ++su) {
            // Each seat's voids form a mask with one bit per suit; the shift binds tighter than
            // the &, so this tests bit su.
            if (k.voids[static_cast<size_t>(p)] >> su & 1) {
                ASSERT_EQ(unknown & suitBits(su), 0u)
                    << "seat " << p << " holds a suit it was read as void in";
            }
        }
        if (p != seat) {
            othersTruth |= unknown;
            EXPECT_EQ(k.unknownCount[static_cast<size_t>(p)], countOf(unknown));
        }
    }
    // The hidden card is a mystery only while it is down and only to seats other than its owner.
    // For those seats it counts among the unseen cards, though it lies in no hand.
    const bool seatKnowsHidden = !hiddenDown || seat == m.hiddenOwner();
    if (hiddenDown && !seatKnowsHidden) othersTruth |= bit(m.hiddenCard().id());
    EXPECT_EQ(k.unseen, othersTruth);
    EXPECT_EQ(k.hiddenUnknown, hiddenDown && !seatKnowsHidden);

    const ai::DealSampler sampler(k);
    ASSERT_TRUE(sampler.feasible()) << "the real deal fits, so some deal does";
    for (int i = 0; i < 5; ++i) {
        ai::SimState w;
        ASSERT_TRUE(sampler.sample(rng, w));
        // Collects the cards of the drawn deal hand by hand, so an overlap with an earlier hand
        // shows up as a card dealt twice.
        uint64_t all = 0;
        for (Seat p = 0; p < NUM_SEATS; ++p) {
            const uint64_t h = w.hands[static_cast<size_t>(p)];
            ASSERT_EQ(all & h, 0u) << "a card in two hands";
            all |= h;
            EXPECT_EQ(countOf(h), m.hand(p).size());
            ASSERT_EQ(h & k.known[static_cast<size_t>(p)], k.known[static_cast<size_t>(p)]);
            for (int su = 0; su < 4; ++su) {
                if (k.voids[static_cast<size_t>(p)] >> su & 1) {
                    ASSERT_EQ(h & ~k.known[static_cast<size_t>(p)] & suitBits(su), 0u);
                }
            }
        }
        EXPECT_EQ(w.hands[static_cast<size_t>(seat)], m.hand(seat).bits());
        if (hiddenDown) {
            // While the card is down, the draw must name one, and it must not also lie in a hand.
            // A seat that knows the card must get the real one; for the others it may be a
            // different one.
            ASSERT_GE(w.hiddenCard, 0);
            EXPECT_EQ(all & bit(w.hiddenCard), 0u);
            all |= bit(w.hiddenCard);
            if (seatKnowsHidden) {
                EXPECT_EQ(w.hiddenCard, m.hiddenCard().id());
            }
        }
        // The draw may move cards between hands, but the set of cards in play must match the real
        // one, with none lost and none invented.
        uint64_t truthAll = 0;
        for (Seat p = 0; p < NUM_SEATS; ++p) truthAll |= m.hand(p).bits();
        if (hiddenDown) truthAll |= bit(m.hiddenCard().id());
        EXPECT_EQ(all, truthAll) << "the deal holds exactly the cards still in play";
        EXPECT_EQ(w.turn, m.turn());
        EXPECT_EQ(w.trump, static_cast<int>(m.trump()));
    }
}

TEST(Knowledge, TrueOfTheRealDealAndTheDrawsFitIt) {
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 300; ++seed) {
            // Adding the mode gives the two modes different random streams for the same seed.
            Rng rng(seed * 31 + static_cast<uint64_t>(mode));
            MatchState m = MatchState::deal(mode, static_cast<Seat>(seed % 4), rng);
            // The first seat still holds all 13 cards here, so the random index runs from 0 to 12.
            if (m.hideDue()) m.hide(m.hand(m.firstSeat()).nth(static_cast<int>(rng.below(13))));
            while (!m.over()) {
                // Half the matches play with the reveal left to play() (the seat then decides
                // before it), half as the table does.
                if (seed % 2 == 0 && m.revealDue()) m.reveal();
                const Seat seat = m.turn();
                // All four seats are checked before each card, not just the one to play, since
                // knowledge also has to hold off turn.
                for (Seat p = 0; p < NUM_SEATS; ++p) checkSeat(m, p, rng);
                // Classic play shows voids early; random play shows odd ones.
                const CardSet legal = m.legalCards(seat);
                // Seeds divisible by 3 start from an empty Card, which is not legal, and so fall
                // through to a random legal card; the others play Classic's choice. Seed 6, for
                // example, reveals early and plays at random.
                Card c = seed % 3 ? ai::classicChoice(m.observe(seat)).card : Card();
                if (!legal.contains(c))
                    c = legal.nth(static_cast<int>(rng.below(static_cast<uint32_t>(legal.size()))));
                ASSERT_TRUE(m.play(seat, c).accepted);
            }
        }
    }
}

TEST(Knowledge, ASeatThatDidNotFollowHasNoneOfTheSuit) {
    // CUT MODE: LEFT cannot follow the spade led and cuts with a heart.
    MatchState::Setup s;
    s.mode = TrumpMode::Cut;
    s.firstSeat = YOU;
    s.leader = YOU;
    // Splits at single spaces. For "S3 D4" the first pass takes S3 and moves on to index 3; the
    // second finds no space, takes the rest and stops.
    auto cards = [](const char* names) {
        std::vector<Card> out;
        std::string all(names);
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find(' ', at);
            out.push_back(Card::parse(all.substr(at, end == std::string::npos ? end : end - at)));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    };
    s.hands = {cards("S3 D4"), cards("H5 C6"), cards("S7 S8"), cards("C9 DJ")};
    s.trick = cards("SA H2");
    s.trump = Suit::Heart;
    s.tricksPlayed = 11;
    // The sides' tricks add up to the 11 played and the tens to all four, so none of the cards
    // written out here is a ten.
    s.tricks = {6, 5};
    s.tens = {2, 2};
    std::optional<MatchState> m = MatchState::fromSetup(s);
    ASSERT_TRUE(m.has_value());
    const ai::Knowledge k = ai::infer(m->observe(TOP));
    // The whole mask is compared, so LEFT must be read as void in spades and in nothing else.
    // RIGHT has not played and YOU led, so neither has shown a void.
    EXPECT_EQ(k.voids[LEFT], 1u << static_cast<int>(Suit::Spade));
    EXPECT_EQ(k.voids[RIGHT], 0u);
    EXPECT_EQ(k.voids[YOU], 0u);
}

TEST(DealSampler, EveryFittingDealEquallyOften) {
    // Six cards unseen by YOU, two to each other seat; LEFT has shown it holds no hearts.
    ai::Knowledge k;
    // The knowledge is filled in by hand, without infer(), so this tests the sampler alone.
    k.seat = YOU;
    const Card cards[] = {Card(Suit::Heart, 2), Card(Suit::Heart, 9),  Card(Suit::Heart, 13),
                          Card(Suit::Spade, 4), Card(Suit::Spade, 10), Card(Suit::Club, 14)};
    for (Card c : cards) k.unseen |= bit(c.id());
    k.unknownCount = {0, 2, 2, 2};
    k.voids[LEFT] = 1u << static_cast<int>(Suit::Heart);
    const ai::DealSampler sampler(k);
    ASSERT_TRUE(sampler.feasible());
    // LEFT takes two of the three non-hearts (3 ways); TOP two of the four left (6 ways).
    const int deals = 18;
    const int draws = 36000;
    std::map<std::pair<uint64_t, uint64_t>, int> seen;
    Rng rng(5);
    for (int i = 0; i < draws; ++i) {
        ai::SimState w;
        ASSERT_TRUE(sampler.sample(rng, w));
        ASSERT_EQ(w.hands[LEFT] & suitBits(static_cast<int>(Suit::Heart)), 0u);
        // Two hands are enough to identify a deal, since RIGHT gets whatever LEFT and TOP do not.
        ++seen[{w.hands[LEFT], w.hands[TOP]}];
    }
    EXPECT_EQ(static_cast<int>(seen.size()), deals);
    for (const auto& [deal, n] : seen) {
        // 36000 draws over 18 deals make 2000 expected for each, and the bounds allow 1700 to
        // 2300. The seed is fixed, so the counts are the same on each run.
        EXPECT_GT(n, draws / deals * 85 / 100);
        EXPECT_LT(n, draws / deals * 115 / 100);
    }
}

TEST(DealSampler, NoDealWhenNothingFits) {
    ai::Knowledge k;
    k.seat = YOU;
    k.unseen =
        bit(Card(Suit::Heart, 2).id()) | bit(Card(Suit::Heart, 3).id()) | bit(Card(Suit::Heart, 4).id());
    // Three cards for three places, so the counts alone would work out; it is the void at TOP that
    // rules out every deal. The sampler must say so up front, and sample() must return false too.
    k.unknownCount = {0, 1, 1, 1};
    k.voids[TOP] = 1u << static_cast<int>(Suit::Heart);  // but every card left is a heart
    const ai::DealSampler sampler(k);
    EXPECT_FALSE(sampler.feasible());
    Rng rng(1);
    ai::SimState w;
    EXPECT_FALSE(sampler.sample(rng, w));
}

}  // namespace
