/*
 * Keeps the running match as one JSON text in the store and rebuilds the match from it. record()
 * gathers the events of each step and save() writes the whole text anew, while load() checks the
 * text part by part and replays its events through Driver::rebuild. The list of events, its text
 * and the count of events written belong together and are cleared together. load() leaves the
 * current record alone, so its events must go to resumeWith() before record() can carry on the
 * same match.
 */
#include "match/saved_match.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"

using nlohmann::json;
using platform::Log;

namespace {

// What begins a match's record: the first-turn draw of a table's first match, the gift and the
// stake, the deal of a table that plays for no chips.
bool beginsMatch(const match::Event& e) {
    // A credit for another reason does not count, or one that came between matches would open a
    // record that is no match.
    if (const auto* c = std::get_if<match::Credited>(&e)) return c->reason == match::CreditReason::Gift;
    return std::holds_alternative<match::FirstTurnDrawn>(e) || std::holds_alternative<match::Staked>(e) ||
           std::holds_alternative<match::Dealt>(e);
}

json setupToJson(const match::DriverSetup& s) {
    json seats = json::array();
    for (const match::SeatControl& c : s.seats)
        seats.push_back({{"person", c.person}, {"level", ai::levelName(c.level)}});
    return {{"mode", s.mode == rules::TrumpMode::Cut ? "cut" : "hide"},
            {"seats", seats},
            {"seed", s.seed},
            {"decisionSeed", s.decisionSeed}};
}

std::optional<match::DriverSetup> setupFromJson(const json& j, std::string& why) {
    match::DriverSetup s;
    // The comma operator sets why first and then returns the empty optional; the other refusals
    // here work the same way.
    if (!j.is_object()) return why = "no setup", std::nullopt;
    const auto mode = j.find("mode");
    if (mode == j.end() || !mode->is_string() || (*mode != "cut" && *mode != "hide"))
        return why = "no trump mode", std::nullopt;
    s.mode = *mode == "cut" ? rules::TrumpMode::Cut : rules::TrumpMode::Hide;
    const auto seats = j.find("seats");
    if (seats == j.end() || !seats->is_array() || seats->size() != s.seats.size())
        return why = "not four seats", std::nullopt;
    for (size_t i = 0; i < s.seats.size(); ++i) {
        const json& c = (*seats)[i];
        // On a value that is not an object find() gives end(), so a seat that is a plain number is
        // refused like one with its keys missing.
        const auto person = c.find("person");
        const auto level = c.find("level");
        std::optional<ai::Level> l =
            level != c.end() && level->is_string() ? ai::parseLevel(level->get<std::string>()) : std::nullopt;
        if (person == c.end() || !person->is_boolean() || !l)
            return why = fmt::format("seat {}", i), std::nullopt;
        s.seats[i] = {person->get<bool>(), *l};
    }
    // The desktop's seat is the person's; a record that says otherwise is not the desktop's.
    if (!s.seats[rules::YOU].person) return why = "the player's seat is not a person's", std::nullopt;
    for (const char* key : {"seed", "decisionSeed"}) {
        const auto v = j.find(key);
        // A negative number or a fraction is refused, so get<uint64_t>() cannot wrap or cut the
        // seed.
        if (v == j.end() || !v->is_number_unsigned()) return why = fmt::format("no {}", key), std::nullopt;
        (key == std::string("seed") ? s.seed : s.decisionSeed) = v->get<uint64_t>();
    }
    return s;
}

}  // namespace

void SavedMatch::record(const match::DriverSetup& setup, const std::vector<match::Event>& events) {
    bool changed = false, ended = false;
    for (const match::Event& e : events) {
        // For FirstTurnDrawn, Staked and Dealt in a row, the first opens the record and clears the
        // old one; the other two find mInMatch set and are simply added.
        if (!mInMatch) {
            // Between matches only what begins the next one starts a record.
            if (!beginsMatch(e)) continue;
            mInMatch = true;
            clearEvents();
        }
        mEvents.push_back(e);
        changed = true;
        if (std::holds_alternative<match::MatchOver>(e)) {
            ended = true;
            mInMatch = false;
            clearEvents();
        }
    }
    // A step holding MatchOver, Staked and Dealt gets here with ended set and the last two events
    // in mEvents. The old text must be deleted before the new one is saved, as both use the same
    // key.
    if (ended) {
        // Settled: the wallet has the result; nothing is left to go on with.
        if (mStore.hasKey(SAVED_MATCH_KEY)) {
            mStore.deleteKey(SAVED_MATCH_KEY);
            mStore.save();
        }
        if (mInMatch) save(setup);  // the next match already began in the same step
        return;
    }
    if (changed && mInMatch) save(setup);
}

