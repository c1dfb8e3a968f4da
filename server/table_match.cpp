/*
 * Puts moves to the match driver and turns what the driver does into events for the table. A
 * person's move and a computer's choice end in the same driver calls, and after an accepted one
 * settle() lets the driver take its own steps. The driver appends its events to mPending, and
 * takeEvents() converts and empties that list, so a caller acts first and then collects. A stored
 * setup and the full events are what rebuild() needs to bring a match back. The remaining queries
 * read the driver's state and change nothing.
 */
#include "server/table_match.h"

#include <fmt/format.h>

namespace mindi::table {

namespace {

using nlohmann::json;

json cardsJson(const rules::Hand& hand) {
    json out = json::array();
    for (rules::Card c : hand) out.push_back(c.name());
    return out;
}

// A card that is not valid, as when nothing is hidden, becomes null instead of a name.
json cardJson(rules::Card c) {
    return c.valid() ? json(c.name()) : json(nullptr);
}

MatchEvent::Pause pauseOf(const match::Event& e) {
    if (std::holds_alternative<match::TrickTaken>(e)) return MatchEvent::Pause::Trick;
    if (std::holds_alternative<match::Dealt>(e)) return MatchEvent::Pause::Deal;
    if (std::holds_alternative<match::FirstTurnDrawn>(e)) return MatchEvent::Pause::Draw;
    return MatchEvent::Pause::None;
}

}  // namespace

// Several refusals share one code, so the client cannot tell them apart. None is not a refusal and
// would come out as Internal, which is why callers test for it first. The switch has no default,
// so compilers that warn of unhandled enumerators point at a new one.
ErrorCode refusalCode(match::Refusal refusal) {
    switch (refusal) {
        case match::Refusal::NotYourTurn:
        case match::Refusal::NotAPerson:
        case match::Refusal::PlayNotDue:
            return ErrorCode::NotYourTurn;
        case match::Refusal::HideNotDue:
            return ErrorCode::HideNotDue;
        case match::Refusal::NotInHand:
            return ErrorCode::NotInHand;
        case match::Refusal::IllegalCard:
            return ErrorCode::IllegalCard;
        case match::Refusal::MatchOver:
        case match::Refusal::NotOver:
            return ErrorCode::MatchOver;
        case match::Refusal::None:
            break;
    }
    return ErrorCode::Internal;
}

json MatchSetup::toJson() const {
    // Seeds as text: JSON readers in browsers lose the low bits of a 64-bit number.
    return {{"mode", modeName(mMode)},
            {"seed", std::to_string(mSeed)},
            {"decisionSeed", std::to_string(mDecisionSeed)},
            {"level", levelWireName(mLevel)}};
}

// Reads what toJson() writes. A missing or unknown mode or level is refused instead of falling
// back to the defaults, since a match rebuilt under another setup would not be the one stored.
std::optional<MatchSetup> MatchSetup::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    MatchSetup s;
    const std::string mode = j.value("mode", "");
    if (mode != "cut" && mode != "hide") return std::nullopt;
    s.mMode = mode == "hide" ? rules::TrumpMode::Hide : rules::TrumpMode::Cut;
    try {
        // A missing seed reads as "", on which stoull throws, as it does on a number too large for
        // 64 bits; both end as no setup.
        s.mSeed = std::stoull(j.value("seed", ""));
        s.mDecisionSeed = std::stoull(j.value("decisionSeed", ""));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string level = j.value("level", "");
    bool known = false;
    // Compared through levelWireName(), the function toJson() writes with, so the two directions
    // cannot drift apart.
    for (ai::Level l : ai::LEVELS) {
        if (levelWireName(l) == level) {
            s.mLevel = l;
            known = true;
        }
    }
    if (!known) return std::nullopt;
    return s;
}

// Shared by a new match and a rebuild, which have to start the driver from the same values. The
// `true` marks the seat as a person; the level is still set, because the driver uses it when asked
// for a computer's choice.
match::DriverSetup TableMatch::driverSetup(const MatchSetup& setup) {
    match::DriverSetup d;
    d.mode = setup.mMode;
    d.seed = setup.mSeed;
    d.decisionSeed = setup.mDecisionSeed;
    for (auto& seat : d.seats) seat = match::SeatControl{true, setup.mLevel};
    return d;
}

TableMatch::TableMatch(const MatchSetup& setup, match::ChipsAccount* chips)
    : mSetup(setup), mDriver(driverSetup(setup)) {
    // The account has to be in place before settle(), which takes the stake.
    mDriver.setChips(chips);
    settle();
}

// Only for rebuild(), which settles afterwards. The account is attached to a driver already
// rebuilt, so going through the stored events moves no chips in it.
TableMatch::TableMatch(const MatchSetup& setup, match::Driver driver, match::ChipsAccount* chips)
    : mSetup(setup), mDriver(std::move(driver)) {
    mDriver.setChips(chips);
}

// Gives null if an event cannot be read or the events do not make a match. An unreadable one is
// named by its index from 0, as in "event 3: ...".
std::unique_ptr<TableMatch> TableMatch::rebuild(const MatchSetup& setup, match::ChipsAccount* chips,
                                                const std::vector<json>& stored, std::string* why) {
    std::vector<match::Event> events;
    events.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::string problem;
        std::optional<match::Event> e = match::eventFromJson(stored[i], &problem);
        if (!e) {
            if (why) *why = fmt::format("event {}: {}", i, problem);
            return nullptr;
        }
        events.push_back(std::move(*e));
    }
    std::optional<match::Driver> driver = match::Driver::rebuild(driverSetup(setup), events, why);
    if (!driver) return nullptr;
    // make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<TableMatch> table(new TableMatch(setup, std::move(*driver), chips));
    // Only the driver's own steps can be due (a reveal before a card, say); the chips were paid already,
    // so a stake that is due again is not taken: a rebuild never stops between the stake and the deal.
    table->settle();
    return table;
}

