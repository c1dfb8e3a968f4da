/*
 * Checks JSON from the table service field by field and builds tables, turns, observations and
 * errors from it, still in the service's own seat numbers. Small helpers do the checking: the
 * strict ones return false and leave a reason in `why`, while the optional ones treat an unusable
 * value as absent. The readers chain the strict ones with ||, so the first failure ends the
 * reading and its reason is the one kept. readState combines the others, passing the seat found by
 * readTable to readObservation. Turning seats and team counts to the player's side is a separate
 * later step, done by the toLocal functions on values already read.
 */
#include "online/table_messages.h"

#include <fmt/format.h>

#include <algorithm>

namespace online {

using nlohmann::json;

namespace {

// Reads a field of a kind; false (with why) when it is missing or of another kind.
template <class T>
bool field(const json& j, const char* name, T& out, std::string* why) {
    auto it = j.find(name);
    // Always returns false, so each check below can record its reason and leave in one statement.
    auto bad = [&](const char* what) {
        if (why) *why = fmt::format("\"{}\" {}", name, what);
        return false;
    };
    if (it == j.end()) return bad("is missing");
    // bool has to be tested before the integral branch: std::is_integral_v<bool> is true as well,
    // and a JSON true would then be refused as not a whole number.
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) return bad("is not true or false");
    } else if constexpr (std::is_integral_v<T>) {
        // The JSON type decides, not the value: 3 passes, but 3.0 is stored as a floating-point
        // number and is refused.
        if (!it->is_number_integer()) return bad("is not a whole number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return bad("is not a text");
    }
    out = it->get<T>();
    return true;
}

// Reads a required seat and checks its range. With `allowNull` an explicit null or NO_SEAT is
// accepted as nobody; a missing field is still an error either way.
bool seatNumber(const json& j, const char* name, int& out, std::string* why, bool allowNull = false) {
    auto it = j.find(name);
    if (allowNull && it != j.end() && it->is_null()) {
        out = rules::NO_SEAT;
        return true;
    }
    if (!field(j, name, out, why)) return false;
    // Nobody's turn (a match that is over) comes as -1 as well.
    if (allowNull && out == rules::NO_SEAT) return true;
    if (out < 0 || out >= rules::NUM_SEATS) {
        if (why) *why = fmt::format("\"{}\" is not a seat", name);
        return false;
    }
    return true;
}

// For seats a message may leave out: absent, null, of another kind or out of range all give none,
// and no reason is reported.
std::optional<int> optionalSeat(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    const int s = it->get<int>();
    if (s < 0 || s >= rules::NUM_SEATS) return std::nullopt;
    return s;
}

// A negative time is raised to 0, so -50 reads as "due now" and a caller never counts down from
// below zero.
std::optional<int64_t> optionalMs(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return std::max<int64_t>(0, it->get<int64_t>());
}

// `out` is overwritten even when the text is no valid card, so use it only after a true result.
bool card(const json& j, rules::Card& out) {
    if (!j.is_string()) return false;
    out = rules::Card::parse(j.get<std::string>());
    return out.valid();
}

// Appends to `out` without clearing it, so callers pass an empty vector. After a failure it may
// already hold the cards that came before the bad one.
bool cards(const json& j, const char* name, std::vector<rules::Card>& out, std::string* why) {
    auto it = j.find(name);
    // The size is checked before any card is parsed, so a list longer than a full deck is refused
    // at once.
    if (it == j.end() || !it->is_array() || it->size() > rules::NUM_CARDS) {
        if (why) *why = fmt::format("\"{}\" is not a list of cards", name);
        return false;
    }
    for (const json& c : *it) {
        rules::Card k;
        if (!card(c, k)) {
            if (why) *why = fmt::format("\"{}\" holds something that is not a card", name);
            return false;
        }
        out.push_back(k);
    }
    return true;
}

bool pair(const json& j, const char* name, std::array<int, 2>& out, std::string* why) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
        !(*it)[1].is_number_integer()) {
        if (why) *why = fmt::format("\"{}\" is not a pair of counts", name);
        return false;
    }
    out = {(*it)[0].get<int>(), (*it)[1].get<int>()};
    return true;
}

// `out` is written only once the word is known, so a refused message leaves the caller's mode as
// it was.
bool mode(const json& j, rules::TrumpMode& out, std::string* why) {
    std::string m;
    if (!field(j, "mode", m, why)) return false;
    if (m != "cut" && m != "hide") {
        if (why) *why = fmt::format("mode \"{}\" is not known", m);
        return false;
    }
    out = m == "cut" ? rules::TrumpMode::Cut : rules::TrumpMode::Hide;
    return true;
}

