/*
 * Replays a table's event stream into a private picture of the match and holds each event up
 * against it with test expectations. The caller feeds events one at a time to see(), which hands
 * each to the check() for its type; that compares the event with the stored state and moves the
 * state on, so events must come in table order. Hands, trick, trump and turn start afresh at each
 * deal, while balances, the match count and the next leader carry over, so one object follows one
 * table from its first event.
 */
#pragma once
// A referee that watches a table's events alone and checks each against the rules, written out
// again here apart from the model and the driver: the draw names the right leader, a deal is the
// whole pack, only the first seat hides and only once, a reveal comes exactly when the seat to
// play cannot follow (or the owner has nothing else), every card is the seat's, at its turn and
// allowed, each trick goes to the card the trick rule names, the match ends exactly when it must,
// and the chips add up.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

#include "match/events.h"

namespace referee {

using namespace rules;

class Referee {
  public:
    // The chip amounts must match those the watched table uses, since stakes, prizes and gifts are
    // compared with them exactly.
    explicit Referee(TrumpMode mode, int64_t stake = 500, int64_t prize = 1000, int64_t gift = 10000)
        : mMode(mode), mStake(stake), mPrize(prize), mGift(gift) {}

    // Checks the event against what came before it.
    void see(const match::Event& e) {
        // The overload is picked at compile time, so a new kind of event in the variant does not
        // build until it has a check() of its own.
        std::visit([this](const auto& x) { check(x); }, e);
        ++mEvents;
    }

    bool matchOver() const { return mOver; }
    int matchesSeen() const { return mMatches; }
    int64_t balance(Seat s) const { return mBalance[static_cast<size_t>(s)]; }
    // Also tells the referee a wallet's starting chips; until a balance is known, the first stake
    // or credit is taken at its word and becomes the known balance.
    void setBalance(Seat s, int64_t chips) {
        mBalance[static_cast<size_t>(s)] = chips;
        mBalanceKnown[static_cast<size_t>(s)] = true;
    }

  private:
    std::string where() const { return "event " + std::to_string(mEvents); }

    // ASSERT leaves just this function, so after an invalid card the leader for the next deal
    // stays unset by this draw.
    void check(const match::FirstTurnDrawn& e) {
        EXPECT_FALSE(mDrawn) << where() << ": a second first-turn draw";
        mDrawn = true;
        CardSet seen;
        int best = 0;
        for (Seat s = 0; s < NUM_SEATS; ++s) {
            const Card c = e.cards[static_cast<size_t>(s)];
            ASSERT_TRUE(c.valid()) << where();
            // Cards put aside are looked at before the kept one, the order in which they left the
            // pack. With C7 kept by the first seat, S7 and H7 may be put aside by the second
            // before it keeps C9.
            for (Card p : e.passedOver[static_cast<size_t>(s)]) {
                // Put aside only for the face of a card drawn before.
                bool earlier = false;
                // Compared with the cards earlier seats kept, not with those they put aside.
                for (Seat o = 0; o < s; ++o)
                    earlier = earlier || e.cards[static_cast<size_t>(o)].rank() == p.rank();
                EXPECT_TRUE(earlier) << where() << ": " << p.name() << " put aside for no earlier card";
                EXPECT_FALSE(seen.contains(p));
                seen.add(p);
            }
            EXPECT_FALSE(seen.contains(c)) << where() << ": a card drawn twice";
            seen.add(c);
            best = std::max(best, c.rank());
        }
        Seat first = NO_SEAT;
        // Stops at the first seat with the best rank. A kept card may equal an earlier one, since
        // a redraw avoids only one face, so kings at YOU and TOP give YOU the lead.
        for (Seat s = 0; s < NUM_SEATS && first == NO_SEAT; ++s)
            if (e.cards[static_cast<size_t>(s)].rank() == best) first = s;
        EXPECT_EQ(e.first, first) << where() << ": the highest card leads, the earliest seat of equals";
        mNextFirst = e.first;
    }

