// Thousands of seeded matches with random legal play, checked after every card by rules written
// out again here, apart from the model: every card of the pack is somewhere once, only cards the
// rules allow are played, every trick goes to the card the trick rule names, a match ends exactly
// when it must, and a clone plays on exactly as the original.
#include <gtest/gtest.h>

#include <array>

#include "model_cards.h"
#include "rules/match_state.h"

using namespace rules;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int MATCHES_PER_MODE = 2000;
#else
constexpr int MATCHES_PER_MODE = 20000;
#endif

// What a careful referee keeps of a match: the trump, the hidden card and who holds it, and the
// cards each team has won.
struct Referee {
    TrumpMode mode = TrumpMode::Cut;
    Suit trump = Suit::None;
    Seat hiddenOwner = NO_SEAT;
    Card hidden;
    bool revealed = false;
    int revealedAtCard = -10;  // card number of the match in whose turn the reveal came
    int cardsPlayed = 0;
    std::array<CardSet, 2> won{};
    std::array<int, 2> tricks{}, tens{};
    int tricksPlayed = 0;
    bool over = false;
};

// The cards the referee allows the seat to play, given its hand before the card.
CardSet allowed(const Referee& ref, const MatchState& m, Seat seat, bool& revealComing) {
    CardSet hand = m.hand(seat);
    const Trick& t = m.trick();
    Suit trump = ref.trump;
    bool forced =
        ref.mode == TrumpMode::Hide && ref.revealed &&
        (ref.revealedAtCard == ref.cardsPlayed || (ref.revealedAtCard == ref.cardsPlayed - 1 && !t.empty()));
    revealComing = false;
    if (ref.mode == TrumpMode::Hide && ref.hiddenOwner != NO_SEAT && !ref.revealed) {
        const bool cannotFollow = !t.empty() && !hand.hasSuit(t.ledSuit());
        const bool onlyHidden = seat == ref.hiddenOwner && hand.empty();
        if (cannotFollow || onlyHidden) {
            revealComing = true;
            if (seat == ref.hiddenOwner) hand.add(ref.hidden);
            trump = ref.hidden.suit();
            forced = true;
        }
    }
    if (t.empty()) return hand;
    if (hand.hasSuit(t.ledSuit())) return hand.inSuit(t.ledSuit());
    if (forced && hand.hasSuit(trump)) return hand.inSuit(trump);
    return hand;
}

Seat expectedWinner(const Trick& t, Suit trump) {
    int best = 0;
    for (int i = 1; i < t.size; ++i) {
        const Card a = t.cards[static_cast<size_t>(i)], b = t.cards[static_cast<size_t>(best)];
        const bool aTrump = a.suit() == trump, bTrump = b.suit() == trump;
        if (aTrump && !bTrump)
            best = i;
        else if (aTrump == bTrump && a.suit() == b.suit() && a.rank() > b.rank())
            best = i;
    }
    return t.seatOf(best);
}

void checkEveryCardOnce(const MatchState& m, const Referee& ref) {
    int count = 0;
    CardSet all;
    auto add = [&](CardSet s) {
        EXPECT_TRUE((all & s).empty()) << "a card in two places";
        all = all | s;
        count += s.size();
    };
    for (Seat s = 0; s < NUM_SEATS; ++s) add(m.hand(s));
    add(m.trick().set());
    add(ref.won[0]);
    add(ref.won[1]);
    if (ref.hiddenOwner != NO_SEAT && !ref.revealed) add(CardSet::of(ref.hidden));
    EXPECT_EQ(count, NUM_CARDS);
    EXPECT_EQ(all, CardSet::all());
}

