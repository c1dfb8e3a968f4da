// The games the Master learns from: whole matches on the match model, every seat at one level,
// each decision written as a record for train/train.py.
//
//   mindi-selfplay --games N [--first K] [--keep R] --seed S --level Expert|Policy --threads T --out FILE
//
// --keep R keeps R records a game, drawn among its leads (for the value network: many games, few
// positions of each). Game i of a seed is always the same match: --first K plays games K ... K + N - 1, so
// files made in parts join into the file of one run.
//
// A record is what the seat to play could see (the policy network's features), the card it
// played and the cards it could have played, and the whole position (the value network's
// features) with whether its team went on to win. The same games and seed give the same file,
// whatever the threads.
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ai/levels.h"
#include "ai/nets.h"
#include "ai/sim.h"
#include "rules/match_state.h"

namespace {

constexpr int POLICY_SLOTS = 96;
constexpr int VALUE_SLOTS = 80;
constexpr uint16_t UNUSED = 0xffff;

#pragma pack(push, 1)
struct Record {
    uint16_t policy[POLICY_SLOTS];
    uint16_t value[VALUE_SLOTS];
    uint64_t legal;
    uint8_t chosen;
    uint8_t won;        // the team of the seat to play won the match
    uint8_t cardsLeft;  // in all hands (and hidden), before this card
    uint8_t source;     // bit 0: HIDE MODE; bit 1: played by the policy network alone
};
#pragma pack(pop)
static_assert(sizeof(Record) == 364, "train.py reads records of this size");

rules::Card policyCard(const rules::MatchState& m, const rules::Observation& o) {
    return rules::Card::fromId(
        ai::PolicyNet::shipped().best(ai::PolicyContext::of(o), ai::SimState::from(m)));
}

void fill(uint16_t* slots, int n, const ai::Features& f) {
    for (int i = 0; i < n; ++i) slots[i] = i < f.count ? f.on[static_cast<size_t>(i)] : UNUSED;
}

// Who plays the games: a level, or the shipped policy network alone (every seat its likeliest
// card, the hide at the Strong level), which plays a match in a millisecond or so.
struct Player {
    ai::Level level = ai::Level::Expert;
    bool policy = false;
    int keep = 0;  // records kept a game (0: all), drawn among the leads, where the value is asked
};

std::vector<Record> playGame(const Player& player, uint64_t seed, int index) {
    const ai::Level level = player.policy ? ai::Level::Strong : player.level;
    using namespace rules;
    const uint64_t gameSeed = ai::mixSeed(seed, static_cast<uint64_t>(index));
    Rng rng(gameSeed);
    const TrumpMode mode = index % 2 ? TrumpMode::Hide : TrumpMode::Cut;
    MatchState m = MatchState::deal(mode, static_cast<Seat>(index / 2 % 4), rng);
    if (m.hideDue()) {
        const Observation o = m.observe(m.firstSeat());
        m.hide(ai::chooseHide(level, o, ai::decisionSeed(gameSeed, o)));
    }
    std::vector<Record> out;
    std::vector<int> seats;
    std::vector<bool> leadsAt;
    while (!m.over()) {
        if (m.revealDue()) m.reveal();
        const Seat seat = m.turn();
        const Observation o = m.observe(seat);
        const Card c =
            player.policy ? policyCard(m, o) : ai::chooseCard(level, o, ai::decisionSeed(gameSeed, o));
        if (o.legal.size() > 1) {
            const ai::SimState s = ai::SimState::from(m);
            Record r{};
            fill(r.policy, POLICY_SLOTS, ai::policyFeatures(ai::PolicyContext::of(o), s));
            fill(r.value, VALUE_SLOTS, ai::valueFeatures(s));
            r.legal = o.legal.bits();
            r.chosen = static_cast<uint8_t>(c.id());
            int left = 0;
            for (Seat p = 0; p < NUM_SEATS; ++p) left += m.hand(p).size();
            r.cardsLeft = static_cast<uint8_t>(left + (m.cardHidden() ? 1 : 0));
            r.source = static_cast<uint8_t>((mode == TrumpMode::Hide ? 1 : 0) | (player.policy ? 2 : 0));
            out.push_back(r);
            seats.push_back(seat);
            leadsAt.push_back(m.trick().empty());
        }
        if (!m.play(seat, c).accepted) m.play(seat, m.legalCards(seat).first());
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const bool ours = teamOf(seats[i]) == OURS;
        out[i].won = m.ourTeamWon() == ours;
    }
    if (player.keep > 0) {
        std::vector<Record> leads;
        for (size_t i = 0; i < out.size(); ++i)
            if (leadsAt[i]) leads.push_back(out[i]);
        for (size_t i = leads.size(); i > 1; --i)
            std::swap(leads[i - 1], leads[rng.below(static_cast<uint32_t>(i))]);
        if (leads.size() > static_cast<size_t>(player.keep)) leads.resize(static_cast<size_t>(player.keep));
        return leads;
    }
    return out;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "mindi-selfplay: %s\nusage: mindi-selfplay --games N --seed S --level LEVEL "
                 "--threads T --out FILE\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int games = 0, threads = 1, first = 0, keep = 0;
    uint64_t seed = 1;
    std::string out, levelText = "Expert";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage(("no value after " + a).c_str());
        const std::string v = argv[++i];
        char* end = nullptr;
        if (a == "--games")
            games = static_cast<int>(std::strtol(v.c_str(), &end, 10));
        else if (a == "--keep")
            keep = static_cast<int>(std::strtol(v.c_str(), &end, 10));
        else if (a == "--first")
            first = static_cast<int>(std::strtol(v.c_str(), &end, 10));
        else if (a == "--threads")
            threads = static_cast<int>(std::strtol(v.c_str(), &end, 10));
        else if (a == "--seed")
            seed = std::strtoull(v.c_str(), &end, 10);
        else if (a == "--level")
            levelText = v;
        else if (a == "--out")
            out = v;
        else
            return usage(("unknown flag " + a).c_str());
        if (end && *end) return usage(("not a number: " + v).c_str());
    }
    Player player;
    player.keep = keep;
    if (levelText == "Policy") {
        player.policy = true;
        if (!ai::PolicyNet::shipped().ready()) return usage("the policy network is not trained yet");
    } else if (const std::optional<ai::Level> level = ai::parseLevel(levelText)) {
        player.level = *level;
    } else {
        return usage(("no level called " + levelText + " (nor Policy)").c_str());
    }
    if (games <= 0 || first < 0 || out.empty() || threads < 1 || threads > 64)
        return usage("--games, --out and --threads 1-64 are needed");

    std::vector<std::vector<Record>> all(static_cast<size_t>(games));
    std::atomic<int> next{0}, done{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < games;) {
            all[static_cast<size_t>(i)] = playGame(player, seed, first + i);
            const int d = ++done;
            if (d % 1000 == 0) std::fprintf(stderr, "mindi-selfplay: %d of %d games\n", d, games);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return usage(("cannot write " + out).c_str());
    size_t records = 0;
    for (const auto& g : all) {
        if (!g.empty() && std::fwrite(g.data(), sizeof(Record), g.size(), f) != g.size()) {
            std::fclose(f);
            return usage(("cannot write " + out).c_str());
        }
        records += g.size();
    }
    if (std::fclose(f) != 0) return usage(("cannot write " + out).c_str());
    std::printf("%d games, %zu records of %zu bytes, %s\n", games, records, sizeof(Record), out.c_str());
    return 0;
}
