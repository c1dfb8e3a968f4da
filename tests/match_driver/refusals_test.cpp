// A person's action that does not fit is refused with its reason and changes nothing: no event,
// the same wait, the same position, no draw.
#include <gtest/gtest.h>

#include <functional>

#include "match/driver.h"

using namespace rules;
using match::Driver;
using match::Event;
using match::Refusal;
using match::WaitKind;

namespace {

// Makes a setup in which `persons`, indexed by seat, says who is a person; the other seats are
// played by the computer.
match::DriverSetup setupOf(TrumpMode mode, std::array<bool, NUM_SEATS> persons, uint64_t seed) {
    match::DriverSetup s;
    s.mode = mode;
    s.seed = seed;
    for (Seat p = 0; p < NUM_SEATS; ++p) s.seats[static_cast<size_t>(p)] = {persons[static_cast<size_t>(p)]};
    return s;
}

// Plays on (people play their lowest legal card) until `stop` says the driver stands where the
// case needs it, or the table has played a few matches.
bool playUntil(Driver& d, const std::function<bool(const Driver&)>& stop) {
    // Events on the way are gathered but not looked at; only the position reached matters.
    std::vector<Event> out;
    // The cap makes a position that this seed does not lead to end in false instead of a loop
    // without end.
    for (int steps = 0; steps < 2000; ++steps) {
        // Asked before anything is done, so a brand-new driver can already be the wanted position,
        // as in the case before the deal.
        if (stop(d)) return true;
        // The wait is read once per step, so at most one of the actions below runs, even though
        // each changes what the driver waits for next.
        const match::Wait w = d.waitingFor();
        if (w.kind == WaitKind::Advance) d.advance(out);
        if (w.kind == WaitKind::NextMatch) d.nextMatch();
        // Any held card will do for the hide; taking the first keeps the run the same for the same
        // seed.
        if (w.kind == WaitKind::Hide) d.hide(w.seat, d.state()->handInOrder(w.seat)[0], out);
        if (w.kind == WaitKind::Play) d.play(w.seat, d.state()->legalCards(w.seat).first(), out);
    }
    return false;
}

// Compares kind and seat together, so a wait of the right kind for another seat does not count.
bool waits(const Driver& d, WaitKind kind, Seat seat) {
    return d.waitingFor() == match::Wait{kind, seat};
}

// One refusal to provoke: how to seat the table, when to stop, what to try there and which reason
// must come back.
struct Case {
    const char* name;
    TrumpMode mode;
    std::array<bool, NUM_SEATS> persons;
    // May be asked before the first deal, when state() is null, so a predicate that reads the
    // state must check it first.
    std::function<bool(const Driver&)> position;
    // The action tried there: returns its refusal.
    std::function<Refusal(Driver&, std::vector<Event>&)> action;
    Refusal expected;
};

// The first card of the full pack that the seat lacks. Needs a dealt match, as it reads the state
// without a check.
Card notHeld(const Driver& d, Seat s) {
    return (CardSet::all() - d.state()->hand(s)).first();
}

}  // namespace

