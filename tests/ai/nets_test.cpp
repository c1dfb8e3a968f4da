// The Master's networks: the compiled-in weights give what training measured, the policy reads
// only what its seat can see, and weights of the wrong shape are refused rather than read past.
#include "ai/nets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/knowledge.h"
#include "ai/playout.h"
#include "rules/match_state.h"

using namespace rules;

namespace {

// A failed ASSERT leaves only this helper, so the calling test still goes on to its next check.
void expectSameOutputs(const ai::Mlp& mlp, const std::vector<ai::NetCheckCase>& checks) {
    // With no cases the loop would compare nothing and the test would pass.
    ASSERT_FALSE(checks.empty());
    // run() writes through a bare pointer, so the buffer needs room for every output; one buffer
    // serves all the cases.
    std::vector<float> out(static_cast<size_t>(mlp.outputs()));
    for (const ai::NetCheckCase& c : checks) {
        ASSERT_EQ(c.out.size(), out.size());
        mlp.run(c.in, out.data());
        // The tolerance has a fixed part and a relative one: an expected 20 may be off by 0.001 +
        // 0.02 = 0.021, an expected 0 by 0.001.
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-3 + 1e-3 * std::fabs(c.out[i]));
    }
}

TEST(Nets, TheShippedWeightsGiveWhatTrainingMeasured) {
    ASSERT_TRUE(ai::PolicyNet::shipped().ready());
    ASSERT_TRUE(ai::ValueNet::shipped().ready());
    // One output for each card id, 0 to 51.
    EXPECT_EQ(ai::PolicyNet::shipped().mlp().outputs(), 52);
    EXPECT_EQ(ai::ValueNet::shipped().mlp().outputs(), 1);
    expectSameOutputs(ai::PolicyNet::shipped().mlp(), ai::PolicyNet::shippedChecks());
    expectSameOutputs(ai::ValueNet::shipped().mlp(), ai::ValueNet::shippedChecks());
}

TEST(Nets, ThePolicyReadsOnlyWhatItsSeatSees) {
    const ai::PolicyNet& net = ai::PolicyNet::shipped();
    int positions = 0;
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            Rng rng(seed * 104729);
            MatchState m = MatchState::deal(mode, static_cast<Seat>(seed % 4), rng);
            if (m.hideDue()) m.hide(m.hand(m.firstSeat()).nth(static_cast<int>(rng.below(13))));
            while (!m.over()) {
                if (m.revealDue()) m.reveal();
                const Seat seat = m.turn();
                const Observation o = m.observe(seat);
                // Built once from the observation and used with both deals below, so any
                // difference in features or likelihoods could only come from the hands in the
                // SimState.
                const ai::PolicyContext history = ai::PolicyContext::of(o);
                const ai::SimState truth = ai::SimState::from(m);
                const ai::Features f = ai::policyFeatures(history, truth);
                // Checked before the loop, which uses the count to index the feature array.
                ASSERT_LT(f.count, ai::MAX_FEATURES);
                for (int i = 0; i < f.count; ++i) ASSERT_LT(f.on[static_cast<size_t>(i)], ai::POLICY_INPUTS);
                const ai::Features v = ai::valueFeatures(truth);
                ASSERT_LT(v.count, ai::MAX_FEATURES);
                for (int i = 0; i < v.count; ++i) ASSERT_LT(v.on[static_cast<size_t>(i)], ai::VALUE_INPUTS);

                // Another deal the seat cannot tell from this one: the same features, the same
                // likelihoods.
                ai::SimState guess;
                // The sampler is given only what can be inferred from the observation. If it found
                // no deal, guess would stay a default state and the comparison would mean nothing.
                ASSERT_TRUE(ai::DealSampler(ai::infer(o)).sample(rng, guess));
                const ai::Features g = ai::policyFeatures(history, guess);
                // The counts must agree first; the loop then compares slot by slot, so the order
                // of the features has to match as well.
                ASSERT_EQ(g.count, f.count);
                for (int i = 0; i < f.count; ++i)
                    ASSERT_EQ(g.on[static_cast<size_t>(i)], f.on[static_cast<size_t>(i)]);
                std::array<float, 52> p{}, q{};
                net.probabilities(history, truth, p);
                net.probabilities(history, guess, q);
                double sum = 0;
                for (int c = 0; c < 52; ++c) {
                    // Exact equality is fair here: the same features go through the same
                    // arithmetic, so there is no rounding difference to allow for.
                    EXPECT_EQ(p[static_cast<size_t>(c)], q[static_cast<size_t>(c)]);
                    // Cards the seat may not play get exactly zero, so the sum of 1 below is
                    // shared among the legal ones.
                    if (!o.legal.contains(Card::fromId(c))) {
                        EXPECT_EQ(p[static_cast<size_t>(c)], 0.0f);
                    }
                    sum += p[static_cast<size_t>(c)];
                }
                EXPECT_NEAR(sum, 1.0, 1e-5);
                ++positions;
                // The network's own choice moves the match on, so later positions are ones its
                // play leads to.
                m.play(seat, Card::fromId(net.best(history, truth)));
            }
        }
    }
    // Two modes of ten matches give at most 20 * 52 = 1040 positions; the bound shows that the
    // matches really were played nearly to the end.
    EXPECT_GT(positions, 900);
}

