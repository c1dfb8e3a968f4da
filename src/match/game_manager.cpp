#include "match/game_manager.h"

#include <fmt/format.h>

#include <utility>

#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/local_table.h"
#include "platform/catalogue.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/vector_animation.h"
#include "screens/dialogs.h"
#include "screens/first_match_notes.h"
#include "screens/help_panel.h"
#include "screens/last_trick_view.h"
#include "screens/result_dialogs.h"
#include "screens/toast.h"
#include "wallet/first_match_notes.h"
#include "wallet/settings.h"

using platform::Log;
using platform::SceneObject;
using platform::TimedRoutine;

namespace {

// The follow-suit note points at the hand no further right than this (design units), so it
// stands clear of the left seat's card on the table.
constexpr float FOLLOW_NOTE_X = -420.0f;
// Half the height of a team's tens panel.
constexpr float TENS_PANEL_HALF_HEIGHT = 27.0f;

bool isTableOwner(const platform::Component* owner) {
    return dynamic_cast<const GameManager*>(owner) || dynamic_cast<const AutoPlayer*>(owner);
}

}  // namespace

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

void GameManager::setHandles(TableHandles handles) {
    mScene = std::move(handles);
}

void GameManager::awake() {
    current = this;
    // A reward video finished at the table pays into this table's wallet.
    wallet::setTableRewardReceiver({[this](int64_t chips) { creditReward(chips); },
                                    [this]() -> const platform::SceneObject* {
                                        return mScene.coinText ? mScene.coinText->sceneObject() : nullptr;
                                    }});
}

void GameManager::onDestroy() {
    mPace.stop();
    mHintThinker->cancel();
    if (mHintHook) platform::engine().removeFrameHook(mHintHook);
    mHintHook = 0;
    if (mLink) mLink->onEvents = nullptr;
    if (current == this) {
        current = nullptr;
        wallet::setTableRewardReceiver({});
    }
}

void GameManager::start() {
    SceneObject* self = sceneObject();
    mCardsDeck = self->getComponent<Kx_Deck>();
    mInfoDialog = self->getComponent<Kx_InfoDialog>();
    mWinDialog = self->getComponent<Kx_WinDialog>();
    mLossDialog = self->getComponent<Kx_LossDialog>();
    mMessageBox = self->getComponent<Kx_MessageBox>();
    mProgressDialog = self->getComponent<Kx_ProgressDialog>();
    mQuitDialog = self->getComponent<Kx_QuitDialog>();

    // The run's options: the mode chosen on the title (or by --mode), and --speed over the stored
    // speed for this run only.
    const RunConfig& run = Kx_RunSession::config();
    mGameMode = Kx_RunSession::gameMode();
    const settings::Settings stored = settings::load();
    mTrickPause = stored.trickPause;
    const int speedPercent = run.speedPercent.value_or(stored.speedPercent);
    // The match stands still while the player reads the rules over it.
    mPace.start(speedPercent / 100.0, isTableOwner, [this] { return helpShowing(); });
    if (mPace.speed() != 1.0) {
        Log::info(fmt::format("table speed: {}", settings::speedLabel(speedPercent)));
        // The ten animations play faster with the rest of the table.
        for (SceneObject* a :
             {mScene.ourMindiAnimation, mScene.theirMindiAnimation, mScene.theirMindiTextAnimation,
              mScene.ourMindiCotAnimation, mScene.theirMindiCotAnimation}) {
            auto* clip = a ? a->getComponent<platform::VectorAnimation>() : nullptr;
            if (!clip) continue;
            platform::VectorClip faster = clip->clip();
            faster.frameRate = static_cast<float>(faster.frameRate * mPace.speed());
            clip->setClip(std::move(faster));
        }
    }
    mWallet.attach(mScene.coinText);
    mSounds.attach(mScene.audioSource, mScene.bgAudio, mScene.audioClips);
    initPlayers();
    loadProgress();
    getSoundSettings();
    playBGAudio();

    // The table's own match is kept step by step (unless the run keeps none); one kept from
    // before goes on where it was.
    if (Kx_RunSession::config().keepMatch)
        mSaved = std::make_unique<SavedMatch>(platform::PrefsStore::instance());
    const bool resume = std::exchange(Kx_RunSession::get().mResumeMatch, false);
    if (resume && mSaved && !mLink && !mResumed)
        if (std::optional<SavedMatch::Resumed> kept = mSaved->load()) {
            Log::info("saved match: resumed");
            mGameMode = kept->driver.setup().mode == rules::TrumpMode::Cut ? CUT_MODE : HIDE_MODE;
            mResumedStake = kept->stake;
            mResumedHandOrder = shownHandAfter(mSaved->loadedEvents());
            mResumed.emplace(std::move(kept->driver));
            mSaved->resumeWith(mSaved->loadedEvents());
        }
    if (!mLink && mResumed) {
        auto local = std::make_unique<LocalTable>(std::move(*mResumed), mWallet.wallet(),
                                                  &platform::PrefsStore::instance());
        local->keep(mSaved.get());
        mOwnLink = std::move(local);
        mResumed.reset();
        mLink = mOwnLink.get();
    }
    if (!mLink) {
        match::DriverSetup setup;
        setup.mode = trumpModeOf(mGameMode);
        // The match's own draws, from the run's seed.
        setup.seed = Kx_RunSession::get().nextTableSeed();
        auto local =
            std::make_unique<LocalTable>(setup, mWallet.wallet(), &platform::PrefsStore::instance(), mDraws);
        local->keep(mSaved.get());
        mOwnLink = std::move(local);
        mLink = mOwnLink.get();
    }
    mLink->onEvents = [this] { eventsArrived(); };

    if (!Constants::isNetworkReachable() || Kx_RunSession::isGuest()) {
        startFirstMatch();
    } else {
        showProgress(platform::trMark("Getting your info..."));
        // The profile lookup names the opponents and then starts play (initiateGamePlay).
        startRoutine(getGuestUserInfo());
    }
    Log::info(fmt::format("mGameMode: {}", mGameMode));
    showMode();
}

