// The turn cycle as the events tell it: whose turn it is, passing the turn, deciding and clearing
// each trick, and the end of the match.
#include <fmt/format.h>

#include "match/game_manager.h"
#include "platform/catalogue.h"
#include "platform/log.h"
#include "platform/text_measure.h"
#include "platform/vector_animation.h"
#include "wallet/settings.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;

namespace {

void setActive(SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

void playFromFrameOne(SceneObject* animation) {
    if (!animation) return;
    animation->setActive(true);
    if (auto* clip = animation->getComponent<platform::VectorAnimation>()) clip->play(1);
}

// The tens panel's bounce: half again as large and back, with the team's own spring.
constexpr glm::vec3 TENS_PUNCH{0.5f};
struct Spring {
    int vibrato;
    float elasticity;
};
constexpr Spring OUR_SPRING{0, 0.3f};
constexpr Spring THEIR_SPRING{1, 0.5f};

}  // namespace

void GameManager::setTurn(int position, bool showGlow) {
    clearAllGlows();
    if (showGlow && position >= 0 && position < NUM_OF_PLAYERS)
        setActive(mScene.seats[static_cast<size_t>(position)].turnGlow, true);
}

void GameManager::setYourTurn(bool showGlow) {
    clearAllGlows();
    Log::info("It is your turn");
    if (showGlow) {
        setActive(mScene.seats[YOU].turnGlow, true);
        selectEligibleCards();
    }
}

void GameManager::clearAllGlows() {
    for (const SeatHandles& seat : mScene.seats) setActive(seat.turnGlow, false);
}

void GameManager::setFirstTurn() {
    // The lead passes one seat on from match to match (the next deal says so too).
    mShownFirst = rules::nextSeat(mShownFirst == rules::NO_SEAT ? RIGHT : mShownFirst);
    Log::info("changeTurn: " + seat(mShownFirst).mName);
}

TimedRoutine GameManager::decideTheWinner(int justPlayed) {
    // The trick's fourth card: the trick's decision is the next event.
    if (const match::Event* next = peekEvent(); next && std::holds_alternative<match::TrickTaken>(*next))
        co_return;
    co_await mPace.clock().wait(pace::AFTER_CARD);
    co_await changeTurn(justPlayed);
}

TimedRoutine GameManager::changeTurn(int after) {
    co_await mPace.clock().wait(pace::TURN_PASS);
    const int next = rules::nextSeat(after);
    Log::info("changeTurn: " + seat(next).mName);
    setTurn(next, true);
    if (next == YOU)
        setYourTurn(true);
    else
        thinkFor(pace::THINK);
}

TimedRoutine GameManager::takeTrick(const match::TrickTaken& trick) {
    // While the finished trick shows, its winning card is marked and its winner named; the
    // player's pause (none by default) keeps it there longer.
    markTrickWinner(trick);
    co_await mPace.clock().wait(pace::TRICK_DECIDE);
    if (mTrickPause == settings::TrickPause::OneSecond) {
        co_await mPace.clock().wait(settings::TRICK_PAUSE_SECONDS);
    } else if (mTrickPause == settings::TrickPause::UntilTap) {
        goOnAsked(true);
        co_await platform::waitUntil([this] { return !mWaitingToGoOn; });
    }
    unmarkTrickWinner();
    if (trick.winner < 0 || trick.winner >= NUM_OF_PLAYERS) {
        Log::warning("decideTheWinner: the trick has no winner");
        co_return;
    }
    const SceneObject* winning = mCards.object(trick.winningCard);
    Log::info("Winning Card: " + (winning ? winning->name() : trick.winningCard.shortName()) +
              ", winner: " + seat(trick.winner).mName);
    std::array<SceneObject*, 4> cards{};
    for (int i = 0; i < trick.trick.size && i < 4; ++i)
        cards[static_cast<size_t>(i)] = mCards.object(trick.trick.cards[static_cast<size_t>(i)]);
    startRoutine(clearDiscardPile(trick.winner, cards, trick.tens));
    startRoutine(showMindiWonAnimation(trick.tens, trick.winner, trick.teamTens));
    setScore(trick);

    if (trick.matchOver) {
        // Nobody gets a further turn, nor does the last seat's glow stay lit as if it were
        // still to play; the result comes next.
        clearAllGlows();
        co_await mPace.clock().wait(pace::RESULT_AFTER);
        co_return;
    }
    if (trick.winner == YOU) {
        setYourTurn(true);
    } else {
        setTurn(trick.winner, true);
        thinkFor(pace::THINK_AFTER_TRICK);
    }
}

void GameManager::markTrickWinner(const match::TrickTaken& trick) {
    if (trick.winner < 0 || trick.winner >= NUM_OF_PLAYERS) return;
    if (SceneObject* card = mCards.object(trick.winningCard)) {
        // A ring round the card, as its child: it lies, turns and shrinks with it.
        SceneObject* ring = card->findChild("WinningCardRing");
        if (!ring) {
            ring = SceneObject::create("WinningCardRing", card);
            auto* img = ring->addComponent<platform::Image>();
            img->setSprite("cardFocus");
            img->mSize = {124, 164};
        }
        ring->setAsLastSibling();
        ring->setActive(true);
        mMarkedCard = card;
    }
    if (mScene.trickWinner) {
        // In the words the last trick's view says it with.
        // The seat's name as the player reads it (a default name is in the catalogue).
        const std::string who = platform::tr(seat(trick.winner).mName);
        const std::string said =
            trick.tens == 0 ? platform::tr("{name} took it, with no tens", {{"name", who}})
                            : platform::trn("{name} took it, with {count} ten",
                                            "{name} took it, with {count} tens", trick.tens, {{"name", who}});
        if (platform::Text* label = mScene.trickWinnerLabel) {
            label->setText(said);
            // The plate fits the words, at the player's text size too.
            if (auto* plate = label->sceneObject()->parent()->getComponent<platform::Image>()) {
                const auto key = std::make_pair(label->text(), label->shownSize());
                auto known = mWinnerPlates.find(key);
                if (known == mWinnerPlates.end())
                    known =
                        mWinnerPlates
                            .emplace(key, platform::measureLabelAtAnySize(key.first, key.second, true, 0.0f))
                            .first;
                const glm::vec2 words = known->second;
                plate->mSize = {words.x + 44.0f, words.y + 18.0f};
            }
        }
        goOnAsked(false);
        mScene.trickWinner->setActive(true);
    }
}

void GameManager::unmarkTrickWinner() {
    if (SceneObject* card = mMarkedCard.get())
        if (SceneObject* ring = card->findChild("WinningCardRing")) ring->setActive(false);
    mMarkedCard = nullptr;
    goOnAsked(false);
    if (mScene.trickWinner) mScene.trickWinner->setActive(false);
}

void GameManager::goOnAsked(bool asked) {
    mWaitingToGoOn = asked;
    if (!mScene.trickWinner) return;
    // Only then does a tap anywhere go on (and play nothing else).
    if (SceneObject* catcher = mScene.trickWinner->findDescendant("TrickWinnerCatcher"))
        if (auto* tap = catcher->getComponent<platform::TapHandler>()) tap->mInteractable = asked;
    if (SceneObject* hint = mScene.trickWinner->findDescendant("TrickWinnerGoOn")) hint->setActive(asked);
}

void GameManager::goOn() {
    if (mWaitingToGoOn) goOnAsked(false);
}

TimedRoutine GameManager::clearDiscardPile(int winner, std::array<SceneObject*, 4> cards, int mindiCount) {
    Log::info(fmt::format("mindi Count: {}", mindiCount));
    const SceneObject* area =
        rules::teamOf(winner) == rules::OURS ? mScene.seats[YOU].panel : mScene.seats[RIGHT].panel;
    const glm::vec3 destination = area ? area->worldPosition() : glm::vec3(0.0f);
    std::array<platform::ObjectRef, 4> flying;
    int count = 0;
    for (SceneObject* c : cards)
        if (c) flying[static_cast<size_t>(count++)] = c;
    Log::info(fmt::format("kount: {}", count));
    // The cards are hidden, not destroyed: a new match releases them.
    platform::TweenPtr last;
    for (platform::ObjectRef& c : flying)
        if (c) last = mPace.clock().move(c.get(), destination, pace::TRICK_FLIGHT);
    co_await platform::tweenEnd(last);
    last = nullptr;
    for (platform::ObjectRef& c : flying)
        if (c) last = mPace.clock().scale(c.get(), 0.0f, pace::TRICK_SHRINK);
    co_await platform::tweenEnd(last);
    for (platform::ObjectRef& c : flying)
        if (c) c->setActive(false);
}

TimedRoutine GameManager::showMindiWonAnimation(int mindiCount, int winner, std::array<int, 2> tens) {
    co_await mPace.clock().wait(pace::TENS_SHOWN_AFTER);
    if (mindiCount == 0) co_return;
    playSound(MINDI_SOUND);
    const bool ours = rules::teamOf(winner) == rules::OURS;
    SceneObject* panel = ours ? mScene.ourMindiPanel : mScene.theirMindiPanel;
    const Spring spring = ours ? OUR_SPRING : THEIR_SPRING;
    if (panel) {
        panel->setActive(true);
        panel->setLocalScale(glm::vec3(1.0f));
        mPace.clock().punchScale(panel, TENS_PUNCH, pace::TENS_PUNCH, spring.vibrato, spring.elasticity);
    }
    if (ours) {
        playFromFrameOne(mScene.ourMindiAnimation);
        if (tens[rules::OURS] == rules::TENS_IN_PACK) playFromFrameOne(mScene.ourMindiCotAnimation);
    } else {
        playFromFrameOne(mScene.theirMindiAnimation);
        if (tens[rules::THEIRS] == rules::TENS_IN_PACK)
            playFromFrameOne(mScene.theirMindiCotAnimation);
        else
            playFromFrameOne(mScene.theirMindiTextAnimation);
    }
}
