/*
 * Plays whole matches without a person and gathers their figures in one summary. runSimulation
 * drives the real scene on virtual time and reads each result off the dialog, while
 * runFastSimulation steps the match driver alone and reads the match state. Both feed countResult,
 * so their totals mean the same, and both stop at the first match that fails to end, with the
 * reason in the summary. The scene run swaps the process-wide store and resets the shared engine,
 * so it cannot overlap other users of either.
 */
#include "app/simulator.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "ai/classic.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/driver.h"
#include "match/game_manager.h"
#include "match/wallet_chips.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "rules/match_state.h"
#include "scenes/game_scene.h"
#include "screens/result_dialogs.h"
#include "wallet/wallet.h"

using platform::engine;

namespace {

long peakMemoryKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives this in KiB as the process's highest mark so far, so a second run in one process
    // reports at least the first one's peak.
    return u.ru_maxrss;
}

bool resultShowing(GameManager* gm) {
    return gm && ((gm->winDialog() && gm->winDialog()->isShowing) ||
                  (gm->lossDialog() && gm->lossDialog()->isShowing));
}

void countResult(SimulationSummary& s, bool won, int ourTricks, int theirTricks, int ourTens, int theirTens) {
    if (won)
        ++s.ourWins;
    else
        ++s.theirWins;
    const int tricks = ourTricks + theirTricks;
    // Holding all the tens is not enough: a team that takes its last ten in the match's final
    // trick has cut nothing short, so the match is not counted here.
    if ((ourTens == rules::TENS_IN_PACK || theirTens == rules::TENS_IN_PACK) &&
        tricks < rules::TRICKS_PER_MATCH)
        ++s.fourTensEndings;
    s.totalTricks += tricks;
    s.ourTens += ourTens;
    s.theirTens += theirTens;
}

}  // namespace

namespace {
// The simulated matches keep their chips in a store of their own, in memory only, so a
// simulation never touches the player's progress and every run starts from the same wallet.
class ScratchStore {
  public:
    // The path of the store in use is kept before the switch, as the destructor needs it to reopen
    // that store.
    ScratchStore() {
        auto& store = platform::PrefsStore::instance();
        mPrevious = store.path();
        store.open("");
    }
    ~ScratchStore() { platform::PrefsStore::instance().open(mPrevious); }

  private:
    std::string mPrevious;
};
}  // namespace

SimulationSummary runSimulation(const SimulationOptions& o) {
    SimulationSummary s;
    // Declared before the engine is touched, so its destructor runs after the last engine reset
    // and the player's store is back on every way out, the early return included.
    ScratchStore scratch;
    auto started = std::chrono::steady_clock::now();
    platform::Engine::reset();
    platform::Input::install();
    registerGameScenes();
    RunConfig run;
    run.seed = o.seed;
    run.speedPercent = o.speedPercent;
    run.mode = o.mode;
    run.serverUrl = o.serverUrl;
    run.online = !o.offline;
    run.keepMatch = false;
    Kx_RunSession::install(run)->mIsGuest = !o.online;

    engine().loadSceneNow("GameScene");
    GameManager* gm = GameManager::current;
    if (!gm) {
        s.error = "the game scene has no controller";
        return s;
    }
    platform::SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>();

    // Matches per second count the matches themselves, not the start-up (sounds, scene).
    started = std::chrono::steady_clock::now();
    double virtualStart = engine().time();
    while (s.matches < o.matches) {
        // Until the match's result shows.
        if (!engine().runFastUntil([&] { return resultShowing(GameManager::current); },
                                   o.maxVirtualSecondsPerMatch)) {
            s.stalled = true;
            s.error = fmt::format("match {} did not finish within {:g} s of game time", s.matches + 1,
                                  o.maxVirtualSecondsPerMatch);
            break;
        }
        gm = GameManager::current;
        ++s.matches;
        // The result as the dialog shows it.
        const bool won = gm->winDialog() && gm->winDialog()->isShowing;
        // The wait ended with one of the two dialogs showing, so when it is not the win dialog,
        // the loss dialog exists and can be read.
        const Kx_ResultDialog* shown =
            won ? static_cast<Kx_ResultDialog*>(gm->winDialog()) : gm->lossDialog();
        countResult(s, won, shown->mOurScore, shown->mTheirScore, shown->mOurMindi, shown->mTheirMindi);
        s.walletAtEnd = gm->chips();
        // Leaves before the last dialog is closed, since closing it would start a match nobody
        // counts. With 3 matches asked for, only the first 2 dialogs are waited out.
        if (s.matches >= o.matches) break;
        // The automatic player closes the dialog, which starts the next match.
        if (!engine().runFastUntil([&] { return !resultShowing(GameManager::current); }, 60.0)) {
            s.stalled = true;
            s.error = "the result dialog was never closed";
            break;
        }
    }
    // The engine's and the table's figures are all taken before the reset below, which clears what
    // they are read from.
    s.virtualSeconds = engine().time() - virtualStart;
    s.frames = engine().frameCount();
    s.objectsAtEnd = engine().objectCount();
    if (GameManager* last = GameManager::current)
        for (int p = 1; p < GameManager::NUM_OF_PLAYERS; ++p)
            s.opponents += (p > 1 ? ", " : "") + last->seat(p).mName;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    s.peakMemoryKb = peakMemoryKb();
    platform::Engine::reset();
    return s;
}