// Plays one match to its end with random legal cards; checks everything on the way. At a random
// card a clone is taken and played on with the same draws; both must end the same.
void playChecked(TrumpMode mode, uint64_t seed) {
    Rng rng(seed);
    const Seat first = static_cast<Seat>(rng.below(NUM_SEATS));
    MatchState m = MatchState::deal(mode, first, rng);
    Referee ref;
    ref.mode = mode;

    for (Seat s = 0; s < NUM_SEATS; ++s) EXPECT_EQ(m.hand(s).size(), 13);
    checkEveryCardOnce(m, ref);

    if (mode == TrumpMode::Hide) {
        ASSERT_TRUE(m.hideDue());
        EXPECT_EQ(m.turn(), NO_SEAT) << "nothing is played before the hide";
        EXPECT_FALSE(m.play(first, m.hand(first).first()).accepted);
        const Hand h = m.handInOrder(first);
        const Card hidden = h[static_cast<int>(rng.below(static_cast<uint32_t>(h.size())))];
        EXPECT_FALSE(m.hide(m.hand(nextSeat(first)).first())) << "only the first seat hides";
        ASSERT_TRUE(m.hide(hidden));
        EXPECT_FALSE(m.hide(m.hand(first).first())) << "one card is hidden";
        ref.hiddenOwner = first;
        ref.hidden = hidden;
        EXPECT_EQ(m.hand(first).size(), 12);
    } else {
        EXPECT_FALSE(m.hideDue());
    }

    const int cloneAt = static_cast<int>(rng.below(52));
    std::optional<MatchState> twin;
    uint64_t twinSeed = 0;
    Seat expectedTurn = first;

    while (!m.over()) {
        ASSERT_LT(ref.cardsPlayed, 52);
        const Seat seat = m.turn();
        ASSERT_EQ(seat, expectedTurn) << "play out of turn";
        bool revealComing = false;
        const CardSet legal = m.legalCards(seat);
        EXPECT_EQ(legal, allowed(ref, m, seat, revealComing)) << "card " << ref.cardsPlayed;
        EXPECT_EQ(m.revealDue(), revealComing);
        ASSERT_FALSE(legal.empty()) << "a seat to play with nothing it may play";
        for (Seat other = 0; other < NUM_SEATS; ++other) {
            if (other != seat) {
                EXPECT_TRUE(m.legalCards(other).empty());
            }
        }

        // The observation of the seat to play says the same, and hides what it must.
        const Observation o = m.observe(seat);
        EXPECT_EQ(o.legal, legal);
        EXPECT_EQ(o.hand.set(), m.hand(seat));
        EXPECT_EQ(o.plays.size(), ref.cardsPlayed);
        for (Seat other = 0; other < NUM_SEATS; ++other) {
            const Observation oo = m.observe(other);
            const bool sees = ref.hiddenOwner != NO_SEAT && (other == ref.hiddenOwner || ref.revealed);
            EXPECT_EQ(oo.hiddenCard.valid(), sees);
            EXPECT_EQ(oo.trump, ref.trump);
        }

        if (ref.cardsPlayed == cloneAt) {
            // The position rebuilt from its parts, as a player that guesses the other hands
            // builds one, says the same.
            MatchState::Setup setup;
            setup.mode = mode;
            setup.firstSeat = first;
            setup.leader = m.trick().leader;
            for (Seat s = 0; s < NUM_SEATS; ++s)
                for (Card c : m.handInOrder(s)) setup.hands[static_cast<size_t>(s)].push_back(c);
            for (int i = 0; i < m.trick().size; ++i)
                setup.trick.push_back(m.trick().cards[static_cast<size_t>(i)]);
            setup.trump = m.trump();
            setup.hiddenOwner = m.hiddenOwner();
            setup.hiddenCard = m.hiddenCard();
            setup.revealed = m.revealed();
            setup.revealedAt = o.revealedAt;
            setup.tricksPlayed = m.tricksPlayed();
            setup.tricks = {m.tricks(OURS), m.tricks(THEIRS)};
            setup.tens = {m.tens(OURS), m.tens(THEIRS)};
            setup.plays = o.plays;
            std::string why;
            const std::optional<MatchState> rebuilt = MatchState::fromSetup(setup, &why);
            ASSERT_TRUE(rebuilt.has_value()) << why;
            EXPECT_EQ(rebuilt->turn(), seat);
            EXPECT_EQ(rebuilt->legalCards(seat), legal);
            EXPECT_EQ(rebuilt->revealDue(), m.revealDue());
            EXPECT_EQ(rebuilt->trumpSetThisTurn(), m.trumpSetThisTurn());
            EXPECT_EQ(rebuilt->handInOrder(seat), m.handInOrder(seat));

            twin = m.clone();
            twinSeed = rng.next();
            Rng a(twinSeed);
            // The twin plays on with its own copy of the draws; the original then does the same.
            MatchState& t = *twin;
            while (!t.over()) {
                const CardSet l = t.legalCards(t.turn());
                ASSERT_TRUE(
                    t.play(t.turn(), l.nth(static_cast<int>(a.below(static_cast<uint32_t>(l.size())))))
                        .accepted);
            }
            rng = Rng(twinSeed);
        }

        const Card card = legal.nth(static_cast<int>(rng.below(static_cast<uint32_t>(legal.size()))));
        // A card it may not play is refused and changes nothing.
        const CardSet refused = m.hand(seat) - legal;
        if (!refused.empty()) {
            const MatchState before = m.clone();
            EXPECT_FALSE(m.play(seat, refused.first()).accepted);
            EXPECT_EQ(m.hand(seat), before.hand(seat));
            EXPECT_EQ(m.revealDue(), before.revealDue());
        }
        const bool ledBefore = m.trick().empty();
        const Suit led = m.trick().ledSuit();
        const PlayResult r = m.play(seat, card);
        ASSERT_TRUE(r.accepted);
        EXPECT_EQ(r.revealed, revealComing);
        if (revealComing) {
            ref.revealed = true;
            ref.trump = ref.hidden.suit();
            ref.revealedAtCard = ref.cardsPlayed;
            EXPECT_EQ(m.trump(), ref.trump);
        }
        // CUT MODE: the first card that does not follow sets the trump; leading never does.
        const bool cuts = !ledBefore && ref.trump == Suit::None && card.suit() != led;
        EXPECT_EQ(r.trumpSet, cuts);
        if (cuts) {
            EXPECT_EQ(mode, TrumpMode::Cut) << "in HIDE MODE the reveal comes before any card off suit";
            ref.trump = card.suit();
        }
        EXPECT_EQ(m.trump(), ref.trump) << "the trump never changes once set";
        ++ref.cardsPlayed;
        EXPECT_EQ(m.plays().size(), ref.cardsPlayed);
        EXPECT_EQ(m.plays()[ref.cardsPlayed - 1].card, card);
        EXPECT_EQ(m.plays()[ref.cardsPlayed - 1].seat, seat);

        if (!r.trickComplete) {
            EXPECT_FALSE(r.matchOver);
            expectedTurn = nextSeat(seat);
        } else {
            // The trick as it was: the last four plays.
            Trick t;
            t.leader = m.plays()[ref.cardsPlayed - 4].seat;
            for (int i = 0; i < 4; ++i)
                t.cards[static_cast<size_t>(i)] = m.plays()[ref.cardsPlayed - 4 + i].card;
            t.size = 4;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(m.plays()[ref.cardsPlayed - 4 + i].seat, t.seatOf(i));
            EXPECT_EQ(r.winner, expectedWinner(t, ref.trump));
            int tens = 0;
            for (Card c : t.cards) tens += c.rank() == 10;
            EXPECT_EQ(r.tens, tens);
            const Team team = teamOf(r.winner);
            ref.won[team] = ref.won[team] | t.set();
            ++ref.tricks[team];
            ref.tens[team] += tens;
            ++ref.tricksPlayed;
            EXPECT_TRUE(m.trick().empty());
            EXPECT_EQ(m.trick().leader, r.winner);
            ref.over = ref.tricksPlayed == 13 || ref.tens[0] == 4 || ref.tens[1] == 4;
            EXPECT_EQ(r.matchOver, ref.over);
            EXPECT_EQ(m.over(), ref.over);
            EXPECT_EQ(m.tricks(OURS), ref.tricks[0]);
            EXPECT_EQ(m.tricks(THEIRS), ref.tricks[1]);
            EXPECT_EQ(m.tens(OURS), ref.tens[0]);
            EXPECT_EQ(m.tens(THEIRS), ref.tens[1]);
            expectedTurn = r.winner;
        }
        checkEveryCardOnce(m, ref);
    }

    EXPECT_TRUE(ref.over);
    EXPECT_EQ(m.turn(), NO_SEAT);
    for (Seat s = 0; s < NUM_SEATS; ++s) EXPECT_TRUE(m.legalCards(s).empty());
    // After 13 tricks every hand is empty; an early end leaves cards in them.
    if (ref.tricksPlayed == 13) {
        for (Seat s = 0; s < NUM_SEATS; ++s) EXPECT_TRUE(m.hand(s).empty());
    }
    const bool weWin =
        ref.tens[0] != ref.tens[1] ? ref.tens[0] > ref.tens[1] : ref.tricks[0] >= ref.tricks[1];
    EXPECT_EQ(m.ourTeamWon(), weWin);

    ASSERT_TRUE(twin.has_value() || ref.cardsPlayed <= cloneAt);
    if (twin) {
        EXPECT_EQ(twin->tricksPlayed(), m.tricksPlayed());
        EXPECT_EQ(twin->tens(OURS), m.tens(OURS));
        EXPECT_EQ(twin->tricks(THEIRS), m.tricks(THEIRS));
        EXPECT_EQ(twin->trump(), m.trump());
        ASSERT_EQ(twin->plays().size(), m.plays().size());
        for (int i = 0; i < m.plays().size(); ++i) EXPECT_EQ(twin->plays()[i].card, m.plays()[i].card);
    }
}

class RandomMatches : public ::testing::TestWithParam<TrumpMode> {};

TEST_P(RandomMatches, KeepEveryRuleAfterEveryCard) {
    for (uint64_t seed = 1; seed <= MATCHES_PER_MODE; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        playChecked(GetParam(), seed);
        if (::testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, RandomMatches, ::testing::Values(TrumpMode::Cut, TrumpMode::Hide),
                         [](const auto& info) { return info.param == TrumpMode::Cut ? "Cut" : "Hide"; });

// The same seed deals the same match; a different one another.
TEST(SeededDeal, RepeatsExactly) {
    const MatchState a = MatchState::deal(TrumpMode::Cut, LEFT, 42),
                     b = MatchState::deal(TrumpMode::Cut, LEFT, 42),
                     c = MatchState::deal(TrumpMode::Cut, LEFT, 43);
    bool differs = false;
    for (Seat s = 0; s < NUM_SEATS; ++s) {
        EXPECT_EQ(a.handInOrder(s), b.handInOrder(s));
        differs = differs || !(a.hand(s) == c.hand(s));
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.turn(), LEFT);
}

}  // namespace