void GameManager::showMode() {
    if (!mScene.modeText) return;
    if (mGameMode == CUT_MODE) mScene.modeText->setText(platform::tr("CUT MODE"));
    if (mGameMode == HIDE_MODE) mScene.modeText->setText(platform::tr("HIDE MODE"));
}

void GameManager::update() {
    // Under the help the table takes no keys: Esc or the key that opened it put it away.
    if (helpShowing()) {
        liftUnderPointer(false);
        if (platform::Input::backPressed() || platform::Keys::pressed(platform::Key::Help)) toggleHelp();
        return;
    }
    if (platform::Input::backPressed()) {
        onBack();
        return;
    }
    const bool asking = (mQuitDialog && mQuitDialog->isShowing) ||
                        (mScene.newMatchDialog && mScene.newMatchDialog->isShowing);
    if (!asking && platform::Keys::pressed(platform::Key::Help)) {
        toggleHelp();
        return;
    }
    if (!asking && platform::Keys::pressed(platform::Key::NewMatch)) {
        askNewMatch();
        return;
    }
    // Over the last trick every key only puts it away.
    const bool lookingBack = mScene.lastTrickView && mScene.lastTrickView->isShowing();
    if (!lookingBack && platform::Keys::pressed(platform::Key::H)) showHint();
    followHint();
    if (mScene.hintButton) {
        const bool hint = hintAvailable();
        if (mScene.hintButton->activeSelf() != hint) mScene.hintButton->setActive(hint);
    }
    refreshHiddenPeek();
    // The keys are read only in a frame that has one, while the ring follows its card, or while a
    // dialog shows (its ring starts on its default button).
    const bool dialog = (mWinDialog && mWinDialog->isShowing) || (mLossDialog && mLossDialog->isShowing) ||
                        asking || (mMessageBox && mMessageBox->isShowing);
    liftUnderPointer(!dialog && !lookingBack);
    if (!dialog && !lookingBack && !mWaitingToGoOn) teachWhatMatters();
    if (mWaitingToGoOn && platform::Keys::anyPressed()) {
        goOn();
        return;
    }
    if (!platform::Keys::anyPressed() && !mKeys.ringShown() && !dialog) return;
    const TableKeys::Asked asked = mKeys.handle(
        {mWinDialog, mLossDialog, mQuitDialog, mMessageBox, mScene.lastTrickView, mScene.newMatchDialog},
        keyCards());
    if (asked.lastTrick) showLastTrick();
    if (asked.card) onCardClicked(asked.card);
}