// The next level this client does not know plays as the strongest it does.
ai::Level level(const json& j) {
    // Two different fallbacks: a missing level, or one that is not a text, is Classic, while a
    // text that parseLevel does not know becomes the last entry of LEVELS.
    auto it = j.find("level");
    if (it == j.end() || !it->is_string()) return ai::Level::Classic;
    return ai::parseLevel(it->get<std::string>()).value_or(ai::LEVELS.back());
}

// Counts by team, [seats 0 and 2, seats 1 and 3], told from the side of a player in seat `you`.
std::array<int, 2> ours(std::array<int, 2> byTeam, int you) {
    // Only the parity of `you` matters, as partners sit two apart: {5, 8} stays as it is for seat
    // 2 and becomes {8, 5} for seat 1.
    return you % 2 == 0 ? byTeam : std::array<int, 2>{byTeam[1], byTeam[0]};
}

template <class T>
std::array<T, rules::NUM_SEATS> turned(const std::array<T, rules::NUM_SEATS>& bySeat, int you) {
    // Moves each entry to its seat's local index. For `you` = 1, the entry of service seat 1 goes
    // to index 0 and that of seat 0 to index 3.
    std::array<T, rules::NUM_SEATS> out{};
    for (int s = 0; s < rules::NUM_SEATS; ++s)
        out[static_cast<size_t>(localSeat(s, you))] = bySeat[static_cast<size_t>(s)];
    return out;
}

int turnedSeat(int s, int you) {
    // NO_SEAT must bypass the modulo in localSeat, which would make a real seat of it: -1 with
    // `you` = 0 would come out as 3.
    return s == rules::NO_SEAT ? rules::NO_SEAT : localSeat(s, you);
}

}  // namespace

bool isEmote(const std::string& name) {
    // EMOTES holds C strings, but comparing each with a std::string compares the text, not the
    // pointers.
    return std::find(EMOTES.begin(), EMOTES.end(), name) != EMOTES.end();
}

int TableInfo::people() const {
    return static_cast<int>(std::count_if(seats.begin(), seats.end(),
                                          [](const SeatInfo& s) { return s.kind == SeatKind::Person; }));
}

std::optional<TableInfo> readTable(const json& j, std::string* why) {
    if (!j.is_object()) return std::nullopt;
    TableInfo t;
    std::string state;
    // These three are required; the fields read after them up to the seats, apart from checking
    // the state word, fall back to a default or none when absent.
    if (!field(j, "table", t.id, why) || !mode(j, t.mode, why) || !field(j, "state", state, why))
        return std::nullopt;
    t.level = level(j);
    t.isPublic = j.value("public", false);
    if (auto it = j.find("code"); it != j.end() && it->is_string()) t.code = it->get<std::string>();
    if (auto it = j.find("match"); it != j.end() && it->is_number_integer()) t.match = it->get<int>();
    static const std::pair<const char*, TableState> STATES[] = {{"waiting", TableState::Waiting},
                                                                {"playing", TableState::Playing},
                                                                {"between", TableState::Between},
                                                                {"closed", TableState::Closed}};
    auto known =
        std::find_if(std::begin(STATES), std::end(STATES), [&](auto& s) { return state == s.first; });
    if (known == std::end(STATES)) {
        if (why) *why = fmt::format("table state \"{}\" is not known", state);
        return std::nullopt;
    }
    t.state = known->second;
    t.host = optionalSeat(j, "host");
    t.you = optionalSeat(j, "you");
    t.startsInMs = optionalMs(j, "startsInMs");
    t.nextMatchInMs = optionalMs(j, "nextMatchInMs");
    auto seats = j.find("seats");
    if (seats == j.end() || !seats->is_array() || seats->size() != rules::NUM_SEATS) {
        if (why) *why = "\"seats\" is not a list of four seats";
        return std::nullopt;
    }
    for (const json& s : *seats) {
        int n = 0;
        std::string kind;
        if (!s.is_object() || !seatNumber(s, "seat", n, why) || !field(s, "kind", kind, why))
            return std::nullopt;
        // The entry's own "seat" number chooses the slot, not its position in the list, so the
        // service may list seats in any order.
        SeatInfo& seat = t.seats[static_cast<size_t>(n)];
        if (kind == "person") {
            seat.kind = SeatKind::Person;
            if (!field(s, "name", seat.name, why)) return std::nullopt;
            // Pictures run from 0 to 5, and a number outside is pulled to the nearer end: 9
            // becomes 5, -2 becomes 0.
            seat.picture = std::clamp(s.value("picture", 0), 0, 5);
            seat.connected = s.value("connected", true);
            seat.standIn = s.value("standIn", false);
        } else if (kind == "computer") {
            seat.kind = SeatKind::Computer;
        } else if (kind != "empty") {
            if (why) *why = fmt::format("seat kind \"{}\" is not known", kind);
            return std::nullopt;
        }
        // Read for every kind of seat; one that names no level gets Classic.
        seat.level = level(s);
    }
    return t;
}