TEST(Nets, WeightsOfTheWrongShapeAreRefused) {
    // Weights and biases, layer by layer: 3 * 2 + 2 into the middle, 2 * 1 + 1 into the output, 11
    // in all.
    const std::vector<float> w(3 * 2 + 2 + 2 * 1 + 1, 0.5f);
    EXPECT_TRUE(ai::Mlp({3, 2, 1}, w.data(), w.size()).ready());
    EXPECT_FALSE(ai::Mlp({3, 2, 1}, w.data(), w.size() - 1).ready());
    // This shape would need 6 + 2 + 4 + 2 = 14 numbers, and there are 11.
    EXPECT_FALSE(ai::Mlp({3, 2, 2}, w.data(), w.size()).ready());
    // A single layer has nothing to connect to.
    EXPECT_FALSE(ai::Mlp({3}, w.data(), w.size()).ready());
    EXPECT_FALSE(ai::Mlp({3, 2, 1}, nullptr, w.size()).ready());
    // Inputs 0 and 2 on: (0.5 + 0.5 + 0.5) into each of two units, then 2 * 1.5 * 0.5 + 0.5 out.
    ai::Features in;
    in.add(0);
    in.add(2);
    float out = 0;
    ai::Mlp({3, 2, 1}, w.data(), w.size()).run(in, &out);
    EXPECT_FLOAT_EQ(out, 2.0f);
}

}  // namespace

// The browser fetches the weights apart from its program: the file gives the very networks that
// are compiled in, and a damaged file is refused with a reason, never read past.
TEST(Nets, TheNetworksFileGivesTheCompiledInNetworksAndRefusesDamagedFiles) {
    const std::vector<uint8_t> file = ai::shippedNetsFile();
    // Also makes sure that the bytes changed below exist.
    ASSERT_GT(file.size(), 100000u);
    std::vector<float> storage;
    // Both begin with a default Mlp, so the outputs checked below have to come from the file.
    ai::PolicyNet policy{ai::Mlp()};
    ai::ValueNet value{ai::Mlp()};
    std::string why;
    ASSERT_TRUE(ai::readNetsFile(file.data(), file.size(), storage, policy, value, why)) << why;
    expectSameOutputs(policy.mlp(), ai::PolicyNet::shippedChecks());
    expectSameOutputs(value.mlp(), ai::ValueNet::shippedChecks());

    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each copy gets a single change, so a case that is wrongly accepted points to the one check
    // that failed.
    std::vector<uint8_t> magic = file, version = file, shortened = file, longer = file, inputs = file;
    magic[0] = 'X';
    version[8] = 9;
    shortened.resize(file.size() - 3);
    longer.push_back(0);
    inputs[16] = 7;  // the policy's inputs, after magic, version and its layer count
    // The empty case has size 0, and its data pointer may be null.
    const Damage cases[] = {{"empty", {}},
                            {"another magic", magic},
                            {"another version", version},
                            {"cut short", shortened},
                            {"a byte too many", longer},
                            {"other inputs", inputs}};
    for (const Damage& d : cases) {
        // Cleared each time, or a reason left by the case before would hide a refusal that gives
        // none.
        why.clear();
        EXPECT_FALSE(ai::readNetsFile(d.bytes.data(), d.bytes.size(), storage, policy, value, why)) << d.what;
        EXPECT_FALSE(why.empty()) << d.what;
    }
    // This build has them compiled in: nothing replaces them.
    EXPECT_FALSE(ai::installShippedNets(file.data(), file.size(), why));
}
