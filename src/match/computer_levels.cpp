// The levels the computer seats play at, and the hint: the card the best level would play in the
// human's place, lifted out of the hand.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"

using platform::Log;
using platform::SceneObject;

namespace {

ai::Level levelNamed(const std::string& name) {
    return ai::parseLevel(name).value_or(ai::Level::Classic);
}

// How far the hinted card rises out of the hand.
constexpr float HINT_LIFT = 34.0f;

}  // namespace

void GameManager::readLevels() {
    mLevels = settings::loadLevels();
    if (mLevelText) mLevelText->setText(settings::levelsLabel(mLevels));
    mHintCard = nullptr;
    // One seed for the table, never made from the deal: each decision mixes in only what its seat
    // observes, so the same observation gets the same card. Nothing is drawn from the game's random
    // source (a classic table draws exactly what it always drew).
    mDecisionSeed = 0x6d696e6469ull;
    if (levelOf(LEFT) != ai::Level::Classic || levelOf(TOP) != ai::Level::Classic)
        Log::info(fmt::format("levels: opponents {}, partner {}", mLevels.opponents, mLevels.partner));
}

ai::Level GameManager::levelOf(int position) const {
    if (position == YOU || position < 0 || position >= NUM_OF_PLAYERS) return ai::Level::Classic;
    return levelNamed(mLevels.ofSeat(position));
}

rules::Card GameManager::levelChoice(int position) {
    if (!mMatch) return rules::Card();
    const ai::Level level = levelOf(position);
    const rules::Observation o = mMatch->observe(position);
    ai::DecisionStats stats;
    // The seat reads the others' play by how they play: a Classic seat by the classic rules,
    // anyone else (the person in our seat too) as a sensible player.
    ai::SeatModels others{};
    for (int p = LEFT; p < NUM_OF_PLAYERS; ++p) others[static_cast<size_t>(p)] = ai::modelOf(levelOf(p));
    const rules::Card card =
        ai::chooseCard(ai::budgetOf(level), level, o, ai::decisionSeed(mDecisionSeed, o), others, &stats);
    Log::info(fmt::format("{} ({}) plays {} after {} deals", mPlayers[static_cast<size_t>(position)]->mName,
                          ai::levelName(level), card.shortName(), stats.samples));
    return card;
}

rules::Card GameManager::levelHide(int position) {
    if (!mMatch) return rules::Card();
    const ai::Level level = levelOf(position);
    const rules::Observation o = mMatch->observe(position);
    const rules::Card card = ai::chooseHide(level, o, ai::decisionSeed(mDecisionSeed, o));
    Log::info(fmt::format("{} ({}) hides a card", mPlayers[static_cast<size_t>(position)]->mName,
                          ai::levelName(level)));
    return card;
}

bool GameManager::hintAvailable() const {
    if (!mMatch || mMatchOver || mDealing || mRevealingHiddenCard || mCurrentMode != PLAY_MODE) return false;
    if (mPlayers.empty() || mTurn != mPlayers[static_cast<size_t>(YOU)].get() || mTurn->mCardPlayed)
        return false;
    return mMatch->turn() == YOU;
}

void GameManager::showHint() {
    if (!hintAvailable()) return;
    const rules::Observation o = mMatch->observe(YOU);
    ai::SeatModels others{};
    for (int p = LEFT; p < NUM_OF_PLAYERS; ++p) others[static_cast<size_t>(p)] = ai::modelOf(levelOf(p));
    const rules::Card card = ai::chooseCard(ai::budgetOf(ai::BEST_LEVEL), ai::BEST_LEVEL, o,
                                            ai::decisionSeed(mDecisionSeed, o), others);
    Player* you = mPlayers[static_cast<size_t>(YOU)].get();
    const int n = static_cast<int>(you->mCards.size());
    int slot = -1;
    for (int k = 0; k < n; ++k)
        if (const Card* c = Player::getCardComponent(you->mCards[static_cast<size_t>(k)]);
            c && c->value() == card)
            slot = k;
    if (slot < 0) {
        // The card the hint names may still be on its way back to the hand (the hidden card).
        Log::info("hint: " + card.shortName() + ", not in the hand yet");
        return;
    }
    SceneObject* obj = you->mCards[static_cast<size_t>(slot)];
    Log::info("hint: " + obj->name());
    // The keyboard's ring goes to it, so Enter plays the card the hint names.
    mFocusedCard = obj;
    mCardRingShown = true;
    placeCardRing();
    if (obj == mHintCard) return;
    // Only one card is ever lifted: one lifted before goes back in line.
    for (int k = 0; k < n; ++k)
        if (you->mCards[static_cast<size_t>(k)] == mHintCard)
            platform::tween::moveLocal(mHintCard, handSlot(k, n), tableSeconds(0.15));
    mHintCard = obj;
    platform::tween::moveLocal(obj, handSlot(slot, n) + glm::vec3(0.0f, HINT_LIFT, 0.0f), tableSeconds(0.15));
}