    void check(const match::Dealt& e) {
        EXPECT_TRUE(mDrawn) << where() << ": a deal before the first-turn draw";
        EXPECT_TRUE(mOver || mMatches == 0) << where() << ": a deal while a match is in play";
        // Compared before the count goes up, so matches are numbered from 0.
        EXPECT_EQ(e.match, mMatches);
        EXPECT_EQ(e.mode, mMode);
        EXPECT_EQ(e.first, mNextFirst) << where() << ": the lead passes one seat on from match to match";
        CardSet all;
        for (Seat s = 0; s < NUM_SEATS; ++s) {
            const Hand& h = e.hands[static_cast<size_t>(s)];
            EXPECT_EQ(h.size(), 13);
            for (Card c : h) {
                EXPECT_FALSE(all.contains(c)) << where() << ": a card dealt twice";
                all.add(c);
            }
            // From here the referee keeps its own hands, taking cards out as they are hidden or
            // played.
            mHands[static_cast<size_t>(s)] = h.set();
        }
        // With four hands of 13 and no repeats, this shows that no card of the 52 is missing.
        EXPECT_EQ(all, CardSet::all());
        ++mMatches;
        mOver = false;
        mFirst = mTurn = e.first;
        // Set at the deal, so the next deal is checked against this match's first seat, whoever
        // wins the tricks.
        mNextFirst = nextSeat(e.first);
        mTrick = Trick();
        mTrick.leader = e.first;
        mTrump = Suit::None;
        mHidden = Card();
        mHiddenOwner = NO_SEAT;
        mRevealed = false;
        // Far enough below zero that neither mCards nor mCards - 1 can equal it before a reveal.
        mRevealedAt = -10;
        mCards = 0;
        mTricks = {};
        mTens = {};
        mTricksPlayed = 0;
        mStakedThisMatch = false;
        mTrickPending = false;
    }

    void check(const match::Hidden& e) {
        EXPECT_EQ(mMode, TrumpMode::Hide) << where() << ": a hide in CUT MODE";
        EXPECT_EQ(e.seat, mFirst) << where() << ": only the first seat hides";
        EXPECT_EQ(mHiddenOwner, NO_SEAT) << where() << ": a second hide";
        EXPECT_EQ(mCards, 0) << where() << ": a hide after the first card";
        ASSERT_TRUE(mHands[static_cast<size_t>(e.seat)].contains(e.card)) << where();
        // The hidden card leaves the hand, so it neither counts for following suit nor can be
        // played until the reveal puts it back.
        mHands[static_cast<size_t>(e.seat)].remove(e.card);
        mHidden = e.card;
        mHiddenOwner = e.seat;
    }

    // True when the seat must have the trump turned up before it plays. It reads the hand without
    // the hidden card, so an owner whose only spade is hidden cannot follow spades and the reveal
    // is due.
    bool revealDue(Seat seat) const {
        if (mMode != TrumpMode::Hide || mHiddenOwner == NO_SEAT || mRevealed) return false;
        const CardSet hand = mHands[static_cast<size_t>(seat)];
        // The second part covers the owner's last card: the hand is empty, even when leading, and
        // just the hidden card is left to play.
        return (!mTrick.empty() && !hand.hasSuit(mTrick.ledSuit())) || (seat == mHiddenOwner && hand.empty());
    }

    void check(const match::Revealed& e) {
        EXPECT_TRUE(revealDue(mTurn)) << where() << ": a reveal that is not due";
        EXPECT_EQ(e.owner, mHiddenOwner);
        EXPECT_EQ(e.card, mHidden);
        mRevealed = true;
        // Remembers how many cards had been played, which dates the reveal for the must-trump rule
        // in the check of a played card.
        mRevealedAt = mCards;
        mTrump = mHidden.suit();
        // Back in the owner's hand before the next card is checked; otherwise playing it would
        // fail as a card not held.
        mHands[static_cast<size_t>(mHiddenOwner)].add(mHidden);
    }

