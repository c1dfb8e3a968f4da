#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "match/driver.h"

// Plays matches through the real game scene on the fast virtual clock, headless, with the
// human's seat played by the automatic player.
struct SimulationOptions {
    int matches = 1;
    int mode = 101;  // GameManager::CUT_MODE or HIDE_MODE
    std::optional<uint64_t> seed;
    bool online = false;              // the non-guest start: opponents from the profile service
    bool offline = false;             // --offline: the game never touches the network (no ad is fetched)
    std::string serverUrl;            // the profile service's full address; empty: none
    std::optional<int> speedPercent;  // --speed; none: the stored setting
    // Stops a run that stops making progress (a bug, or a server that never answers).
    double maxVirtualSecondsPerMatch = 900.0;
};

struct SimulationSummary {
    int matches = 0;
    int ourWins = 0;
    int theirWins = 0;
    int fourTensEndings = 0;
    long totalTricks = 0;
    long ourTens = 0;
    long theirTens = 0;
    int64_t walletAtEnd = 0;
    double seconds = 0.0;  // real time
    double virtualSeconds = 0.0;
    uint64_t frames = 0;
    size_t objectsAtEnd = 0;  // scene objects alive when the last match ended
    std::string opponents;    // the computer seats' names, as the table showed them
    long peakMemoryKb = 0;
    bool stalled = false;
    std::string error;

    double matchesPerSecond() const { return seconds > 0 ? matches / seconds : 0.0; }
    double averageTricks() const { return matches > 0 ? static_cast<double>(totalTricks) / matches : 0.0; }
};

// Runs the matches; the caller has set up the store and the log. The engine is reset first.
SimulationSummary runSimulation(const SimulationOptions& options);
// Plays the matches on the match model alone, no scene: the computer seats' present rules at all
// four seats (ours too), the stake and winnings in a wallet of its own in memory, the lead passing
// one seat on from match to match. A seed gives the same matches every time. There is no game
// time and no frame to count.
SimulationSummary runFastSimulation(const SimulationOptions& options);
// The driver's setup the fast simulation plays.
match::DriverSetup fastSetup(const SimulationOptions& options);
void printSummary(const SimulationSummary& s, const SimulationOptions& o, std::ostream& out);