// ---- the events, played in order ----------------------------------------------------------

void GameManager::eventsArrived() {
    if (!mShowing) startRoutine(playEvents());
}

const match::Event* GameManager::peekEvent() const {
    return mLink ? mLink->pendingEvent() : nullptr;
}

std::optional<match::Event> GameManager::takeEvent() {
    return mLink ? mLink->nextEvent() : std::nullopt;
}

TimedRoutine GameManager::playEvents() {
    mShowing = true;
    for (;;) {
        // A computer seat given its turn plays once it has been seen to think, and decides only
        // then.
        if (mThinkUntil >= 0.0) {
            const double left = mThinkUntil - platform::engine().time();
            mThinkUntil = -1.0;
            if (left > 0.0) co_await platform::waitSeconds(left);
        }
        std::optional<match::Event> e = takeEvent();
        if (!e) break;
        co_await play(*e);
    }
    mShowing = false;
}

TimedRoutine GameManager::play(const match::Event& e) {
    if (const auto* c = std::get_if<match::Credited>(&e)) {
        if (c->seat == YOU && c->reason == match::CreditReason::Gift) co_await giveGift(*c);
    } else if (const auto* s = std::get_if<match::Staked>(&e)) {
        // Beside the draw or the deal.
        if (s->seat == YOU) startRoutine(placeYourChips(*s));
    } else if (const auto* f = std::get_if<match::FirstTurnDrawn>(&e)) {
        co_await dealACardToAllPlayers(*f);
    } else if (const auto* d = std::get_if<match::Dealt>(&e)) {
        beginNotes();
        const bool afterDraw = mDrawShown;
        mDrawShown = false;
        co_await dealCards(*d, afterDraw ? 0.0 : pace::NEXT_DEAL_DELAY);
    } else if (const auto* h = std::get_if<match::Hidden>(&e)) {
        if (h->seat == YOU)
            co_await hideCard(*h);
        else
            startRoutine(hideTrumpCard(*h));
    } else if (const auto* r = std::get_if<match::Revealed>(&e)) {
        const std::optional<rules::Observation> v = mLink->view();
        const bool yourTurn = v && v->turn == YOU;
        if (yourTurn) {
            // Until the cards are marked again for the known trump, a tap plays nothing.
            co_await requestForHiddenCard(*r);
        } else {
            // The seat that cannot follow turns the hidden card up and plays by the known trump.
            if (v && v->trick.empty()) Log::info("pickLeadinCard: " + seat(v->turn).mName);
            startRoutine(requestForHiddenCard(*r));
            co_await mPace.clock().wait(pace::REVEAL_THEN_PLAY);
            mRevealedForCard = true;
        }
    } else if (const auto* p = std::get_if<match::Played>(&e)) {
        if (p->seat == YOU)
            co_await yourCard(*p);
        else
            co_await playAITurn(*p);
    } else if (const auto* t = std::get_if<match::TrickTaken>(&e)) {
        co_await takeTrick(*t);
    } else if (const auto* m = std::get_if<match::MatchOver>(&e)) {
        if (mScene.firstMatchNotes) mScene.firstMatchNotes->matchOver();
        showScoreCard(*m);
    }
}

void GameManager::thinkFor(double seconds) {
    Log::info("playAITurn");
    mThinkUntil = platform::engine().time() + mPace.clock().engineSeconds(seconds);
}

GameManager::YourMove GameManager::yourMove() const {
    if (!mLink || mShowing) return YourMove::None;
    const match::Wait w = mLink->waiting();
    if (w.seat != YOU) return YourMove::None;
    if (w.kind == match::WaitKind::Hide) return YourMove::Hide;
    if (w.kind == match::WaitKind::Play) return YourMove::Play;
    return YourMove::None;
}

