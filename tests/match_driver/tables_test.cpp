// Whole seeded tables run on the driver alone, no scene: people and computer seats mixed, chips
// short enough for gifts. Every event is checked by a referee that sees only the events; every
// event reads back from its JSON form and shows each seat only what it may know; and a driver
// rebuilt from the events at any point stands where the original stands and plays on the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "match/driver.h"
#include "referee.h"

using namespace rules;
using match::Driver;
using match::Event;
using match::WaitKind;

namespace {

// Chips of every seat that plays for them, by the desktop's amounts.
class TestChips : public match::ChipsAccount {
  public:
    explicit TestChips(std::array<bool, NUM_SEATS> plays, int64_t start) : mPlays(plays) {
        mChips.fill(start);
    }
    bool playsForChips(Seat s) const override { return mPlays[static_cast<size_t>(s)]; }
    int64_t balance(Seat s) const override { return mChips[static_cast<size_t>(s)]; }
    bool canStake(Seat s) const override { return mChips[static_cast<size_t>(s)] >= 500; }
    void gift(Seat s) override { mChips[static_cast<size_t>(s)] = 10000; }
    int64_t stake(Seat s) override {
        mChips[static_cast<size_t>(s)] -= 500;
        return 500;
    }
    int64_t settle(Seat s, bool won) override {
        if (!won) return 0;
        mChips[static_cast<size_t>(s)] += 1000;
        return 1000;
    }

