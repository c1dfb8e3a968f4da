/*
 * Brings the table to life, resets it between matches and routes the back key. On scene start the
 * seats and stored progress are prepared, then the first match begins at once or after a profile
 * lookup. A new match empties the hands, the table and the model before a fresh deck is made and
 * the deal is queued, and the model is rebuilt from the seats' hands only when that deal ends. The
 * flags mDealing and mCreatingNewGame are shared with the dealing routines, which set or clear
 * them across waits, so the order of these steps matters.
 */
#include "match/game_manager.h"

#include <fmt/format.h>

#include "cards/constants.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "screens/dialogs.h"
#include "screens/last_trick_view.h"
#include "screens/result_dialogs.h"

using platform::Log;
using platform::SceneObject;

GameManager::GameManager() = default;

// Both callbacks capture this object, so onDestroy has to withdraw them.
void GameManager::awake() {
    current = this;
    // A reward video finished at the table pays into this table's wallet.
    wallet::setTableRewardReceiver({[this](int64_t chips) { creditReward(chips); },
                                    [this]() -> const platform::SceneObject* {
                                        return mCoinText ? mCoinText->sceneObject() : nullptr;
                                    }});
}

void GameManager::onDestroy() {
    stopPace();
    // If another controller has already awoken, current and the reward receiver belong to it, and
    // clearing them here would cut off the new table.
    if (current == this) {
        current = nullptr;
        wallet::setTableRewardReceiver({});
    }
}

// A finished trick left over from the previous match is dropped, so it cannot be taken for one of
// this match.
void GameManager::beginMatch(const rules::MatchState& state) {
    mMatch = state;
    mTrickDone.reset();
    readLevels();
}

// The model gets card values, not the card objects. Without a chosen first seat it starts from the
// human's, and any game mode other than CUT_MODE is built as Hide.
void GameManager::beginDealtMatch() {
    // The hands as the seats hold them, in their order: the computer seats' choices go by it.
    std::array<std::vector<rules::Card>, rules::NUM_SEATS> hands;
    for (size_t p = 0; p < mPlayers.size() && p < hands.size(); ++p)
        for (const Card* c : Player::getCardComponents(mPlayers[p]->mCards))
            if (c) hands[p].push_back(c->value());
    const int first = mFirstTurn ? mFirstTurn->mPlayerPosition : YOU;
    beginMatch(rules::MatchState(trumpModeOf(mGameMode), first, hands));
}

// These events belong to the Card class and not to one card, so each subscription here needs its
// match in onDisable; otherwise they would go on calling a disabled controller.
void GameManager::onEnable() {
    Log::info("onEnable");
    Card::onCardDealAnimComplete.subscribe(this, &GameManager::onCardDealComplete);
    Card::onOpponentCardComplete.subscribe(this, &GameManager::onOpponentCardDealComplete);
    Card::onRotationComplete.subscribe(this, &GameManager::onRotationComplete);
}

void GameManager::onDisable() {
    Log::info("onDisable");
    Card::onCardDealAnimComplete.unsubscribe(this, &GameManager::onCardDealComplete);
    Card::onOpponentCardComplete.unsubscribe(this, &GameManager::onOpponentCardDealComplete);
    Card::onRotationComplete.unsubscribe(this, &GameManager::onRotationComplete);
}

// The seats, the wallet and the sound setting must be ready before startFirstMatch, which places
// the stake and starts the draw. A dialog not found on this object stays null, and its users test
// for that.
void GameManager::start() {
    SceneObject* self = sceneObject();
    mCardsDeck = self->getComponent<Kx_Deck>();
    mInfoDialog = self->getComponent<Kx_InfoDialog>();
    mWinDialog = self->getComponent<Kx_WinDialog>();
    mLossDialog = self->getComponent<Kx_LossDialog>();
    mMessageBox = self->getComponent<Kx_MessageBox>();
    mProgressDialog = self->getComponent<Kx_ProgressDialog>();
    mQuitDialog = self->getComponent<Kx_QuitDialog>();

    startPace();
    initPlayers();
    initDiscardAngles();
    loadProgress();
    getSoundSettings();
    playBGAudio();

    if (!Constants::isNetworkReachable() || Constants::IS_GUEST) {
        startFirstMatch();
    } else {
        showProgress("Getting your info...");
        // The profile lookup names the opponents and then starts play (initiateGamePlay).
        startRoutine(getGuestUserInfo());
    }

    Log::info(fmt::format("mGameMode: {}", mGameMode));
    // With neither mode chosen, the label and mCurrentMode are left alone here; dealCards later
    // treats such a match like HIDE_MODE.
    if (mGameMode == CUT_MODE) {
        if (mModeText) mModeText->setText("CUT MODE");
        mCurrentMode = PLAY_MODE;
    } else if (mGameMode == HIDE_MODE) {
        if (mModeText) mModeText->setText("HIDE MODE");
        mCurrentMode = CHOOSE_MODE;
    }
}

