/*
 * Plays a table's stored events again through a fresh match::Driver built from the stored seeds
 * and compares them one by one. Stored hides and plays are handed to the driver as actions; deals,
 * reveals, tricks and results must come out of the driver by itself. What the driver makes waits
 * in a queue until the stored record reaches it, and chip events are left out on both sides. The
 * first difference ends the run with a problem text, while the lines and counts gathered so far
 * stay in the report.
 */
#include "server/table_replay.h"

#include <fmt/format.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "server/table_match.h"

namespace mindi::table {

namespace {

using nlohmann::json;

// Filters both sides of the comparison: the stored events and the ones the replay makes. Filtering
// only one side would shift the queue and report a mismatch.
bool isChips(const match::Event& e) {
    return std::holds_alternative<match::Staked>(e) || std::holds_alternative<match::Credited>(e);
}

std::string handText(const rules::Hand& hand) {
    std::string out;
    for (rules::Card c : hand) out += (out.empty() ? "" : " ") + c.name();
    return out;
}

// std::visit needs a call operator for every alternative of match::Event, so a new event type does
// not compile until it gets its text here.
std::string describe(const match::Event& e) {
    struct Describe {
        std::string operator()(const match::FirstTurnDrawn& d) const {
            std::string cards;
            for (rules::Card c : d.cards) cards += (cards.empty() ? "" : " ") + c.name();
            return fmt::format("first-turn draw {}: seat {} leads", cards, d.first);
        }
        std::string operator()(const match::Dealt& d) const {
            std::string hands;
            for (int s = 0; s < rules::NUM_SEATS; ++s)
                hands += fmt::format("{}seat {}: {}", s ? " | " : "", s,
                                     handText(d.hands[static_cast<std::size_t>(s)]));
            return fmt::format("dealt, seat {} first: {}", d.first, hands);
        }
        std::string operator()(const match::Hidden& h) const {
            return fmt::format("seat {} hides {}", h.seat, h.card.name());
        }
        std::string operator()(const match::Revealed& r) const {
            return fmt::format("seat {}'s hidden {} turned up", r.owner, r.card.name());
        }
        std::string operator()(const match::Played& p) const {
            return fmt::format("seat {} plays {}{}", p.seat, p.card.name(), p.trumpSet ? " (trump)" : "");
        }
        std::string operator()(const match::TrickTaken& t) const {
            return fmt::format("trick {} to seat {} with {}, {} ten{}", t.tricksPlayed, t.winner,
                               t.winningCard.name(), t.tens, t.tens == 1 ? "" : "s");
        }
        std::string operator()(const match::MatchOver& o) const {
            return fmt::format("match over: seats {} won; tricks {}-{}, tens {}-{}",
                               o.ourTeamWon ? "0 and 2" : "1 and 3", o.tricks[0], o.tricks[1], o.tens[0],
                               o.tens[1]);
        }
        std::string operator()(const match::Staked& s) const {
            return fmt::format("seat {} stakes {}", s.seat, s.amount);
        }
        std::string operator()(const match::Credited& c) const {
            return fmt::format("seat {} is paid {}", c.seat, c.amount);
        }
    };
    return std::visit(Describe{}, e);
}

}  // namespace

// The events must come in the order they were made, because each one is matched against the front
// of the driver's queue and actions change the driver's state.
ReplayReport replayTable(const TableRow& row, const std::vector<StoredEvent>& stored) {
    ReplayReport report;
    // With exceptions turned off, text that is not JSON gives a discarded value; is_object() is
    // then false and the setup counts as unreadable.
    const json setupJson = json::parse(row.mSetup, nullptr, false);
    const std::optional<MatchSetup> setup = setupJson.is_object() && setupJson.contains("match")
                                                ? MatchSetup::fromJson(setupJson["match"])
                                                : std::nullopt;
    if (!setup) {
        // Without a setup, an empty record has nothing to contradict and counts as the same;
        // events without a readable setup are a failure.
        report.mProblem = stored.empty() ? "the table has not dealt yet" : "the table's setup cannot be read";
        report.mSame = stored.empty();
        return report;
    }
    // Every seat a person, as at the server: the replay is told each action and must make the rest.
    match::DriverSetup d;
    d.mode = setup->mMode;
    d.seed = setup->mSeed;
    d.decisionSeed = setup->mDecisionSeed;
    for (auto& seat : d.seats) seat = match::SeatControl{true, setup->mLevel};
    match::Driver driver(d);
    std::deque<match::Event> made;
    std::vector<match::Event> out;
    // Moves the new events to the end of the queue and empties the buffer, so the next driver call
    // does not bring moved-from events in again.
    auto take = [&] {
        for (match::Event& e : out)
            if (!isChips(e)) made.push_back(std::move(e));
        out.clear();
    };
    for (const StoredEvent& s : stored) {
        std::string why;
        const json body = json::parse(s.mBody, nullptr, false);
        const std::optional<match::Event> event = match::eventFromJson(body, &why);
        if (!event) {
            report.mProblem = fmt::format("event {} cannot be read: {}", s.mSeq, why);
            return report;
        }
        if (isChips(*event)) continue;  // the ledger's part; the replay plays for no chips
        // An action is applied only when nothing the driver made is still unmatched. Otherwise it
        // is skipped, and the comparison below sets it against the waiting event.
        if (const auto* hidden = std::get_if<match::Hidden>(&*event); hidden && made.empty()) {
            // A hide the computer drew at random is drawn again from the table's source, and must come out
            // the same; any other action is the one stored, with its reasons.
            rules::Card card = hidden->card;
            match::Decision why = hidden->decision;
            if (why.random) card = driver.computerChoice(hidden->seat, &why);
            // The cards are compared first, so a redraw that gives another card never reaches the
            // driver.
            if (card != hidden->card || driver.hide(hidden->seat, card, out, why) != match::Refusal::None) {
                report.mProblem =
                    fmt::format("event {}: the hide of {} does not come again", s.mSeq, hidden->card.name());
                return report;
            }
        } else if (const auto* played = std::get_if<match::Played>(&*event); played && made.empty()) {
            const match::Refusal r = driver.play(played->seat, played->card, out, played->decision);
            if (r != match::Refusal::None) {
                report.mProblem = fmt::format("event {}: seat {} may not play {} ({})", s.mSeq, played->seat,
                                              played->card.name(), match::refusalName(r));
                return report;
            }
        }
        take();
        // Steps the driver until it makes an event that is not about chips, or waits for something
        // other than Advance or NextMatch. A step that makes only chip events leaves the queue
        // empty and the loop goes on. After a match's last event, the next stored one finds the
        // queue empty, so the next match is started here before advancing.
        while (made.empty()) {
            const match::Wait w = driver.waitingFor();
            if (w.kind == match::WaitKind::NextMatch) {
                driver.nextMatch();
            } else if (w.kind != match::WaitKind::Advance) {
                break;
            }
            driver.advance(out);
            take();
        }
        // An empty queue means the driver is waiting for an action that the record does not have
        // at this point.
        if (made.empty() || !(made.front() == *event)) {
            report.mProblem = fmt::format("event {} ({}) is not what the seed and the actions make{}", s.mSeq,
                                          s.mKind, made.empty() ? "" : ": " + describe(made.front()));
            return report;
        }
        // Takes off just the one event that matched. If a play made both the card and the trick,
        // the card is matched now and the trick waits for the next stored event.
        made.pop_front();
        if (std::holds_alternative<match::Dealt>(*event)) {
            ++report.mMatches;
            report.mLines.push_back(fmt::format("match {} ({} mode)", s.mMatchNo, modeName(setup->mMode)));
        }
        if (std::holds_alternative<match::Played>(*event)) ++report.mCards;
        report.mLines.push_back("  " + describe(*event));
        // The driver's own steps that follow an action (a reveal, the trick) come with it.
        out.clear();
    }
    // Reached once every stored event has matched. Events still waiting in the queue are not
    // looked at, so a record that ends in the middle of a match also counts as the same.
    report.mSame = true;
    return report;
}

}  // namespace mindi::table