  private:
    std::array<bool, NUM_SEATS> mPlays;
    std::array<int64_t, NUM_SEATS> mChips{};
};

// What two drivers must agree on to stand at the same point.
void expectSamePosition(const Driver& a, const Driver& b) {
    EXPECT_EQ(a.waitingFor(), b.waitingFor());
    EXPECT_EQ(a.firstSeat(), b.firstSeat());
    EXPECT_EQ(a.matchesDealt(), b.matchesDealt());
    EXPECT_EQ(a.randomUsed(), b.randomUsed());
    ASSERT_EQ(a.state() != nullptr, b.state() != nullptr);
    if (!a.state()) return;
    for (Seat s = 0; s < NUM_SEATS; ++s) {
        const Observation x = a.state()->observe(s), y = b.state()->observe(s);
        EXPECT_EQ(x.hand, y.hand);
        EXPECT_EQ(x.turn, y.turn);
        EXPECT_EQ(x.trick.set(), y.trick.set());
        EXPECT_EQ(x.trick.leader, y.trick.leader);
        EXPECT_EQ(x.plays.size(), y.plays.size());
        EXPECT_EQ(x.trump, y.trump);
        EXPECT_EQ(x.hiddenOwner, y.hiddenOwner);
        EXPECT_EQ(x.hiddenCard, y.hiddenCard);
        EXPECT_EQ(x.revealed, y.revealed);
        EXPECT_EQ(x.revealDue, y.revealDue);
        EXPECT_EQ(x.trumpSetThisTurn, y.trumpSetThisTurn);
        EXPECT_EQ(x.legal, y.legal);
        EXPECT_EQ(x.tricks, y.tricks);
        EXPECT_EQ(x.tens, y.tens);
    }
}

// The event as each seat and an onlooker see it, and its JSON form.
void expectViewsAndForm(const Event& e) {
    const nlohmann::json j = match::toJson(e);
    std::string why;
    const std::optional<Event> back = match::eventFromJson(nlohmann::json::parse(j.dump()), &why);
    ASSERT_TRUE(back.has_value()) << why << "\n" << j.dump();
    EXPECT_EQ(*back, e) << j.dump();

    for (Seat viewer = NO_SEAT; viewer < NUM_SEATS; ++viewer) {
        const std::optional<Event> v = match::viewFor(e, viewer);
        if (const auto* d = std::get_if<match::Dealt>(&e)) {
            ASSERT_TRUE(v);
            const auto& seen = std::get<match::Dealt>(*v);
            for (Seat s = 0; s < NUM_SEATS; ++s)
                EXPECT_EQ(seen.hands[static_cast<size_t>(s)].size(), s == viewer ? 13 : 0);
            if (viewer >= 0) {
                EXPECT_EQ(seen.hands[static_cast<size_t>(viewer)], d->hands[static_cast<size_t>(viewer)]);
            }
            EXPECT_EQ(seen.randomUsed, 0u);
        } else if (const auto* h = std::get_if<match::Hidden>(&e)) {
            ASSERT_TRUE(v);
            EXPECT_EQ(std::get<match::Hidden>(*v).card.valid(), viewer == h->seat);
        } else if (const auto* s = std::get_if<match::Staked>(&e)) {
            EXPECT_EQ(v.has_value(), viewer == s->seat);
        } else if (const auto* c = std::get_if<match::Credited>(&e)) {
            EXPECT_EQ(v.has_value(), viewer == c->seat);
        } else {
            ASSERT_TRUE(v);
            // Public events are told in full, but for the draw counts.
            Event plain = e;
            if (auto* f = std::get_if<match::FirstTurnDrawn>(&plain)) f->randomUsed = 0;
            EXPECT_EQ(*v, plain);
        }
        // What a seat is told never holds another seat's cards.
        if (v && viewer >= 0) {
            const std::string text = match::toJson(*v).dump();
            EXPECT_EQ(text.find("randomUsed"), std::string::npos);
        }
    }
}

struct TableCase {
    TrumpMode mode;
    std::array<bool, NUM_SEATS> persons;
    uint64_t seed;
    int matches;
};

// Plays a table to the end of its matches; a person seat plays a random card it may play, or
// now and then the card its computer would play in its place.
void playTable(const TableCase& c, ai::Level computers = ai::Level::Classic) {
    match::DriverSetup setup;
    setup.mode = c.mode;
    setup.seed = c.seed;
    for (Seat s = 0; s < NUM_SEATS; ++s)
        setup.seats[static_cast<size_t>(s)] = {c.persons[static_cast<size_t>(s)], computers};
    Driver driver(setup);
    TestChips chips({true, false, true, true}, 600);
    driver.setChips(&chips);
    referee::Referee ref(c.mode);
    for (Seat s : {YOU, TOP, RIGHT}) ref.setBalance(s, 600);

    Rng choices(c.seed * 7 + 1);
    std::vector<Event> events;   // the table's record
    std::optional<Driver> twin;  // rebuilt from the record, playing on beside the original
    std::optional<TestChips> twinChips;
    int rebuildAt = static_cast<int>(choices.below(60));
    int decisions = 0;

    auto step = [&](Driver& d, std::vector<Event>& out, Rng& r) {
        const match::Wait w = d.waitingFor();
        switch (w.kind) {
            case WaitKind::Advance:
                d.advance(out);
                return;
            case WaitKind::NextMatch:
                ASSERT_EQ(d.nextMatch(), match::Refusal::None);
                return;
            case WaitKind::Hide: {
                const Hand h = d.state()->handInOrder(w.seat);
                const Card card = h[static_cast<int>(r.below(static_cast<uint32_t>(h.size())))];
                ASSERT_EQ(d.hide(w.seat, card, out), match::Refusal::None);
                return;
            }
            case WaitKind::Play: {
                const CardSet legal = d.state()->legalCards(w.seat);
                ASSERT_FALSE(legal.empty());
                // Now and then the computer plays in the person's place, and the record says so.
                if (r.below(5) == 0) {
                    match::Decision why;
                    const Card card = d.computerChoice(w.seat, &why);
                    ASSERT_TRUE(why.computer);
                    const size_t before = out.size();
                    ASSERT_EQ(d.play(w.seat, card, out, why), match::Refusal::None) << card.name();
                    ASSERT_GT(out.size(), before);
                    EXPECT_TRUE(std::get<match::Played>(out[before]).decision.computer);
                    return;
                }
                const Card card = legal.nth(static_cast<int>(r.below(static_cast<uint32_t>(legal.size()))));
                ASSERT_EQ(d.play(w.seat, card, out), match::Refusal::None) << card.name();
                return;
            }
        }
    };

    while (ref.matchesSeen() < c.matches || !ref.matchOver()) {
        if (ref.matchesSeen() == c.matches && ref.matchOver()) break;
        const size_t before = events.size();
        Rng forTwin = choices;
        step(driver, events, choices);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (size_t i = before; i < events.size(); ++i) {
            ref.see(events[i]);
            expectViewsAndForm(events[i]);
            ASSERT_FALSE(::testing::Test::HasFailure()) << "after " << match::toJson(events[i]).dump();
        }
        if (twin) {
            std::vector<Event> twinEvents;
            step(*twin, twinEvents, forTwin);
            ASSERT_EQ(twinEvents.size(), events.size() - before);
            for (size_t i = 0; i < twinEvents.size(); ++i) EXPECT_EQ(twinEvents[i], events[before + i]);
            expectSamePosition(driver, *twin);
        }
        ++decisions;
        if (decisions == rebuildAt) {
            // From the table's beginning, or from the stake or deal that began this match.
            size_t from = 0;
            if (choices.below(2) == 0)
                for (size_t i = 0; i < events.size(); ++i)
                    if (std::holds_alternative<match::Dealt>(events[i])) from = i;
            std::string why;
            twin = Driver::rebuild(
                setup, std::vector<Event>(events.begin() + static_cast<long>(from), events.end()), &why);
            ASSERT_TRUE(twin.has_value()) << why;
            // The next match's beginning is no event: a table that had begun it begins it again.
            if (twin->waitingFor().kind == WaitKind::NextMatch &&
                driver.waitingFor().kind != WaitKind::NextMatch)
                twin->nextMatch();
            // Its chips stand where the original's do; the rebuild itself paid nothing.
            twinChips = chips;
            twin->setChips(&*twinChips);
            expectSamePosition(driver, *twin);
            rebuildAt = decisions + 20 + static_cast<int>(choices.below(80));
        }
    }
    EXPECT_EQ(ref.matchesSeen(), c.matches);
    for (Seat s : {YOU, TOP, RIGHT}) EXPECT_EQ(ref.balance(s), chips.balance(s));
}

}  // namespace

