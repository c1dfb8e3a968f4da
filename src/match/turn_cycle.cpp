// The turn cycle: whose turn it is, the computer's turn, passing the turn, deciding and
// clearing each trick, and the end of the match.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/vector_animation.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;
using platform::waitSeconds;

namespace {

void setActive(SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

void playFromFrameOne(SceneObject* animation) {
    if (!animation) return;
    animation->setActive(true);
    if (auto* clip = animation->getComponent<platform::VectorAnimation>()) clip->play(1);
}

void punchPanel(SceneObject* panel, int vibrato, float elasticity, double seconds) {
    if (!panel) return;
    panel->setActive(true);
    panel->setLocalScale(glm::vec3(1.0f));
    platform::tween::punchScale(panel, glm::vec3(0.5f), seconds, vibrato, elasticity);
}

}  // namespace

void GameManager::setTurn(Player* winningPlayer, bool showGlow) {
    clearAllGlows();
    if (!winningPlayer) return;
    const int p = winningPlayer->mPlayerPosition;
    if (showGlow && p >= 0 && p < NUM_OF_PLAYERS)
        setActive(mSeatHandles[static_cast<size_t>(p)].turnGlow, true);
    mTurn = winningPlayer;
}

void GameManager::setYourTurn(bool showGlow) {
    clearAllGlows();
    Log::info("It is your turn");
    if (mPlayers.empty()) return;
    mTurn = mPlayers[static_cast<size_t>(YOU)].get();
    mTurn->mCardPlayed = false;
    if (showGlow) {
        setActive(mYourTurnGlow, true);
        selectEligibleCards();
    }
}

void GameManager::clearAllGlows() {
    for (const SeatHandles& seat : mSeatHandles) setActive(seat.turnGlow, false);
}

void GameManager::setFirstTurn() {
    if (mPlayers.empty()) return;
    const int from = mFirstTurn ? mFirstTurn->mPlayerPosition : RIGHT;
    mFirstTurn = mPlayers[static_cast<size_t>(seats::next(from))].get();
    Log::info("changeTurn: " + mFirstTurn->mName);
}

TimedRoutine GameManager::changeTurn() {
    co_await waitSeconds(tableSeconds(0.1));
    if (!mTurn || mPlayers.empty() || mMatchOver) co_return;
    Player* next = mPlayers[static_cast<size_t>(seats::next(mTurn->mPlayerPosition))].get();
    Log::info("changeTurn: " + next->mName);
    setTurn(next, true);
    if (next->mPlayerPosition == YOU)
        setYourTurn(true);
    else
        startRoutine(playAITurn(1.0f));
}

TimedRoutine GameManager::decideTheWinner() {
    // The model decided the trick when its fourth card was played; the table shows it now.
    if (!mTrickDone) {
        co_await waitSeconds(tableSeconds(0.6));
        startRoutine(changeTurn());
        co_return;
    }
    const rules::PlayResult trick = *mTrickDone;
    mTrickDone.reset();
    co_await waitSeconds(tableSeconds(0.5));

    if (trick.winner < 0 || trick.winner >= static_cast<int>(mPlayers.size())) {
        Log::warning("decideTheWinner: the trick has no winner");
        co_return;
    }
    Player* winner = mPlayers[static_cast<size_t>(trick.winner)].get();
    std::string cardName = trick.winningCard.shortName();
    for (SceneObject* obj : mDiscardPile) {
        const Card* c = Player::getCardComponent(obj);
        if (c && c->value() == trick.winningCard) {
            cardName = obj->name();
            break;
        }
    }
    Log::info("Winning Card: " + cardName + ", winner: " + winner->mName);

    startRoutine(clearDiscardPile(winner, trick.tens));
    startRoutine(showMindiWonAnimation(trick.tens, winner));
    setScore(winner, trick.tens);

    if (trick.matchOver) {
        // The match is decided: nobody gets a further turn, so a tap before the result plays nothing.
        mMatchOver = true;
        // Nor does the last seat's glow stay lit as if it were still to play.
        clearAllGlows();
        co_await waitSeconds(tableSeconds(1.5));
        // A new match set up in the meantime has its own result to wait for.
        if (mMatchOver) showScoreCard();
        co_return;
    }
    if (winner->mPlayerPosition == YOU) {
        setYourTurn(true);
    } else {
        setTurn(winner, true);
        startRoutine(playAITurn(1.5f));
    }
}

TimedRoutine GameManager::clearDiscardPile(Player* player, int mindiCount) {
    Log::info(fmt::format("mindi Count: {}", mindiCount));
    SceneObject* area = player && seats::isOurTeam(player->mPlayerPosition) ? mYourBase : mRightPlayerTarget;
    const glm::vec3 destination = area ? area->worldPosition() : glm::vec3(0.0f);
    Log::info(fmt::format("kount: {}", mThrownCards.size()));
    const size_t count = std::min(mThrownCards.size(), mDiscardPile.size());
    for (size_t i = 0; i < count; ++i) {
        SceneObject* card = mDiscardPile[i];
        if (!card) continue;
        // The callbacks only touch the card, and a tween dies with its card.
        const double shrink = tableSeconds(0.2);
        platform::tween::move(card, destination, tableSeconds(0.4))->onComplete([card, shrink] {
            platform::tween::scale(card, 0.0f, shrink)->onComplete([card] { card->setActive(false); });
        });
    }
    mThrownCards.clear();
    mDiscardPile.clear();
    co_await waitSeconds(tableSeconds(0.85));
}

TimedRoutine GameManager::showMindiWonAnimation(int mindiCount, Player* player) {
    co_await waitSeconds(tableSeconds(0.45));
    if (mindiCount == 0 || !player) co_return;
    playSound(MINDI_SOUND);
    const int ourTens = mMatch ? mMatch->tens(rules::OURS) : 0;
    const int theirTens = mMatch ? mMatch->tens(rules::THEIRS) : 0;
    if (seats::isOurTeam(player->mPlayerPosition)) {
        punchPanel(mOurMindiPanel, 0, 0.3f, tableSeconds(0.6));
        playFromFrameOne(mOurMindiAnimation);
        if (ourTens == rules::TENS_IN_PACK) playFromFrameOne(mOurMindiCotAnimation);
    } else {
        punchPanel(mTheirMindiPanel, 1, 0.5f, tableSeconds(0.6));
        playFromFrameOne(mTheirMindiAnimation);
        if (theirTens == rules::TENS_IN_PACK)
            playFromFrameOne(mTheirMindiCotAnimation);
        else
            playFromFrameOne(mTheirMindiTextAnimation);
    }
}
