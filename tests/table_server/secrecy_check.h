#pragma once
// An independent check of what each seat was told: from a table's full record it works out, after each
// event, which cards the seat may know (its own hand from the deal on, every card once played, the
// first-turn draw, the hidden card to its owner from the hide and to all once turned up), and then
// looks at every frame the seat received, in order: any card named anywhere in a frame must be one the
// seat may know by the last event it had been sent by then.
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "rules/cards.h"
#include "server/table_store.h"

namespace mindi::table::test {

// Every string in a JSON value that names a card ("SA", "H10").
inline void cardsNamed(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (rules::Card::parse(s).valid()) out.insert(s);
    } else if (j.is_array() || j.is_object()) {
        for (const auto& item : j) cardsNamed(item, out);
    }
}

// `seat` -1 is a spectator. Returns the violations found; empty when none.
inline std::vector<std::string> secrecyViolations(const std::vector<StoredEvent>& record, int seat,
                                                  const std::vector<std::string>& frames) {
    using nlohmann::json;
    // Knowledge after each seq, for this seat.
    std::map<std::int64_t, std::set<std::string>> known;
    std::set<std::string> now;
    for (const StoredEvent& stored : record) {
        const json e = json::parse(stored.mBody);
        const std::string type = e.value("type", "");
        if (type == "dealt") {
            now.clear();  // a new match: what was known of the last one says nothing of this one
            if (seat >= 0)
                for (const json& c : e["hands"][seat]) now.insert(c.get<std::string>());
        } else if (type == "firstTurnDrawn") {
            cardsNamed(e["cards"], now);
            cardsNamed(e["passedOver"], now);
        } else if (type == "hidden") {
            if (e.value("seat", -2) == seat) now.insert(e["card"].get<std::string>());
        } else if (type == "revealed" || type == "played") {
            now.insert(e["card"].get<std::string>());
        } else if (type == "trickTaken") {
            cardsNamed(e["cards"], now);
            cardsNamed(e["winningCard"], now);
        }
        known[stored.mSeq] = now;
    }
    std::vector<std::string> violations;
    std::int64_t lastSeq = 0;
    for (const std::string& frame : frames) {
        const json m = json::parse(frame, nullptr, false);
        if (m.is_discarded()) {
            violations.push_back("not JSON: " + frame.substr(0, 80));
            continue;
        }
        if (m.value("type", "") == "event" || m.value("type", "") == "state")
            lastSeq = std::max(lastSeq, m.value("seq", std::int64_t{0}));
        std::set<std::string> named;
        cardsNamed(m, named);
        if (named.empty()) continue;
        auto at = known.upper_bound(lastSeq);
        const std::set<std::string>& allowed =
            at == known.begin() ? std::set<std::string>{} : std::prev(at)->second;
        for (const std::string& card : named) {
            if (!allowed.count(card))
                violations.push_back("seat " + std::to_string(seat) + " told of " + card + " by seq " +
                                     std::to_string(lastSeq) + ": " + frame.substr(0, 200));
        }
    }
    return violations;
}

}  // namespace mindi::table::test
