/*
 * Runs a table as a small state machine: Stake, Draw, Deal, Playing, Over, and back to Stake
 * through nextMatch(). waitingFor() works out from the stage and the model who must act, step()
 * takes one action of the table or a computer seat, and advance() repeats it. A person's hide()
 * and play() check the action, then join the computer's path in hideFor() and playFor(), which
 * change the model and append events. apply() walks the same stages from recorded events, without
 * choosing cards or touching chips. mMatch is empty until a first deal, so the stage is tested
 * before it is read.
 */
#include "match/driver.h"

#include <fmt/format.h>

#include <algorithm>

#include "ai/classic.h"

namespace match {

namespace {
// More draws than any table takes: a record that says more is damaged (and skipping that many
// would take for ever).
constexpr uint64_t MOST_DRAWS = uint64_t(1) << 31;
}  // namespace

using rules::Card;
using rules::MatchState;
using rules::Seat;

const char* refusalName(Refusal r) {
    switch (r) {
        case Refusal::None:
            return "none";
        case Refusal::NotAPerson:
            return "not_a_person";
        case Refusal::NotYourTurn:
            return "not_your_turn";
        case Refusal::HideNotDue:
            return "hide_not_due";
        case Refusal::PlayNotDue:
            return "play_not_due";
        case Refusal::NotInHand:
            return "not_in_hand";
        case Refusal::IllegalCard:
            return "illegal_card";
        case Refusal::MatchOver:
            return "match_over";
        case Refusal::NotOver:
            return "not_over";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new refusal has no word.
    return "none";
}

// The own source is seeded even when `shared` is given; random() then hands out the shared one,
// and randomUsed() goes on reporting the own source, which no longer moves.
Driver::Driver(const DriverSetup& setup, RandomSource* shared)
    : mSetup(setup), mOwnRandom(setup.seed), mShared(shared) {}

// The control is read afresh at each decision, so a change in mid-match needs no change to the
// match itself. A seat out of range is ignored. seat() indexes the same array unchecked, which is
// why hide() and play() test the range before they call it.
void Driver::setSeat(Seat seat, const SeatControl& control) {
    if (seat >= 0 && seat < rules::NUM_SEATS) mSetup.seats[static_cast<size_t>(seat)] = control;
}

Wait Driver::waitingFor() const {
    switch (mStage) {
        case Stage::Stake:
        case Stage::Draw:
        case Stage::Deal:
            return {WaitKind::Advance, rules::NO_SEAT};
        case Stage::Over:
            return {WaitKind::NextMatch, rules::NO_SEAT};
        case Stage::Playing:
            break;
    }
    const MatchState& m = *mMatch;
    // The hide is asked about before the turn: while it is due, the first seat must hide before a
    // card can be played, so a turn read now would mislead.
    if (m.hideDue()) {
        const Seat first = m.firstSeat();
        return seat(first).person ? Wait{WaitKind::Hide, first} : Wait{WaitKind::Advance, rules::NO_SEAT};
    }
    const Seat turn = m.turn();
    // A due reveal is the driver's step even when a person is to play, so the person chooses with
    // the hidden card up. NO_SEAT is tested before seat(turn), which would index the seats with
    // it.
    if (turn == rules::NO_SEAT || m.revealDue() || !seat(turn).person)
        return {WaitKind::Advance, rules::NO_SEAT};
    return {WaitKind::Play, turn};
}

void Driver::advance(std::vector<Event>& out) {
    while (waitingFor().kind == WaitKind::Advance) {
        // A step that adds no event and keeps the stage would be taken again unchanged for ever,
        // so both are noted here to tell when to end the loop.
        const size_t before = out.size();
        const Stage stage = mStage;
        step(out);
        // A position set up by hand may leave a computer seat nothing to play. (A step may say
        // nothing and still go on: the stake of a table that plays for no chips.)
        if (out.size() == before && mStage == stage && waitingFor().kind == WaitKind::Advance) return;
    }
}

void Driver::step(std::vector<Event>& out) {
    switch (mStage) {
        case Stage::Stake:
            // A wallet that cannot pay is topped up first, as a step of its own: the stake comes
            // once the gift has been seen.
            if (giftSeats(out)) return;
            // Reached when no wallet needed a gift in this step. After a gift the stage is still
            // Stake, so the next step comes back through giftSeats() and then takes the stakes.
            stakeSeats(out);
            // A new table goes Stake, Draw, Deal; later matches go Stake, Deal, because mDrawn
            // stays set.
            mStage = mDrawn ? Stage::Deal : Stage::Draw;
            return;
        case Stage::Draw: {
            const FirstTurnDraw d = drawFirstTurn(random());
            mFirst = d.first;
            mDrawn = true;
            // The count is read after the draw, so apply() can put the source back just where the
            // shuffle of the first deal begins.
            out.emplace_back(FirstTurnDrawn{d.cards, d.passedOver, d.first, randomUsed()});
            mStage = Stage::Deal;
            return;
        }
        case Stage::Deal:
            deal(out);
            return;
        case Stage::Over:
            return;
        case Stage::Playing:
            break;
    }
    MatchState& m = *mMatch;
    if (m.hideDue()) {
        const Seat first = m.firstSeat();
        if (seat(first).person) return;
        Decision why;
        const Card card = computerChoice(first, &why);
        hideFor(first, card, why, out);
        return;
    }
    // The reveal is a step by itself; a computer seat whose turn it is chooses its card in the
    // next step, with the hidden card already up.
    if (m.revealDue()) {
        revealIfDue(out);
        return;
    }
    const Seat turn = m.turn();
    if (turn == rules::NO_SEAT || seat(turn).person) return;
    Decision why;
    const Card card = computerChoice(turn, &why);
    playFor(turn, card, why, out);
}

// Stands in for the stake, draw and deal: mFirst comes from the match, so nextMatch() moves on
// from the right seat, and mDrawn keeps a first-turn draw from following. A match given as over
// goes straight to Over, and no chips are settled for it.
Driver Driver::atPosition(const DriverSetup& setup, const rules::MatchState& match, int matchesDealt) {
    Driver d(setup);
    d.mMatch = match;
    d.mFirst = match.firstSeat();
    d.mDrawn = true;
    d.mMatchesDealt = matchesDealt;
    d.mStage = match.over() ? Stage::Over : Stage::Playing;
    return d;
}

// Each test clears the way for the next: the range before seat(s), the stage before mMatch. Every
// refusal returns ahead of hideFor(), so nothing is changed or appended.
Refusal Driver::hide(Seat s, Card card, std::vector<Event>& out, const Decision& why) {
    if (mStage == Stage::Over) return Refusal::MatchOver;
    if (s < 0 || s >= rules::NUM_SEATS) return Refusal::HideNotDue;
    if (!seat(s).person) return Refusal::NotAPerson;
    // Between matches mMatch still holds the finished match, and before the first deal it is
    // empty, so the stage test must stand first.
    if (mStage != Stage::Playing || !mMatch->hideDue() || mMatch->firstSeat() != s)
        return Refusal::HideNotDue;
    if (!mMatch->hand(s).contains(card)) return Refusal::NotInHand;
    hideFor(s, card, why, out);
    return Refusal::None;
}

Refusal Driver::play(Seat s, Card card, std::vector<Event>& out, const Decision& why) {
    if (mStage == Stage::Over) return Refusal::MatchOver;
    if (s < 0 || s >= rules::NUM_SEATS) return Refusal::NotYourTurn;
    if (!seat(s).person) return Refusal::NotAPerson;
    if (mStage != Stage::Playing) return Refusal::NotYourTurn;
    const MatchState& m = *mMatch;
    // The first seat learns that its hide comes before its play; another person learns that it is
    // not their turn. With seat 2 leading, seat 2 gets PlayNotDue and a person at seat 0 gets
    // NotYourTurn.
    if (m.hideDue()) return m.firstSeat() == s ? Refusal::PlayNotDue : Refusal::NotYourTurn;
    // A reveal that is due is the driver's step, before the seat may play.
    if (m.turn() != s || m.revealDue()) return Refusal::NotYourTurn;
    // Holding is tested before legality, so a card the seat does not have is told apart from one
    // it holds but may not play yet.
    if (!m.hand(s).contains(card)) return Refusal::NotInHand;
    if (!m.legalCards(s).contains(card)) return Refusal::IllegalCard;
    playFor(s, card, why, out);
    return Refusal::None;
}

Refusal Driver::nextMatch() {
    if (mStage != Stage::Over) return Refusal::NotOver;
    // The lead moves one seat on from the last match's. mMatch is left as it is, so state() shows
    // the finished match until the next deal replaces it.
    mFirst = rules::nextSeat(mFirst);
    mStage = Stage::Stake;
    return Refusal::None;
}

// Chooses without changing the match. A Classic hide takes a draw from hideRandom() at each call,
// so a second call can name another card; pass on the card this call returned.
Card Driver::computerChoice(Seat s, Decision* why) {
    if (mStage != Stage::Playing || s < 0 || s >= rules::NUM_SEATS) return Card();
    const MatchState& m = *mMatch;
    const SeatControl& control = seat(s);
    Decision d;
    d.computer = true;
    d.level = control.level;
    Card card;
    if (m.hideDue()) {
        if (m.firstSeat() != s) return Card();
        const rules::Observation o = m.observe(s);
        if (control.level == ai::Level::Classic) {
            // Any of the thirteen places of the hand, as the table has always drawn it.
            const rules::Hand hand = o.hand;
            // The draw ranges over a full hand whatever the seat holds, and is then capped at the
            // last card. With 13 cards a draw of 12 takes index 12; with 5 cards a draw of 9 is
            // capped to index 4.
            const int i = std::min(hideRandom().below(rules::TRICKS_PER_MATCH), hand.size() - 1);
            card = hand[i];
            // This mark makes hideFor() record the draw count and apply() restore it.
            d.random = true;
        } else {
            card = ai::chooseHide(control.level, o, ai::decisionSeed(mSetup.decisionSeed, o));
        }
    } else {
        if (m.turn() != s) return Card();
        ai::DecisionStats stats;
        card = adviceFor(s, control.level, &d.reason, &stats);
        d.samples = stats.samples;
    }
    // The early returns above leave `why` untouched, so it is filled only when the seat had a
    // decision to make.
    if (why) *why = d;
    return card;
}

Card Driver::adviceFor(Seat s, ai::Level level) const {
    return adviceFor(s, level, nullptr, nullptr);
}

// The two branches fill different outputs: Classic sets `reason` and leaves `stats` alone, the
// other levels hand `stats` on and leave `reason` alone. A field that does not apply therefore
// keeps the value the caller gave it.
Card Driver::adviceFor(Seat s, ai::Level level, ai::Reason* reason, ai::DecisionStats* stats) const {
    if (level == ai::Level::Classic) {
        // The classic rules read the seat's view alone: no seed, no model of the others.
        const std::optional<rules::Observation> o = turnView(s);
        if (!o) return Card();
        const ai::Choice c = ai::classicChoice(*o);
        if (reason) *reason = c.reason;
        return c.card;
    }
    const std::optional<ai::DecisionRequest> r = adviceRequest(s, level);
    if (!r) return Card();
    return ai::decide(*r, stats);
}

std::optional<rules::Observation> Driver::turnView(Seat s) const {
    // When no seat is to move, asking for NO_SEAT would match turn(), so it is refused by a test
    // of its own.
    if (mStage != Stage::Playing || mMatch->turn() != s || s == rules::NO_SEAT) return std::nullopt;
    // The choice is made with the hidden card up when it is due, as the table shows it.
    if (mMatch->revealDue()) {
        // The card is turned up on a copy. The real reveal belongs to revealIfDue(), which also
        // appends its event; turning it up here would leave the record without one.
        MatchState revealed = *mMatch;
        revealed.reveal();
        return revealed.observe(s);
    }
    return mMatch->observe(s);
}

std::optional<ai::DecisionRequest> Driver::adviceRequest(Seat s, ai::Level level) const {
    std::optional<rules::Observation> o = turnView(s);
    if (!o) return std::nullopt;
    ai::DecisionRequest r;
    r.level = level;
    r.budget = ai::budgetOf(level);
    r.observation = std::move(*o);
    // `o` has been moved from by now, so the seed is made from the request's own observation.
    r.seed = ai::decisionSeed(mSetup.decisionSeed, r.observation);
    // The others' play is read by how they play: a computer seat at Classic by the classic rules,
    // any other seat (a person too) as a sensible player.
    for (Seat p = 0; p < rules::NUM_SEATS; ++p)
        r.others[static_cast<size_t>(p)] =
            seat(p).person ? ai::SeatModel::Sensible : ai::modelOf(seat(p).level);
    return r;
}

bool Driver::giftSeats(std::vector<Event>& out) {
    bool gifted = false;
    // With no account the loop condition fails at once, so no seat is visited and step() goes on
    // to the stakes.
    for (Seat s = 0; mChips && s < rules::NUM_SEATS; ++s) {
        if (!mChips->playsForChips(s) || mChips->canStake(s)) continue;
        // gift() returns nothing, so the amount is the difference of two balances: 30 before and
        // 530 after give a credit of 500.
        const int64_t before = mChips->balance(s);
        mChips->gift(s);
        const int64_t after = mChips->balance(s);
        out.emplace_back(Credited{s, after - before, after, CreditReason::Gift});
        gifted = true;
    }
    return gifted;
}

void Driver::stakeSeats(std::vector<Event>& out) {
    for (Seat s = 0; mChips && s < rules::NUM_SEATS; ++s) {
        if (!mChips->playsForChips(s)) continue;
        // The event reports what the account says it took, and the balance is read after the
        // taking.
        const int64_t taken = mChips->stake(s);
        out.emplace_back(Staked{s, taken, mChips->balance(s)});
    }
}

void Driver::deal(std::vector<Event>& out) {
    const std::array<rules::Hand, rules::NUM_SEATS> hands = dealHands(shuffledPack(random()));
    std::array<std::vector<Card>, rules::NUM_SEATS> lists;
    for (Seat s = 0; s < rules::NUM_SEATS; ++s)
        lists[static_cast<size_t>(s)].assign(hands[static_cast<size_t>(s)].begin(),
                                             hands[static_cast<size_t>(s)].end());
    mMatch.emplace(mSetup.mode, mFirst, lists);
    // Seeded by the match's number before it goes up. apply() builds the same source from the
    // number in the Dealt event, so the two must keep to one count.
    mHideRandom = MixRandom(hideSeed(mSetup.seed, mMatchesDealt));
    // The first deal of a new table is match 0 and leaves the count at 1, which apply() reaches as
    // dealt->match + 1. The draw count is read after the shuffle.
    out.emplace_back(Dealt{mMatchesDealt, mSetup.mode, mFirst, hands, randomUsed()});
    ++mMatchesDealt;
    mStage = Stage::Playing;
}

void Driver::hideFor(Seat s, Card card, const Decision& why, std::vector<Event>& out) {
    mMatch->hide(card);
    // Only a random hide has moved the hide source; any other records 0, which the JSON form
    // leaves out.
    out.emplace_back(Hidden{s, card, why, why.random ? mHideRandom.used() : 0});
}

void Driver::revealIfDue(std::vector<Event>& out) {
    if (!mMatch->revealDue()) return;
    const rules::Reveal r = mMatch->reveal();
    out.emplace_back(Revealed{r.owner, r.card});
}

namespace {

// Takes the trick from the end of the play log, so it must be called right after the play that
// completed it. After 8 plays at four seats `from` is 4: play 4 names the leader, and plays 4 to 7
// are the cards.
TrickTaken trickTakenOf(const MatchState& m, const rules::PlayResult& r) {
    TrickTaken t;
    const rules::PlayLog& plays = m.plays();
    const int from = plays.size() - rules::NUM_SEATS;
    t.trick.leader = plays[from].seat;
    for (int i = 0; i < rules::NUM_SEATS; ++i) t.trick.cards[static_cast<size_t>(i)] = plays[from + i].card;
    t.trick.size = rules::NUM_SEATS;
    t.winner = r.winner;
    t.winningCard = r.winningCard;
    t.tens = r.tens;
    // The model has counted this trick already, so these are totals after it; apply() compares the
    // trick counts on that footing.
    t.tricksPlayed = m.tricksPlayed();
    t.tricks = {m.tricks(rules::OURS), m.tricks(rules::THEIRS)};
    t.teamTens = {m.tens(rules::OURS), m.tens(rules::THEIRS)};
    t.matchOver = r.matchOver;
    return t;
}

}  // namespace

void Driver::playFor(Seat s, Card card, const Decision& why, std::vector<Event>& out) {
    MatchState& m = *mMatch;
    const rules::PlayResult r = m.play(s, card);
    if (!r.accepted) return;  // the callers only pass cards the model allows
    out.emplace_back(Played{s, card, r.trumpSet, why});
    if (r.trickComplete) out.emplace_back(trickTakenOf(m, r));
    // The order of events is Played, TrickTaken, MatchOver, then the prizes. apply() accepts a
    // prize only once the last Played has brought the stage to Over.
    if (r.matchOver) {
        out.emplace_back(MatchOver{m.ourTeamWon(),
                                   m.tricksPlayed(),
                                   {m.tricks(rules::OURS), m.tricks(rules::THEIRS)},
                                   {m.tens(rules::OURS), m.tens(rules::THEIRS)}});
        settle(out);
        mStage = Stage::Over;
    }
}

void Driver::settle(std::vector<Event>& out) {
    if (!mChips) return;
    const bool ourWin = mMatch->ourTeamWon();
    for (Seat s = 0; s < rules::NUM_SEATS; ++s) {
        if (!mChips->playsForChips(s)) continue;
        // Comparing the two truths serves both teams: when ours lost, a seat of the other team
        // gives false == false, so it won.
        const bool won = (rules::teamOf(s) == rules::OURS) == ourWin;
        // Losers are settled too, so the account hears the result for each seat that plays for
        // chips; a payment of 0 makes no event.
        const int64_t paid = mChips->settle(s, won);
        if (paid > 0) out.emplace_back(Credited{s, paid, mChips->balance(s), CreditReason::Prize});
    }
}

// ---- rebuilding from events ---------------------------------------------------------------

std::optional<Driver> Driver::rebuild(const DriverSetup& setup, const std::vector<Event>& events,
                                      std::string* why) {
    std::optional<Driver> d(std::in_place, setup);
    std::string problem;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!d->apply(events[i], problem)) {
            // The index counts from 0, so the message may read "event 3 (played): not that seat's
            // turn". The half-built driver is dropped.
            if (why) *why = fmt::format("event {} ({}): {}", i, eventName(events[i]), problem);
            return std::nullopt;
        }
    }
    return d;
}