int GameManager::currentMode() const {
    return mLink && mLink->waiting() == match::Wait{match::WaitKind::Hide, YOU} ? CHOOSE_MODE : PLAY_MODE;
}

std::vector<SceneObject*> GameManager::keyCards() const {
    std::vector<SceneObject*> out;
    const YourMove move = yourMove();
    if (move == YourMove::None) return out;
    const std::vector<SceneObject*>& hand = you()->mCards;
    if (move == YourMove::Hide) return hand;
    const std::optional<rules::Observation> v = mLink->view();
    if (!v) return out;
    for (SceneObject* obj : hand)
        if (const Card* c = Player::getCardComponent(obj);
            c && c->mIsPlayerCard && v->legal.contains(c->value()))
            out.push_back(obj);
    return out;
}

// ---- seats, a new match, the back key -------------------------------------------------------

void GameManager::initPlayers() {
    mSeats.seat(mScene, DEFAULT_NAMES);
    Log::info(fmt::format("initPlayers mPlayers.Count: {}", mSeats.COUNT));
}

void GameManager::resetPlayers() {
    for (Player& seat : mSeats) seat.mHiddenCard = nullptr;
    Log::info(fmt::format("resetPlayers mPlayers.Count: {}", mSeats.COUNT));
}

void GameManager::startFirstMatch() {
    mSatDown = true;
    mLink->sitDown();
    // A match already in play is shown as it stands, and goes on from there.
    if (const std::optional<rules::Observation> v = mLink->view()) {
        showTable(*v);
        beginNotes();
        // A resumed match's stake is still on the table.
        if (mResumedStake > 0) {
            mStakeShown = mResumedStake;
            if (mScene.betPosition) mScene.betPosition->setActive(true);
        }
        readLevels();
        eventsArrived();
        return;
    }
    startRoutine(showFromNextFrame());
}

TimedRoutine GameManager::showFromNextFrame() {
    // A table loaded (or a match begun) behind a full-screen ad waits for it to close before
    // anything is staked or drawn.
    co_await mPace.clock().wait(pace::NEXT_FRAME);
    eventsArrived();
}

void GameManager::createNewGame() {
    Log::info("createNewGame");
    // Only once the match is over; a second request while the next is set up does nothing.
    if (!mLink || mLink->waiting().kind != match::WaitKind::NextMatch) return;

    clearAllGlows();
    for (Player& seat : mSeats) {
        for (SceneObject* card : seat.mCards) {
            Log::info("cardObj: " + card->name());
            card->setActive(false);
            if (isStandIn(card)) card->destroy();
        }
        seat.mCards.clear();
        // A hidden card that was never revealed is a leftover too: hide it with the others
        // instead of leaving it lying on the table into the next match.
        if (seat.mHiddenCard) seat.mHiddenCard->setActive(false);
        if (isStandIn(seat.mHiddenCard)) seat.mHiddenCard->destroy();
    }
    clearTable();
    for (Player& seat : mSeats) seat.mHiddenCard = nullptr;
    saveProgress();
    updateScores();
    setFirstTurn();
    resetPlayers();
    mLink->nextMatch();
    startRoutine(showFromNextFrame());
}

void GameManager::clearTable() {
    for (SceneObject* o : {mScene.betPosition, mScene.trumpSuite, mScene.ourTrickPile, mScene.theirTrickPile})
        if (o) o->setActive(false);
    mShownTrump = CardSymbols::None;
    mStakeShown = 0;
    mRevealedForCard = false;
    mThinkUntil = -1.0;
    mHoldHintThisMatch = false;
}

void GameManager::onCloseMessageBox() {
    // The gift's message waits for this before the match goes on.
    if (mMessageBox) mMessageBox->onOk();
}

