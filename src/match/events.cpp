/*
 * Writes events as JSON, reads them back, and cuts an event down to what one seat is shown.
 * toJson() puts down the version and type, then ToJson adds the fields of the kind;
 * eventFromJson() tests those two and passes the object through readAs() to the matching
 * Reader::read(). The keys in ToJson and Reader must agree, as must the words in NameOf and
 * eventFromJson(). Reading checks form alone, such as value types, seat ranges, card names and
 * list sizes; whether an event fits the match is left to whoever applies it.
 */
#include "match/events.h"

#include <nlohmann/json.hpp>

namespace match {

using nlohmann::json;
using rules::Card;
using rules::Seat;

// Only the first trick.size cards are compared, so whatever lies in the places beyond them does
// not make two equal tricks differ. The sizes are compared first, which lets one bound serve both
// sides.
bool TrickTaken::operator==(const TrickTaken& o) const {
    if (trick.leader != o.trick.leader || trick.size != o.trick.size) return false;
    for (int i = 0; i < trick.size; ++i)
        if (trick.cards[static_cast<size_t>(i)] != o.trick.cards[static_cast<size_t>(i)]) return false;
    return winner == o.winner && winningCard == o.winningCard && tens == o.tens &&
           tricksPlayed == o.tricksPlayed && tricks == o.tricks && teamTens == o.teamTens &&
           matchOver == o.matchOver;
}

namespace {

// std::visit needs an overload for each kind, so a new event without a name does not compile. The
// words are stored in the JSON and tested again in eventFromJson(); changing one makes events
// already written unreadable.
struct NameOf {
    const char* operator()(const FirstTurnDrawn&) const { return "firstTurnDrawn"; }
    const char* operator()(const Dealt&) const { return "dealt"; }
    const char* operator()(const Hidden&) const { return "hidden"; }
    const char* operator()(const Revealed&) const { return "revealed"; }
    const char* operator()(const Played&) const { return "played"; }
    const char* operator()(const TrickTaken&) const { return "trickTaken"; }
    const char* operator()(const MatchOver&) const { return "matchOver"; }
    const char* operator()(const Staked&) const { return "staked"; }
    const char* operator()(const Credited&) const { return "credited"; }
};

// Serves both directions: Reader::decision() finds a reason by comparing the text with these
// words, so a word is spelled in one place. A new reason must also join the list in that loop.
const char* reasonName(ai::Reason r) {
    switch (r) {
        case ai::Reason::Lead:
            return "lead";
        case ai::Reason::Follow:
            return "follow";
        case ai::Reason::Cut:
            return "cut";
        case ai::Reason::NoFollow:
            return "noFollow";
    }
    return "lead";
}

// ---- writing ----

json cardJson(Card c) {
    // No card is written as null. The reader takes null back just for a hidden event, where a view
    // withholds the card.
    return c.valid() ? json(c.name()) : json(nullptr);
}

json handJson(const rules::Hand& h) {
    // Made an array from the start: an empty hand must come out as [], because a json value left
    // untouched would be null and handOf() refuses that.
    json a = json::array();
    for (Card c : h) a.push_back(c.name());
    return a;
}

// A person's choice is written as its "computer" flag alone. For a computer the other keys appear
// when they say something, and decision() leaves the default in place of a missing one.
json decisionJson(const Decision& d) {
    json j = {{"computer", d.computer}};
    if (d.computer) {
        j["level"] = ai::levelName(d.level);
        if (d.level == ai::Level::Classic) j["reason"] = reasonName(d.reason);
        if (d.samples > 0) j["samples"] = d.samples;
        if (d.random) j["random"] = true;
    }
    return j;
}

// Adds the fields of one event to the object toJson() has begun. The keys "v" and "type" are taken
// by then, so no event may use them for a field.
struct ToJson {
    json& j;
    void operator()(const FirstTurnDrawn& e) const {
        // The two lists run side by side with the seat as index: entry 2 of each belongs to seat
        // 2.
        j["cards"] = json::array();
        j["passedOver"] = json::array();
        for (Seat s = 0; s < rules::NUM_SEATS; ++s) {
            j["cards"].push_back(cardJson(e.cards[static_cast<size_t>(s)]));
            j["passedOver"].push_back(handJson(e.passedOver[static_cast<size_t>(s)]));
        }
        j["first"] = e.first;
        // A count of 0 is left out here and in the other events that have one; the reader treats
        // the key as optional to match.
        if (e.randomUsed) j["randomUsed"] = e.randomUsed;
    }
    void operator()(const Dealt& e) const {
        j["match"] = e.match;
        j["mode"] = e.mode == rules::TrumpMode::Hide ? "hide" : "cut";
        j["first"] = e.first;
        j["hands"] = json::array();
        // Hands stay in seat order even when emptied: in a view for seat 1 the list is [], the
        // cards of seat 1, [], [].
        for (const rules::Hand& h : e.hands) j["hands"].push_back(handJson(h));
        if (e.randomUsed) j["randomUsed"] = e.randomUsed;
    }
    void operator()(const Hidden& e) const {
        j["seat"] = e.seat;
        j["card"] = cardJson(e.card);
        j["decision"] = decisionJson(e.decision);
        if (e.randomUsed) j["randomUsed"] = e.randomUsed;
    }
    void operator()(const Revealed& e) const {
        j["owner"] = e.owner;
        j["card"] = cardJson(e.card);
    }
    void operator()(const Played& e) const {
        j["seat"] = e.seat;
        j["card"] = cardJson(e.card);
        j["trumpSet"] = e.trumpSet;
        j["decision"] = decisionJson(e.decision);
    }
    void operator()(const TrickTaken& e) const {
        j["leader"] = e.trick.leader;
        j["cards"] = json::array();
        // The trick's size gets no key of its own; the reader takes it from the length of this
        // list.
        for (int i = 0; i < e.trick.size; ++i)
            j["cards"].push_back(cardJson(e.trick.cards[static_cast<size_t>(i)]));
        j["winner"] = e.winner;
        j["winningCard"] = cardJson(e.winningCard);
        j["tens"] = e.tens;
        j["tricksPlayed"] = e.tricksPlayed;
        j["tricks"] = e.tricks;
        j["teamTens"] = e.teamTens;
        j["matchOver"] = e.matchOver;
    }
    void operator()(const MatchOver& e) const {
        j["ourTeamWon"] = e.ourTeamWon;
        j["tricksPlayed"] = e.tricksPlayed;
        j["tricks"] = e.tricks;
        // A pair by team here, while "tens" in a trickTaken event is a single number. The two
        // readers differ accordingly.
        j["tens"] = e.tens;
    }
    void operator()(const Staked& e) const {
        j["seat"] = e.seat;
        j["amount"] = e.amount;
        j["balance"] = e.balance;
    }
    void operator()(const Credited& e) const {
        j["seat"] = e.seat;
        j["amount"] = e.amount;
        j["balance"] = e.balance;
        j["reason"] = e.reason == CreditReason::Gift ? "gift" : "prize";
    }
};

// ---- reading ----

// Each reader sets `why` and returns false on the first thing that does not fit.
struct Reader {
    // Both members are references, so the JSON and the message must outlive the reader; readAs()
    // keeps it within one call.
    const json& j;
    std::string& why;