bool Driver::apply(const Event& e, std::string& why) {
    // Kinds without a randomUsed member count as 0. The test is on the member, so a new kind that
    // has one is covered without a change here.
    const uint64_t used = std::visit(
        [](const auto& x) -> uint64_t {
            if constexpr (requires { x.randomUsed; })
                return x.randomUsed;
            else
                return 0;
        },
        e);
    // Tested before any restore() below. A count of 2147483648 still passes, one more is refused.
    // The comma form stores the reason and returns false in one statement.
    if (used > MOST_DRAWS) return why = "more draws than a table takes", false;
    // What comes before a deal: the stake and the gift, the first-turn draw. After a match they
    // mean the next one has begun.
    const bool beforeDeal =
        std::holds_alternative<Staked>(e) || std::holds_alternative<FirstTurnDrawn>(e) ||
        std::holds_alternative<Dealt>(e) ||
        (std::holds_alternative<Credited>(e) && std::get<Credited>(e).reason == CreditReason::Gift);
    // Makes the move a live table makes between matches, which no event records. The stage has
    // just been tested, so the call cannot be refused.
    if (beforeDeal && mStage == Stage::Over) nextMatch();
    if (beforeDeal && mStage == Stage::Playing) {
        why = "a match is in play";
        return false;
    }
    if (const auto* s = std::get_if<Staked>(&e)) {
        if (s->seat < 0 || s->seat >= rules::NUM_SEATS) return why = "no such seat", false;
        // The first stake moves the stage on; stakes of the other seats find it moved and change
        // nothing. A table without chips has no such event, and the draw or deal below sets the
        // stage itself.
        if (mStage == Stage::Stake) mStage = mDrawn ? Stage::Deal : Stage::Draw;
        return true;
    }
    if (const auto* c = std::get_if<Credited>(&e)) {
        if (c->seat < 0 || c->seat >= rules::NUM_SEATS) return why = "no such seat", false;
        if (c->reason == CreditReason::Prize && mStage != Stage::Over)
            return why = "a prize before the end", false;
        return true;
    }
    if (const auto* f = std::get_if<FirstTurnDrawn>(&e)) {
        if (mDrawn) return why = "the first turn was drawn already", false;
        if (f->first < 0 || f->first >= rules::NUM_SEATS) return why = "no such seat", false;
        mFirst = f->first;
        mDrawn = true;
        mOwnRandom.restore(f->randomUsed);
        mStage = Stage::Deal;
        return true;
    }
    if (const auto* dealt = std::get_if<Dealt>(&e)) {
        if (dealt->mode != mSetup.mode) return why = "another trump mode", false;
        if (dealt->first < 0 || dealt->first >= rules::NUM_SEATS) return why = "no such seat", false;
        std::array<std::vector<Card>, rules::NUM_SEATS> lists;
        // One set spans the four hands, so a card repeated in another hand is caught as well as
        // one repeated in the same hand.
        rules::CardSet all;
        for (Seat p = 0; p < rules::NUM_SEATS; ++p) {
            const rules::Hand& h = dealt->hands[static_cast<size_t>(p)];
            // A Dealt event cut down by viewFor() has empty hands for the other seats and fails
            // here: rebuilding needs the full events.
            if (h.size() != rules::TRICKS_PER_MATCH) return why = "a hand of the wrong size", false;
            for (Card c : h) {
                if (!c.valid() || all.contains(c)) return why = "a card twice, or no card", false;
                all.add(c);
            }
            lists[static_cast<size_t>(p)].assign(h.begin(), h.end());
        }
        mMatch.emplace(dealt->mode, dealt->first, lists);
        // The event overrides the lead nextMatch() worked out, so a record that begins at a later
        // match's deal still gets the right lead, count and draws.
        mFirst = dealt->first;
        mDrawn = true;
        mMatchesDealt = dealt->match + 1;
        mOwnRandom.restore(dealt->randomUsed);
        mHideRandom = MixRandom(hideSeed(mSetup.seed, dealt->match));
        mStage = Stage::Playing;
        return true;
    }
    // The Played that ends a match has already set Over, and its TrickTaken and MatchOver come
    // after it, so those two may pass.
    if (mStage != Stage::Playing && !std::holds_alternative<MatchOver>(e) &&
        !std::holds_alternative<TrickTaken>(e))
        return why = "no match is in play", false;
    // Those two could also stand before any deal in a damaged record, where the stage test lets
    // them through.
    if (!mMatch) return why = "no match was dealt", false;
    MatchState& m = *mMatch;
    if (const auto* h = std::get_if<Hidden>(&e)) {
        if (!m.hideDue() || h->seat != m.firstSeat()) return why = "no hide is due from that seat", false;
        if (!m.hide(h->card)) return why = "the seat does not hold that card", false;
        if (h->decision.random) mHideRandom.restore(h->randomUsed);
        return true;
    }
    if (const auto* r = std::get_if<Revealed>(&e)) {
        if (!m.revealDue()) return why = "no reveal is due", false;
        const rules::Reveal done = m.reveal();
        if (done.card != r->card || done.owner != r->owner) return why = "another card was hidden", false;
        return true;
    }
    if (const auto* p = std::get_if<Played>(&e)) {
        if (m.revealDue()) return why = "the hidden card must be turned up first", false;
        if (m.turn() != p->seat) return why = "not that seat's turn", false;
        const rules::PlayResult r = m.play(p->seat, p->card);
        if (!r.accepted) return why = "the card may not be played", false;
        // The model works out the trump for itself, so a difference means the record does not
        // belong to this position.
        if (r.trumpSet != p->trumpSet) return why = "the trump does not follow", false;
        // Set at the last card, not at MatchOver, so a record that stops in between still leaves
        // the table waiting for nextMatch().
        if (r.matchOver) mStage = Stage::Over;
        return true;
    }
    // The Played before it has already counted the trick, so this event changes nothing and is
    // only compared. MatchOver below is treated the same way.
    if (const auto* t = std::get_if<TrickTaken>(&e)) {
        if (m.tricksPlayed() != t->tricksPlayed || m.tricks(rules::OURS) != t->tricks[0] ||
            m.tricks(rules::THEIRS) != t->tricks[1])
            return why = "the trick's count does not follow", false;
        return true;
    }
    if (const auto* o = std::get_if<MatchOver>(&e)) {
        if (!m.over() || m.ourTeamWon() != o->ourTeamWon) return why = "the match is not over so", false;
        return true;
    }
    // Each present kind has a branch above; this is for one added to Event without a branch here.
    why = "an unknown event";
    return false;
}

}  // namespace match
