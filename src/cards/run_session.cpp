/*
 * Holds the run's options and random streams on one object that outlives scene loads. config,
 * gameMode and isGuest fall back to defaults without a session, while get installs one.
 */
#include "cards/run_session.h"

#include <fmt/format.h>

#include "platform/engine.h"

Kx_RunSession* Kx_RunSession::find() {
    return platform::engine().findComponent<Kx_RunSession>(true);
}

Kx_RunSession* Kx_RunSession::install(const RunConfig& run) {
    if (Kx_RunSession* old = find()) old->sceneObject()->destroy();
    platform::SceneObject* host = platform::SceneObject::create("RunSession");
    host->dontDestroyOnLoad();
    auto* session = host->addComponent<Kx_RunSession>();
    session->mRun = run;
    // Copied because the mode can change for the next table, while mRun keeps what the run was
    // started with.
    session->mGameMode = run.mode;
    return session;
}

Kx_RunSession& Kx_RunSession::get() {
    if (Kx_RunSession* s = find()) return *s;
    return *install(RunConfig{});
}

const RunConfig& Kx_RunSession::config() {
    static const RunConfig DEFAULTS;
    const Kx_RunSession* s = find();
    return s ? s->mRun : DEFAULTS;
}

int Kx_RunSession::gameMode() {
    const Kx_RunSession* s = find();
    return s ? s->mGameMode : 0;
}

bool Kx_RunSession::isGuest() {
    const Kx_RunSession* s = find();
    return s ? s->mIsGuest : true;
}

// A name's generator is made on first use and then kept, so later calls continue its draws. Map
// entries do not move, so the reference stays valid as other streams are added.
platform::Random& Kx_RunSession::stream(const std::string& name) {
    auto it = mStreams.find(name);
    if (it == mStreams.end()) {
        const uint64_t seed =
            mRun.seed ? platform::Random::streamSeed(*mRun.seed, name) : platform::Random::freshSeed();
        it = mStreams.emplace(name, platform::Random(seed)).first;
    }
    return it->second;
}

uint64_t Kx_RunSession::nextTableSeed() {
    const int table = mTablesOpened++;
    if (!mRun.seed) return platform::Random::freshSeed();
    return table == 0 ? *mRun.seed : platform::Random::streamSeed(*mRun.seed, fmt::format("table {}", table));
}