// The back key is handled alone: the early return keeps the same frame from also acting on a hint
// or card key.
void GameManager::update() {
    if (platform::Input::backPressed()) {
        onBack();
        return;
    }
    // Over the last trick every key only puts it away.
    const bool lookingBack = mLastTrickView && mLastTrickView->isShowing();
    if (!lookingBack && platform::Keys::pressed(platform::Key::H)) showHint();
    // Touches the button only when its state differs from what is wanted, as this runs on each
    // update.
    if (mHintButton && mHintButton->activeSelf() != hintAvailable()) mHintButton->setActive(hintAvailable());
    handleKeys();
}

// A seat's index in mPlayers equals its mPlayerPosition, and code throughout the table indexes by
// YOU and the rest. The vector owns the seats; mTurn and mFirstTurn merely point into it.
void GameManager::initPlayers() {
    mPlayers.clear();
    SceneObject* profiles[4] = {mYourBase, mLeftPlayerTarget, mTopPlayerTarget, mRightPlayerTarget};
    for (int p = 0; p < NUM_OF_PLAYERS; ++p) {
        auto seat = std::make_unique<Player>();
        seat->mName = playerNames[static_cast<size_t>(p)];
        seat->mPlayerPosition = p;
        seat->mHiddenCardPosition = mHiddenCardPositions[static_cast<size_t>(p)];
        seat->mHiddenCard = nullptr;
        seat->mIsAI = p != YOU;
        seat->mProfile = profiles[p];
        mPlayers.push_back(std::move(seat));
    }
    Log::info(fmt::format("initPlayers mPlayers.Count: {}", mPlayers.size()));
}

// The names are references into mSeatHandles, so the 90 degrees set for the left seat is what
// throwAICard reads as that seat's discardAngle.
void GameManager::initDiscardAngles() {
    mYourAngle = {0.0f, 0.0f, -180.0f};
    mLeftAngle = {0.0f, 0.0f, 90.0f};
    mRightAngle = {0.0f, 0.0f, -90.0f};
    mTopAngle = {0.0f, 0.0f, 0.0f};
}

// Keeps the Player objects and their names, unlike initPlayers, so pointers such as mFirstTurn
// stay valid from one match to the next.
void GameManager::resetPlayers() {
    for (int p = 0; p < static_cast<int>(mPlayers.size()); ++p) {
        Player* seat = mPlayers[static_cast<size_t>(p)].get();
        seat->mPlayerPosition = p;
        seat->mHiddenCardPosition = mHiddenCardPositions[static_cast<size_t>(p)];
        seat->mHiddenCard = nullptr;
        if (p != YOU) seat->mIsAI = true;
    }
    Log::info(fmt::format("resetPlayers mPlayers.Count: {}", mPlayers.size()));
}

// Clears the old match and queues the next. A second call is ignored until dealCards resets
// mCreatingNewGame, so a repeated request cannot take another stake or queue another deal.
void GameManager::createNewGame() {
    Log::info("createNewGame");
    if (mCreatingNewGame) return;
    mCreatingNewGame = true;
    mStakeTaken = 0;

    clearAllGlows();
    // Leftover cards are deactivated because releaseFinishedCards destroys only inactive ones.
    for (auto& seat : mPlayers) {
        for (SceneObject* card : seat->mCards) {
            addToDiscardPile(card);
            card->setActive(false);
        }
        // A hidden card that was never revealed is a leftover too: hide it with the others
        // instead of leaving it lying on the table into the next match.
        if (seat->mHiddenCard) {
            seat->mHiddenCard->setActive(false);
            seat->mHiddenCard = nullptr;
        }
    }
    for (auto& seat : mPlayers) seat->mCards.clear();
    // The hands and table lists are emptied before the objects are destroyed, so that no list
    // still points at a destroyed card.
    clearTable();
    releaseFinishedCards();
    if (mCardsDeck) mCardsDeck->createDeck();
    mMatchOver = false;

    saveProgress();
    updateScores();
    setFirstTurn();
    resetPlayers();

    // A wallet that cannot pay the stake is topped up first; its message's OK deals.
    if (!topUpShortWallet()) {
        startRoutine(placeYourChips());
        startRoutine(dealCards(2.2f));
    }
}

