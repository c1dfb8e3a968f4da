/*
 * Turns card positions into lists of numbered switches, runs them through dense networks and turns
 * the raw outputs into card probabilities or a winning chance. A query goes from a feature builder
 * through Mlp::run to a softmax over the legal cards or to a logistic curve. The feature numbers
 * are a fixed layout the weights were trained on, so moving an offset makes those weights
 * meaningless. A network only points at its weights, which sit in compiled arrays or in a vector
 * filled by readNetsFile and have to outlive it; MINDI_NETS_FETCHED picks between the two.
 */
#include "ai/nets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ai {

namespace {

// A position the training held out and what it made of it.
template <int N>
struct NetCheck {
    int count;
    uint16_t on[MAX_FEATURES];
    float out[N];
};

#ifndef MINDI_NETS_FETCHED
#include "ai/master_weights.inc"
#endif

template <int N, size_t K>
std::vector<NetCheckCase> casesOf(const NetCheck<N> (&checks)[K]) {
    std::vector<NetCheckCase> out;
    for (const NetCheck<N>& c : checks) {
        NetCheckCase k;
        // Stops at MAX_FEATURES as well as at count, since on has no more entries than that.
        for (int i = 0; i < c.count && i < MAX_FEATURES; ++i) k.in.add(c.on[i]);
        k.out.assign(c.out, c.out + N);
        out.push_back(k);
    }
    return out;
}

// Feature blocks. Seats are told from the seat to play: 0 itself, 1 the next (an opponent),
// 2 its partner, 3 the one before it.
constexpr int MAX_WIDTH = 256;  // units in a layer, at most

// The mask wraps negative differences too: seat 0 seen from seat 3 is -3 & 3 = 1, the next to
// play.
constexpr int rel(int seat, int from) {
    return (seat - from) & 3;
}

// Tens 0..4 and tricks 0..13 of both teams, from the side of `team`.
void addScore(Features& f, int at, const SimState& s, int team) {
    const int other = 1 - team;
    // One switch goes on in each of four blocks of 5, 5, 14 and 14, 38 numbers in all. With at =
    // 336, own tens 2 and tricks 6 against 1 and 3 give 338, 352, 342 and 363.
    f.add(at + s.tens[static_cast<size_t>(team)]);
    f.add(at + 5 + s.tens[static_cast<size_t>(other)]);
    f.add(at + 10 + s.tricks[static_cast<size_t>(team)]);
    f.add(at + 24 + s.tricks[static_cast<size_t>(other)]);
}

// Each step clears the lowest set bit, so the loop runs once per card and an empty set adds
// nothing.
void addCards(Features& f, int at, uint64_t cards) {
    for (uint64_t r = cards; r; r &= r - 1) f.add(at + lowestId(r));
}

}  // namespace

PolicyContext PolicyContext::of(const rules::Observation& o) {
    PolicyContext c;
    for (int i = 0; i < o.plays.size(); ++i) {
        const rules::Play p = o.plays[i];
        const int pos = i % 4;
        // Plays are stored in order, four to a trick, so i - pos is the play that led: for i = 6,
        // pos is 2 and play 4 led.
        const rules::Suit led = o.plays[i - pos].card.suit();
        if (pos > 0 && p.card.suit() != led)
            c.mVoids[static_cast<size_t>(p.seat)] |= static_cast<uint8_t>(1u << static_cast<int>(led));
        c.mPlayed |= bit(p.card.id());
    }
    return c;
}

// Has to see the state before the card is applied: turn must still be the seat playing it, and the
// led suit that of the trick it joins. A leading card shows no void.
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
    // Cards of the trick in play are taken out here because they get their own block below, which
    // also tells who played them.
    addCards(f, 52, history.played() & ~trick);
    for (int i = 0; i < s.size; ++i) {
        const int r = rel((s.leader + i) & 3, me);
        // The seat to play has no card in the trick yet, so r is 1 to 3 and the three blocks of 52
        // fill 104 to 259.
        f.add(104 + (r - 1) * 52 + s.trick[static_cast<size_t>(i)]);
    }
    f.add(260 + s.trumpNow());
    // Once the reveal is due the hidden card no longer counts as hidden, and switch 335 tells of
    // the reveal instead.
    const bool hidden = s.cardHidden() && !s.revealDue();
    // Only the owner is told which card is hidden; the other seats get just the fact and the
    // owner's place, from 318 on.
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
    // The last block, 374 to 377, holds trick sizes 0 to 3 and so ends exactly at POLICY_INPUTS =
    // 378.
    f.add(374 + s.size);
    return f;
}

