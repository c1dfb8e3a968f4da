// What keeping a match in progress costs the table: one step written to the progress store (the
// whole record, by the store's crash-safe write, flushed to the disk) early, in the middle and at
// the end of a match, and the rebuild of a saved match at the next start. MINDI_BENCH_DIR names
// the folder the store is written in (default: the system's temporary folder), so the disk
// measured can be chosen.
#include "match/saved_match.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "match/driver.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

// A match of four computer seats, its events up to the last card (the match still in play).
struct Recorded {
    match::DriverSetup setup;
    std::vector<match::Event> events;
};

const Recorded& recorded() {
    static const Recorded r = [] {
        Recorded out;
        out.setup.seed = 21;
        for (match::SeatControl& s : out.setup.seats) s.person = false;
        match::Driver driver(out.setup);
        std::vector<match::Event> all;
        // advance() stops after a step that said nothing (the stake of a table without chips).
        for (int i = 0; i < 100 && driver.waitingFor().kind == match::WaitKind::Advance; ++i)
            driver.advance(all);
        for (const match::Event& e : all) {
            if (std::holds_alternative<match::MatchOver>(e)) break;
            out.events.push_back(e);
        }
        // Up to the last card of the last trick: the match still in play.
        while (!out.events.empty() && !std::holds_alternative<match::Played>(out.events.back()))
            out.events.pop_back();
        if (!out.events.empty()) out.events.pop_back();
        // The saved record names the player's seat a person's.
        out.setup.seats[0].person = true;
        return out;
    }();
    return r;
}

std::filesystem::path storeDir() {
    const char* dir = std::getenv("MINDI_BENCH_DIR");
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path().string();
    std::filesystem::path p = base / ("mindi-bench-saved-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

// One step kept after `state.range(0)` percent of the match's events.
void BM_KeepOneStep(benchmark::State& state) {
    const Recorded& r = recorded();
    const std::filesystem::path dir = storeDir();
    platform::PrefsStore& store = platform::PrefsStore::instance();
    store.open((dir / "prefs.json").string());
    const size_t at = std::max<size_t>(1, r.events.size() * static_cast<size_t>(state.range(0)) / 100);
    const std::vector<match::Event> before(r.events.begin(), r.events.begin() + static_cast<long>(at - 1));
    const std::vector<match::Event> step{r.events[at - 1]};
    SavedMatch saved(store);
    for (auto _ : state) {
        saved.resumeWith(before);
        saved.record(r.setup, step);
    }
    state.counters["events"] = static_cast<double>(at);
    state.counters["bytes"] = static_cast<double>(store.getString(SAVED_MATCH_KEY).size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KeepOneStep)->Arg(5)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The next start: the saved match read back and rebuilt (what the title does to offer it).
void BM_LoadSavedMatch(benchmark::State& state) {
    const Recorded& r = recorded();
    const std::filesystem::path dir = storeDir();
    platform::PrefsStore& store = platform::PrefsStore::instance();
    store.open((dir / "prefs.json").string());
    SavedMatch saved(store);
    saved.resumeWith({r.events.begin(), r.events.end() - 1});
    saved.record(r.setup, {r.events.back()});
    platform::LogCapture log;
    if (!saved.load()) {
        state.SkipWithError(log.lines().empty() ? "the saved match does not load"
                                                : log.lines().back().c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(saved.load());
    state.counters["events"] = static_cast<double>(r.events.size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadSavedMatch)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
