#pragma once
// What one run of the game was asked for, and what the player chose on the title for the next
// table: made once at start from the flags and the settings, kept on one object that lives as long
// as the run (it survives scene loads), where the scenes find it. No static holds any of it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/random.h"
#include "platform/scene.h"

struct RunConfig {
    // --seed: the run's draws (the deals, the seat that plays itself, the ad stand-in, the title's
    // names) repeat; none: they differ from run to run.
    std::optional<uint64_t> seed;
    // --speed: the table's animation speed for this run, in percent; none: the stored setting.
    std::optional<int> speedPercent;
    // --mode: the trump mode of a table opened without the title (CUT_MODE, HIDE_MODE; 0: none).
    int mode = 0;
    // The profile service's full address (SERVER_URL); empty: there is none.
    std::string serverUrl;
    // False for --offline: the game never touches the network.
    bool online = true;
    // Where prefs.json and the log live; empty: the platform's default folder.
    std::string dataDir;
    // The game cannot close its own window (a web page): the back key on the title asks before it
    // ends the game instead of ending it at once.
    bool askBeforeLeaving = false;
    // The table keeps its match in progress in the store after every step, so it can go on after
    // the window closed. False for --simulate: its store lives in memory and nothing resumes
    // from it.
    bool keepMatch = true;
};

class Kx_RunSession : public platform::Component {
  public:
    RunConfig mRun;
    // The trump mode chosen on the title for the next table (CUT_MODE, HIDE_MODE; 0: none yet).
    int mGameMode = 0;
    // IS_GUEST: the title's Play (a guest, with the default opponents) rather than Play Online.
    bool mIsGuest = true;
    // The title's "Continue the match": the next table takes up the saved match (once).
    bool mResumeMatch = false;

    // The run's session, if one was made (a scene opened on its own, as a test does, has none and
    // reads the defaults).
    static Kx_RunSession* find();
    // Makes the run's session on an object of its own that survives scene loads (replacing one
    // made before).
    static Kx_RunSession* install(const RunConfig& run);
    // The run's session, made with the default options when there is none yet (the title opened
    // on its own still records the player's choices somewhere the table finds them).
    static Kx_RunSession& get();
    // The run's options, or the defaults when there is no session.
    static const RunConfig& config();
    static int gameMode();
    static bool isGuest();
    // Constants::isNetworkReachable asks this.
    static bool isNetworkReachable() { return config().online; }

    // The draws of one part of the game for this run ("names": the title's random name,
    // "autoplayer", "deck"): a stream of its own, from the run's seed, so one part's draws never
    // move another's or the table's deals.
    platform::Random& stream(const std::string& name);
    // The seed of the next table opened in this run: the run's seed for the first (so the table
    // deals as --simulate --fast does for that seed), a stream of it for each later one; a fresh
    // one each time without --seed.
    uint64_t nextTableSeed();

  private:
    std::map<std::string, platform::Random> mStreams;
    int mTablesOpened = 0;
};