// Empties the lists but destroys no card; that is left to releaseFinishedCards.
void GameManager::clearTable() {
    mThrownCards.clear();
    mDiscardPile.clear();
    if (mBetPosition) mBetPosition->setActive(false);
    if (mOurMindiPanel) mOurMindiPanel->setActive(false);
    if (mTheirMindiPanel) mTheirMindiPanel->setActive(false);
    // The trump, the trick and the counts go with the match.
    mMatch.reset();
    mTrickDone.reset();
    // Left set, this would make the next dealCards return before dealing.
    mDealing = false;
    if (mTrumpSuite) mTrumpSuite->setActive(false);
}

// Both tests matter: a card still active is kept, and so is a hidden child that is not a card.
void GameManager::releaseFinishedCards() {
    // Every match deals 52 new card objects; the hidden ones of the match before would otherwise
    // pile up for as long as the table is played. Nothing refers to them any more: the hands,
    // the trick lists and the hidden-card slots have all been emptied.
    auto dropInactiveCards = [](SceneObject* parent) {
        if (!parent) return;
        for (SceneObject* o : parent->children())
            if (!o->activeSelf() && o->getComponent<Card>()) o->destroy();
    };
    // Cards change parent as they move: the pile when created, a hand or seat target on landing,
    // the discards parent when played. Each of these has to be searched.
    dropInactiveCards(mDiscardsParent);
    dropInactiveCards(mPlayerTarget);
    dropInactiveCards(mDeck);
    for (SceneObject* target :
         {mYourBase, mLeftPlayerTarget, mTopPlayerTarget, mRightPlayerTarget, mYourPick})
        dropInactiveCards(target);
    for (SceneObject* place : mHiddenCardPositions) dropInactiveCards(place);
}

// Resumes what topping up the wallet put off. The flag is cleared at once, so the draw happens for
// the scene's first match and later gifts lead straight to a deal.
void GameManager::onCloseMessageBox() {
    if (mMessageBox) mMessageBox->onOk();
    startRoutine(placeYourChips());
    if (mDrawAfterGift) {
        mDrawAfterGift = false;
        startRoutine(dealACardToAllPlayers());
        return;
    }
    startRoutine(dealCards(2.2f));
}

void GameManager::onBack() {
    // The last trick is looked at over everything else: the back key only puts it away.
    if (mLastTrickView && mLastTrickView->isShowing()) {
        mLastTrickView->hide();
        return;
    }
    // One press closes one thing, in the order win, loss, quit; with none of them showing, it
    // opens the quit dialog.
    if (mWinDialog && mWinDialog->isShowing) {
        if (mDialogBG) mDialogBG->setActive(false);
        closeWinDialog();
    } else if (mLossDialog && mLossDialog->isShowing) {
        if (mDialogBG) mDialogBG->setActive(false);
        closeLoseDialog();
    } else if (mQuitDialog && mQuitDialog->isShowing) {
        if (mDialogBG) mDialogBG->setActive(false);
        mQuitDialog->hide();
    } else {
        if (mDialogBG) mDialogBG->setActive(true);
        if (mQuitDialog) mQuitDialog->show();
    }
}

// Not a general message box: after 2.5 s hideDialog also destroys the front card of each hand and
// starts a deal. It fits the end of the first-turn draw.
void GameManager::showInfoDialog(const std::string& message) {
    if (mDialogBG) mDialogBG->setActive(true);
    if (mInfoDialog) mInfoDialog->show("", message);
    startRoutine(hideDialog(2.5f));
}

platform::TimedRoutine GameManager::hideDialog(float p) {
    co_await platform::waitSeconds(tableSeconds(p));
    for (auto& seat : mPlayers) {
        if (seat->mCards.empty()) continue;
        SceneObject* drawCard = seat->mCards.front();
        drawCard->setActive(false);
        if (Card* c = drawCard->getComponent<Card>()) drawCard->removeComponent(c);
        drawCard->destroy();
    }
    // The hands still point at the cards just destroyed, so the seats are reset before anything is
    // dealt to them.
    for (auto& seat : mPlayers) seat->reset();
    if (mDialogBG) mDialogBG->setActive(false);
    if (mInfoDialog) mInfoDialog->hide();
    // The draw used up cards, so the deck is made anew for the 52 of the deal.
    if (mCardsDeck) mCardsDeck->createDeck();
    // Set since the draw began; it must be cleared before dealCards starts below, as that routine
    // stops when it finds the flag set.
    mDealing = false;
    if (mDeckImage) mDeckImage->setActive(true);
    if (mDeck) mDeck->setActive(false);
    startRoutine(dealCards(0.0f));
}