std::optional<TurnInfo> readTurn(const json& j, std::string* why) {
    if (!j.is_object()) return std::nullopt;
    TurnInfo t;
    std::string action;
    if (!seatNumber(j, "seat", t.seat, why) || !field(j, "action", action, why)) return std::nullopt;
    if (action != "hide" && action != "play") {
        if (why) *why = fmt::format("action \"{}\" is not known", action);
        return std::nullopt;
    }
    t.hide = action == "hide";
    t.timeMs = optionalMs(j, "timeMs");
    // The list may be absent, and `cards` then stays empty, but a list that is present and
    // malformed refuses the whole turn.
    if (j.contains("cards") && !cards(j, "cards", t.cards, why)) return std::nullopt;
    return t;
}

std::optional<rules::Observation> readObservation(const json& j, int seat, std::string* why) {
    if (!j.is_object()) return std::nullopt;
    rules::Observation o;
    // The seat comes from the caller, as the observation's JSON is not asked for it. Everything
    // read below stays in service numbering until toLocal.
    o.seat = seat;
    std::vector<rules::Card> hand, legal;
    // Only "turn" may be null here; "first" has to name a real seat.
    if (!mode(j, o.mode, why) || !seatNumber(j, "first", o.firstSeat, why) ||
        !seatNumber(j, "turn", o.turn, why, true) || !cards(j, "hand", hand, why) ||
        !cards(j, "legal", legal, why) || !field(j, "tricksPlayed", o.tricksPlayed, why) ||
        !pair(j, "tricks", o.tricks, why) || !pair(j, "tens", o.tens, why))
        return std::nullopt;
    for (rules::Card c : hand) o.hand.push_back(c);
    for (rules::Card c : legal) o.legal.add(c);
    // A missing trick becomes an empty object, which the next check refuses for its missing
    // leader. Between tricks the service must therefore still send a leader with an empty card
    // list.
    const json& trick = j.value("trick", json::object());
    std::vector<rules::Card> trickCards;
    if (!trick.is_object() || !seatNumber(trick, "leader", o.trick.leader, why) ||
        !cards(trick, "cards", trickCards, why) || trickCards.size() > 4)
        return std::nullopt;
    // Cards are stored in the order listed, starting from the leader, not by seat. The limit of 4
    // checked above keeps `size` inside the array.
    for (rules::Card c : trickCards) o.trick.cards[static_cast<size_t>(o.trick.size++)] = c;
    // The play log may be absent, but one bad entry refuses the whole observation, since skipping
    // it would shift every later play into the wrong trick position.
    if (auto plays = j.find("plays"); plays != j.end() && plays->is_array()) {
        for (const json& p : *plays) {
            rules::Play play;
            if (!p.is_object() || !seatNumber(p, "seat", play.seat, why) ||
                !card(p.value("card", json()), play.card)) {
                if (why) *why = "\"plays\" holds something that is not a play";
                return std::nullopt;
            }
            o.plays.push_back(play);
        }
    }
    if (auto t = j.find("trump"); t != j.end() && t->is_string() && t->get<std::string>().size() == 1) {
        // The letter's position is cast straight to Suit, so this string has to keep the order of
        // that enum. An unknown letter leaves trump at its default.
        const auto at = std::string("DCHS").find(t->get<std::string>()[0]);
        if (at != std::string::npos) o.trump = static_cast<rules::Suit>(at);
    }
    if (auto h = optionalSeat(j, "hiddenBy")) o.hiddenOwner = *h;
    // The result is not checked: an absent or unreadable hidden card does not refuse the
    // observation.
    if (auto h = j.find("hidden"); h != j.end()) card(*h, o.hiddenCard);
    o.revealed = j.value("revealed", false);
    if (o.revealed) {
        // The service does not say at which card it came up: the first card that did not follow suit,
        // or the hidden card itself, was that card's turn.
        for (int i = 0; i < o.plays.size() && o.revealedAt < 0; ++i) {
            // i - i % 4 is the index of the card that led the trick: play 6 belongs to the trick
            // led by play 4. This holds only while the log starts at the first card of the match
            // and has no gaps.
            const rules::Play lead = o.plays[i - i % 4];
            if (o.plays[i].card.suit() != lead.card.suit() || o.plays[i].card == o.hiddenCard)
                o.revealedAt = i;
        }
    }
    // Taken only as a list of exactly four, otherwise the defaults stay; an entry that is not a
    // whole number counts as 0.
    if (auto sizes = j.find("handSizes"); sizes != j.end() && sizes->is_array() && sizes->size() == 4)
        for (size_t s = 0; s < 4; ++s)
            o.handSizes[s] = (*sizes)[s].is_number_integer() ? (*sizes)[s].get<int>() : 0;
    return o;
}