TEST(DriverTables, SeededTablesFollowTheRulesEventByEvent) {
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide})
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            Rng pick(seed);
            std::array<bool, NUM_SEATS> persons{};
            for (bool& p : persons) p = pick.below(2) == 0;
            SCOPED_TRACE(::testing::Message()
                         << (mode == TrumpMode::Hide ? "hide" : "cut") << " seed " << seed);
            playTable({mode, persons, seed, 5});
            if (::testing::Test::HasFailure()) return;
        }
}

// The stronger levels decide by the same driver (a few matches: they think for a while).
TEST(DriverTables, StrongSeatsPlayWholeMatches) {
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        SCOPED_TRACE(mode == TrumpMode::Hide ? "hide" : "cut");
        playTable({mode, {true, false, false, false}, 99, 2}, ai::Level::Strong);
    }
}

// One seed deals the same whoever plays the seats and whatever they hide: the deals are drawn apart
// from the hides.
TEST(DriverTables, OneSeedDealsTheSameWhoeverPlays) {
    for (TrumpMode mode : {TrumpMode::Cut, TrumpMode::Hide}) {
        auto dealsOf = [mode](bool persons) {
            match::DriverSetup setup;
            setup.mode = mode;
            setup.seed = 2024;
            for (match::SeatControl& s : setup.seats) s = {persons, ai::Level::Classic};
            Driver d(setup);
            std::vector<std::array<Hand, NUM_SEATS>> deals;
            std::vector<Event> out;
            Rng r(5);
            while (deals.size() < 6) {
                const match::Wait w = d.waitingFor();
                out.clear();
                if (w.kind == WaitKind::Advance) d.advance(out);
                if (w.kind == WaitKind::NextMatch) d.nextMatch();
                // A person hides the last card of the hand (the computer's Classic draws one).
                if (w.kind == WaitKind::Hide) {
                    const Hand hand = d.state()->observe(w.seat).hand;
                    d.hide(w.seat, hand[hand.size() - 1], out);
                }
                if (w.kind == WaitKind::Play) {
                    const CardSet l = d.state()->legalCards(w.seat);
                    d.play(w.seat, l.nth(static_cast<int>(r.below(static_cast<uint32_t>(l.size())))), out);
                }
                for (const Event& e : out)
                    if (const auto* dealt = std::get_if<match::Dealt>(&e)) deals.push_back(dealt->hands);
            }
            return deals;
        };
        const auto computers = dealsOf(false), people = dealsOf(true);
        for (size_t i = 0; i < computers.size(); ++i) EXPECT_EQ(computers[i], people[i]) << "match " << i;
    }
}

// A table that plays for no chips (no account: nothing to stake) still runs a whole match on one
// advance(): a step that says nothing may still go on.
TEST(DriverTables, ATableWithoutChipsRunsAWholeMatchOnOneAdvance) {
    match::DriverSetup setup;
    setup.seed = 8;
    for (match::SeatControl& s : setup.seats) s = {false, ai::Level::Classic};
    Driver d(setup);
    std::vector<Event> out;
    d.advance(out);
    EXPECT_EQ(d.waitingFor().kind, WaitKind::NextMatch);
    ASSERT_NE(d.state(), nullptr);
    EXPECT_TRUE(d.state()->over());
    EXPECT_FALSE(std::any_of(out.begin(), out.end(),
                             [](const Event& e) { return std::holds_alternative<match::Staked>(e); }));
}