Features valueFeatures(const SimState& s) {
    Features f;
    const int me = s.turn;
    // Four blocks of 52, the seat to play first, so the same weights serve whichever seat is on
    // turn.
    for (int p = 0; p < 4; ++p) addCards(f, rel(p, me) * 52, s.hands[static_cast<size_t>(p)]);
    for (int i = 0; i < s.size; ++i) {
        const int r = rel((s.leader + i) & 3, me);
        f.add(208 + (r - 1) * 52 + s.trick[static_cast<size_t>(i)]);
    }
    f.add(364 + s.trump);
    if (s.cardHidden()) {
        // Given whoever owns the card, unlike in policyFeatures, because this network reads the
        // full position.
        f.add(369 + s.hiddenCard);
        f.add(421 + rel(s.hiddenOwner, me));
    }
    if (s.hideMode) f.add(425);
    if (s.trumpSetThisTurn()) f.add(426);
    addScore(f, 427, s, rules::teamOf(me));
    // Sizes 0 to 3 take 465 to 468, which ends the layout at VALUE_INPUTS = 469.
    f.add(465 + s.size);
    return f;
}

Mlp::Mlp(std::vector<int> sizes, const float* weights, size_t count) {
    size_t need = 0;
    std::vector<size_t> offsets;
    for (size_t l = 0; l + 1 < sizes.size(); ++l) {
        offsets.push_back(need);
        // For sizes 3, 2, 1 the first layer takes 3 * 2 + 2 = 8 floats and the second 2 * 1 + 1 =
        // 3, so the offsets are 0 and 8 and count must be 11.
        need += static_cast<size_t>(sizes[l]) * static_cast<size_t>(sizes[l + 1]) +
                static_cast<size_t>(sizes[l + 1]);
    }
    // Weights that do not fit the shape leave the network unready rather than read past them.
    if (sizes.size() < 2 || need != count || !weights) return;
    // run keeps each layer's units in stack arrays of MAX_WIDTH. The input size is not checked
    // here because inputs never go into those arrays.
    for (size_t l = 1; l < sizes.size(); ++l)
        if (sizes[l] <= 0 || sizes[l] > MAX_WIDTH) return;
    mSizes = std::move(sizes);
    mOffsets = std::move(offsets);
    mWeights = weights;
}

// Call only when ready() is true, as the sizes and weights are read without a check.
void Mlp::run(const Features& in, float* out) const {
    float a[MAX_WIDTH], b[MAX_WIDTH];
    const int n1 = mSizes[1];
    const float* w = mWeights + mOffsets[0];
    const float* bias = w + static_cast<size_t>(mSizes[0]) * static_cast<size_t>(n1);
    std::copy(bias, bias + n1, a);
    for (int k = 0; k < in.count; ++k) {
        const int f = in.on[static_cast<size_t>(k)];
        if (f >= mSizes[0]) continue;
        // A feature that is on counts as 1, so its column is added without a multiplication. The
        // cost follows the number of features on, not the number of inputs.
        const float* col = w + static_cast<size_t>(f) * static_cast<size_t>(n1);
        for (int j = 0; j < n1; ++j) a[j] += col[j];
    }
    float* x = a;
    float* y = b;
    for (size_t l = 1; l + 1 < mSizes.size(); ++l) {
        const int ni = mSizes[l], no = mSizes[l + 1];
        // ReLU is applied on entering a layer, not on leaving it, so the last layer's outputs stay
        // raw and can be negative.
        for (int i = 0; i < ni; ++i) x[i] = std::max(0.0f, x[i]);
        const float* wl = mWeights + mOffsets[l];
        const float* bl = wl + static_cast<size_t>(ni) * static_cast<size_t>(no);
        std::copy(bl, bl + no, y);
        for (int i = 0; i < ni; ++i) {
            const float xi = x[i];
            // ReLU leaves many units at zero, and such a unit would add nothing to the next layer.
            if (xi == 0.0f) continue;
            const float* row = wl + static_cast<size_t>(i) * static_cast<size_t>(no);
            for (int j = 0; j < no; ++j) y[j] += xi * row[j];
        }
        // After the swap x is the newest layer again, whichever of the two arrays holds it.
        std::swap(x, y);
    }
    std::copy(x, x + mSizes.back(), out);
}

