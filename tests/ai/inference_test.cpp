// Reading the others' play: the deal that was really played, by the model the seats played by, is
// never marked down; deals on which a seat would have played otherwise are; and the weight of a
// guessed deal hears nothing of the real one.
#include "ai/inference.h"

#include <gtest/gtest.h>

#include "ai/classic.h"
#include "ai/knowledge.h"
#include "ai/playout.h"
#include "rules/match_state.h"
#include "rules/model_cards.h"

using namespace rules;
using ai::SeatModel;
using modelcards::cards;

namespace {

constexpr ai::SeatModels CLASSIC{SeatModel::Classic, SeatModel::Classic, SeatModel::Classic,
                                 SeatModel::Classic};
constexpr ai::SeatModels SENSIBLE{};

// The card a seat plays by its model, as the match model sees it.
Card modelCard(const MatchState& m, SeatModel model) {
    const Seat seat = m.turn();
    if (model == SeatModel::Classic) {
        const Card c = ai::classicChoice(m.observe(seat)).card;
        return m.legalCards(seat).contains(c) ? c : m.legalCards(seat).first();
    }
    return Card::fromId(ai::guessedCard(ai::SimState::from(m)));
}

TEST(Inference, TheRealDealIsNeverMarkedDownAndGuessedOnesAre) {
    for (SeatModel model : {SeatModel::Classic, SeatModel::Sensible}) {
        const ai::SeatModels& models = model == SeatModel::Classic ? CLASSIC : SENSIBLE;
        int checked = 0, guessed = 0, markedDown = 0;
        for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
            for (uint64_t seed = 1; seed <= 20; ++seed) {
                Rng rng(seed * 7919);
                MatchState m = MatchState::deal(mode, static_cast<Seat>(seed % 4), rng);
                if (m.hideDue()) m.hide(m.hand(m.firstSeat()).nth(static_cast<int>(rng.below(13))));
                while (!m.over()) {
                    if (m.revealDue()) m.reveal();
                    const Seat seat = m.turn();
                    const Observation o = m.observe(seat);
                    if (m.plays().size() % 3 == 1) {
                        EXPECT_EQ(ai::playLikelihood(o, ai::SimState::from(m), models), 1.0)
                            << "card " << m.plays().size() << " seed " << seed;
                        ++checked;
                        const ai::DealSampler sampler(ai::infer(o));
                        ai::SimState w;
                        for (int i = 0; i < 4 && sampler.sample(rng, w); ++i) {
                            const double weight = ai::playLikelihood(o, w, models);
                            EXPECT_GT(weight, 0.0) << "a deal that fits is never ruled out";
                            EXPECT_LE(weight, 1.0);
                            ++guessed;
                            markedDown += weight < 1.0;
                        }
                    }
                    ASSERT_TRUE(m.play(seat, modelCard(m, model)).accepted);
                }
            }
        }
        EXPECT_GT(checked, 300);
        // Past the first tricks most guesses have a seat play what it would not have.
        EXPECT_GT(markedDown, guessed / 2) << (model == SeatModel::Classic ? "Classic" : "Sensible");
    }
}

TEST(Inference, AClassicLeadOfATwoSaysNoPictureCardOrAce) {
    // LEFT leads the first trick by the classic rules with the two of clubs: with a jack or
    // better it would have led that. YOU (holding all but three of the cards above the ten) read
    // it so: the deals drawn in which LEFT holds one of the other three count for less, the
    // others in full.
    std::array<std::vector<Card>, NUM_SEATS> hands{
        cards("SA SK SQ SJ HA HK HQ HJ DA DK DQ DJ CA"),
        cards("H2 H3 H4 S2 S3 S4 D2 D3 D4 C2 C3 C4 C5"),
        cards("H5 H6 H7 H8 S5 S6 S7 S8 D5 D6 D7 D8 C6"),
        cards("H9 H10 S9 S10 D9 D10 C7 C8 C9 C10 CJ CQ CK"),
    };
    MatchState m(TrumpMode::Cut, LEFT, hands);
    ASSERT_EQ(ai::classicChoice(m.observe(LEFT)).card.name(), "C2");
    ASSERT_TRUE(m.play(LEFT, modelcards::card("C2")).accepted);
    const Observation o = m.observe(YOU);

    // The same observation over another real deal: LEFT and RIGHT swapped two cards YOU cannot see.
    std::swap(hands[LEFT][1], hands[RIGHT][12]);
    MatchState other(TrumpMode::Cut, LEFT, hands);
    ASSERT_TRUE(other.play(LEFT, modelcards::card("C2")).accepted);
    const Observation o2 = other.observe(YOU);

    const ai::DealSampler sampler(ai::infer(o));
    Rng rng(5);
    int plain = 0, pictures = 0;
    for (int i = 0; i < 400; ++i) {
        ai::SimState w;
        ASSERT_TRUE(sampler.sample(rng, w));
        const double weight = ai::playLikelihood(o, w, CLASSIC);
        EXPECT_EQ(weight, ai::playLikelihood(o2, w, CLASSIC)) << "the weight read the real deal";
        // Above the ten: jack, queen, king, ace of every suit.
        uint64_t high = 0;
        for (int su = 0; su < 4; ++su) high |= uint64_t(0xf) << (13 * su + 9);
        if (w.hands[LEFT] & high) {
            ++pictures;
            EXPECT_DOUBLE_EQ(weight, ai::InferenceWeights{}.classicMiss);
        } else {
            ++plain;
            EXPECT_DOUBLE_EQ(weight, 1.0);
        }
    }
    EXPECT_GT(pictures, 100);
    EXPECT_GT(plain, 50);
}

}  // namespace