void GameManager::onBack() {
    // The last trick is looked at over everything else: the back key only puts it away.
    if (mScene.lastTrickView && mScene.lastTrickView->isShowing()) {
        mScene.lastTrickView->hide();
        return;
    }
    if (mWinDialog && mWinDialog->isShowing) {
        if (mScene.dialogBG) mScene.dialogBG->setActive(false);
        closeWinDialog();
    } else if (mLossDialog && mLossDialog->isShowing) {
        if (mScene.dialogBG) mScene.dialogBG->setActive(false);
        closeLoseDialog();
    } else if (mQuitDialog && mQuitDialog->isShowing) {
        if (mScene.dialogBG) mScene.dialogBG->setActive(false);
        mQuitDialog->hide();
    } else if (mScene.newMatchDialog && mScene.newMatchDialog->isShowing) {
        keepThisMatch();
    } else {
        if (mScene.dialogBG) mScene.dialogBG->setActive(true);
        if (mQuitDialog) mQuitDialog->show();
    }
}

// ---- the help and a new match over the table --------------------------------------------------

bool GameManager::helpShowing() const {
    return mScene.helpOverlay && mScene.helpOverlay->isShowing();
}

void GameManager::toggleHelp() {
    if (!mScene.helpOverlay) return;
    Log::info(helpShowing() ? "help: closed" : "help: shown over the table");
    mScene.helpOverlay->toggle();
}

void GameManager::replayNotes() {
    if (!mScene.firstMatchNotes) {
        first_match::replay();
        showToast(platform::tr("The notes come again in your next match"));
        return;
    }
    Log::info("first match: notes again at the table");
    mScene.firstMatchNotes->beginAgain();
}

void GameManager::beginNotes() {
    Kx_FirstMatchNotes* notes = mScene.firstMatchNotes;
    // A seat that plays itself reads nothing.
    if (!notes || platform::engine().findComponent<AutoPlayer>()) return;
    notes->begin();
    // Never over the hand, nor over a card risen from it (the hand's cards lie in its node).
    const int n = NUM_OF_CARDS;
    if (!mScene.playerTarget) return;
    const glm::vec2 first = platform::Input::toDesign(mScene.playerTarget, glm::vec2(handSlot(0, n)));
    const glm::vec2 last = platform::Input::toDesign(mScene.playerTarget, glm::vec2(handSlot(n - 1, n)));
    notes->setKeepClear(first - glm::vec2(50.0f, 70.0f), last + glm::vec2(50.0f, 70.0f + HINT_RISE));
}

void GameManager::teachWhatMatters() {
    Kx_FirstMatchNotes* notes = mScene.firstMatchNotes;
    if (!notes || !notes->teaching() || yourMove() == YourMove::None) return;
    notes->showWaiting();
    const auto at = [](const SceneObject* o, glm::vec2 fallback) {
        return o ? platform::Input::toDesign(o, {0.0f, 0.0f}) : fallback;
    };
    // How the trump is set, and what wins, from the first turn on.
    if (mGameMode == CUT_MODE)
        notes->offer(FirstMatchNote::TrumpCut, at(mScene.trumpDest, {-560.0f, 262.0f}));
    else
        notes->offer(FirstMatchNote::TrumpHide, at(mScene.trumpHiddenBadge, {-530.0f, 262.0f}));
    // From below both teams' tens, so neither count is hidden.
    notes->offer(FirstMatchNote::TensDecide,
                 at(mScene.theirMindiPanel, {505.0f, 274.0f}) - glm::vec2(0.0f, TENS_PANEL_HALF_HEIGHT));
    if (yourMove() != YourMove::Play) return;
    const std::optional<rules::Observation> v = mLink->view();
    // Following a suit: the bright cards are the ones that may be played. The note points at the
    // hand's left end from above it, far enough left to leave the trick on the table in sight.
    if (v && !v->trick.empty() && mScene.playerTarget && !you()->mCards.empty()) {
        const int n = static_cast<int>(you()->mCards.size());
        const glm::vec2 first = platform::Input::toDesign(mScene.playerTarget, glm::vec2(handSlot(0, n)));
        notes->offer(FirstMatchNote::FollowSuit, {std::min(first.x - 50.0f, FOLLOW_NOTE_X), first.y + 70.0f});
    }
    // From the second trick on, the hint.
    if (v && v->tricksPlayed >= 1 && hintAvailable())
        notes->offer(FirstMatchNote::Hint, at(mScene.hintButton, {560.0f, -110.0f}));
}