// Does nothing while a seat has to act or when the match is over. The next match is a wait of its
// own kind, so it never starts from here but only through nextMatch().
void TableMatch::settle() {
    if (mDriver.waitingFor().kind == match::WaitKind::Advance) mDriver.advance(mPending);
}

// Both waits without a seat to act come back as None with NO_SEAT. After settle() that normally
// means the match is over.
MatchWait TableMatch::waiting() const {
    const match::Wait w = mDriver.waitingFor();
    switch (w.kind) {
        case match::WaitKind::Hide:
            return {MatchWait::Action::Hide, w.seat};
        case match::WaitKind::Play:
            return {MatchWait::Action::Play, w.seat};
        case match::WaitKind::Advance:
        case match::WaitKind::NextMatch:
            break;
    }
    return {};
}

std::optional<ErrorCode> TableMatch::hide(rules::Seat seat, rules::Card card) {
    const match::Refusal r = mDriver.hide(seat, card, mPending);
    if (r != match::Refusal::None) return refusalCode(r);
    // An accepted card can leave steps for the driver to take. Without this call waiting() would
    // report no action and the table would have nobody to ask.
    settle();
    return std::nullopt;
}

std::optional<ErrorCode> TableMatch::play(rules::Seat seat, rules::Card card) {
    const match::Refusal r = mDriver.play(seat, card, mPending);
    if (r != match::Refusal::None) return refusalCode(r);
    settle();
    return std::nullopt;
}

// Does nothing if the match is not waiting for this seat. The choice is made on the table's own
// driver, at once and on the calling thread, unlike decider().
void TableMatch::actFor(rules::Seat seat) {
    const MatchWait w = waiting();
    if (w.mSeat != seat || w.mAction == MatchWait::Action::None) return;
    Choice choice;
    choice.mCard = mDriver.computerChoice(seat, &choice.mWhy);
    apply(seat, choice);
}

bool TableMatch::decidesAway(rules::Seat seat) const {
    return seat >= 0 && seat < rules::NUM_SEATS && mDriver.seat(seat).level != ai::Level::Classic;
}

// Unlike decidesAway() this checks no range, so the seat must be a real one.
ai::Level TableMatch::levelOf(rules::Seat seat) const {
    return mDriver.seat(seat).level;
}

std::function<TableMatch::Choice()> TableMatch::decider(rules::Seat seat, ai::Level level) const {
    // A copy of the driver (a few KiB): the thread that thinks touches nothing of the table's.
    match::Driver driver = mDriver;
    if (driver.seat(seat).level != level)
        driver.setSeat(seat, match::SeatControl{driver.seat(seat).person, level});
    // The lambda owns its driver and is mutable so that the choice may change that copy. The
    // result reaches the table only through apply().
    return [driver = std::move(driver), seat]() mutable {
        Choice choice;
        choice.mCard = driver.computerChoice(seat, &choice.mWhy);
        return choice;
    };
}

// The table may have moved on while the choice was being made, so the seat and the due action are
// checked again here, and the driver still judges the card. False means no card was played and the
// caller has to go on without it.
bool TableMatch::apply(rules::Seat seat, const Choice& choice) {
    const MatchWait w = waiting();
    if (w.mSeat != seat || w.mAction == MatchWait::Action::None || !choice.mCard.valid()) return false;
    // Played with the computer's reasons, so the record says whose choice the card was.
    const match::Refusal r = w.mAction == MatchWait::Action::Hide
                                 ? mDriver.hide(seat, choice.mCard, mPending, choice.mWhy)
                                 : mDriver.play(seat, choice.mCard, mPending, choice.mWhy);
    if (r != match::Refusal::None) return false;
    settle();
    return true;
}

