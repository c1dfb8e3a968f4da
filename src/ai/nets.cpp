#include "ai/nets.h"

#include <algorithm>
#include <cmath>

namespace ai {

namespace {

// A position the training held out and what it made of it.
template <int N>
struct NetCheck {
    int count;
    uint16_t on[MAX_FEATURES];
    float out[N];
};

#include "ai/master_weights.inc"

template <int N, size_t K>
std::vector<NetCheckCase> casesOf(const NetCheck<N> (&checks)[K]) {
    std::vector<NetCheckCase> out;
    for (const NetCheck<N>& c : checks) {
        NetCheckCase k;
        for (int i = 0; i < c.count && i < MAX_FEATURES; ++i) k.in.add(c.on[i]);
        k.out.assign(c.out, c.out + N);
        out.push_back(k);
    }
    return out;
}

// Feature blocks. Seats are told from the seat to play: 0 itself, 1 the next (an opponent),
// 2 its partner, 3 the one before it.
constexpr int MAX_WIDTH = 256;  // units in a layer, at most

constexpr int rel(int seat, int from) {
    return (seat - from) & 3;
}

// Tens 0..4 and tricks 0..13 of both teams, from the side of `team`.
void addScore(Features& f, int at, const SimState& s, int team) {
    const int other = 1 - team;
    f.add(at + s.tens[static_cast<size_t>(team)]);
    f.add(at + 5 + s.tens[static_cast<size_t>(other)]);
    f.add(at + 10 + s.tricks[static_cast<size_t>(team)]);
    f.add(at + 24 + s.tricks[static_cast<size_t>(other)]);
}

void addCards(Features& f, int at, uint64_t cards) {
    for (uint64_t r = cards; r; r &= r - 1) f.add(at + lowestId(r));
}

}  // namespace

PolicyContext PolicyContext::of(const rules::Observation& o) {
    PolicyContext c;
    for (int i = 0; i < o.plays.size(); ++i) {
        const rules::Play p = o.plays[i];
        const int pos = i % 4;
        const rules::Suit led = o.plays[i - pos].card.suit();
        if (pos > 0 && p.card.suit() != led)
            c.mVoids[static_cast<size_t>(p.seat)] |= static_cast<uint8_t>(1u << static_cast<int>(led));
        c.mPlayed |= bit(p.card.id());
    }
    return c;
}

void PolicyContext::record(const SimState& before, int card) {
    if (before.size > 0 && suitOf(card) != before.ledSuit())
        mVoids[static_cast<size_t>(before.turn)] |= static_cast<uint8_t>(1u << before.ledSuit());
    mPlayed |= bit(card);
}

Features policyFeatures(const PolicyContext& history, const SimState& s) {
    Features f;
    const int me = s.turn;
    uint64_t trick = 0;
    for (int i = 0; i < s.size; ++i) trick |= bit(s.trick[static_cast<size_t>(i)]);
    addCards(f, 0, s.handNow());
    addCards(f, 52, history.played() & ~trick);
    for (int i = 0; i < s.size; ++i) {
        const int r = rel((s.leader + i) & 3, me);
        f.add(104 + (r - 1) * 52 + s.trick[static_cast<size_t>(i)]);
    }
    f.add(260 + s.trumpNow());
    const bool hidden = s.cardHidden() && !s.revealDue();
    if (hidden && s.hiddenOwner == me) f.add(265 + s.hiddenCard);
    if (s.hideMode) f.add(317);
    if (hidden) {
        f.add(318);
        f.add(319 + rel(s.hiddenOwner, me));
    }
    for (int r = 1; r < 4; ++r) {
        const uint8_t v = history.voids((me + r) & 3);
        for (int su = 0; su < 4; ++su)
            if (v >> su & 1) f.add(323 + (r - 1) * 4 + su);
    }
    if (s.revealDue() || s.trumpSetThisTurn()) f.add(335);
    addScore(f, 336, s, rules::teamOf(me));
    f.add(374 + s.size);
    return f;
}

Features valueFeatures(const SimState& s) {
    Features f;
    const int me = s.turn;
    for (int p = 0; p < 4; ++p) addCards(f, rel(p, me) * 52, s.hands[static_cast<size_t>(p)]);
    for (int i = 0; i < s.size; ++i) {
        const int r = rel((s.leader + i) & 3, me);
        f.add(208 + (r - 1) * 52 + s.trick[static_cast<size_t>(i)]);
    }
    f.add(364 + s.trump);
    if (s.cardHidden()) {
        f.add(369 + s.hiddenCard);
        f.add(421 + rel(s.hiddenOwner, me));
    }
    if (s.hideMode) f.add(425);
    if (s.trumpSetThisTurn()) f.add(426);
    addScore(f, 427, s, rules::teamOf(me));
    f.add(465 + s.size);
    return f;
}

Mlp::Mlp(std::vector<int> sizes, const float* weights, size_t count) {
    size_t need = 0;
    std::vector<size_t> offsets;
    for (size_t l = 0; l + 1 < sizes.size(); ++l) {
        offsets.push_back(need);
        need += static_cast<size_t>(sizes[l]) * static_cast<size_t>(sizes[l + 1]) +
                static_cast<size_t>(sizes[l + 1]);
    }
    // Weights that do not fit the shape leave the network unready rather than read past them.
    if (sizes.size() < 2 || need != count || !weights) return;
    for (size_t l = 1; l < sizes.size(); ++l)
        if (sizes[l] <= 0 || sizes[l] > MAX_WIDTH) return;
    mSizes = std::move(sizes);
    mOffsets = std::move(offsets);
    mWeights = weights;
}

void Mlp::run(const Features& in, float* out) const {
    float a[MAX_WIDTH], b[MAX_WIDTH];
    const int n1 = mSizes[1];
    const float* w = mWeights + mOffsets[0];
    const float* bias = w + static_cast<size_t>(mSizes[0]) * static_cast<size_t>(n1);
    std::copy(bias, bias + n1, a);
    for (int k = 0; k < in.count; ++k) {
        const int f = in.on[static_cast<size_t>(k)];
        if (f >= mSizes[0]) continue;
        const float* col = w + static_cast<size_t>(f) * static_cast<size_t>(n1);
        for (int j = 0; j < n1; ++j) a[j] += col[j];
    }
    float* x = a;
    float* y = b;
    for (size_t l = 1; l + 1 < mSizes.size(); ++l) {
        const int ni = mSizes[l], no = mSizes[l + 1];
        for (int i = 0; i < ni; ++i) x[i] = std::max(0.0f, x[i]);
        const float* wl = mWeights + mOffsets[l];
        const float* bl = wl + static_cast<size_t>(ni) * static_cast<size_t>(no);
        std::copy(bl, bl + no, y);
        for (int i = 0; i < ni; ++i) {
            const float xi = x[i];
            if (xi == 0.0f) continue;
            const float* row = wl + static_cast<size_t>(i) * static_cast<size_t>(no);
            for (int j = 0; j < no; ++j) y[j] += xi * row[j];
        }
        std::swap(x, y);
    }
    std::copy(x, x + mSizes.back(), out);
}

std::vector<NetCheckCase> PolicyNet::shippedChecks() {
    return casesOf(POLICY_CHECKS);
}

std::vector<NetCheckCase> ValueNet::shippedChecks() {
    return casesOf(VALUE_CHECKS);
}

const PolicyNet& PolicyNet::shipped() {
    static const PolicyNet net(Mlp(std::vector<int>(std::begin(POLICY_SIZES), std::end(POLICY_SIZES)),
                                   POLICY_WEIGHTS, std::size(POLICY_WEIGHTS)));
    return net;
}

const ValueNet& ValueNet::shipped() {
    static const ValueNet net(Mlp(std::vector<int>(std::begin(VALUE_SIZES), std::end(VALUE_SIZES)),
                                  VALUE_WEIGHTS, std::size(VALUE_WEIGHTS)));
    return net;
}

void PolicyNet::probabilities(const PolicyContext& history, const SimState& s,
                              std::array<float, 52>& p) const {
    p.fill(0.0f);
    const uint64_t legal = s.legal();
    if (!ready()) {
        for (uint64_t r = legal; r; r &= r - 1) p[static_cast<size_t>(lowestId(r))] = 1.0f / countOf(legal);
        return;
    }
    float logits[52];
    mMlp.run(policyFeatures(history, s), logits);
    float top = -1e30f;
    for (uint64_t r = legal; r; r &= r - 1) top = std::max(top, logits[lowestId(r)]);
    float sum = 0;
    for (uint64_t r = legal; r; r &= r - 1) {
        const int c = lowestId(r);
        p[static_cast<size_t>(c)] = std::exp(logits[c] - top);
        sum += p[static_cast<size_t>(c)];
    }
    for (uint64_t r = legal; r; r &= r - 1) p[static_cast<size_t>(lowestId(r))] /= sum;
}

double PolicyNet::likelihood(const PolicyContext& history, const SimState& s, int card) const {
    std::array<float, 52> p;
    probabilities(history, s, p);
    // A person (or a level that draws) now and then plays what no model expects.
    return 0.1 / countOf(s.legal()) + 0.9 * p[static_cast<size_t>(card)];
}

int PolicyNet::best(const PolicyContext& history, const SimState& s) const {
    std::array<float, 52> p;
    probabilities(history, s, p);
    const uint64_t legal = s.legal();
    int best = lowestId(legal);
    for (uint64_t r = legal; r; r &= r - 1)
        if (p[static_cast<size_t>(lowestId(r))] > p[static_cast<size_t>(best)]) best = lowestId(r);
    return best;
}

double ValueNet::value(const SimState& s) const {
    if (!ready()) return 0.5;
    float v;
    mMlp.run(valueFeatures(s), &v);
    return 1.0 / (1.0 + std::exp(-static_cast<double>(v)));
}

double ValueNet::valueFor(const SimState& s, rules::Team team) const {
    if (s.over) return s.wins(team) ? 1.0 : 0.0;
    const double v = value(s);
    return rules::teamOf(s.turn) == team ? v : 1.0 - v;
}

}  // namespace ai
