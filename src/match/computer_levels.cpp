// The levels the computer seats play at, and the hint: the card the best level would play in the
// human's place, thought over on a thread of its own and lifted out of the hand when it comes.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "match/local_table.h"
#include "platform/log.h"
#include "wallet/level_settings.h"

using platform::Log;
using platform::SceneObject;

namespace {

ai::Level levelNamed(const std::string& name) {
    return ai::parseLevel(name).value_or(ai::Level::Classic);
}

}  // namespace

void GameManager::readLevels() {
    const settings::Levels levels = settings::loadLevels();
    if (mScene.levelText) mScene.levelText->setText(settings::levelsLabel(levels));
    mHintCard = nullptr;
    const ai::Level opponents = levelNamed(levels.opponents), partner = levelNamed(levels.partner);
    if (opponents != ai::Level::Classic || partner != ai::Level::Classic)
        Log::info(fmt::format("levels: opponents {}, partner {}", levels.opponents, levels.partner));
    // The table's own match plays them from its next decision on.
    if (auto* local = dynamic_cast<LocalTable*>(mLink)) local->setLevels(opponents, partner);
}

bool GameManager::hintAvailable() const {
    return yourMove() == YourMove::Play;
}

void GameManager::showHint() {
    if (!hintAvailable()) return;
    std::optional<ai::DecisionRequest> question = mLink->adviceRequest();
    if (!question) return;
    mHintAskedAt = question->observation.plays.size();
    mHintThinker->ask(std::move(*question));
    // The loop keeps looking for the answer while it is thought over (a resting loop would not):
    // from this frame on, and at every frame after it until the answer is picked up.
    platform::engine().expectExternalWork();
    if (!mHintHook) mHintHook = platform::engine().addFrameHook([this] { return mHintThinker->busy(); });
    followHint();
}

void GameManager::followHint() {
    if (mHintAskedAt < 0) return;
    // A card played (or the turn gone) meanwhile: the question is about a position left behind.
    const std::optional<rules::Observation> v = hintAvailable() ? mLink->view() : std::nullopt;
    if (!v || v->plays.size() != mHintAskedAt) {
        mHintThinker->cancel();
        mHintAskedAt = -1;
        Log::info("hint dropped: the table went on");
        return;
    }
    const std::optional<rules::Card> card = mHintThinker->answer();
    if (!card) return;
    mHintAskedAt = -1;
    if (!v->legal.contains(*card)) {
        Log::warning("hint: " + card->shortName() + " may not be played now; nothing lifted");
        return;
    }
    liftHint(*card);
}

void GameManager::liftHint(rules::Card card) {
    Player* you = this->you();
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
    mKeys.focus(obj);
    if (obj == mHintCard) return;
    // Only one card is ever lifted: one lifted before goes back in line.
    for (int k = 0; k < n; ++k)
        if (you->mCards[static_cast<size_t>(k)] == mHintCard)
            mPace.clock().moveLocal(mHintCard, handSlot(k, n), pace::HINT_LIFT);
    mHintCard = obj;
    mPace.clock().moveLocal(obj, handSlot(slot, n) + glm::vec3(0.0f, HINT_RISE, 0.0f), pace::HINT_LIFT);
}