TEST(DriverRefusals, EachActionThatDoesNotFitIsRefusedAndChangesNothing) {
    const auto yourTurn = [](const Driver& d) { return waits(d, WaitKind::Play, YOU); };
    const std::vector<Case> cases = {
        {"a computer seat's card",
         TrumpMode::Cut,
         {true, false, false, false},
         [](const Driver& d) {
             // The null check must come first. Waiting for Advance at LEFT's turn means the driver
             // itself is about to play that seat.
             return d.state() && d.state()->turn() == LEFT && d.waitingFor().kind == WaitKind::Advance;
         },
         [](Driver& d, std::vector<Event>& out) {
             // The card is legal, so the only thing wrong is who asks.
             return d.play(LEFT, d.state()->legalCards(LEFT).first(), out);
         },
         Refusal::NotAPerson},
        {"another person's turn",
         TrumpMode::Cut,
         {true, false, true, false},
         yourTurn,
         [](Driver& d, std::vector<Event>& out) { return d.play(TOP, d.state()->hand(TOP).first(), out); },
         Refusal::NotYourTurn},
        {"before the deal",
         TrumpMode::Cut,
         {true, false, false, false},
         [](const Driver& d) { return d.state() == nullptr; },
         [](Driver& d, std::vector<Event>& out) { return d.play(YOU, Card(Suit::Spade, ACE), out); },
         Refusal::NotYourTurn},
        {"a card not held",
         TrumpMode::Cut,
         {true, false, false, false},
         yourTurn,
         [](Driver& d, std::vector<Event>& out) { return d.play(YOU, notHeld(d, YOU), out); },
         Refusal::NotInHand},
        {"no card at all",
         TrumpMode::Cut,
         {true, false, false, false},
         yourTurn,
         [](Driver& d, std::vector<Event>& out) { return d.play(YOU, Card(), out); },
         Refusal::NotInHand},
        {"not following suit",
         TrumpMode::Cut,
         {true, false, false, false},
         [](const Driver& d) {
             // Tested first because it also rules out the time before the deal, when there is no
             // state to read a hand from.
             if (!waits(d, WaitKind::Play, YOU)) return false;
             const CardSet hand = d.state()->hand(YOU);
             // True when some held card is not allowed, as with spades led and both spades and
             // hearts in hand; a hand that may play anything gives an empty difference.
             return !(hand - d.state()->legalCards(YOU)).empty();
         },
         [](Driver& d, std::vector<Event>& out) {
             return d.play(YOU, (d.state()->hand(YOU) - d.state()->legalCards(YOU)).first(), out);
         },
         Refusal::IllegalCard},
        {"a hide in CUT MODE",
         TrumpMode::Cut,
         {true, false, false, false},
         yourTurn,
         [](Driver& d, std::vector<Event>& out) { return d.hide(YOU, d.state()->hand(YOU).first(), out); },
         Refusal::HideNotDue},
        {"the next match while one is played",
         TrumpMode::Cut,
         {true, false, false, false},
         yourTurn,
         [](Driver& d, std::vector<Event>&) { return d.nextMatch(); },
         Refusal::NotOver},
        {"a seat that is not there",
         TrumpMode::Cut,
         {true, false, false, false},
         yourTurn,
         [](Driver& d, std::vector<Event>& out) { return d.play(7, d.state()->hand(YOU).first(), out); },
         Refusal::NotYourTurn},
        {"a card before the hide",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) { return d.waitingFor().kind == WaitKind::Hide; },
         [](Driver& d, std::vector<Event>& out) {
             // The leader is the seat waited for, so the refusal is about the missing hide and not
             // about the turn.
             const Seat first = d.waitingFor().seat;
             return d.play(first, d.state()->hand(first).first(), out);
         },
         Refusal::PlayNotDue},
        {"another seat's card before the hide",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) { return d.waitingFor().kind == WaitKind::Hide; },
         [](Driver& d, std::vector<Event>& out) {
             // Same moment as the case before, but from a seat that is not waited for: the wrong
             // seat is reported ahead of the missing hide.
             const Seat other = nextSeat(d.waitingFor().seat);
             return d.play(other, d.state()->hand(other).first(), out);
         },
         Refusal::NotYourTurn},
        {"a hide by a seat that does not lead",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) { return d.waitingFor().kind == WaitKind::Hide; },
         [](Driver& d, std::vector<Event>& out) {
             // The card is really in that seat's hand, so only the seat is at fault.
             const Seat other = nextSeat(d.waitingFor().seat);
             return d.hide(other, d.state()->hand(other).first(), out);
         },
         Refusal::HideNotDue},
        {"hiding a card not held",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) { return d.waitingFor().kind == WaitKind::Hide; },
         [](Driver& d, std::vector<Event>& out) {
             const Seat first = d.waitingFor().seat;
             return d.hide(first, notHeld(d, first), out);
         },
         Refusal::NotInHand},
        {"a second hide",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) {
             // The hide is done and no card is down yet, the narrow stretch in which the leader
             // might try again.
             return d.state() && d.state()->hiddenOwner() != NO_SEAT && d.state()->plays().empty();
         },
         [](Driver& d, std::vector<Event>& out) {
             // Taken from the match's first seat, as the driver no longer waits for a hide.
             const Seat first = d.state()->firstSeat();
             return d.hide(first, d.state()->hand(first).first(), out);
         },
         Refusal::HideNotDue},
        {"a card while the reveal is due",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) {
             // The reveal is the driver's own step, made by advance(), even when every seat is a
             // person.
             return d.state() && d.state()->revealDue() && d.waitingFor().kind == WaitKind::Advance;
         },
         [](Driver& d, std::vector<Event>& out) {
             // Even the seat whose turn it is gets NotYourTurn here, because the driver is waiting
             // for itself and not for a person.
             const Seat s = d.state()->turn();
             return d.play(s, d.state()->hand(s).first(), out);
         },
         Refusal::NotYourTurn},
        {"a card after the end",
         TrumpMode::Cut,
         {true, true, true, true},
         [](const Driver& d) { return d.waitingFor().kind == WaitKind::NextMatch; },
         [](Driver& d, std::vector<Event>& out) { return d.play(YOU, d.state()->hand(YOU).first(), out); },
         Refusal::MatchOver},
        {"a hide after the end",
         TrumpMode::Hide,
         {true, true, true, true},
         [](const Driver& d) { return d.waitingFor().kind == WaitKind::NextMatch; },
         [](Driver& d, std::vector<Event>& out) { return d.hide(YOU, Card(Suit::Heart, 2), out); },
         Refusal::MatchOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        // Whether a position comes up depends on the cards dealt, so seeds 1 to 39 are tried until
        // one reaches it, and the case is then checked once.
        for (uint64_t seed = 1; seed < 40 && !found; ++seed) {
            // A new driver for each seed, so nothing from a failed search or an earlier case
            // carries over.
            Driver d(setupOf(c.mode, c.persons, seed));
            if (!playUntil(d, c.position)) continue;
            found = true;
            const match::Wait waitBefore = d.waitingFor();
            // The count of random draws is compared as well, because a refusal that used one up
            // would change later play without showing in the position.
            const uint64_t drawsBefore = d.randomUsed();
            // Left empty when the action is tried before the deal, as there is no position to
            // compare then.
            std::optional<Observation> before;
            // Seen from the first seat, whose view covers its own hand, the cards played, the
            // hidden card's owner and the legal cards.
            if (d.state()) before = d.state()->observe(d.state()->firstSeat());
            std::vector<Event> out;
            // The action after << runs only when the comparison fails, so a passing case tries its
            // action once.
            EXPECT_EQ(c.action(d, out), c.expected) << match::refusalName(c.action(d, out));
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(d.waitingFor(), waitBefore);
            EXPECT_EQ(d.randomUsed(), drawsBefore);
            if (before) {
                // Observed anew through the driver; `before` is held as a value of its own, so the
                // two can be compared.
                const Observation after = d.state()->observe(d.state()->firstSeat());
                EXPECT_EQ(after.hand, before->hand);
                EXPECT_EQ(after.plays.size(), before->plays.size());
                EXPECT_EQ(after.hiddenOwner, before->hiddenOwner);
                EXPECT_EQ(after.legal, before->legal);
            }
        }
        // Without this, a case whose position no seed reaches would pass with nothing checked.
        EXPECT_TRUE(found) << "no seed reaches the position";
    }
}