void SavedMatch::clearEvents() {
    mEvents.clear();
    mEventsText.clear();
    mEventsWritten = 0;
}

void SavedMatch::save(const match::DriverSetup& setup) {
    // Only events not yet turned into text are added. With three written and five in the list, the
    // loop runs for indexes 3 and 4 and puts a comma before each.
    for (; mEventsWritten < mEvents.size(); ++mEventsWritten) {
        if (mEventsWritten > 0) mEventsText += ',';
        mEventsText += match::toJson(mEvents[mEventsWritten]).dump();
    }
    // The text json's dump() makes of {"v", "setup", "events"} (its keys in order, no spaces).
    std::string doc;
    doc.reserve(mEventsText.size() + 160);
    doc += "{\"events\":[";
    doc += mEventsText;
    doc += "],\"setup\":";
    // An empty optional differs from any setup, so the first save always makes this text.
    if (mSetupWritten != setup) {
        mSetupText = setupToJson(setup).dump();
        mSetupWritten = setup;
    }
    doc += mSetupText;
    doc += ",\"v\":";
    doc += std::to_string(SAVED_MATCH_VERSION);
    doc += '}';
    mStore.setString(SAVED_MATCH_KEY, doc);
    mStore.save();
}

void SavedMatch::forfeit() {
    clearEvents();
    mInMatch = false;
    if (!mStore.hasKey(SAVED_MATCH_KEY)) return;
    mStore.deleteKey(SAVED_MATCH_KEY);
    mStore.save();
    Log::info("saved match: left; its stake is lost");
}

// This can be const because mStore is a reference: the store changes, not the members of this
// object.
void SavedMatch::drop(const std::string& why) const {
    Log::warning(fmt::format("saved match: cannot be resumed ({}); dropped", why));
    mStore.deleteKey(SAVED_MATCH_KEY);
    mStore.save();
}

// Tells only that a text is stored; whether it can be resumed is found out by load().
bool SavedMatch::exists() const {
    return mStore.hasText(SAVED_MATCH_KEY);
}

std::optional<SavedMatch::Resumed> SavedMatch::load() const {
    // Cleared first, so that after a failed load loadedEvents() is empty and does not show an
    // earlier match.
    mLoaded.clear();
    if (!mStore.hasKey(SAVED_MATCH_KEY)) return std::nullopt;
    if (!mStore.hasText(SAVED_MATCH_KEY)) return drop("not a text"), std::nullopt;
    const json doc = platform::parseJson(mStore.getString(SAVED_MATCH_KEY));
    if (doc.is_discarded() || !doc.is_object()) return drop("not JSON"), std::nullopt;
    const auto v = doc.find("v");
    if (v == doc.end() || !v->is_number_integer() || *v != SAVED_MATCH_VERSION)
        return drop("another version"), std::nullopt;
    std::string why;
    const auto setupJson = doc.find("setup");
    std::optional<match::DriverSetup> setup =
        setupJson == doc.end() ? std::nullopt : setupFromJson(*setupJson, why);
    if (!setup) return drop("its setup: " + (why.empty() ? std::string("missing") : why)), std::nullopt;
    const auto eventsJson = doc.find("events");
    if (eventsJson == doc.end() || !eventsJson->is_array() || eventsJson->empty())
        return drop("no events"), std::nullopt;
    std::vector<match::Event> events;
    int64_t stake = 0;
    for (const json& e : *eventsJson) {
        std::optional<match::Event> ev = match::eventFromJson(e, &why);
        // The number in the message counts from 0, so a bad third event is reported as "event 2".
        if (!ev) return drop(fmt::format("event {}: {}", events.size(), why)), std::nullopt;
        // Only the player's own stake counts; if there are several, the last one stands, and with
        // none it stays 0.
        if (const auto* s = std::get_if<match::Staked>(&*ev); s && s->seat == rules::YOU) stake = s->amount;
        events.push_back(std::move(*ev));
    }
    if (!beginsMatch(events.front())) return drop("it does not begin a match"), std::nullopt;
    std::optional<match::Driver> driver = match::Driver::rebuild(*setup, events, &why);
    if (!driver) return drop(why), std::nullopt;
    const match::Wait w = driver->waitingFor();
    if (w.kind == match::WaitKind::NextMatch) return drop("the match is over"), std::nullopt;
    // The events are moved out only now, after rebuild() has read them and every check has passed.
    mLoaded = std::move(events);
    return Resumed{std::move(*driver), stake};
}