    void check(const match::Played& e) {
        EXPECT_FALSE(mOver) << where() << ": a card after the end";
        EXPECT_FALSE(mTrickPending) << where() << ": a card before the trick was taken";
        EXPECT_EQ(e.seat, mTurn) << where() << ": out of turn";
        // After a reveal this is false for the rest of the match, so a due reveal holds up just
        // the card it comes before.
        EXPECT_FALSE(revealDue(e.seat)) << where() << ": a card before the due reveal";
        if (mMode == TrumpMode::Hide) {
            EXPECT_NE(mHiddenOwner, NO_SEAT) << where() << ": a card before the hide";
        }
        CardSet& hand = mHands[static_cast<size_t>(e.seat)];
        ASSERT_TRUE(hand.contains(e.card)) << where() << ": " << e.card.name() << " is not in the hand";
        // What the seat may play: the led suit when it holds it; else a trump when the trump was
        // turned up in this turn or the one just before it in this trick; else anything.
        if (!mTrick.empty() && hand.hasSuit(mTrick.ledSuit())) {
            // The branches are in order of duty: following suit comes first, so a seat that holds
            // the led suit is not asked to trump. With a reveal at mCards 5, the cards played at
            // counts 5 and 6 are bound to trump, the one at 7 is free. A reveal before a trick's
            // last card does not reach the next trick, whose lead finds the trick empty.
            EXPECT_EQ(e.card.suit(), mTrick.ledSuit()) << where() << ": did not follow suit";
        } else if (!mTrick.empty() && mMode == TrumpMode::Hide && mRevealed &&
                   (mRevealedAt == mCards || mRevealedAt == mCards - 1) && hand.hasSuit(mTrump)) {
            EXPECT_EQ(e.card.suit(), mTrump) << where() << ": must trump after the reveal";
        }
        // Must be worked out before the card joins the trick and before mTrump changes. The first
        // card off the led suit sets the trump; later ones find it set and must carry trumpSet
        // false.
        const bool cuts = mMode == TrumpMode::Cut && !mTrick.empty() && mTrump == Suit::None &&
                          e.card.suit() != mTrick.ledSuit();
        EXPECT_EQ(e.trumpSet, cuts) << where();
        if (cuts) mTrump = e.card.suit();
        hand.remove(e.card);
        mTrick.cards[static_cast<size_t>(mTrick.size++)] = e.card;
        ++mCards;
        // After the fourth card the turn is left alone, because the trick's winner, not the next
        // seat, plays on.
        if (mTrick.size == NUM_SEATS)
            mTrickPending = true;
        else
            mTurn = nextSeat(mTurn);
    }

    void check(const match::TrickTaken& e) {
        // Stops here unless four cards are down, since the loops below read all four places.
        ASSERT_TRUE(mTrickPending) << where() << ": a trick taken before its fourth card";
        mTrickPending = false;
        int best = 0;
        for (int i = 1; i < NUM_SEATS; ++i) {
            const Card a = mTrick.cards[static_cast<size_t>(i)], b = mTrick.cards[static_cast<size_t>(best)];
            const bool aT = a.suit() == mTrump, bT = b.suit() == mTrump;
            // A card takes over if it alone is trump, or if both stand equal on trump, share a
            // suit and it ranks higher. For S10, SK, HA, S2 without a trump, SK wins, as HA is of
            // another suit; with hearts as trump HA wins.
            if ((aT && !bT) || (aT == bT && a.suit() == b.suit() && a.rank() > b.rank())) best = i;
        }
        // `best` counts from the leader in order of play, so it has to be turned into a seat.
        const Seat winner = mTrick.seatOf(best);
        EXPECT_EQ(e.winner, winner) << where();
        EXPECT_EQ(e.winningCard, mTrick.cards[static_cast<size_t>(best)]);
        EXPECT_EQ(e.trick.leader, mTrick.leader);
        for (int i = 0; i < NUM_SEATS; ++i)
            EXPECT_EQ(e.trick.cards[static_cast<size_t>(i)], mTrick.cards[static_cast<size_t>(i)]);
        int tens = 0;
        for (Card c : mTrick.cards) tens += c.rank() == 10;
        EXPECT_EQ(e.tens, tens);
        const int team = teamOf(winner);
        ++mTricks[static_cast<size_t>(team)];
        mTens[static_cast<size_t>(team)] += tens;
        ++mTricksPlayed;
        EXPECT_EQ(e.tricksPlayed, mTricksPlayed);
        EXPECT_EQ(e.tricks, mTricks);
        EXPECT_EQ(e.teamTens, mTens);
        // Ends after 13 tricks, or sooner once one team holds all four tens. The totals above must
        // already include this trick.
        mOver = mTricksPlayed == 13 || mTens[0] == 4 || mTens[1] == 4;
        EXPECT_EQ(e.matchOver, mOver) << where();
        mTrick = Trick();
        mTrick.leader = winner;
        mTurn = winner;
        // Stays set until the result is announced, which lets a prize paid too early be told from
        // one in time.
        mResultPending = mOver;
    }