std::optional<StateInfo> readState(const json& j, std::string* why) {
    if (!j.is_object()) return std::nullopt;
    StateInfo s;
    if (!field(j, "table", s.table, why)) return std::nullopt;
    s.seq = j.value("seq", int64_t{0});
    s.match = j.value("match", 0);
    // The view is required: when missing it is passed as null, which readTable refuses, and the
    // whole state with it.
    auto view = readTable(j.value("view", json()), why);
    if (!view) return std::nullopt;
    s.view = *view;
    // An observation can only be read for a known seat, so the view has to be read first. For a
    // watcher, whose view has no `you`, it is skipped without an error.
    if (auto o = j.find("observation"); o != j.end() && o->is_object() && s.view.you) {
        s.observation = readObservation(*o, *s.view.you, why);
        if (!s.observation) return std::nullopt;
        // "over" sits inside the observation's JSON, not at the top level of the state, so it
        // stays false when no observation is read.
        s.over = o->value("over", false);
    }
    if (auto t = j.find("turn"); t != j.end() && t->is_object()) {
        s.turn = readTurn(*t, why);
        if (!s.turn) return std::nullopt;
    }
    return s;
}

ErrorInfo readError(const json& j) {
    // Cannot fail: whatever is absent or not a text stays empty, so even a malformed error message
    // yields something to handle.
    ErrorInfo e;
    if (!j.is_object()) return e;
    if (auto it = j.find("code"); it != j.end() && it->is_string()) e.code = it->get<std::string>();
    if (auto it = j.find("message"); it != j.end() && it->is_string()) e.message = it->get<std::string>();
    if (auto it = j.find("re"); it != j.end() && it->is_string()) e.re = it->get<std::string>();
    return e;
}

match::Event toLocal(const match::Event& e, int you) {
    return std::visit(
        [you](auto ev) -> match::Event {
            using T = decltype(ev);
            if constexpr (std::is_same_v<T, match::FirstTurnDrawn>) {
                ev.cards = turned(ev.cards, you);
                ev.passedOver = turned(ev.passedOver, you);
                ev.first = turnedSeat(ev.first, you);
            } else if constexpr (std::is_same_v<T, match::Dealt>) {
                ev.hands = turned(ev.hands, you);
                ev.first = turnedSeat(ev.first, you);
            } else if constexpr (std::is_same_v<T, match::Hidden>) {
                ev.seat = turnedSeat(ev.seat, you);
            } else if constexpr (std::is_same_v<T, match::Revealed>) {
                ev.owner = turnedSeat(ev.owner, you);
            } else if constexpr (std::is_same_v<T, match::Played>) {
                ev.seat = turnedSeat(ev.seat, you);
            } else if constexpr (std::is_same_v<T, match::TrickTaken>) {
                ev.trick.leader = turnedSeat(ev.trick.leader, you);
                ev.winner = turnedSeat(ev.winner, you);
                ev.tricks = ours(ev.tricks, you);
                ev.teamTens = ours(ev.teamTens, you);
            } else if constexpr (std::is_same_v<T, match::MatchOver>) {
                // The service's flag is told for the team of seats 0 and 2, so it is flipped for a
                // player in seat 1 or 3.
                if (you % 2 != 0) ev.ourTeamWon = !ev.ourTeamWon;
                ev.tricks = ours(ev.tricks, you);
                ev.tens = ours(ev.tens, you);
            } else {  // Staked, Credited
                // A new event type without its own branch lands here: it compiles only if it has a
                // `seat`, and any other seats or team counts in it would stay unturned.
                ev.seat = turnedSeat(ev.seat, you);
            }
            return ev;
        },
        e);
}

rules::Observation toLocal(const rules::Observation& o, int you) {
    // Starting from a copy carries over what does not depend on seats, such as the hand, the legal
    // cards and trump. A new field that holds a seat or counts by team has to be turned below.
    rules::Observation out = o;
    out.seat = turnedSeat(o.seat, you);
    out.firstSeat = turnedSeat(o.firstSeat, you);
    out.turn = turnedSeat(o.turn, you);
    out.trick.leader = turnedSeat(o.trick.leader, you);
    // The copy already holds the plays in service seats, so the log is emptied before the turned
    // ones are appended; otherwise each play would appear twice.
    out.plays = rules::PlayLog();
    for (rules::Play p : o.plays) out.plays.push_back({turnedSeat(p.seat, you), p.card});
    out.hiddenOwner = turnedSeat(o.hiddenOwner, you);
    out.handSizes = turned(o.handSizes, you);
    out.tricks = ours(o.tricks, you);
    out.tens = ours(o.tens, you);
    return out;
}

}  // namespace online