    bool fail(const std::string& what) {
        why = what;
        return false;
    }
    // nullptr means the key is missing. A key holding null gives a pointer to that null, so
    // callers can tell the two apart. The pointer leads into `j` and owns nothing.
    const json* field(const char* key) {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }
    bool seat(const char* key, Seat& out, bool allowNone = false) {
        const json* v = field(key);
        if (!v || !v->is_number_integer()) return fail(std::string("\"") + key + "\" is not a seat");
        // Read wide and tested before the cast: 4294967296 would become 0 in a 32-bit type, but
        // here it is seen to be no seat.
        const int64_t s = v->get<int64_t>();
        if (s < (allowNone ? -1 : 0) || s >= rules::NUM_SEATS)
            return fail(std::string("\"") + key + "\" is not a seat");
        out = static_cast<Seat>(s);
        return true;
    }
    template <typename T>
    bool integer(const char* key, T& out, bool optional = false) {
        const json* v = field(key);
        // A missing optional key leaves `out` as it was, so the value the event started with
        // stands. A key that is present must still have the right type: 2 is taken, 2.0 and "2"
        // are refused.
        if (!v && optional) return true;
        if (!v || !v->is_number_integer()) return fail(std::string("\"") + key + "\" is not a whole number");
        out = v->get<T>();
        return true;
    }
    bool boolean(const char* key, bool& out, bool optional = false) {
        const json* v = field(key);
        if (!v && optional) return true;
        if (!v || !v->is_boolean()) return fail(std::string("\"") + key + "\" is not true or false");
        out = v->get<bool>();
        return true;
    }
    bool cardOf(const json& v, Card& out, bool allowNone) {
        if (v.is_null() && allowNone) {
            out = Card();
            return true;
        }
        // A null where no card is not allowed also ends here, since null is not a string.
        if (!v.is_string()) return fail("a card is not a card's name");
        out = Card::parse(v.get<std::string>());
        if (!out.valid()) return fail("\"" + v.get<std::string>() + "\" is not a card");
        return true;
    }
    bool card(const char* key, Card& out, bool allowNone = false) {
        const json* v = field(key);
        // The key must be there even where no card is allowed: a withheld card is an explicit
        // null, not a missing key.
        if (!v) return fail(std::string("no \"") + key + "\"");
        return cardOf(*v, out, allowNone);
    }
    bool handOf(const json& v, rules::Hand& out) {
        // The length is tested before the loop, since a hand holds at most CAPACITY cards. An
        // empty list is fine; a repeated card is not looked for here.
        if (!v.is_array() || v.size() > static_cast<size_t>(rules::Hand::CAPACITY))
            return fail("a hand is not a list of cards");
        // Emptied first, so that cards from before do not mix in. On a bad card the hand is left
        // half filled, and readAs() then drops the whole event.
        out = rules::Hand();
        for (const json& c : v) {
            Card card;
            if (!cardOf(c, card, false)) return false;
            out.push_back(card);
        }
        return true;
    }
    bool pair(const char* key, std::array<int, 2>& out) {
        const json* v = field(key);
        // The size is tested before the two places are looked at; the order of these conditions
        // matters.
        if (!v || !v->is_array() || v->size() != 2 || !(*v)[0].is_number_integer() ||
            !(*v)[1].is_number_integer())
            return fail(std::string("\"") + key + "\" is not a pair of numbers");
        out = {(*v)[0].get<int>(), (*v)[1].get<int>()};
        return true;
    }
    bool decision(Decision& d) {
        const json* v = field("decision");
        // An event without a decision is accepted and keeps the default one.
        if (!v) return true;
        if (!v->is_object()) return fail("\"decision\" is not an object");
        // A second reader looks into the nested object but shares `why`, so its message reaches
        // the caller unchanged.
        Reader r{*v, why};
        if (!r.boolean("computer", d.computer, true) || !r.integer("samples", d.samples, true) ||
            !r.boolean("random", d.random, true))
            return false;
        if (const json* level = r.field("level")) {
            // A value that is not text becomes an empty optional, just like an unknown word, so
            // one test below refuses both.
            const auto l = level->is_string() ? ai::parseLevel(level->get<std::string>()) : std::nullopt;
            if (!l) return fail("\"level\" is not a level");
            d.level = *l;
        }
        if (const json* reason = r.field("reason")) {
            bool known = false;
            for (ai::Reason x : {ai::Reason::Lead, ai::Reason::Follow, ai::Reason::Cut, ai::Reason::NoFollow})
                if (reason->is_string() && reason->get<std::string>() == reasonName(x)) {
                    d.reason = x;
                    known = true;
                }
            if (!known) return fail("\"reason\" is not a reason");
        }
        return true;
    }