namespace {

constexpr char NETS_MAGIC[8] = {'M', 'I', 'N', 'D', 'I', 'N', 'E', 'T'};
constexpr uint32_t NETS_VERSION = 1;
// Counts the sizes including inputs and outputs, so 8 allows seven weight matrices.
constexpr uint32_t MAX_LAYERS = 8;

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    // Reader::word undoes this.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putNet(std::vector<uint8_t>& out, const int* sizes, size_t layers, const float* weights, size_t count) {
    putWord(out, static_cast<uint32_t>(layers));
    for (size_t i = 0; i < layers; ++i) putWord(out, static_cast<uint32_t>(sizes[i]));
    putWord(out, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        // Copies the float's bit pattern, so a weight comes back from the file exactly as it was.
        std::memcpy(&bits, &weights[i], sizeof bits);
        putWord(out, bits);
    }
}

struct Reader {
    const uint8_t* at;
    size_t left;
    // When fewer than four bytes are left, neither the position nor v changes.
    bool word(uint32_t& v) {
        if (left < 4) return false;
        v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        left -= 4;
        return true;
    }
};

// One network's sizes, and its weights appended to storage (at `offset`).
bool readNet(Reader& r, std::vector<int>& sizes, std::vector<float>& storage, size_t& offset, size_t& count) {
    uint32_t layers = 0;
    if (!r.word(layers) || layers < 2 || layers > MAX_LAYERS) return false;
    sizes.clear();
    for (uint32_t i = 0; i < layers; ++i) {
        uint32_t n = 0;
        if (!r.word(n) || n == 0 || n > 4096) return false;
        sizes.push_back(static_cast<int>(n));
    }
    uint32_t n = 0;
    // Dividing what is left avoids an overflow of n * 4, and checking before the resize keeps a
    // wrong count from asking for more memory than the file could fill.
    if (!r.word(n) || r.left / 4 < n) return false;
    // An offset and not a pointer, because reading the next network may grow storage and move it.
    offset = storage.size();
    count = n;
    storage.resize(storage.size() + n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t bits = 0;
        r.word(bits);
        std::memcpy(&storage[offset + i], &bits, sizeof bits);
    }
    return true;
}

#ifdef MINDI_NETS_FETCHED
struct FetchedNets {
    std::vector<float> storage;
    // An empty Mlp is never ready, so until an install the policy gives even likelihoods and the
    // value network 0.5.
    PolicyNet policy{Mlp()};
    ValueNet value{Mlp()};
};
FetchedNets& fetched() {
    static FetchedNets n;
    return n;
}
#endif

}  // namespace

#ifndef MINDI_NETS_FETCHED
std::vector<NetCheckCase> PolicyNet::shippedChecks() {
    return casesOf(POLICY_CHECKS);
}

std::vector<NetCheckCase> ValueNet::shippedChecks() {
    return casesOf(VALUE_CHECKS);
}

const PolicyNet& PolicyNet::shipped() {
    // Built on the first call and kept; it points at the compiled weights without copying them.
    static const PolicyNet net(Mlp(std::vector<int>(std::begin(POLICY_SIZES), std::end(POLICY_SIZES)),
                                   POLICY_WEIGHTS, std::size(POLICY_WEIGHTS)));
    return net;
}

const ValueNet& ValueNet::shipped() {
    static const ValueNet net(Mlp(std::vector<int>(std::begin(VALUE_SIZES), std::end(VALUE_SIZES)),
                                  VALUE_WEIGHTS, std::size(VALUE_WEIGHTS)));
    return net;
}

std::vector<uint8_t> shippedNetsFile() {
    // The order of magic, version, policy and value is the one readNetsFile expects.
    std::vector<uint8_t> out(std::begin(NETS_MAGIC), std::end(NETS_MAGIC));
    putWord(out, NETS_VERSION);
    putNet(out, POLICY_SIZES, std::size(POLICY_SIZES), POLICY_WEIGHTS, std::size(POLICY_WEIGHTS));
    putNet(out, VALUE_SIZES, std::size(VALUE_SIZES), VALUE_WEIGHTS, std::size(VALUE_WEIGHTS));
    return out;
}

bool installShippedNets(const uint8_t*, size_t, std::string& why) {
    why = "this build has its networks compiled in";
    return false;
}
#else
std::vector<NetCheckCase> PolicyNet::shippedChecks() {
    return {};
}

std::vector<NetCheckCase> ValueNet::shippedChecks() {
    return {};
}

const PolicyNet& PolicyNet::shipped() {
    return fetched().policy;
}

const ValueNet& ValueNet::shipped() {
    return fetched().value;
}

std::vector<uint8_t> shippedNetsFile() {
    return {};
}