void GameManager::askNewMatch() {
    // A table of people plays on for everyone at it; the NEXT GAME of a result is asked nothing.
    if (!mLink || mLink->remote() || !mSatDown) return;
    if (mWinDialog && mWinDialog->isShowing) {
        if (mScene.dialogBG) mScene.dialogBG->setActive(false);
        closeWinDialog();
        return;
    }
    if (mLossDialog && mLossDialog->isShowing) {
        if (mScene.dialogBG) mScene.dialogBG->setActive(false);
        closeLoseDialog();
        return;
    }
    if (mLink->waiting().kind == match::WaitKind::NextMatch) {
        // Over, its result about to show.
        createNewGame();
        return;
    }
    if (!mScene.newMatchDialog || mScene.newMatchDialog->isShowing) return;
    Log::info("new match: asked");
    if (mScene.dialogBG) mScene.dialogBG->setActive(true);
    mScene.newMatchDialog->show();
}

void GameManager::keepThisMatch() {
    if (mScene.dialogBG) mScene.dialogBG->setActive(false);
    if (mScene.newMatchDialog) mScene.newMatchDialog->hide();
}

void GameManager::startNewMatch() {
    Log::info("new match: this one given up");
    if (mScene.newMatchDialog) mScene.newMatchDialog->hide();
    giveUpMatch();
    // The same mode again (a resumed match's, which the title may not have chosen).
    Kx_RunSession::get().mGameMode = mGameMode;
    platform::tween::delayedCall(
        pace::NEW_MATCH_AFTER_QUESTION, [] { platform::engine().loadScene("GameScene"); }, sceneObject());
}

void GameManager::showInfoDialog(const std::string& message) {
    if (mScene.dialogBG) mScene.dialogBG->setActive(true);
    if (mInfoDialog) mInfoDialog->show("", message);
}

TimedRoutine GameManager::hideDialog(float p) {
    co_await mPace.clock().wait(p);
    // The draw's cards go: each seat's first card.
    for (Player& seat : mSeats) {
        if (seat.mCards.empty()) continue;
        SceneObject* drawCard = seat.mCards.front();
        drawCard->setActive(false);
        drawCard->destroy();
    }
    for (Player& seat : mSeats) seat.reset();
    if (mScene.dialogBG) mScene.dialogBG->setActive(false);
    if (mInfoDialog) mInfoDialog->hide();
    if (mScene.deckImage) mScene.deckImage->setActive(true);
    if (mScene.deck) mScene.deck->setActive(false);
}

void GameManager::showLastTrick() {
    if (mScene.lastTrickView) mScene.lastTrickView->toggle();
}

void GameManager::refreshHiddenPeek() {
    refreshTrumpBadge();
    if (!mScene.hiddenPeek) return;
    // The human's card lies aside, face down, until the trump is turned up.
    SceneObject* card = mShownTrump == CardSymbols::None ? you()->mHiddenCard : nullptr;
    if (!card && mKeys.peeking()) mKeys.peek(false, nullptr, mCardsDeck);
    if (mScene.hiddenPeek->activeSelf() != (card != nullptr)) mScene.hiddenPeek->setActive(card != nullptr);
    if (card && !mKeys.peeking()) {
        const glm::vec3 at = card->worldPosition();
        if (mScene.hiddenPeek->worldPosition() != at) mScene.hiddenPeek->setWorldPosition(at);
    }
    if (SceneObject* hint = mScene.holdToSee; hint && hint->activeSelf() != mHoldHintThisMatch)
        hint->setActive(mHoldHintThisMatch);
}

void GameManager::peekHiddenCard(bool down) {
    SceneObject* card = mShownTrump == CardSymbols::None ? you()->mHiddenCard : nullptr;
    if (down && !card) return;
    // Seen how it is done: the word is not needed any more this match.
    if (down) mHoldHintThisMatch = false;
    mKeys.peek(down, card, mCardsDeck);
}
