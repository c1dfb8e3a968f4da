#pragma once
// The desktop's match in progress, kept so it survives closing the window, a crash or a power
// cut: after every step of the match the events its driver emitted since the match began are
// written to the progress store, with its crash-safe write, as one text under "match_in_progress":
//   {"v": 1, "setup": {"mode": "cut"|"hide", "seats": [{"person": true, "level": "Classic"}, ...],
//                      "seed": N, "decisionSeed": N},
//    "events": [<the events' JSON form>, ...]}
// On the next start the table is rebuilt from them and goes on exactly where it was, with the
// stake still on the table. A match that ended, or that the player left by the quit dialog or for
// a new match, is no longer kept. A saved match that cannot be read or rebuilt is dropped with a
// logged warning; nothing else in the store is touched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/driver.h"
#include "match/events.h"

namespace platform {
class PrefsStore;
}

inline const std::string SAVED_MATCH_KEY = "match_in_progress";
inline constexpr int SAVED_MATCH_VERSION = 1;

class SavedMatch {
  public:
    explicit SavedMatch(platform::PrefsStore& store) : mStore(store) {}

    // A match that is to go on: what it was rebuilt into, and the stake it took (0: none).
    struct Resumed {
        match::Driver driver;
        int64_t stake = 0;
    };

    // The events of one step of the table's driver (the setup as it stands): kept, and the match
    // saved with them. The end of a match drops it; its next one starts a new record.
    void record(const match::DriverSetup& setup, const std::vector<match::Event>& events);
    // Carries on the record of a resumed match.
    void resumeWith(std::vector<match::Event> events) {
        clearEvents();
        mEvents = std::move(events);
        mInMatch = true;
    }
    // The player left the match (the quit dialog, a new match): it is not kept; logged.
    void forfeit();

    // The saved match, if there is one that can go on; a damaged one is dropped with a warning.
    std::optional<Resumed> load() const;
    // Its events, as load() read them (for resumeWith).
    const std::vector<match::Event>& loadedEvents() const { return mLoaded; }
    bool exists() const;

  private:
    void save(const match::DriverSetup& setup);
    void drop(const std::string& why) const;
    void clearEvents();

    platform::PrefsStore& mStore;
    std::vector<match::Event> mEvents;
    // The JSON texts of the first mEventsWritten events, joined by commas: each event is written
    // once, not again at every later step of its match.
    std::string mEventsText;
    size_t mEventsWritten = 0;
    // The setup's text, written again only when the setup changes.
    std::optional<match::DriverSetup> mSetupWritten;
    std::string mSetupText;
    bool mInMatch = false;
    mutable std::vector<match::Event> mLoaded;
};
