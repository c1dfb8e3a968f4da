// The Master's decision time, the same code natively and in the browser (bench/web/master_time.mjs
// builds it both ways): whole matches on the match model, the Master at YOU and TOP against the
// Expert, every Master decision timed by the wall clock (the browser has no other). Prints one
// JSON line: the median, the 99th hundredth and the longest, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ai/levels.h"
#include "rules/match_state.h"

int main() {
    using namespace rules;
    std::vector<double> ms;
    for (int i = 0; i < 6; ++i) {
        const TrumpMode mode = i % 2 ? TrumpMode::Hide : TrumpMode::Cut;
        MatchState m =
            MatchState::deal(mode, static_cast<Seat>(i % 4), ai::mixSeed(77, static_cast<uint64_t>(i)));
        auto levelOf = [](Seat s) { return teamOf(s) == OURS ? ai::Level::Master : ai::Level::Expert; };
        if (m.hideDue()) {
            const Observation o = m.observe(m.firstSeat());
            m.hide(ai::chooseHide(levelOf(m.firstSeat()), o, ai::decisionSeed(5, o)));
        }
        while (!m.over()) {
            if (m.revealDue()) m.reveal();
            const Seat seat = m.turn();
            const Observation o = m.observe(seat);
            const auto t0 = std::chrono::steady_clock::now();
            const Card c = ai::chooseCard(levelOf(seat), o, ai::decisionSeed(5, o));
            const double t =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (levelOf(seat) == ai::Level::Master) ms.push_back(t);
            if (!m.play(seat, c).accepted) m.play(seat, m.legalCards(seat).first());
        }
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("{\"decisions\": %zu, \"medianMs\": %.2f, \"p99Ms\": %.2f, \"maxMs\": %.2f}\n", ms.size(),
                at(0.5), at(0.99), ms.back());
    return 0;
}
