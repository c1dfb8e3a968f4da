/*
 * Queues the service's events in the table's frame and rebuilds the player's view from them as the
 * table takes them out. event() fills the queue and keeps the highest sequence number; nextEvent()
 * takes one event off and folds it into the view through apply(). turn() and resume() keep the
 * service's latest offer, and act() checks a tap against it, sends the card and puts the offer
 * aside. waiting(), view() and turnShown() hold that offer back until the queue is empty, so a
 * card can be played only after the events before it have been shown.
 */
#include "online/remote_table.h"

#include <fmt/format.h>

#include <algorithm>

#include "ai/levels.h"
#include "platform/log.h"

namespace online {

using nlohmann::json;
using platform::Log;

namespace {

// Takes out the first match alone and keeps the order of the rest; a card that is not there leaves
// the hand as it was.
void removeCard(rules::Hand& hand, rules::Card card) {
    rules::Hand kept;
    bool gone = false;
    for (rules::Card c : hand) {
        if (!gone && c == card) {
            gone = true;
            continue;
        }
        kept.push_back(c);
    }
    hand = kept;
}

}  // namespace

void RemoteTable::event(const json& message) {
    const int64_t seq = message.value("seq", int64_t{0});
    // An event without a seq counts as 0, passes, and leaves the mark alone. With mSeqArrived at
    // 7, events 1 to 7 are dropped and 8 is queued.
    if (seq > 0 && seq <= mSeqArrived) return;  // told already (before a state that covered it)
    std::string why;
    std::optional<match::Event> e = match::eventFromJson(message.value("event", json()), &why);
    if (!e) {
        Log::warning("table service: an event that cannot be read: " + why);
        return;
    }
    if (seq > 0) mSeqArrived = seq;
    mPending.push_back(toLocal(*e, mYou));
    // The match moved on: the turn the service gave before is over.
    mTurn.reset();
    if (onEvents) onEvents();
}

void RemoteTable::turn(const TurnInfo& t) {
    TurnInfo local = t;
    local.seat = localSeat(t.seat, mYou);
    mTurn = local;
    ++mTurns;
    mSentFor.reset();
    if (onEvents) onEvents();
}

bool RemoteTable::resume(const StateInfo& state) {
    // The seat has to be taken over first: the turn and the observation below are turned to the
    // table's frame with it.
    if (state.view.you) mYou = *state.view.you;
    const bool missed = state.seq > mSeqArrived;
    if (state.turn) {
        TurnInfo local = *state.turn;
        local.seat = localSeat(state.turn->seat, mYou);
        mTurn = local;
        ++mTurns;
    } else {
        mTurn.reset();
    }
    mSentFor.reset();
    // A state no newer than the last event received replaces only the turn; the queue still holds
    // what the table has to show. With mSeqArrived at 12, a state at 12 stops here and one at 15
    // rebuilds the view.
    if (!missed) return false;
    Log::info(fmt::format("table service: sitting down again at event {} (the table had {})", state.seq,
                          mSeqArrived));
    // The state already covers the queued events, so applying them to the new view would count
    // them twice. The raised mark makes event() drop late copies too.
    mPending.clear();
    mSeqArrived = state.seq;
    // Between matches the table starts afresh with the next one.
    if (state.observation && !state.over) {
        mView = toLocal(*state.observation, mYou);
        mShownOver = false;
    } else {
        mView.reset();
        mShownOver = false;
    }
    mNextAsked = false;
    return true;
}

// act() put the turn aside in mSentFor; a refusal such as an illegal card puts it back, so the
// player can tap again. A turn() that came in between has cleared mSentFor, and its newer offer
// stays.
void RemoteTable::refused(const ErrorInfo& error) {
    Log::info(fmt::format("table service: the card was refused ({})", error.code));
    // Still the player's turn, unless the service has moved on since: then the table is behind
    // the service and offers nothing until its next turn (tapping again would only be refused
    // again, and again).
    const bool movedOn = error.code == "not_your_turn" || error.code == "match_over" ||
                         error.code == "hide_not_due" || error.code == "not_seated";
    if (movedOn)
        Log::warning(
            fmt::format("table service: the table is behind the service ({}); waiting for it", error.code));
    else if (mSentFor && !mTurn)
        mTurn = mSentFor;
    mSentFor.reset();
    if (onEvents) onEvents();
}

match::Refusal RemoteTable::act(const char* type, rules::Card card, bool hide) {
    const match::Wait w = waiting();
    // waiting() names the player's seat only when the queue is empty and mTurn is set, which is
    // why mTurn can be read below without a test.
    if (w.seat != rules::YOU) return match::Refusal::NotYourTurn;
    if (hide ? w.kind != match::WaitKind::Hide : w.kind != match::WaitKind::Play)
        return hide ? match::Refusal::HideNotDue : match::Refusal::PlayNotDue;
    // The offer decides, and the view merely picks the reason: a card held but not offered is
    // IllegalCard, one not held is NotInHand.
    if (std::find(mTurn->cards.begin(), mTurn->cards.end(), card) == mTurn->cards.end())
        return mView && mView->hand.set().contains(card) ? match::Refusal::IllegalCard
                                                         : match::Refusal::NotInHand;
    mSend({{"type", type}, {"card", card.name()}});
    // Until the service says what came of it, the player has nothing more to do.
    mSentFor = mTurn;
    // With no turn left, waiting() answers Advance, so a second tap gets NotYourTurn and is not
    // sent.
    mTurn.reset();
    return match::Refusal::None;
}

match::Refusal RemoteTable::hide(rules::Card card) {
    return act("hide", card, true);
}

match::Refusal RemoteTable::play(rules::Card card) {
    return act("play", card, false);
}

// Refused until MatchOver has been applied. If the next match's events are queued already,
// onEvents wakes the table for them here; otherwise event() does so when they arrive.
match::Refusal RemoteTable::nextMatch() {
    if (!mShownOver) return match::Refusal::NotOver;
    mNextAsked = true;
    if (!mPending.empty() && onEvents) onEvents();
    return match::Refusal::None;
}

// Tells what opens the next match from the tail of the finished one. Once the end has been shown,
// a credit given as a Gift counts as the new match's, while a credit for another reason still
// belongs to the result and is handed out.
bool RemoteTable::belongsToNextMatch(const match::Event& e) const {
    if (!mShownOver) return false;
    if (const auto* c = std::get_if<match::Credited>(&e)) return c->reason == match::CreditReason::Gift;
    return std::holds_alternative<match::Staked>(e) || std::holds_alternative<match::Dealt>(e) ||
           std::holds_alternative<match::FirstTurnDrawn>(e);
}

bool RemoteTable::nextMatchWaiting() const {
    return mShownOver && !mNextAsked && !mPending.empty() && belongsToNextMatch(mPending.front());
}

const match::Event* RemoteTable::pendingEvent() const {
    if (mPending.empty() || nextMatchWaiting()) return nullptr;
    return &mPending.front();
}

std::optional<match::Event> RemoteTable::nextEvent() {
    if (!mSeated || mPending.empty() || nextMatchWaiting()) return std::nullopt;
    match::Event e = std::move(mPending.front());
    mPending.pop_front();
    // The view takes the event in before the caller gets it, so view() called afterwards already
    // includes it.
    apply(e);
    // Every client of a table logs its tricks alike, in the service's seats.
    if (const auto* t = std::get_if<match::TrickTaken>(&e)) {
        std::string cards;
        for (int i = 0; i < t->trick.size; ++i)
            cards += (i ? " " : "") + t->trick.cards[static_cast<size_t>(i)].name();
        Log::info(fmt::format("table: trick {} led by seat {}: {}; won by seat {}", t->tricksPlayed,
                              serviceSeat(t->trick.leader, mYou), cards, serviceSeat(t->winner, mYou)));
    }
    return e;
}

void RemoteTable::apply(const match::Event& e) {
    // The first event let through from the next match ends the old result; with mShownOver
    // cleared, those behind it count as ordinary events.
    if (belongsToNextMatch(e)) {
        mShownOver = false;
        mNextAsked = false;
    }
    if (const auto* d = std::get_if<match::Dealt>(&e)) {
        rules::Observation o;
        o.seat = rules::YOU;
        o.mode = d->mode;
        o.firstSeat = d->first;
        o.turn = d->first;
        o.hand = d->hands[rules::YOU];
        o.trick.leader = d->first;
        for (int s = 0; s < rules::NUM_SEATS; ++s)
            o.handSizes[static_cast<size_t>(s)] = rules::TRICKS_PER_MATCH;
        mView = o;
        return;
    }
    // Without a view, as after a resume() between matches, only the match's end is noted, because
    // nextMatch() and waiting() depend on it. The next Dealt makes a new view.
    if (!mView) {
        if (std::holds_alternative<match::MatchOver>(e)) mShownOver = true;
        return;
    }
    rules::Observation& o = *mView;
    if (const auto* h = std::get_if<match::Hidden>(&e)) {
        o.hiddenOwner = h->seat;
        --o.handSizes[static_cast<size_t>(h->seat)];
        // The count drops for whichever seat hid a card, but the card itself is recorded only when
        // it is the player's own and the event names it.
        if (h->seat == rules::YOU && h->card.valid()) {
            o.hiddenCard = h->card;
            removeCard(o.hand, h->card);
        }
    } else if (const auto* r = std::get_if<match::Revealed>(&e)) {
        o.revealed = true;
        o.hiddenCard = r->card;
        o.trump = r->card.suit();
        // The index that the next play will have: after five plays it is 5, and the first card
        // played after the reveal is plays[5].
        o.revealedAt = o.plays.size();
        o.trumpSetThisTurn = true;
        // The revealed card goes back to its owner's hand, which undoes the count taken off at
        // Hidden.
        ++o.handSizes[static_cast<size_t>(r->owner)];
        if (r->owner == rules::YOU) o.hand.push_back(r->card);
    } else if (const auto* p = std::get_if<match::Played>(&e)) {
        // A full trick still lying there is cleared first, so the card below goes to an index from
        // 0 to 3.
        if (o.trick.size >= 4) o.trick = rules::Trick{};
        if (o.trick.size == 0) o.trick.leader = p->seat;
        o.trick.cards[static_cast<size_t>(o.trick.size++)] = p->card;
        o.plays.push_back({p->seat, p->card});
        --o.handSizes[static_cast<size_t>(p->seat)];
        if (p->seat == rules::YOU) removeCard(o.hand, p->card);
        if (p->trumpSet) o.trump = p->card.suit();
        // With four seats, seat 3 is followed by seat 0. After the last card of a trick,
        // TrickTaken overrides this with the winner.
        o.turn = (p->seat + 1) % rules::NUM_SEATS;
        o.legal = {};
        if (o.trick.size > 1) o.trumpSetThisTurn = false;
    } else if (const auto* t = std::get_if<match::TrickTaken>(&e)) {
        o.trick = rules::Trick{};
        o.trick.leader = t->winner;
        o.turn = t->matchOver ? rules::NO_SEAT : t->winner;
        o.tricksPlayed = t->tricksPlayed;
        o.tricks = t->tricks;
        o.tens = t->teamTens;
        o.trumpSetThisTurn = false;
    } else if (std::holds_alternative<match::MatchOver>(e)) {
        o.turn = rules::NO_SEAT;
        mShownOver = true;
    }
}

match::Wait RemoteTable::waiting() const {
    // Tested first, so a finished match waits for the player even with the next one queued. Once
    // nextMatch() was called and nothing has arrived yet, the answer is Advance instead.
    if (nextMatchWaiting() || (mShownOver && mPending.empty() && !mNextAsked))
        return {match::WaitKind::NextMatch, rules::NO_SEAT};
    if (!mPending.empty() || !mTurn) return {match::WaitKind::Advance, rules::NO_SEAT};
    return {mTurn->hide ? match::WaitKind::Hide : match::WaitKind::Play, mTurn->seat};
}

std::optional<rules::Observation> RemoteTable::view() const {
    if (!mView) return std::nullopt;
    rules::Observation o = *mView;
    // The offered cards go into this copy alone, so mView keeps no legal set that could outlive
    // its turn.
    o.legal = {};
    // The cards the service offers, once the table has shown all before them.
    if (mPending.empty() && mTurn && mTurn->seat == rules::YOU && !mTurn->hide) {
        o.turn = rules::YOU;
        for (rules::Card c : mTurn->cards) o.legal.add(c);
    }
    return o;
}

std::optional<ai::DecisionRequest> RemoteTable::adviceRequest() const {
    std::optional<rules::Observation> o = view();
    // The legal set is empty during a hide turn, after a card was sent and while events wait to be
    // shown, so no hint is given then.
    if (!o || o->turn != rules::YOU || o->legal.empty()) return std::nullopt;
    // Only the cards the service offers are tried; the other seats, people or not, are read as
    // sensible players.
    ai::DecisionRequest r;
    r.level = ai::BEST_LEVEL;
    r.budget = ai::budgetOf(r.level);
    // The seed is worked out from the observation, so this has to come before the observation is
    // moved away.
    r.seed = ai::decisionSeed(1, *o);
    r.observation = std::move(*o);
    return r;
}

std::optional<TurnInfo> RemoteTable::turnShown() const {
    if (!mPending.empty() || !mTurn) return std::nullopt;
    return mTurn;
}

}  // namespace online
