#pragma once
// The real game scene, headless on the virtual clock, as a table test sees it: how far the table
// has come (what it shows), the human's cards by name, and a local table the test deals itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match/game_manager.h"
#include "match/local_table.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace table_scene {

// Whether the deal is over and the first turn shown: every seat holds its cards (the hider one
// fewer) and a seat's turn glows.
inline bool dealt(const GameManager* gm) {
    if (!gm) return false;
    int cards = 0;
    for (int p = 0; p < GameManager::NUM_OF_PLAYERS; ++p)
        cards += static_cast<int>(gm->seat(p).mCards.size());
    bool glow = false;
    for (const SeatHandles& s : gm->handles().seats) glow = glow || (s.turnGlow && s.turnGlow->activeSelf());
    return glow && cards >= 4 * GameManager::NUM_OF_CARDS - 1 && gm->match() && gm->match()->plays().empty();
}

// The seat whose turn glows, or NO_SEAT.
inline int glowing(const GameManager* gm) {
    for (int p = 0; p < GameManager::NUM_OF_PLAYERS; ++p)
        if (const auto* g = gm->handles().seats[static_cast<size_t>(p)].turnGlow; g && g->activeSelf())
            return p;
    return rules::NO_SEAT;
}

// When the human may play: taps the first card it may play, and says so.
inline bool playFirstCard(GameManager* gm) {
    if (gm->yourMove() != GameManager::YourMove::Play) return false;
    const std::vector<platform::SceneObject*> cards = gm->keyCards();
    if (cards.empty()) return false;
    gm->onCardClicked(cards.front());
    return true;
}

// The card of the human's hand shown with this short name ("S1", "H10"), or null.
inline platform::SceneObject* yourCard(const GameManager* gm, const std::string& name) {
    for (platform::SceneObject* o : gm->seat(GameManager::YOU).mCards)
        if (o->name() == name) return o;
    return nullptr;
}

// Draws that deal what the test asks: each pack given (card names, in dealing order) is dealt
// from the top, the first to the first-turn draw, and so on; past the given packs, the plain
// laid-out order.
class StackedDeck final : public match::RandomSource {
  public:
    StackedDeck() = default;
    explicit StackedDeck(const std::vector<std::vector<std::string>>& packs) {
        for (const auto& names : packs) {
            std::vector<rules::Card> cards;
            for (const std::string& n : names) cards.push_back(rules::Card::parse(n));
            pack(cards);
        }
    }
    // The next shuffle gives these cards first (the rest in the laid-out order).
    void pack(const std::vector<rules::Card>& top) {
        std::vector<rules::Card> left;
        for (rules::Suit s :
             {rules::Suit::Club, rules::Suit::Spade, rules::Suit::Heart, rules::Suit::Diamond})
            for (int r = 2; r <= rules::ACE; ++r) left.emplace_back(s, r);
        std::vector<rules::Card> wanted = top;
        // The rest of the pack in its laid-out order.
        for (rules::Card c : left)
            if (std::find(wanted.begin(), wanted.end(), c) == wanted.end()) wanted.push_back(c);
        for (rules::Card c : wanted) {
            const auto at = std::find(left.begin(), left.end(), c);
            mPicks.push_back(static_cast<uint64_t>(at - left.begin()));
            left.erase(at);
        }
    }
    // The next draw of a number below some bound gives `k` (a random hide's place in the hand).
    void pick(int k) { mPicks.push_back(static_cast<uint64_t>(k)); }
    uint64_t next() override {
        ++mTaken;
        return mAt < mPicks.size() ? mPicks[mAt++] : 0;
    }
    // Draws stacked, and draws taken (past the stacked ones too).
    size_t stacked() const { return mPicks.size(); }
    size_t taken() const { return mTaken; }

  private:
    std::vector<uint64_t> mPicks;
    size_t mAt = 0;
    size_t mTaken = 0;
};

// A pack whose deal gives each seat these 13 cards (by name), in this order.
inline std::vector<std::string> packDealing(const std::array<std::vector<std::string>, 4>& hands) {
    std::vector<std::string> pack;
    for (size_t pass = 0; pass < 13; ++pass)
        for (size_t s = 0; s < 4; ++s) pack.push_back(hands[s].at(pass));
    return pack;
}

// The draw's top four cards so that `first` draws the only ace.
inline std::vector<std::string> drawLedBy(int first) {
    std::vector<std::string> top = {"C2", "C3", "C4", "C5"};
    top[static_cast<size_t>(first)] = "CA";
    return top;
}

}  // namespace table_scene
