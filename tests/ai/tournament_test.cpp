// The duplicate tournament: the two matches of a pair are one deal with the teams swapped, the
// counts go to the right side, and the result does not depend on the number of threads.
#include "ai/tournament.h"

#include <gtest/gtest.h>

using namespace rules;
using ai::Level;

namespace {

// Checks the duplicate tournament at three depths: the plans by themselves, whole runs, and the
// printed report. Plans come from planPair and can be inspected without playing a card;
// runTournament plays them and sums the results per side. The last test joins the two by playing
// the same plans through playMatch and expecting the totals runTournament gave, so planning has to
// be repeatable for one setup and pair index.
TEST(Tournament, APairIsOneDealWithTheTeamsSwapped) {
    ai::TournamentSetup setup;
    setup.pairs = 8;
    setup.team = Level::Expert;
    setup.versus = Level::Classic;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        setup.mode = mode;
        for (int i = 0; i < 8; ++i) {
            const ai::PairPlan pair = ai::planPair(setup, i);
            const ai::MatchPlan& a = pair.matches[0];
            const ai::MatchPlan& b = pair.matches[1];
            EXPECT_EQ(a.deal.mode(), mode);
            EXPECT_EQ(a.deal.firstSeat(), b.deal.firstSeat());
            // Over these 8 pairs the remainder runs 0 to 3 twice, so each seat leads two deals.
            EXPECT_EQ(a.deal.firstSeat(), i % 4) << "every seat leads as often";
            for (Seat s = 0; s < NUM_SEATS; ++s) {
                EXPECT_EQ(a.deal.handInOrder(s), b.deal.handInOrder(s))
                    << "the same cards, in the same order";
                // Seats of one team share a level; in the second match the levels trade places
                // while the cards stay where they were.
                const bool ours = teamOf(s) == OURS;
                EXPECT_EQ(a.seats[static_cast<size_t>(s)], ours ? Level::Expert : Level::Classic);
                EXPECT_EQ(b.seats[static_cast<size_t>(s)], ours ? Level::Classic : Level::Expert);
            }
            EXPECT_TRUE(a.teamIsOurs);
            EXPECT_FALSE(b.teamIsOurs);
            // Another pair is another deal.
            EXPECT_FALSE(a.deal.hand(YOU) == ai::planPair(setup, i + 1).matches[0].deal.hand(YOU));
        }
    }
}

TEST(Tournament, EqualLevelsSplitEveryPair) {
    // The same level on both sides plays each deal's two matches as mirror images.
    ai::TournamentSetup setup;
    setup.pairs = 40;
    setup.team = Level::Classic;
    setup.versus = Level::Classic;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        setup.mode = mode;
        const ai::TournamentResult r = ai::runTournament(setup);
        EXPECT_EQ(r.team.wins, 40);
        EXPECT_EQ(r.versus.wins, 40);
        EXPECT_EQ(r.team.tens, r.versus.tens);
        EXPECT_DOUBLE_EQ(r.teamShare, 0.5);
        // 40 of 80 matches: Wilson's interval, 39.3 to 60.7 %.
        EXPECT_NEAR(r.teamLow95, 0.392972, 1e-6);
        EXPECT_NEAR(r.teamHigh95, 0.607028, 1e-6);
    }
}

// A handful of matches, or all won, still gets an interval of real width (never "100.0 - 100.0 %").
TEST(Tournament, TheIntervalIsWilsonsAndRightForSmallCounts) {
    struct Case {
        int64_t wins, trials;
        double low, high;  // in per cent
    };
    const Case cases[] = {
        {4, 4, 51.0100, 100.0},          {0, 4, 0.0, 48.9900},
        {1, 2, 9.4529, 90.5471},         {57, 100, 47.2152, 66.2669},
        {5800, 10000, 57.0297, 58.9641}, {0, 0, 0.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wins << " of " << c.trials);
        const auto [low, high] = ai::wilson95(c.wins, c.trials);
        EXPECT_NEAR(100 * low, c.low, 1e-3);
        EXPECT_NEAR(100 * high, c.high, 1e-3);
    }
}

TEST(Tournament, CountsGoToTheirSideWhateverTheThreads) {
    ai::TournamentSetup setup;
    setup.pairs = 6;
    setup.mode = TrumpMode::Hide;
    setup.team = Level::Strong;
    setup.versus = Level::Classic;
    setup.seed = 42;
    const ai::TournamentResult one = ai::runTournament(setup);
    setup.threads = 3;
    const ai::TournamentResult three = ai::runTournament(setup);
    for (const ai::TournamentResult* r : {&one, &three}) {
        EXPECT_EQ(r->team.matches, 12);
        EXPECT_EQ(r->team.wins + r->versus.wins, 12);
        EXPECT_EQ(r->illegalCards, 0);
        EXPECT_EQ(r->team.level, Level::Strong);
        // 12 matches with two seats each and more than 12 timed decisions per seat on average:
        // over 288 samples.
        EXPECT_GT(r->team.decisionNs.size(), 12u * 2 * 12);
    }
    EXPECT_EQ(one.team.wins, three.team.wins);
    EXPECT_EQ(one.team.tens, three.team.tens);
    EXPECT_EQ(one.versus.sweeps, three.versus.sweeps);
    EXPECT_DOUBLE_EQ(one.teamShare, three.teamShare);

    // The counts of one pair played by hand land on the same sides.
    int64_t teamWins = 0, teamTens = 0;
    for (int i = 0; i < 6; ++i)
        for (const ai::MatchPlan& plan : ai::planPair(setup, i).matches) {
            const ai::MatchOutcome o = ai::playMatch(plan);
            // In the swapped match teamIsOurs is false, so a loss for OURS counts as a win for the
            // tested team.
            teamWins += o.ourTeamWon == plan.teamIsOurs;
            teamTens += o.tens[plan.teamIsOurs ? OURS : THEIRS];
        }
    EXPECT_EQ(teamWins, one.team.wins);
    EXPECT_EQ(teamTens, one.team.tens);

    const std::string text = ai::formatTournament(one);
    EXPECT_NE(text.find("6 duplicate pairs (12 matches), HIDE MODE, Strong against Classic, seed 42"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Strong (team): " + std::to_string(one.team.wins) + " of 12"), std::string::npos)
        << text;
    EXPECT_NE(text.find("tens per match:"), std::string::npos);
    EXPECT_NE(text.find("four-tens sweeps:"), std::string::npos);
    EXPECT_NE(text.find("median"), std::string::npos);
}

}  // namespace