// A driver that refuses, because the match is not over, leaves everything as it was.
void TableMatch::nextMatch() {
    if (mDriver.nextMatch() == match::Refusal::None) settle();
}

bool TableMatch::over() const {
    return mDriver.waitingFor().kind == match::WaitKind::NextMatch;
}

// Also false when there is no match state, so ask only once over() holds.
bool TableMatch::firstTeamWon() const {
    const rules::MatchState* m = mDriver.state();
    return m && m->ourTeamWon();
}

std::vector<MatchEvent> TableMatch::takeEvents() {
    std::vector<MatchEvent> out;
    out.reserve(mPending.size());
    for (const match::Event& e : mPending) {
        MatchEvent m;
        m.mKind = match::eventName(e);
        m.mPause = pauseOf(e);
        m.mFull = match::toJson(e);
        // Each view is asked of the driver separately. An event a seat may not know leaves its
        // entry empty; the full form is not used in its place.
        for (rules::Seat s = 0; s < rules::NUM_SEATS; ++s) {
            if (auto view = match::viewFor(e, s))
                m.mSeats[static_cast<std::size_t>(s)] = match::toJson(*view);
        }
        if (auto view = match::viewFor(e, rules::NO_SEAT)) m.mPublic = match::toJson(*view);
        if (const auto* staked = std::get_if<match::Staked>(&e)) m.mStakeOf = staked->seat;
        // Credits for other reasons leave mPrizeOf unset.
        if (const auto* credited = std::get_if<match::Credited>(&e);
            credited && credited->reason == match::CreditReason::Prize)
            m.mPrizeOf = credited->seat;
        out.push_back(std::move(m));
    }
    // Each event is handed out once; a second call without a move between them returns an empty
    // list.
    mPending.clear();
    return out;
}

// Empty without a match, for a seat out of range and for a seat that is not to act. While a hide
// is due the whole hand is offered, otherwise just the legal cards.
json TableMatch::choices(rules::Seat seat) const {
    json out = json::array();
    const rules::MatchState* m = mDriver.state();
    if (!m || seat < 0 || seat >= rules::NUM_SEATS) return out;
    const MatchWait w = waiting();
    if (w.mSeat != seat) return out;
    const rules::CardSet cards = w.mAction == MatchWait::Action::Hide ? m->hand(seat) : m->legalCards(seat);
    for (rules::Card c : cards) out.push_back(c.name());
    return out;
}

json TableMatch::observation(rules::Seat seat) const {
    const rules::MatchState* m = mDriver.state();
    if (!m) return nullptr;
    // A spectator's view is any seat's with the secrets taken out.
    const rules::Observation o = m->observe(seat == rules::NO_SEAT ? rules::YOU : seat);
    json trick = json::array();
    // Only the first `size` entries of the array belong to the trick on the table.
    for (int i = 0; i < o.trick.size; ++i) trick.push_back(o.trick.cards[static_cast<std::size_t>(i)].name());
    json plays = json::array();
    for (const rules::Play p : o.plays) plays.push_back({{"seat", p.seat}, {"card", p.card.name()}});
    // The fields here go to players and spectators alike, so nothing secret belongs among them.
    // The trump's letter is picked by the suit's number, so "DCHS" has to keep the order of
    // rules::Suit: number 2 gives "H".
    json out = {
        {"mode", modeName(o.mode)},
        {"first", o.firstSeat},
        {"turn", o.turn},
        {"trick", {{"leader", o.trick.leader}, {"cards", std::move(trick)}}},
        {"plays", std::move(plays)},
        {"trump", o.trump == rules::Suit::None ? json(nullptr)
                                               : json(std::string(1, "DCHS"[static_cast<int>(o.trump)]))},
        {"hiddenBy", o.hiddenOwner == rules::NO_SEAT ? json(nullptr) : json(o.hiddenOwner)},
        {"revealed", o.revealed},
        {"handSizes", o.handSizes},
        {"tricksPlayed", o.tricksPlayed},
        {"tricks", o.tricks},
        {"tens", o.tens},
        {"over", m->over()}};
    // The observation was made through one seat's eyes, so its hand and legal cards are replaced
    // by empty lists, and the hidden card shows only once revealed. A further field private to a
    // seat would have to be blanked here too.
    if (seat == rules::NO_SEAT) {
        out["hand"] = json::array();
        out["hidden"] = o.revealed ? cardJson(o.hiddenCard) : json(nullptr);
        out["legal"] = json::array();
    } else {
        out["hand"] = cardsJson(o.hand);
        out["hidden"] = cardJson(o.hiddenCard);  // the seat's own, or turned up for all
        json legal = json::array();
        for (rules::Card c : o.legal) legal.push_back(c.name());
        out["legal"] = std::move(legal);
    }
    return out;
}

}  // namespace mindi::table
