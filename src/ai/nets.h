#pragma once
// The Master's two small networks and what they read.
//
//   The policy network reads what the seat to play can see (its hand, the cards gone, the trick,
//   the trump, the voids shown, the score) and gives each card a likelihood: how a sensible player
//   would play there. The Master reads the other seats' play by it, and on its guessed deals it
//   finishes the trick in play.
//   The value network reads a whole position, every hand known, and gives the chance that the
//   team of the seat to play wins it, as the game is played by seats that do not see the hands.
//   The Master judges its cards on guessed deals half by it (half by the playout) until the end
//   is near enough to search.
//
// Both read their positions as a list of features that are on (every feature is 0 or 1), so the
// first layer is a sum of columns. The weights are trained by train/run and compiled in
// (ai/master_weights.inc); the same code runs in the browser.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/sim.h"
#include "rules/match_state.h"

namespace ai {

inline constexpr int POLICY_INPUTS = 378;
inline constexpr int VALUE_INPUTS = 469;
inline constexpr int MAX_FEATURES = 96;  // features on at once, at most (a bound with room)

constexpr int rankOfId(int card) {
    return card % 13;  // 0 = two ... 8 = ten ... 12 = ace
}

// The public play of a match as it goes: what every seat has shown. Fed each card before it is
// played.
class PolicyContext {
  public:
    PolicyContext() = default;
    // Builds the context of an observation (its plays so far).
    static PolicyContext of(const rules::Observation& o);
    void record(const SimState& before, int card);

    uint64_t played() const { return mPlayed; }
    uint8_t voids(int seat) const { return mVoids[static_cast<size_t>(seat)]; }

  private:
    uint64_t mPlayed = 0;
    std::array<uint8_t, 4> mVoids{};
};

struct Features {
    std::array<uint16_t, MAX_FEATURES> on{};
    int count = 0;
    void add(int f) {
        if (count < MAX_FEATURES) on[static_cast<size_t>(count++)] = static_cast<uint16_t>(f);
    }
};

// What the seat to play in s sees, as the policy reads it (s holds every hand, but only the seat's
// own is read; the rest comes from the context).
Features policyFeatures(const PolicyContext& history, const SimState& s);
// The whole position, from the side of the seat to play, as the value network reads it.
Features valueFeatures(const SimState& s);

// A small network of dense layers with ReLU between them, reading features that are on.
class Mlp {
  public:
    Mlp() = default;
    // sizes: inputs, hidden..., outputs; weights: for each layer its matrix (inputs x outputs, an
    // input's weights side by side) then its biases.
    Mlp(std::vector<int> sizes, const float* weights, size_t count);
    bool ready() const { return !mSizes.empty(); }
    int outputs() const { return mSizes.empty() ? 0 : mSizes.back(); }
    // out must hold outputs() values.
    void run(const Features& in, float* out) const;

  private:
    std::vector<int> mSizes;
    std::vector<size_t> mOffsets;  // of each layer's weights in mWeights
    const float* mWeights = nullptr;
};

// A position the training held out, and the network's outputs there as torch made them.
struct NetCheckCase {
    Features in;
    std::vector<float> out;
};

class PolicyNet {
  public:
    static std::vector<NetCheckCase> shippedChecks();
    // The shipped network (trained by train/run).
    static const PolicyNet& shipped();
    explicit PolicyNet(Mlp mlp) : mMlp(std::move(mlp)) {}
    bool ready() const { return mMlp.ready(); }
    const Mlp& mlp() const { return mMlp; }
    // Each legal card's likelihood in s (the rest 0), summing to 1.
    void probabilities(const PolicyContext& history, const SimState& s, std::array<float, 52>& p) const;
    // The likelihood of card in s, floored so that a deal is never ruled out by one play.
    double likelihood(const PolicyContext& history, const SimState& s, int card) const;
    // The card it thinks most likely.
    int best(const PolicyContext& history, const SimState& s) const;

  private:
    Mlp mMlp;
};

class ValueNet {
  public:
    static std::vector<NetCheckCase> shippedChecks();
    static const ValueNet& shipped();
    explicit ValueNet(Mlp mlp) : mMlp(std::move(mlp)) {}
    bool ready() const { return mMlp.ready(); }
    const Mlp& mlp() const { return mMlp; }
    // The chance that the team of the seat to play in s wins (s not over).
    double value(const SimState& s) const;
    // The same for `team`; a finished match is its result.
    double valueFor(const SimState& s, rules::Team team) const;

  private:
    Mlp mMlp;
};

// The two networks as one file, for a program that fetches its weights apart from its code: the
// browser build, where they would be half of the program's download. "MINDINET", a version, then
// for the policy and the value network their layer sizes and weights, little-endian.
// Empty in a build that was made without the weights.
std::vector<uint8_t> shippedNetsFile();
// Reads such a file into two networks whose weights live in `storage` (which must outlive them).
// False, with why, for a file that is cut short, of another version or of other shapes.
bool readNetsFile(const uint8_t* bytes, size_t size, std::vector<float>& storage, PolicyNet& policy,
                  ValueNet& value, std::string& why);
// A build made without the weights (MINDI_NETS_FETCHED) is handed them here; until then shipped()
// is not ready, and the Master plays with even likelihoods and even chances. False, with why, for
// a bad file, or in a build that has its weights compiled in.
bool installShippedNets(const uint8_t* bytes, size_t size, std::string& why);

}  // namespace ai