    void check(const match::MatchOver& e) {
        EXPECT_TRUE(mOver && mResultPending) << where() << ": the end called early";
        mResultPending = false;
        // Tens decide first and tricks only break a 2-2 split: with two tens each, 7 tricks to 6
        // wins. Index 0 is our team.
        const bool ours = mTens[0] != mTens[1] ? mTens[0] > mTens[1] : mTricks[0] >= mTricks[1];
        EXPECT_EQ(e.ourTeamWon, ours) << where();
        mOurWin = ours;
        EXPECT_EQ(e.tricks, mTricks);
        EXPECT_EQ(e.tens, mTens);
        EXPECT_EQ(e.tricksPlayed, mTricksPlayed);
    }

    void check(const match::Staked& e) {
        EXPECT_TRUE(mOver || mMatches == 0) << where() << ": a stake during a match";
        const size_t s = static_cast<size_t>(e.seat);
        EXPECT_EQ(e.amount, mStake);
        // With 1200 known and a stake of 500, the event must report 700.
        if (mBalanceKnown[s]) {
            EXPECT_GE(mBalance[s], mStake) << where() << ": a stake the wallet cannot pay";
            EXPECT_EQ(e.balance, mBalance[s] - mStake) << where();
        }
        setBalance(e.seat, e.balance);
    }

    void check(const match::Credited& e) {
        const size_t s = static_cast<size_t>(e.seat);
        if (e.reason == match::CreditReason::Gift) {
            if (mBalanceKnown[s]) {
                EXPECT_LT(mBalance[s], mStake) << where() << ": a gift to a wallet that can pay";
            }
            // A gift sets the wallet to the gift amount instead of adding to it: 300 becomes
            // 10000, not 10300.
            EXPECT_EQ(e.balance, mGift);
        } else {
            EXPECT_TRUE(mOver && !mResultPending) << where() << ": a prize before the result";
            // Both sides are yes-or-no, so this holds for either team: a seat of the other team
            // may be paid exactly when ours lost.
            EXPECT_EQ(teamOf(e.seat) == OURS, mOurWin) << where() << ": a prize to the losing team";
            EXPECT_EQ(e.amount, mPrize);
            if (mBalanceKnown[s]) {
                EXPECT_EQ(e.balance, mBalance[s] + mPrize) << where();
            }
        }
        setBalance(e.seat, e.balance);
    }

    TrumpMode mMode;
    int64_t mStake, mPrize, mGift;
    int mEvents = 0;
    bool mDrawn = false;
    int mMatches = 0;
    bool mOver = false;
    bool mResultPending = false;
    bool mOurWin = false;
    bool mTrickPending = false;
    bool mStakedThisMatch = false;
    Seat mFirst = YOU, mTurn = YOU, mNextFirst = YOU;
    std::array<CardSet, NUM_SEATS> mHands{};
    Trick mTrick;
    Suit mTrump = Suit::None;
    Card mHidden;
    Seat mHiddenOwner = NO_SEAT;
    bool mRevealed = false;
    int mRevealedAt = -10;
    int mCards = 0;
    int mTricksPlayed = 0;
    std::array<int, 2> mTricks{}, mTens{};
    std::array<int64_t, NUM_SEATS> mBalance{};
    // Keeps a balance of 0 apart from one not yet heard of.
    std::array<bool, NUM_SEATS> mBalanceKnown{};
};

}  // namespace referee