    bool read(FirstTurnDrawn& e) {
        const json* cards = field("cards");
        const json* passed = field("passedOver");
        // Exactly one entry per seat is required, because the loop below indexes both lists by
        // seat.
        if (!cards || !cards->is_array() || cards->size() != rules::NUM_SEATS)
            return fail("\"cards\" is not four cards");
        if (!passed || !passed->is_array() || passed->size() != rules::NUM_SEATS)
            return fail("\"passedOver\" is not four lists");
        for (size_t s = 0; s < rules::NUM_SEATS; ++s)
            if (!cardOf((*cards)[s], e.cards[s], false) || !handOf((*passed)[s], e.passedOver[s]))
                return false;
        // The chain stops at its first failure, so `why` keeps the message of that field and no
        // later one overwrites it. The other readers rely on this too.
        return seat("first", e.first) && integer("randomUsed", e.randomUsed, true);
    }
    bool read(Dealt& e) {
        const json* mode = field("mode");
        if (!mode || !mode->is_string() || (*mode != "cut" && *mode != "hide"))
            return fail("\"mode\" is not cut or hide");
        // The test above has let through just two words, so whatever is not "hide" is "cut".
        e.mode = *mode == "hide" ? rules::TrumpMode::Hide : rules::TrumpMode::Cut;
        const json* hands = field("hands");
        if (!hands || !hands->is_array() || hands->size() != rules::NUM_SEATS)
            return fail("\"hands\" is not four hands");
        // A hand may have fewer cards than a full deal, even none, so a view made by viewFor() can
        // be read back.
        for (size_t s = 0; s < rules::NUM_SEATS; ++s)
            if (!handOf((*hands)[s], e.hands[s])) return false;
        return integer("match", e.match) && seat("first", e.first) &&
               integer("randomUsed", e.randomUsed, true);
    }
    bool read(Hidden& e) {
        // The card may be null: that is how the other seats' view of a hide is written.
        return seat("seat", e.seat) && card("card", e.card, true) && decision(e.decision) &&
               integer("randomUsed", e.randomUsed, true);
    }
    bool read(Revealed& e) { return seat("owner", e.owner) && card("card", e.card); }
    bool read(Played& e) {
        return seat("seat", e.seat) && card("card", e.card) && boolean("trumpSet", e.trumpSet) &&
               decision(e.decision);
    }
    bool read(TrickTaken& e) {
        const json* cards = field("cards");
        // Fewer cards than seats are accepted, more are not: the loop below writes one place of
        // the trick per card.
        if (!cards || !cards->is_array() || cards->size() > rules::NUM_SEATS)
            return fail("\"cards\" is not a trick");
        e.trick.size = static_cast<int>(cards->size());
        for (size_t i = 0; i < cards->size(); ++i)
            if (!cardOf((*cards)[i], e.trick.cards[i], false)) return false;
        return seat("leader", e.trick.leader) && seat("winner", e.winner) &&
               card("winningCard", e.winningCard) && integer("tens", e.tens) &&
               integer("tricksPlayed", e.tricksPlayed) && pair("tricks", e.tricks) &&
               pair("teamTens", e.teamTens) && boolean("matchOver", e.matchOver);
    }
    bool read(MatchOver& e) {
        return boolean("ourTeamWon", e.ourTeamWon) && integer("tricksPlayed", e.tricksPlayed) &&
               pair("tricks", e.tricks) && pair("tens", e.tens);
    }
    bool read(Staked& e) {
        return seat("seat", e.seat) && integer("amount", e.amount) && integer("balance", e.balance);
    }
    bool read(Credited& e) {
        const json* reason = field("reason");
        if (!reason || !reason->is_string() || (*reason != "gift" && *reason != "prize"))
            return fail("\"reason\" is not gift or prize");
        // As with the mode, the test above leaves two words, so the second needs no comparison.
        e.reason = *reason == "gift" ? CreditReason::Gift : CreditReason::Prize;
        return seat("seat", e.seat) && integer("amount", e.amount) && integer("balance", e.balance);
    }
};

// The type T picks the Reader::read() overload. An event that fails part of the way is discarded,
// so a caller gets a whole event or none.
template <typename T>
std::optional<Event> readAs(const json& j, std::string& why) {
    T e;
    Reader r{j, why};
    if (!r.read(e)) return std::nullopt;
    return Event(e);
}

}  // namespace

const char* eventName(const Event& e) {
    return std::visit(NameOf{}, e);
}

// Works on a copy, so the full event stays as it was for the record and for the other seats. Kinds
// not named below pass unchanged, and a chips event of another seat gives no event at all.
std::optional<Event> viewFor(const Event& e, Seat seat) {
    Event v = e;
    // For seat 2 the hands of seats 0, 1 and 3 become empty. The draw count is cleared for the
    // seat itself as well, so the JSON of a view has no "randomUsed".
    if (auto* d = std::get_if<Dealt>(&v)) {
        for (Seat s = 0; s < rules::NUM_SEATS; ++s)
            if (s != seat) d->hands[static_cast<size_t>(s)] = rules::Hand();
        d->randomUsed = 0;
    } else if (auto* h = std::get_if<Hidden>(&v)) {
        // The seat that hid still sees its own card; the others get no card, but do learn that a
        // hide took place and its decision.
        if (h->seat != seat) h->card = Card();
        h->randomUsed = 0;
    } else if (auto* f = std::get_if<FirstTurnDrawn>(&v)) {
        f->randomUsed = 0;
    } else if (const auto* s = std::get_if<Staked>(&v)) {
        if (s->seat != seat) return std::nullopt;
    } else if (const auto* c = std::get_if<Credited>(&v)) {
        if (c->seat != seat) return std::nullopt;
    }
    return v;
}

// The visitor writes into `j` by reference, so the version and type set here stay beside the
// fields it adds.
json toJson(const Event& e) {
    json j = {{"v", EVENT_FORM_VERSION}, {"type", eventName(e)}};
    std::visit(ToJson{j}, e);
    return j;
}

std::optional<Event> eventFromJson(const json& j, std::string* why) {
    std::string problem;
    // Hands the message over only on failure and only if the caller asked for it. An argument such
    // as readAs() runs before this body, so `problem` is already set when it is copied.
    auto done = [&](std::optional<Event> e) {
        if (!e && why) *why = problem;
        return e;
    };
    if (!j.is_object()) return problem = "an event is not an object", done(std::nullopt);
    auto v = j.find("v");
    // Only the very version written by toJson() is accepted; any other is refused here and not
    // converted. The type of the value is tested before get(), which throws on text.
    if (v == j.end() || !v->is_number_integer() || v->get<int64_t>() != EVENT_FORM_VERSION)
        return problem = "not an event of version " + std::to_string(EVENT_FORM_VERSION), done(std::nullopt);
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) return problem = "an event with no type", done(std::nullopt);
    const std::string t = type->get<std::string>();
    if (t == "firstTurnDrawn") return done(readAs<FirstTurnDrawn>(j, problem));
    if (t == "dealt") return done(readAs<Dealt>(j, problem));
    if (t == "hidden") return done(readAs<Hidden>(j, problem));
    if (t == "revealed") return done(readAs<Revealed>(j, problem));
    if (t == "played") return done(readAs<Played>(j, problem));
    if (t == "trickTaken") return done(readAs<TrickTaken>(j, problem));
    if (t == "matchOver") return done(readAs<MatchOver>(j, problem));
    if (t == "staked") return done(readAs<Staked>(j, problem));
    if (t == "credited") return done(readAs<Credited>(j, problem));
    // The word is quoted back, so a misspelt type shows in the message: "play" gives an event of
    // unknown type "play".
    problem = "an event of unknown type \"" + t + "\"";
    return done(std::nullopt);
}

}  // namespace match