match::DriverSetup fastSetup(const SimulationOptions& o) {
    // The table's own driver, with the computer's Classic at all four seats: the same dealing,
    // first-turn draw and hides as at the table, from the same seed (the first table of a run
    // takes the run's seed).
    match::DriverSetup setup;
    setup.mode = GameManager::trumpModeOf(o.mode);
    for (match::SeatControl& seat : setup.seats) seat = match::SeatControl{false, ai::Level::Classic};
    // A given seed of 0 is still a seed, because the test is whether the optional holds a value.
    setup.seed = o.seed ? *o.seed : platform::Random::freshSeed();
    return setup;
}

SimulationSummary runFastSimulation(const SimulationOptions& o) {
    SimulationSummary s;
    const auto started = std::chrono::steady_clock::now();
    match::Driver driver(fastSetup(o));
    wallet::Wallet wallet;  // the table's starting wallet, kept in memory
    match::WalletChips chips(wallet);
    // The driver's stakes and winnings go through this adapter into the local wallet, which is why
    // the closing balance can be read from the wallet after the loop.
    driver.setChips(&chips);
    std::vector<match::Event> events;
    events.reserve(128);
    while (s.matches < o.matches) {
        // The events themselves are not used. Clearing keeps the vector's capacity, so later
        // matches can reuse the same memory.
        events.clear();
        driver.advance(events);
        const rules::MatchState* m = driver.state();
        // With the computer at all four seats, one advance should carry a match right to its end.
        // Any other stop, or a state that is missing or not over, is reported as a stall instead
        // of being retried for ever.
        if (driver.waitingFor().kind != match::WaitKind::NextMatch || !m || !m->over()) {
            s.stalled = true;
            s.error = fmt::format("match {} stopped before its end", s.matches + 1);
            break;
        }
        ++s.matches;
        countResult(s, m->ourTeamWon(), m->tricks(rules::OURS), m->tricks(rules::THEIRS),
                    m->tens(rules::OURS), m->tens(rules::THEIRS));
        // Comes after the result is counted, as m points at the driver's state for the match just
        // ended.
        driver.nextMatch();
    }
    s.walletAtEnd = wallet.mChips;
    for (size_t p = 1; p < GameManager::DEFAULT_NAMES.size(); ++p)
        s.opponents += std::string(p > 1 ? ", " : "") + GameManager::DEFAULT_NAMES[p];
    // Unlike the scene run, this time includes building the driver and the wallet.
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    s.peakMemoryKb = peakMemoryKb();
    return s;
}

// A stall and its error are not printed here, so the caller has to report them. After a fast run,
// game time and frames show as 0.
void printSummary(const SimulationSummary& s, const SimulationOptions& o, std::ostream& out) {
    out << fmt::format("mode:                 {}\n", o.mode == GameManager::HIDE_MODE ? "hide" : "cut");
    out << fmt::format("opponents:            {}\n", s.opponents);
    out << fmt::format("matches:              {}\n", s.matches);
    out << fmt::format("won by our team:      {}\n", s.ourWins);
    out << fmt::format("won by their team:    {}\n", s.theirWins);
    out << fmt::format("ended by four tens:   {}\n", s.fourTensEndings);
    out << fmt::format("average tricks:       {:.2f}\n", s.averageTricks());
    out << fmt::format("tens, our team:       {}\n", s.ourTens);
    out << fmt::format("tens, their team:     {}\n", s.theirTens);
    out << fmt::format("wallet at the end:    {}\n", s.walletAtEnd);
    out << fmt::format("game time:            {:.1f} s\n", s.virtualSeconds);
    out << fmt::format("frames:               {}\n", s.frames);
    out << fmt::format("real time:            {:.3f} s\n", s.seconds);
    out << fmt::format("matches per second:   {:.1f}\n", s.matchesPerSecond());
    out << fmt::format("peak memory:          {} KiB\n", s.peakMemoryKb);
}
