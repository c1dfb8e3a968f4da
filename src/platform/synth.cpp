// GCC 12 at -O3 warns of a null argument inside std::vector's assignment from an initializer
// list (a known false positive of its inliner); nothing here passes null.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wnonnull"
#endif

#include "platform/synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>

namespace platform {

// Samples are interleaved, so a frame is one sample per channel: 88200 stereo samples are 44100
// frames, or one second at 44100 Hz. A clip without channels counts as empty instead of dividing
// by zero.
std::size_t PcmClip::frames() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
}

double PcmClip::seconds() const {
    return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0;
}

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
// Partials above this are dropped rather than aliased.
constexpr double PARTIAL_LIMIT_HZ = 0.42 * RATE;

// Equal temperament around A4: note 69 gives 440 Hz, and 12 more doubles it, so 81 gives 880 Hz.
// Fractional notes work too.
double midiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Rounds to the nearest sample instead of truncating, so 0.13 s is 5733 samples and 0.0005 s is
// 22.
long toIndex(double seconds) {
    return std::lround(seconds * RATE);
}

// xorshift64*: tiny, fast and the same on every platform, so every render is reproducible.
class Rng {
  public:
    // Xorshift can't leave an all-zero state, so a seed of 0 is swapped for a fixed non-zero one;
    // otherwise unit() would return 0 for ever.
    explicit Rng(uint64_t seed) : mState(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    double unit() {
        mState ^= mState >> 12;
        mState ^= mState << 25;
        mState ^= mState >> 27;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is
        // 2^-53, so the result lies in [0, 1) and doesn't reach 1.
        return static_cast<double>((mState * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
    }
    double bipolar() { return unit() * 2.0 - 1.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

  private:
    uint64_t mState;
};

class SineTable {
  public:
    static constexpr int SIZE = 4096;
    SineTable() {
        // The table has one entry more than SIZE, a copy of the start of the cycle, because at()
        // reads i + 1: a phase just under 1 gives i = 4095 and needs entry 4096. A phase of 1.0 or
        // more would read past the end, so callers must wrap it first.
        for (int i = 0; i <= SIZE; ++i) mTable[i] = static_cast<float>(std::sin(2.0 * PI * i / SIZE));
    }
    // phase in cycles, [0, 1)
    float at(double phase) const {
        double x = phase * SIZE;
        int i = static_cast<int>(x);
        float f = static_cast<float>(x - i);
        return mTable[i] + (mTable[i + 1] - mTable[i]) * f;
    }

  private:
    float mTable[SIZE + 1];
};

const SineTable& sine() {
    static const SineTable table;
    return table;
}

// Smooth 0..1 ramp up over `attack`, hold, and ramp down over the last `release` of `length`.
double attackRelease(double t, double attack, double length, double release) {
    // Times outside [0, length) are silent, so a voice whose envelope uses its own length ends at
    // zero.
    if (t < 0.0 || t >= length) return 0.0;
    double g = 1.0;
    // The squared sine starts and ends with zero slope, so the ramp has no corner that would
    // click; halfway through the attack the gain is 0.5. An attack of 0 skips the ramp and its
    // division.
    if (attack > 0.0 && t < attack) {
        double s = std::sin(0.5 * PI * t / attack);
        g *= s * s;
    }
    // Attack and release multiply, so they may overlap in a short note: with length 0.1 and both
    // ramps 0.08, the middle gets 0.69 * 0.69, about 0.48, and the full level is not reached.
    double tail = length - t;
    if (release > 0.0 && tail < release) {
        double s = std::sin(0.5 * PI * tail / release);
        g *= s * s;
    }
    return g;
}

// Falls to about 0.37 after tau seconds and by 60 dB after about 6.9 tau. Before t = 0 it gives
// silence, where the bare exponential would exceed 1. tau must not be zero.
double expDecay(double t, double tau) {
    return t < 0.0 ? 0.0 : std::exp(-t / tau);
}

// Not normalised: the peak is 1 at x = 0, and at x = width it is about 0.61, so callers can scale
// it directly as a gain.
double gauss(double x, double width) {
    return std::exp(-(x * x) / (2.0 * width * width));
}

// RBJ biquad, transposed direct form II.
class Biquad {
  public:
    void bandpass(double freq, double q) { design(freq, q, 0); }
    void lowpass(double freq, double q) { design(freq, q, 1); }
    void highpass(double freq, double q) { design(freq, q, 2); }
    // mZ1 and mZ2 carry the filter's memory from sample to sample, so one Biquad serves one
    // signal, fed in order. Until one of the three setters has run, the coefficients are zero and
    // the output is silence.
    float process(float x) {
        double y = mB0 * x + mZ1;
        mZ1 = mB1 * x - mA1 * y + mZ2;
        mZ2 = mB2 * x - mA2 * y;
        return static_cast<float>(y);
    }

  private:
    // Sets the coefficients and leaves mZ1 and mZ2 alone, which lets the sweeping effects retune a
    // running filter without restarting it. q must be above zero, since alpha divides by it.
    void design(double freq, double q, int kind) {
        // Keeps the frequency between 20 Hz and 19845 Hz, below half the sample rate, where the
        // formulas still give a stable filter.
        freq = std::clamp(freq, 20.0, 0.45 * RATE);
        double w = 2.0 * PI * freq / RATE;
        double cw = std::cos(w);
        double alpha = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + alpha;
        double b0, b1, b2;
        // The bandpass form has unity gain at its centre whatever q is, so a sweep changes the
        // colour of the noise and not the gain at the peak.
        if (kind == 0) {
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
        } else if (kind == 1) {
            b0 = (1.0 - cw) * 0.5;
            b1 = 1.0 - cw;
            b2 = b0;
        } else {
            b0 = (1.0 + cw) * 0.5;
            b1 = -(1.0 + cw);
            b2 = b0;
        }
        // Dividing by a0 here leaves process() with a leading coefficient of 1 and no division per
        // sample.
        mB0 = b0 / a0;
        mB1 = b1 / a0;
        mB2 = b2 / a0;
        mA1 = -2.0 * cw / a0;
        mA2 = (1.0 - alpha) / a0;
    }
    double mB0 = 0, mB1 = 0, mB2 = 0, mA1 = 0, mA2 = 0, mZ1 = 0, mZ2 = 0;
};

class OnePoleLowpass {
  public:
    // The share of the remaining distance the output covers per sample: at 900 Hz it is about
    // 0.12, so the output moves 12% of the way to the input each time.
    explicit OnePoleLowpass(double freq) : mA(1.0 - std::exp(-2.0 * PI * freq / RATE)) {}
    float process(float x) {
        mY += mA * (x - mY);
        return static_cast<float>(mY);
    }

  private:
    double mA;
    double mY = 0.0;
};

// Stereo float mix bus. A wrapping bus treats its length as one period, so whatever rings past the end
// lands at the start: that is what makes the music loop without a seam.
struct Bus {
    std::vector<float> l, r;
    bool wrap = false;

    // The length is fixed here in whole samples, 0.24 s being 10584, and l and r have the same
    // size, which the other methods rely on when they index both with one number.
    explicit Bus(double seconds, bool wrapAround = false)
        : l(static_cast<std::size_t>(toIndex(seconds)), 0.0f),
          r(static_cast<std::size_t>(toIndex(seconds)), 0.0f),
          wrap(wrapAround) {}

    long size() const { return static_cast<long>(l.size()); }

    // Out-of-range samples are dropped on a plain bus and folded back on a wrapping one. In C++
    // the remainder keeps the sign, so with n = 100 an index of -5 stays -5 and needs n added to
    // become 95. A wrapping bus must not be empty, as n is the divisor.
    void add(long i, float vl, float vr) {
        long n = size();
        if (wrap) {
            i %= n;
            if (i < 0) i += n;
        } else if (i < 0 || i >= n) {
            return;
        }
        l[static_cast<std::size_t>(i)] += vl;
        r[static_cast<std::size_t>(i)] += vr;
    }

    // Equal-power pan, -1 = left, +1 = right; unity gain in the centre.
    static std::pair<float, float> panGains(double gain, double pan) {
        // Maps pan -1..1 to an angle of 0..90 degrees. In the centre both sides get 0.707 * 1.414
        // = 1; hard left gives 1.414 and 0. The squares of the two gains add up to the same sum at
        // any pan.
        double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * 0.25 * PI;
        return {static_cast<float>(gain * std::cos(angle) * std::sqrt(2.0)),
                static_cast<float>(gain * std::sin(angle) * std::sqrt(2.0))};
    }

    // The sample itself goes in as the gain, so a pan that changes from sample to sample costs a
    // sine and cosine each time; addMono works them out once per voice.
    void addPanned(long i, double value, double pan) {
        auto [gl, gr] = panGains(value, pan);
        add(i, gl, gr);
    }

    // Mixes on top of what is there. The start is rounded once and the voice then runs sample by
    // sample, so add() decides whether a tail past the end is cut or wrapped.
    void addMono(const std::vector<float>& voice, double start, double gain, double pan) {
        auto [gl, gr] = panGains(gain, pan);
        long base = toIndex(start);
        for (std::size_t i = 0; i < voice.size(); ++i)
            add(base + static_cast<long>(i), voice[i] * gl, voice[i] * gr);
    }

    // Adds sample for sample from index 0 and stops at the shorter bus; nothing is wrapped here.
    void mixIn(const Bus& other, double gain) {
        for (long i = 0; i < std::min(size(), other.size()); ++i) {
            l[static_cast<std::size_t>(i)] += static_cast<float>(other.l[static_cast<std::size_t>(i)] * gain);
            r[static_cast<std::size_t>(i)] += static_cast<float>(other.r[static_cast<std::size_t>(i)] * gain);
        }
    }
};

// Additive voice: partial k sounds at ratios[k] * pitch(t) with amplitude amp(k, t). Amplitudes are
// evaluated once per block and interpolated, which keeps envelopes smooth at a fraction of the cost.
struct Additive {
    double length = 1.0;
    std::vector<double> ratios;
    // Takes seconds from the start of the voice and returns Hz for a ratio of 1.
    std::function<double(double)> pitch;
    // The index k counts from 0, so in a plain harmonic series k = 0 is the fundamental and
    // harmonic number k + 1 is meant. It must be valid for as many k as there are ratios.
    std::function<double(std::size_t, double)> amp;
};

// Sums the partials one after another into one buffer, each with its own running phase. Phase is
// accumulated from the pitch of each sample, not computed as frequency times time, so glides and
// vibrato bend the tone without jumps. The result is not normalised and may exceed 1.
std::vector<float> render(const Additive& voice) {
    constexpr int BLOCK = 32;
    long n = toIndex(voice.length);
    std::vector<float> out(static_cast<std::size_t>(std::max(0L, n)), 0.0f);
    // Pitch is shared by every partial: compute it once per sample, in cycles per sample.
    std::vector<double> cycles(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        cycles[i] = voice.pitch(static_cast<double>(i) / RATE) / RATE;
    const SineTable& table = sine();
    // In cycles per sample this is 0.42, or 18522 Hz. A bell on note 98 (2349 Hz) loses its top
    // partial, as 8.93 * 2349 is about 20980 Hz.
    const double limit = PARTIAL_LIMIT_HZ / RATE;
    for (std::size_t k = 0; k < voice.ratios.size(); ++k) {
        double ratio = voice.ratios[k];
        double phase = 0.0;
        double a0 = voice.amp(k, 0.0);
        for (std::size_t start = 0; start < out.size(); start += BLOCK) {
            std::size_t end = std::min(out.size(), start + BLOCK);
            // The amplitude at the end of this block is also the start value of the next, so the
            // straight segments join without steps. The last block may be shorter than 32 samples,
            // hence the division by end - start below.
            double a1 = voice.amp(k, static_cast<double>(end) / RATE);
            if (ratio * cycles[start] > limit) {
                // Silent up there; fade back in from zero if the pitch comes down.
                a0 = 0.0;
                continue;
            }
            if (std::fabs(a0) < 1e-5 && std::fabs(a1) < 1e-5) {
                // Died away (-100 dB): skipping it costs nothing audible.
                a0 = a1;
                continue;
            }
            double step = (a1 - a0) / static_cast<double>(end - start);
            double a = a0;
            for (std::size_t i = start; i < end; ++i) {
                out[i] += static_cast<float>(a * table.at(phase));
                phase += ratio * cycles[i];
                // Keeps the phase in the [0, 1) that the sine table needs; subtracting the floor
                // and not zeroing it keeps the fraction, and with it the exact pitch.
                if (phase >= 1.0) phase -= std::floor(phase);
                a += step;
            }
            a0 = a1;
        }
    }
    return out;
}

std::function<double(double)> steadyPitch(double hz) {
    return [hz](double) { return hz; };
}

// Small stereo room (parallel damped combs into series allpasses). With passes = 2 on a wrapping bus
// the tail of the first pass feeds the start of the second, so the loop stays periodic.
void addReverb(Bus& bus, double wet, double room, double damp, int passes = 1) {
    // A delay line that feeds back on itself: a sample comes out buf.size() steps after it went in
    // and returns scaled by feedback. store is a lowpass in that loop, so the highs of the tail
    // fade faster as damp grows.
    struct Comb {
        std::vector<float> buf;
        std::size_t i = 0;
        float store = 0.0f;
        float feedback = 0.0f, damp = 0.0f;
        float process(float x) {
            float y = buf[i];
            store = y * (1.0f - damp) + store * damp;
            buf[i] = x + store * feedback;
            if (++i == buf.size()) i = 0;
            return y;
        }
    };
    // Turns one echo into several close ones: half of the delayed sample goes back into the line,
    // and the output is the delayed sample minus the input. This thickens the separate repeats of
    // the combs into a smoother tail.
    struct Allpass {
        std::vector<float> buf;
        std::size_t i = 0;
        float process(float x) {
            float b = buf[i];
            buf[i] = x + b * 0.5f;
            if (++i == buf.size()) i = 0;
            return b - x;
        }
    };
    // Delays in samples, 1116 being about 25 ms at 44100 Hz. They differ so that the repeats of
    // the combs don't fall on the same moments and ring as one pitch.
    const int combLengths[] = {1116, 1188, 1277, 1356, 1422, 1491};
    const int allpassLengths[] = {556, 441, 341, 225};
    // The right channel's lines are 23 samples longer. Both channels get the same mono input, so
    // this difference is what makes the tail stereo.
    const int spread[] = {0, 23};
    std::vector<Comb> combs[2];
    std::vector<Allpass> allpasses[2];
    for (int c = 0; c < 2; ++c) {
        for (int len : combLengths) {
            Comb comb;
            comb.buf.assign(static_cast<std::size_t>(len + spread[c]), 0.0f);
            // A room of 0.6 gives 0.868, and room 1 gives 0.98. The value has to stay below 1, or
            // the tail would grow instead of dying away.
            comb.feedback = static_cast<float>(0.7 + 0.28 * room);
            comb.damp = static_cast<float>(damp);
            combs[c].push_back(comb);
        }
        for (int len : allpassLengths) {
            Allpass ap;
            ap.buf.assign(static_cast<std::size_t>(len + spread[c]), 0.0f);
            allpasses[c].push_back(ap);
        }
    }
    long n = bus.size();
    std::vector<float> outL(static_cast<std::size_t>(n)), outR(static_cast<std::size_t>(n));
    // Passes before the last only warm the tail up; the room dies away long before WARM_UP seconds.
    constexpr double WARM_UP = 4.0;
    for (int pass = 0; pass < passes; ++pass) {
        // With two passes over the 20 s loop, the first starts at sample 705600 of 882000 and the
        // second at 0. The filters live outside this loop and keep their contents, so the end of
        // the loop is still ringing when its start is processed.
        long from = pass + 1 < passes ? std::max(0L, n - toIndex(WARM_UP)) : 0;
        for (long i = from; i < n; ++i) {
            std::size_t u = static_cast<std::size_t>(i);
            // The small factor makes up for the six resonating combs that are summed below.
            float in = (bus.l[u] + bus.r[u]) * 0.02f;
            float wetSample[2];
            for (int c = 0; c < 2; ++c) {
                float acc = 0.0f;
                for (Comb& comb : combs[c]) acc += comb.process(in);
                for (Allpass& ap : allpasses[c]) acc = ap.process(acc);
                wetSample[c] = acc;
            }
            outL[u] = wetSample[0];
            outR[u] = wetSample[1];
        }
    }
    // The wet signal is added after the last pass because the passes read the bus as their input;
    // adding it earlier would send the reverb through the reverb again.
    for (long i = 0; i < n; ++i) {
        std::size_t u = static_cast<std::size_t>(i);
        bus.l[u] += static_cast<float>(wet * outL[u]);
        bus.r[u] += static_cast<float>(wet * outR[u]);
    }
}

// The range is symmetric, so -1.0 gives -32767 and -32768 isn't used; 0.5 gives 16384. Clamping
// comes before the cast because an out-of-range value would not convert meaningfully.
int16_t toPcm(double x) {
    double v = std::round(x * 32767.0);
    return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
}

PcmClip toClip(const Bus& bus, double peakTarget) {
    float peak = 0.0f;
    for (long i = 0; i < bus.size(); ++i) {
        peak = std::max(peak, std::fabs(bus.l[static_cast<std::size_t>(i)]));
        peak = std::max(peak, std::fabs(bus.r[static_cast<std::size_t>(i)]));
    }
    double scale = peak > 0.0f ? peakTarget / peak : 0.0;
    PcmClip clip;
    clip.sampleRate = RATE;
    clip.channels = 2;
    clip.samples.resize(static_cast<std::size_t>(bus.size()) * 2);
    for (long i = 0; i < bus.size(); ++i) {
        std::size_t u = static_cast<std::size_t>(i);
        clip.samples[2 * u] = toPcm(bus.l[u] * scale);
        clip.samples[2 * u + 1] = toPcm(bus.r[u] * scale);
    }
    return clip;
}

// One-shot effects start and end in silence: short raised-cosine fades at both ends.
PcmClip finishEffect(Bus& bus, double peakTarget, double fadeIn = 0.002, double fadeOut = 0.02) {
    long n = bus.size();
    // Both fades are capped at the length of the bus, so a very short effect can't be indexed
    // outside its samples. A fade of zero length skips its loop and so its division.
    long in = std::min(n, toIndex(fadeIn));
    long out = std::min(n, toIndex(fadeOut));
    for (long i = 0; i < in; ++i) {
        double s = std::sin(0.5 * PI * static_cast<double>(i) / static_cast<double>(in));
        bus.l[static_cast<std::size_t>(i)] *= static_cast<float>(s * s);
        bus.r[static_cast<std::size_t>(i)] *= static_cast<float>(s * s);
    }
    // j counts back from the end, so the very last sample is multiplied by 0 and the gain rises
    // towards the inside of the clip.
    for (long j = 0; j < out; ++j) {
        std::size_t u = static_cast<std::size_t>(n - 1 - j);
        double s = std::sin(0.5 * PI * static_cast<double>(j) / static_cast<double>(out));
        bus.l[u] *= static_cast<float>(s * s);
        bus.r[u] *= static_cast<float>(s * s);
    }
    // Scaling comes after the fades; the other way round, a peak inside a fade would leave the
    // clip quieter than its target.
    return toClip(bus, peakTarget);
}

// ---------------------------------------------------------------------------------------------------
// Instruments

// Bell/chime: slightly inharmonic partials, the high ones die first; a tiny noisy strike on top.
std::vector<float> bellVoice(double hz, double length, double decayScale, uint64_t seed) {
    // The three tables are read with the same k, so they must stay equally long. Being static,
    // they are used by the lambda without being copied into it.
    static const double ratios[] = {1.0, 2.0, 2.76, 4.07, 5.43, 8.93};
    static const double amps[] = {1.0, 0.5, 0.35, 0.2, 0.12, 0.06};
    static const double taus[] = {0.45, 0.3, 0.18, 0.1, 0.07, 0.04};
    Additive v;
    v.length = length;
    v.ratios = std::vector<double>(std::begin(ratios), std::end(ratios));
    v.pitch = steadyPitch(hz);
    v.amp = [=](std::size_t k, double t) {
        // decayScale stretches the ring of the partials but not the attack: at 0.75 the
        // fundamental's 0.45 s becomes about 0.34 s.
        return amps[k] * expDecay(t, taus[k] * decayScale) * attackRelease(t, 0.0015, length, 0.05);
    };
    std::vector<float> out = render(v);
    Rng rng(seed);
    Biquad bp;
    // The strike noise follows the note, 3520 Hz for an 880 Hz bell, and stops at 9000 Hz for the
    // highest ones.
    bp.bandpass(std::min(4.0 * hz, 9000.0), 2.0);
    // At most 441 samples, and no more than the voice has, since the strike is added into the
    // rendered buffer.
    long strike = std::min<long>(static_cast<long>(out.size()), toIndex(0.01));
    for (long i = 0; i < strike; ++i) {
        double t = static_cast<double>(i) / RATE;
        out[static_cast<std::size_t>(i)] +=
            static_cast<float>(0.25 * bp.process(static_cast<float>(rng.bipolar())) * expDecay(t, 0.002));
    }
    return out;
}

// Bright brass-like tone: the upper harmonics grow faster than the level, so the attack "blats".
std::vector<float> brassVoice(double hz, double hold, double vibratoDepth) {
    const double release = 0.09;
    // The release comes after the hold, so the voice is 0.09 s longer than asked for; callers need
    // that much room on the bus.
    const double length = hold + release;
    Additive v;
    v.length = length;
    for (int k = 1; k <= 12; ++k) v.ratios.push_back(k);
    v.pitch = [=](double t) {
        // Starts 3% flat, about half a semitone, and slides up to the note with a time constant of
        // 25 ms.
        double scoop = 1.0 - 0.03 * expDecay(t, 0.025);
        double vib = 0.0;
        // Vibrato waits 0.18 s and takes another 0.2 s to reach full depth, given in semitones.
        // Measuring its sine from 0.18 makes it begin at zero, so the pitch doesn't jump.
        if (t > 0.18)
            vib = vibratoDepth * std::min(1.0, (t - 0.18) / 0.2) * std::sin(2.0 * PI * 5.5 * (t - 0.18));
        return hz * scoop * std::pow(2.0, vib / 12.0);
    };
    v.amp = [=](std::size_t k, double t) {
        double env = attackRelease(t, 0.035, length, release) * (0.82 + 0.18 * expDecay(t, 0.08));
        double kk = static_cast<double>(k + 1);
        // The exponent grows with the harmonic, from 0.82 to 3.24 for the twelfth. At an envelope
        // of 0.5 the fundamental is already at 0.57 of its level and the twelfth at 0.11 of its
        // own, so brightness follows loudness.
        return (1.0 / kk) * std::pow(env, 0.6 + 0.22 * kk);
    };
    return render(v);
}

// Soft reed (clarinet-like): mostly odd harmonics, gentle attack.
std::vector<float> reedVoice(double hz, double hold, double vibratoDepth, double droopSemitones) {
    // Even harmonics sit at the odd indices and are nearly absent, which gives the hollow tone.
    // There is one entry for each of the nine ratios pushed below.
    static const double amps[] = {1.0, 0.08, 0.4, 0.04, 0.2, 0.02, 0.09, 0.0, 0.04};
    const double release = 0.08;
    const double length = hold + release;
    Additive v;
    v.length = length;
    for (int k = 1; k <= 9; ++k) v.ratios.push_back(k);
    v.pitch = [=](double t) {
        double semis = 0.0;
        if (t > 0.12)
            semis += vibratoDepth * std::min(1.0, (t - 0.12) / 0.15) * std::sin(2.0 * PI * 5.0 * (t - 0.12));
        // The sag starts at 40% of the hold and is complete at its end: for a hold of 0.36 s it
        // runs from 0.144 s to 0.36 s. The min() keeps it there during the release.
        if (droopSemitones != 0.0 && t > hold * 0.4)
            semis -= droopSemitones * std::min(1.0, (t - hold * 0.4) / (hold * 0.6));
        return hz * std::pow(2.0, semis / 12.0);
    };
    v.amp = [=](std::size_t k, double t) {
        double env = attackRelease(t, 0.045, length, release) * (0.85 + 0.15 * expDecay(t, 0.15));
        return amps[k] * std::pow(env, 1.0 + 0.1 * static_cast<double>(k));
    };
    return render(v);
}

// Plucked string with a sitar-like buzz: a resonance sweeps up through the harmonics after the pluck.
// glideFrom (Hz, 0 = none) bends into the note from the previous one.
std::vector<float> pluckVoice(double hz, double ring, double glideFrom) {
    const int count = 12;
    std::vector<double> base(count), taus(count);
    for (int k = 1; k <= count; ++k) {
        // The sine weakens harmonics as on a string plucked 13% along its length: for k = 8 it is
        // only 0.125. The added 0.08 keeps such a harmonic from vanishing, so the buzz has
        // something to lift.
        base[k - 1] = (std::fabs(std::sin(PI * k * 0.13)) + 0.08) / std::pow(k, 0.8);
        taus[k - 1] = 0.9 / (1.0 + 0.3 * (k - 1));
    }
    const double length = ring;
    Additive v;
    v.length = length;
    // Upper partials are stretched slightly, as on a stiff string: the twelfth lies at 12.35
    // instead of 12.
    for (int k = 1; k <= count; ++k) v.ratios.push_back(k * (1.0 + 0.0002 * k * k));
    // The distance to the earlier note in semitones, for instance -4 from note 69 to 73. It
    // shrinks with a time constant of 35 ms, so the pitch starts on the old note and settles on
    // the new one. The test keeps 0 away from the logarithm.
    double fromSemis = glideFrom > 0.0 ? 12.0 * std::log2(glideFrom / hz) : 0.0;
    v.pitch = [=](double t) { return hz * std::pow(2.0, fromSemis * expDecay(t, 0.035) / 12.0); };
    v.amp = [=](std::size_t k, double t) {
        // The resonance moves from harmonic 2 to harmonic 10 within half a second and stays there.
        // Harmonics far from it keep a factor of 0.45, and the one at its centre gets 1.55.
        double centre = 2.0 + 8.0 * std::min(1.0, t / 0.5);
        double buzz = 0.45 + 1.1 * gauss(static_cast<double>(k + 1) - centre, 1.8);
        return base[k] * buzz * expDecay(t, taus[k]) * attackRelease(t, 0.002, length, 0.25);
    };
    return render(v);
}

// Tanpura drone string: long ring and the slow "jawari" shimmer through the upper harmonics.
std::vector<float> tanpuraVoice(double hz) {
    const int count = 14;
    // Far longer than the 0.625 s between plucks in the music, so several strings sound at once
    // and the drone has no gaps.
    const double length = 2.8;
    Additive v;
    v.length = length;
    for (int k = 1; k <= count; ++k) v.ratios.push_back(k * (1.0 + 0.00015 * k * k));
    v.pitch = steadyPitch(hz);
    v.amp = [=](std::size_t k, double t) {
        double kk = static_cast<double>(k + 1);
        // The same moving resonance as in the plucked string, but slower and wider: it climbs from
        // harmonic 3 to 12 in 1.4 s.
        double centre = 3.0 + 9.0 * std::min(1.0, t / 1.4);
        double buzz = 0.25 + 1.4 * gauss(kk - centre, 2.5);
        // The fundamental decays over 2 s and the fourteenth partial over about 0.78 s.
        double tau = 2.0 / (1.0 + 0.12 * (kk - 1.0));
        return buzz / std::pow(kk, 0.7) * expDecay(t, tau) * attackRelease(t, 0.006, length, 0.6);
    };
    return render(v);
}

// Electric-piano tone for the chords: round body plus a quick metallic tine.
std::vector<float> pianoVoice(double hz, double length) {
    // The last partial, off the harmonic series at 7.05, is the tine: its time constant of 0.05 s
    // makes it gone almost at once while the body rings on.
    static const double ratios[] = {1.0, 2.0, 3.0, 4.0, 7.05};
    static const double amps[] = {1.0, 0.28, 0.07, 0.03, 0.05};
    static const double taus[] = {1.7, 0.8, 0.45, 0.35, 0.05};
    Additive v;
    v.length = length;
    v.ratios = std::vector<double>(std::begin(ratios), std::end(ratios));
    v.pitch = steadyPitch(hz);
    v.amp = [=](std::size_t k, double t) {
        return amps[k] * expDecay(t, taus[k]) * attackRelease(t, 0.004, length, 0.3);
    };
    return render(v);
}

std::vector<float> bassVoice(double hz, double length) {
    static const double amps[] = {1.0, 0.3, 0.07};
    // The overtones fade well before the fundamental, so a held bass note grows rounder as it
    // rings.
    static const double taus[] = {1.3, 0.6, 0.3};
    Additive v;
    v.length = length;
    v.ratios = {1.0, 2.0, 3.0};
    v.pitch = steadyPitch(hz);
    v.amp = [=](std::size_t k, double t) {
        return amps[k] * expDecay(t, taus[k]) * attackRelease(t, 0.01, length, 0.15);
    };
    return render(v);
}

// Short filtered-noise burst: the finger or palm hitting a drum head, a coin's tick.
std::vector<float> noiseBurst(double length, double tau, double lowCut, double highCut, uint64_t seed) {
    std::vector<float> out(static_cast<std::size_t>(toIndex(length)), 0.0f);
    // Generator and filters are new for each burst, so the same arguments give the same samples,
    // and bursts that are layered need different seeds to be independent.
    Rng rng(seed);
    Biquad hp, lp;
    // Highpass and lowpass in series leave the band between the two cuts, so lowCut belongs below
    // highCut.
    hp.highpass(lowCut, 0.7);
    lp.lowpass(highCut, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        out[i] = static_cast<float>(lp.process(hp.process(static_cast<float>(rng.bipolar()))) *
                                    expDecay(t, tau) * attackRelease(t, 0.0005, length, 0.01));
    }
    return out;
}

// Both start at the first sample. dst grows when src is longer, so the longer sound keeps its
// tail; a shorter src leaves the end of dst as it was.
void addInto(std::vector<float>& dst, const std::vector<float>& src, double gain) {
    if (dst.size() < src.size()) dst.resize(src.size(), 0.0f);
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] += static_cast<float>(src[i] * gain);
}

// The numeric values are part of the cache key in music(), so they must stay distinct.
enum class Bol { Dha, Ge, Na, Ti, Ka, Dhi };

// Tabla strokes, tuned so the right drum rings on the tonic.
std::vector<float> tablaStroke(Bol bol, double tonicHz) {
    // The low drum: its pitch rises from 76 Hz towards 96 Hz. The 0.6 in the envelope repeats
    // v.length, and the two have to change together or the release will not meet the end of the
    // voice.
    auto bayan = [] {
        Additive v;
        v.length = 0.6;
        v.ratios = {1.0, 2.0, 3.0};
        // The palm slides on the skin: the pitch rises a little after the stroke.
        v.pitch = [](double t) { return 76.0 + 20.0 * (1.0 - expDecay(t, 0.09)); };
        v.amp = [](std::size_t k, double t) {
            static const double amps[] = {1.0, 0.22, 0.06};
            static const double taus[] = {0.32, 0.18, 0.1};
            return amps[k] * expDecay(t, taus[k]) * attackRelease(t, 0.002, 0.6, 0.12);
        };
        std::vector<float> out = render(v);
        addInto(out, noiseBurst(0.05, 0.008, 60.0, 900.0, 11), 0.35);
        return out;
    };
    // The high drum: decayScale shortens the ring, clickGain sets how much of the finger is heard.
    auto dayan = [tonicHz](double decayScale, double clickGain, uint64_t seed) {
        static const double amps[] = {1.0, 0.6, 0.45, 0.25, 0.15};
        static const double taus[] = {0.45, 0.3, 0.22, 0.14, 0.09};
        // Leaves time for the scaled ring: 0.75 s at a scale of 1 and 0.134 s at 0.12. The floor
        // of 0.12 s keeps room for the attack and the 0.04 s release.
        double length = std::max(0.12, 0.7 * decayScale + 0.05);
        Additive v;
        v.length = length;
        v.ratios = {1.0, 2.0, 3.0, 4.0, 5.0};
        v.pitch = steadyPitch(tonicHz);
        v.amp = [=](std::size_t k, double t) {
            return amps[k] * expDecay(t, taus[k] * decayScale) * attackRelease(t, 0.001, length, 0.04);
        };
        std::vector<float> out = render(v);
        addInto(out, noiseBurst(0.03, 0.003, 1500.0, 9000.0, seed), clickGain);
        return out;
    };
    switch (bol) {
        case Bol::Ge:
            return bayan();
        case Bol::Na:
            return dayan(1.0, 0.5, 21);
        case Bol::Ti:
            return dayan(0.12, 0.9, 22);
        // A flat slap without pitch, so it is noise alone and neither drum is rendered.
        case Bol::Ka: {
            std::vector<float> out = noiseBurst(0.08, 0.014, 80.0, 1200.0, 23);
            for (float& s : out) s *= 1.6f;
            return out;
        }
        // Both hands together: the high drum's stroke with the low drum mixed in, the result being
        // as long as the longer of the two.
        case Bol::Dha: {
            std::vector<float> out = dayan(1.0, 0.5, 24);
            addInto(out, bayan(), 0.9);
            return out;
        }
        case Bol::Dhi: {
            std::vector<float> out = dayan(0.6, 0.3, 25);
            addInto(out, bayan(), 0.8);
            return out;
        }
    }
    // Reached only by a value outside the enum; an empty voice adds nothing to a bus.
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Effects

PcmClip cardDeal() {
    Bus bus(0.24);
    Rng rng(0xDEA1);
    Biquad band;
    Biquad air;
    air.highpass(6000.0, 0.7);
    for (long i = 0; i < bus.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        // Retuning each 16 samples, about 0.36 ms, is fine enough to sound continuous and saves
        // most of the trigonometry. The centre rises from 1300 Hz to 4550 Hz at 0.1 s and is back
        // at 1300 Hz by 0.2 s.
        if (i % 16 == 0) band.bandpass(1300.0 * std::pow(3.5, std::sin(PI * std::min(1.0, t / 0.2))), 1.3);
        // The two halves meet at 1 when t = 0.03, so the level has no step there.
        double env = t < 0.03 ? std::pow(t / 0.03, 2.0) : expDecay(t - 0.03, 0.045);
        double flutter = 0.8 + 0.2 * std::sin(2.0 * PI * 71.0 * t);
        float w = static_cast<float>(rng.bipolar());
        // Both filters hear the same noise. The airy part is multiplied by env twice, so it stands
        // out only near the loudest moment.
        double s = (band.process(w) + 0.12 * air.process(w) * env) * env * flutter;
        // Moves from -0.25 to 0.35 in 0.15 s; the landing tick below is panned to the same 0.35.
        double pan = -0.25 + 0.6 * std::min(1.0, t / 0.15);
        bus.addPanned(i, s, pan);
    }
    // The card lands: a faint tick.
    bus.addMono(noiseBurst(0.03, 0.005, 400.0, 4000.0, 0xDEA2), 0.13, 0.25, 0.35);
    return finishEffect(bus, 0.8);
}

PcmClip cardDraw() {
    Bus bus(0.22);
    Rng rng(0xD4A3);
    Biquad band;
    OnePoleLowpass friction(900.0);
    for (long i = 0; i < toIndex(0.13); ++i) {
        double t = static_cast<double>(i) / RATE;
        // Falls from 3200 Hz to 1760 Hz over the slide, since 0.55 is reached at t = 0.13.
        if (i % 16 == 0) band.bandpass(3200.0 * std::pow(0.55, t / 0.13), 2.0);
        // Zero at both ends of the slide. The loop must not run beyond 0.13 s with this envelope:
        // the sine would turn negative, and a negative base with the exponent 1.5 gives NaN.
        double env = std::pow(std::sin(PI * t / 0.13), 1.5);
        float w = static_cast<float>(rng.bipolar());
        double s = (band.process(w) * 0.9 + friction.process(w) * 0.5) * env;
        bus.addPanned(i, s, 0.1);
    }
    // Snap as the card leaves the pack.
    const double snapAt = 0.12;
    bus.addMono(noiseBurst(0.02, 0.0025, 2000.0, 12000.0, 0xD4A4), snapAt, 0.8, 0.0);
    Additive snap;
    snap.length = 0.06;
    snap.ratios = {1.0, 2.1};
    // A quick drop from 2300 Hz to 1500 Hz, which reads as a click with a pitch.
    snap.pitch = [](double t) { return 1500.0 + 800.0 * expDecay(t, 0.01); };
    snap.amp = [](std::size_t k, double t) {
        return (k == 0 ? 0.5 : 0.15) * expDecay(t, 0.012) * attackRelease(t, 0.0005, 0.06, 0.01);
    };
    bus.addMono(render(snap), snapAt, 1.0, 0.0);
    return finishEffect(bus, 0.75);
}

PcmClip cardDrop() {
    Bus bus(0.2);
    // Starts later than the 2 ms fade-in of finishEffect, which would otherwise soften the hit.
    const double at = 0.003;
    Additive thump;
    thump.length = 0.16;
    thump.ratios = {1.0, 2.0};
    // Falls from 170 Hz to 90 Hz; with the two noise layers at the same instant it is heard as one
    // impact.
    thump.pitch = [](double t) { return 90.0 + 80.0 * expDecay(t, 0.015); };
    thump.amp = [](std::size_t k, double t) {
        return (k == 0 ? 1.0 : 0.2) * expDecay(t, 0.04) * attackRelease(t, 0.001, 0.16, 0.03);
    };
    bus.addMono(render(thump), at, 1.0, 0.0);
    bus.addMono(noiseBurst(0.08, 0.01, 100.0, 1800.0, 0xD409), at, 1.1, 0.0);
    bus.addMono(noiseBurst(0.03, 0.004, 2500.0, 6000.0, 0xD40A), at, 0.35, 0.1);
    return finishEffect(bus, 0.8);
}

PcmClip trumpSet() {
    Bus bus(1.0);
    bus.addMono(bellVoice(midiToHz(81), 0.9, 1.0, 0x7501), 0.0, 0.8, -0.15);   // A5
    // Starts 0.13 s later and ends at 0.98 s, just inside the bus; a longer bell would be cut off.
    bus.addMono(bellVoice(midiToHz(88), 0.85, 1.0, 0x7502), 0.13, 1.0, 0.15);  // E6
    addReverb(bus, 0.35, 0.6, 0.35);
    return finishEffect(bus, 0.8, 0.001, 0.06);
}

PcmClip mindi() {
    Bus bus(1.25);
    // D major arpeggio climbing across the stereo field.
    const int notes[] = {74, 78, 81, 86, 90, 93, 98};
    // From first to last note the gain climbs from 0.6 to 0.96 and the pan from -0.6 to 0.6. The
    // last one starts at 0.33 s and ends at 1.23 s, within the 1.25 s bus.
    for (int i = 0; i < 7; ++i) {
        double gain = 0.6 + 0.06 * i;
        bus.addMono(bellVoice(midiToHz(notes[i]), 0.9, 0.75, 0x3100 + static_cast<uint64_t>(i)), 0.055 * i,
                    gain, -0.6 + 0.2 * i);
    }
    // A soft chord underneath for body.
    for (int note : {74, 78, 81}) bus.addMono(bellVoice(midiToHz(note), 1.1, 1.6, 0x3180), 0.0, 0.18, 0.0);
    // Sparkles: tiny high pings, thinning out.
    Rng rng(0x31DD);
    // One generator feeds the sparkles in turn, so an extra draw or another count of draws per
    // sparkle changes the later ones. The gain factor goes down from 1 to 0.25.
    for (int i = 0; i < 16; ++i) {
        double at = 0.08 + 0.045 * i + rng.range(-0.015, 0.015);
        double hz = rng.range(3500.0, 7000.0);
        double tau = rng.range(0.025, 0.06);
        Additive ping;
        ping.length = 0.2;
        ping.ratios = {1.0, 2.32};
        ping.pitch = steadyPitch(hz);
        ping.amp = [tau](std::size_t k, double t) {
            return (k == 0 ? 1.0 : 0.3) * expDecay(t, tau) * attackRelease(t, 0.001, 0.2, 0.03);
        };
        bus.addMono(render(ping), at, rng.range(0.12, 0.25) * (1.0 - i / 20.0), rng.range(-0.7, 0.7));
    }
    addReverb(bus, 0.4, 0.65, 0.3);
    return finishEffect(bus, 0.8, 0.001, 0.08);
}

PcmClip win() {
    Bus bus(1.6);
    struct N {
        double at, hold;
        int note;
        double gain;
    };
    // "ta-ta-ta-taa, ta-taaaa" in D major.
    const N melody[] = {{0.0, 0.1, 69, 0.8},   {0.11, 0.1, 74, 0.85},  {0.22, 0.1, 78, 0.9},
                        {0.33, 0.26, 81, 1.0}, {0.63, 0.09, 78, 0.85}, {0.74, 0.62, 81, 1.0}};
    // Only the last note, held for 0.62 s, passes the 0.3 s test and gets vibrato; the 0.26 s note
    // stays straight.
    for (const N& n : melody) {
        bus.addMono(brassVoice(midiToHz(n.note), n.hold, n.hold > 0.3 ? 0.25 : 0.0), n.at, n.gain * 0.7, 0.1);
    }
    // Held chord under the last note, and a timpani-like hit.
    const double last = 0.74;
    // Same hold as the final melody note, so chord and melody release together.
    for (int note : {62, 66, 69, 74}) bus.addMono(brassVoice(midiToHz(note), 0.62, 0.12), last, 0.28, -0.15);
    Additive timp;
    timp.length = 0.8;
    timp.ratios = {1.0, 1.5, 2.0};
    // Starts 4% sharp and drops to 73.4 Hz, the D two octaves below the chord's D4, as a struck
    // skin does.
    timp.pitch = [](double t) { return 73.4 * (1.0 + 0.04 * expDecay(t, 0.03)); };
    timp.amp = [](std::size_t k, double t) {
        static const double amps[] = {1.0, 0.4, 0.25};
        return amps[k] * expDecay(t, 0.3 / (1.0 + k)) * attackRelease(t, 0.002, 0.8, 0.1);
    };
    bus.addMono(render(timp), last, 0.6, 0.0);
    bus.addMono(noiseBurst(0.05, 0.01, 100.0, 3000.0, 0x3171), last, 0.2, 0.0);
    // The index arithmetic gives notes 86, 90, 93 and 97, 0.05 s apart and spread from left to
    // right. The last ends at 1.59 s on a bus of 1.6 s.
    for (int i = 0; i < 4; ++i) {
        bus.addMono(bellVoice(midiToHz(86 + 4 * (i % 2) + 7 * (i / 2)), 0.7, 0.8, 0x31A0 + i),
                    last + 0.05 * i, 0.22, -0.5 + 0.33 * i);
    }
    addReverb(bus, 0.3, 0.55, 0.4);
    return finishEffect(bus, 0.85, 0.002, 0.12);
}

PcmClip loss() {
    Bus bus(1.32);
    // A sighing chromatic fall, G F# F E, the last note wavers and sags.
    bus.addMono(reedVoice(midiToHz(67), 0.24, 0.0, 0.0), 0.0, 0.8, -0.1);
    // The notes start 0.28 s apart but last 0.24 + 0.08 s, so each release overlaps the next
    // attack by 40 ms and the line sounds slurred.
    bus.addMono(reedVoice(midiToHz(66), 0.24, 0.0, 0.0), 0.28, 0.8, -0.05);
    bus.addMono(reedVoice(midiToHz(65), 0.24, 0.0, 0.0), 0.56, 0.8, 0.05);
    bus.addMono(reedVoice(midiToHz(64), 0.36, 0.22, 0.35), 0.84, 0.9, 0.1);
    // An octave below the last note, with the same hold and sag, so the two sink together.
    bus.addMono(reedVoice(midiToHz(52), 0.36, 0.1, 0.35), 0.84, 0.35, -0.1);
    addReverb(bus, 0.25, 0.5, 0.45);
    return finishEffect(bus, 0.8, 0.002, 0.08);
}

PcmClip coinJiggle() {
    Bus bus(0.65);
    Rng rng(0xC014);
    const double times[] = {0.0, 0.045, 0.1, 0.14, 0.21, 0.27, 0.35, 0.43};
    const double gains[] = {1.0, 0.7, 0.9, 0.6, 0.8, 0.55, 0.6, 0.4};
    static const double ratios[] = {1.0, 1.52, 2.19, 2.84, 3.71};
    static const double amps[] = {1.0, 0.7, 0.5, 0.35, 0.2};
    static const double taus[] = {0.09, 0.07, 0.05, 0.035, 0.025};
    for (int i = 0; i < 8; ++i) {
        // Up to 12 ms of jitter keeps the rhythm from sounding mechanical. The latest clink can
        // start at 0.442 s and ends at 0.642 s, still inside the 0.65 s bus.
        double at = times[i] + rng.range(0.0, 0.012);
        double hz = rng.range(2400.0, 3600.0);
        double decay = rng.range(0.7, 1.3);
        Additive clink;
        clink.length = 0.2;
        clink.ratios = std::vector<double>(std::begin(ratios), std::end(ratios));
        clink.pitch = steadyPitch(hz);
        // Captures decay by value, a separate one for each coin; the tables are static and need no
        // capture.
        clink.amp = [decay](std::size_t k, double t) {
            return amps[k] * expDecay(t, taus[k] * decay) * attackRelease(t, 0.0005, 0.2, 0.03);
        };
        double pan = rng.range(-0.5, 0.5);
        bus.addMono(render(clink), at, gains[i] * 0.5, pan);
        bus.addMono(noiseBurst(0.02, 0.0015, 3000.0, 14000.0, 0xC100 + static_cast<uint64_t>(i)), at,
                    gains[i] * 0.5, pan);
    }
    addReverb(bus, 0.15, 0.3, 0.5);
    return finishEffect(bus, 0.75, 0.001, 0.05);
}

PcmClip buttonTap() {
    Bus bus(0.1);
    Additive pop;
    pop.length = 0.09;
    pop.ratios = {1.0, 2.0};
    // Falls from 1280 Hz to 380 Hz with a time constant of 12 ms, which makes the tone a pop and
    // not a beep.
    pop.pitch = [](double t) { return 380.0 + 900.0 * expDecay(t, 0.012); };
    pop.amp = [](std::size_t k, double t) {
        return (k == 0 ? 1.0 : 0.15) * expDecay(t, 0.02) * attackRelease(t, 0.001, 0.09, 0.02);
    };
    bus.addMono(render(pop), 0.001, 1.0, 0.0);
    bus.addMono(noiseBurst(0.01, 0.0015, 3000.0, 12000.0, 0xB07), 0.001, 0.3, 0.0);
    return finishEffect(bus, 0.7, 0.001, 0.01);
}

PcmClip dialog() {
    Bus bus(0.42);
    Rng rng(0xD1A1);
    Biquad band;
    for (long i = 0; i < toIndex(0.24); ++i) {
        double t = static_cast<double>(i) / RATE;
        // Rises from 500 Hz to 3000 Hz during the 0.24 s swish, while the pan below goes from -0.3
        // to 0.3.
        if (i % 16 == 0) band.bandpass(500.0 * std::pow(6.0, t / 0.24), 1.0);
        double env = std::pow(std::sin(PI * t / 0.24), 2.0);
        double s = band.process(static_cast<float>(rng.bipolar())) * env;
        bus.addPanned(i, 0.9 * s, -0.3 + 0.6 * t / 0.24);
    }
    Additive pop;
    pop.length = 0.22;
    pop.ratios = {1.0, 2.0};
    // Climbs from 420 Hz towards 820 Hz, so the pop seems to open; it enters at 0.17 s, before the
    // swish has ended.
    pop.pitch = [](double t) { return 420.0 + 400.0 * (1.0 - expDecay(t, 0.03)); };
    pop.amp = [](std::size_t k, double t) {
        return (k == 0 ? 1.0 : 0.2) * expDecay(t, 0.06) * attackRelease(t, 0.003, 0.22, 0.04);
    };
    bus.addMono(render(pop), 0.17, 0.6, 0.0);
    return finishEffect(bus, 0.7, 0.002, 0.03);
}

// ---------------------------------------------------------------------------------------------------
// Music: 8 bars at 96 bpm in D (Khamaj flavour) over a tanpura drone, with electric-piano chords, bass,
// a sitar-like melody and a keherwa tabla groove. 20 s, rendered on a wrapping bus so it loops cleanly.

PcmClip music() {
    constexpr double BEAT = 60.0 / 96.0;
    constexpr int BARS = 8;
    // 32 beats of 0.625 s are 20 s, or exactly 882000 samples, so the wrapped length equals the
    // musical length.
    const double loopSeconds = BARS * 4 * BEAT;
    Bus bus(loopSeconds, true);
    // The chords get a bus of their own because the auto-pan must move them and leave the other
    // instruments in place. It wraps as well, so their tails also cross the seam.
    Bus keys(loopSeconds, true);
    const double tonic = midiToHz(62);  // D4

    // The same voice recurs many times: render each once.
    std::map<std::tuple<int, long, long, long>, std::vector<float>> cache;
    // make runs only on a miss. The key holds the kind and three values rounded to thousandths, so
    // anything that changes the sound must be in it, and each instrument needs its own kind. The
    // returned reference stays valid while more voices are added, because a std::map doesn't move
    // its elements.
    auto cached = [&cache](int kind, double a, double b, double c,
                           const std::function<std::vector<float>()>& make) -> const std::vector<float>& {
        auto key =
            std::make_tuple(kind, std::lround(a * 1000.0), std::lround(b * 1000.0), std::lround(c * 1000.0));
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.emplace(key, make()).first;
        return it->second;
    };

    // Tanpura: Pa, Sa', Sa', Sa every bar.
    const int tanpura[] = {45, 50, 50, 38};
    for (int bar = 0; bar < BARS; ++bar) {
        for (int i = 0; i < 4; ++i) {
            double hz = midiToHz(tanpura[i]);
            const auto& v = cached(0, hz, 0, 0, [hz] { return tanpuraVoice(hz); });
            bus.addMono(v, (bar * 4 + i) * BEAT, i == 3 ? 0.5 : 0.38, -0.35);
        }
    }

    // Chords, two bars each: D(add9), C(add9)/D, Gmaj7, A7sus4 -> A7.
    const std::vector<std::vector<int>> chords = {
        {54, 57, 62, 64}, {52, 55, 60, 62}, {55, 59, 62, 66}, {55, 57, 62, 64}, {55, 61, 64, 69}};
    const int roots[] = {38, 36, 43, 45};
    for (int bar = 0; bar < BARS; ++bar) {
        // Two bars share a chord, so bars 6 and 7 would both get index 3; the next line gives bar
        // 7 the resolved chord, while its bass root stays the same.
        int chord = bar / 2;
        if (bar == 7) chord = 4;
        for (int hit = 0; hit < 2; ++hit) {
            double at = (bar * 4 + (hit == 0 ? 0.0 : 2.5)) * BEAT;
            double len = hit == 0 ? 2.4 : 1.4;
            double vel = hit == 0 ? 1.0 : 0.65;
            int n = 0;
            for (int note : chords[static_cast<std::size_t>(chord)]) {
                double hz = midiToHz(note);
                const auto& v = cached(1, hz, len, 0, [hz, len] { return pianoVoice(hz, len); });
                // The notes of a chord start 6 ms apart like a light roll and are spread a little
                // from left to right.
                keys.addMono(v, at + 0.006 * n, vel * 0.3, -0.2 + 0.13 * n);
                ++n;
            }
        }
        double root = midiToHz(roots[bar / 2]);
        double fifth = root * 1.5;
        // The root rings for 1.2 s and the fifth enters 1.5625 s after the start of the bar, so
        // the two bass notes don't overlap.
        bus.addMono(cached(2, root, 1.2, 0, [root] { return bassVoice(root, 1.2); }), (bar * 4) * BEAT, 0.5,
                    0.0);
        bus.addMono(cached(2, fifth, 0.7, 0, [fifth] { return bassVoice(fifth, 0.7); }),
                    (bar * 4 + 2.5) * BEAT, 0.35, 0.0);
    }
    // Slow auto-pan on the keys; 8 cycles per loop so it lines up at the seam.
    for (long i = 0; i < keys.size(); ++i) {
        double t = static_cast<double>(i) / RATE;
        // One swing takes 2.5 s, exactly a bar. At its extreme of 0.25 the left is scaled by 0.75
        // and the right by 1.25, and a whole number of cycles brings it back to zero at the seam.
        double swing = 0.25 * std::sin(2.0 * PI * 8.0 * t / loopSeconds);
        std::size_t u = static_cast<std::size_t>(i);
        keys.l[u] *= static_cast<float>(1.0 - swing);
        keys.r[u] *= static_cast<float>(1.0 + swing);
    }
    bus.mixIn(keys, 1.0);

    // Melody: {beat from loop start, length in beats, note, glide into it}.
    struct M {
        double beat, len;
        int note;
        bool glide;
    };
    const M melody[] = {
        // bar 1 (D)
        {0.0, 1.5, 66, false},
        {1.5, 0.5, 67, false},
        {2.0, 1.5, 69, true},
        {3.5, 0.5, 71, false},
        // bar 2
        {4.0, 0.5, 69, false},
        {4.5, 0.5, 67, false},
        {5.0, 1.0, 66, false},
        {6.0, 0.5, 64, false},
        {6.5, 1.5, 62, true},
        // bar 3 (C)
        {8.0, 1.0, 64, false},
        {9.0, 0.5, 67, false},
        {9.5, 0.5, 69, false},
        {10.0, 1.5, 72, true},
        {11.5, 0.5, 71, false},
        // bar 4
        {12.0, 1.0, 69, false},
        {13.0, 1.0, 67, false},
        {14.0, 2.0, 64, true},
        // bar 5 (G)
        {16.0, 1.5, 74, true},
        {17.5, 0.5, 71, false},
        {18.0, 0.5, 72, false},
        {18.5, 0.5, 71, false},
        {19.0, 1.0, 69, false},
        // bar 6
        {20.0, 1.0, 67, false},
        {21.0, 0.5, 71, false},
        {21.5, 0.5, 69, false},
        {22.0, 1.0, 67, false},
        {23.0, 1.0, 66, false},
        // bar 7 (A7sus4)
        {24.0, 1.0, 64, false},
        {25.0, 0.5, 66, false},
        {25.5, 0.5, 67, false},
        {26.0, 1.0, 69, false},
        {27.0, 1.0, 73, true},
        // bar 8 (A7)
        {28.0, 1.5, 76, true},
        {29.5, 0.5, 74, false},
        {30.0, 0.5, 73, false},
        {30.5, 1.5, 69, true},
    };
    const std::size_t melodyCount = std::size(melody);
    for (std::size_t i = 0; i < melodyCount; ++i) {
        const M& m = melody[i];
        // Adding melodyCount before subtracting 1 keeps the unsigned index from underflowing, and
        // the first note gets the last one as its predecessor, as the loop does.
        const M& prev = melody[(i + melodyCount - 1) % melodyCount];
        double hz = midiToHz(m.note);
        double from = m.glide ? midiToHz(prev.note) : 0.0;
        // The string rings 0.4 s into the following note: a note of 1.5 beats lasts 0.9375 + 0.4
        // s.
        double ring = std::max(0.6, m.len * BEAT + 0.4);
        const auto& v = cached(3, hz, from, ring, [=] { return pluckVoice(hz, ring, from); });
        // Notes on the beat are louder than those between beats, and long ones get a little more.
        // The exact comparison with 0 works because the positions are multiples of 0.5, which a
        // double holds exactly.
        double vel = (std::fmod(m.beat, 1.0) == 0.0 ? 0.95 : 0.8) * (m.len >= 1.5 ? 1.05 : 1.0);
        bus.addMono(v, m.beat * BEAT, vel * 0.55, 0.25);
    }

    // Keherwa: Dha Ge Na Ti | Na Ka Dhi Na on eighth notes.
    const Bol theka[] = {Bol::Dha, Bol::Ge, Bol::Na, Bol::Ti, Bol::Na, Bol::Ka, Bol::Dhi, Bol::Na};
    const double accents[] = {1.0, 0.55, 0.75, 0.5, 0.7, 0.5, 0.85, 0.6};
    for (int bar = 0; bar < BARS; ++bar) {
        for (int i = 0; i < 8; ++i) {
            Bol bol = theka[i];
            const auto& v =
                cached(4, static_cast<double>(bol), 0, 0, [bol, tonic] { return tablaStroke(bol, tonic); });
            bus.addMono(v, (bar * 4 + i * 0.5) * BEAT, accents[i] * 0.3, 0.05);
        }
    }

    // Comes after the last instrument, since it reads the finished mix. Two passes let the tail of
    // the loop's end ring into its start.
    addReverb(bus, 0.3, 0.6, 0.4, 2);

    // Start the loop at a quiet zero-ish point just before the downbeat; rotating a periodic signal
    // keeps the seam as smooth as anywhere else.
    long n = bus.size();
    long best = 0;
    double bestScore = 1e30;
    // Looks at the last 529 samples only, so the downbeat ends up at most 12 ms after the start of
    // the clip.
    for (long i = n - toIndex(0.012); i < n; ++i) {
        std::size_t u = static_cast<std::size_t>(i);
        std::size_t next = static_cast<std::size_t>((i + 1) % n);
        // Low when both channels are near zero and also change little to the next sample, whose
        // index wraps at the end of the loop.
        double score = std::fabs(bus.l[u]) + std::fabs(bus.r[u]) +
                       0.5 * (std::fabs(bus.l[next] - bus.l[u]) + std::fabs(bus.r[next] - bus.r[u]));
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    // The sample at best becomes the first. Both channels turn by the same amount, or the stereo
    // image would shift.
    std::rotate(bus.l.begin(), bus.l.begin() + best, bus.l.end());
    std::rotate(bus.r.begin(), bus.r.begin() + best, bus.r.end());
    // Goes straight to toClip, because the fades of finishEffect would leave a hole at the loop
    // point. The peak of 0.6 is below that of the effects, which lie between 0.7 and 0.85.
    return toClip(bus, 0.6);
}

struct Entry {
    const char* name;
    PcmClip (*make)();
};

// The one list behind both public functions: a new sound becomes known by name and gets listed
// through a row here.
const Entry ENTRIES[] = {
    {"card_deal", cardDeal},
    {"card_draw", cardDraw},
    {"card_drop", cardDrop},
    {"trump_set", trumpSet},
    {"mindi", mindi},
    {"win", win},
    {"loss", loss},
    {"coin_jiggle", coinJiggle},
    {"button_tap", buttonTap},
    {"dialog", dialog},
    {"music", music},
};

}  // namespace

// Renders afresh on each call and keeps nothing, so a caller that plays a sound repeatedly should
// hold on to the clip. Names are matched exactly, and an unknown one throws.
PcmClip synthesize(const std::string& name) {
    for (const Entry& e : ENTRIES) {
        if (name == e.name) return e.make();
    }
    throw std::invalid_argument("unknown sound \"" + name + "\"");
}

const std::vector<std::string>& synthNames() {
    // Built once, on the first call, in the order of the table; later calls return the same
    // vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Entry& e : ENTRIES) out.emplace_back(e.name);
        return out;
    }();
    return names;
}

}  // namespace platform