bool installShippedNets(const uint8_t* bytes, size_t size, std::string& why) {
    FetchedNets& n = fetched();
    // Everything is read into locals first, so a bad file leaves the networks already installed as
    // they were.
    std::vector<float> storage;
    PolicyNet policy{Mlp()};
    ValueNet value{Mlp()};
    if (!readNetsFile(bytes, size, storage, policy, value, why)) return false;
    // The networks point into their storage, which a vector keeps in place when it is moved.
    n.storage = std::move(storage);
    // Assigned in place, so references handed out earlier by shipped() see the new weights.
    n.policy = std::move(policy);
    n.value = std::move(value);
    return true;
}
#endif

bool readNetsFile(const uint8_t* bytes, size_t size, std::vector<float>& storage, PolicyNet& policy,
                  ValueNet& value, std::string& why) {
    Reader r{bytes, size};
    uint32_t version = 0;
    if (!bytes || size < sizeof NETS_MAGIC || std::memcmp(bytes, NETS_MAGIC, sizeof NETS_MAGIC) != 0) {
        why = "not a file of networks";
        return false;
    }
    r.at += sizeof NETS_MAGIC;
    r.left -= sizeof NETS_MAGIC;
    if (!r.word(version) || version != NETS_VERSION) {
        why = "networks of another version";
        return false;
    }
    std::vector<int> policySizes, valueSizes;
    size_t policyAt = 0, policyCount = 0, valueAt = 0, valueCount = 0;
    storage.clear();
    // Bytes left over after the second network are refused too.
    if (!readNet(r, policySizes, storage, policyAt, policyCount) ||
        !readNet(r, valueSizes, storage, valueAt, valueCount) || r.left != 0) {
        why = "the file of networks is cut short or too long";
        return false;
    }
    // The output sizes matter for memory as well: callers give run a buffer of 52 floats for the
    // policy and a single float for the value.
    if (policySizes.front() != POLICY_INPUTS || policySizes.back() != 52 ||
        valueSizes.front() != VALUE_INPUTS || valueSizes.back() != 1) {
        why = "the networks read other inputs than this program gives them";
        return false;
    }
    // Pointers into storage are taken only now, after both networks are read and it no longer
    // grows.
    PolicyNet p{Mlp(policySizes, storage.data() + policyAt, policyCount)};
    ValueNet v{Mlp(valueSizes, storage.data() + valueAt, valueCount)};
    // Fails when the count does not match the sizes, or when a layer is wider than MAX_WIDTH
    // although readNet lets sizes up to 4096 through.
    if (!p.ready() || !v.ready()) {
        why = "the networks' weights do not fit their layers";
        return false;
    }
    policy = std::move(p);
    value = std::move(v);
    return true;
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
        // Subtracting the top logit keeps each power at most 1 and the sum at least 1, so nothing
        // overflows. Logits 2 and 1 become 1 and 0.368, then 0.731 and 0.269 after the division.
        p[static_cast<size_t>(c)] = std::exp(logits[c] - top);
        sum += p[static_cast<size_t>(c)];
    }
    for (uint64_t r = legal; r; r &= r - 1) p[static_cast<size_t>(lowestId(r))] /= sum;
}

double PolicyNet::likelihood(const PolicyContext& history, const SimState& s, int card) const {
    std::array<float, 52> p;
    // With five legal cards the result runs from 0.02 to 0.92, and over the legal cards it still
    // sums to 1. The card is taken to be legal; an illegal one would get the floor too.
    probabilities(history, s, p);
    // A person (or a level that draws) now and then plays what no model expects.
    return 0.1 / countOf(s.legal()) + 0.9 * p[static_cast<size_t>(card)];
}

int PolicyNet::best(const PolicyContext& history, const SimState& s) const {
    std::array<float, 52> p;
    probabilities(history, s, p);
    const uint64_t legal = s.legal();
    int best = lowestId(legal);
    // The strict comparison gives a tie to the lowest id, which is also the answer while the
    // network is not ready. There has to be a legal card.
    for (uint64_t r = legal; r; r &= r - 1)
        if (p[static_cast<size_t>(lowestId(r))] > p[static_cast<size_t>(best)]) best = lowestId(r);
    return best;
}

double ValueNet::value(const SimState& s) const {
    if (!ready()) return 0.5;
    float v;
    mMlp.run(valueFeatures(s), &v);
    // The logistic curve maps a raw output of 0 to 0.5 and 2 to about 0.88.
    return 1.0 / (1.0 + std::exp(-static_cast<double>(v)));
}

double ValueNet::valueFor(const SimState& s, rules::Team team) const {
    if (s.over) return s.wins(team) ? 1.0 : 0.0;
    const double v = value(s);
    // The network speaks for the seat to play, so the other team gets the complement: 0.7 becomes
    // 0.3.
    return rules::teamOf(s.turn) == team ? v : 1.0 - v;
}

}  // namespace ai
