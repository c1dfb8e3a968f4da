#pragma once
// The table's presenter: the controller of the game scene. The match itself is a model
// (rules/match_state.h) that answers every rule question once; this class keeps the scene's
// handles, drives the model and shows what it did, with the table's timings, animations, dialogs
// and log lines. Its member functions are spread over this folder by topic:
//   game_manager.cpp     creation, enable/disable, scene start, seats, new match, back key
//   dealing.cpp          first-turn draw and the deal
//   trump.cpp            hiding a card, the reveal, the trump indicator
//   turn_cycle.cpp       turns, tricks, clearing, ten animation
//   computer_turn.cpp    a computer seat's turn and its card's way to the table
//   playable_cards.cpp   marking and playing the human's cards
//   hand_sorting.cpp     ordering and laying out the human's hand
//   scoring.cpp          score labels, match result
//   table_wallet.cpp     chips, stake, rewards, stored progress, quitting
//   profiles.cpp         opponents' names and pictures
//   game_audio.cpp       the controller's sound operations
#include <array>
#include <chrono>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/levels.h"
#include "cards/card.h"
#include "cards/constants.h"
#include "cards/deck.h"
#include "cards/player.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/match_state.h"
#include "screens/key_focus.h"
#include "wallet/level_settings.h"
#include "wallet/wallet.h"

class Kx_InfoDialog;
class Kx_WinDialog;
class Kx_LossDialog;
class Kx_MessageBox;
class Kx_ProgressDialog;
class Kx_QuitDialog;
class Kx_LastTrickView;
namespace platform {
class AudioSource;
struct AudioClip;
class VectorAnimation;
}  // namespace platform

class GameManager : public platform::Component {
  public:
    using SceneObject = platform::SceneObject;
    using Text = platform::Text;
    using Image = platform::Image;
    using TimedRoutine = platform::TimedRoutine;

    // ---- constants ----
    static constexpr int NUM_OF_CARDS = 13;
    static constexpr int NUM_OF_PLAYERS = 4;
    static constexpr int CUT_MODE = Constants::CUT_MODE;
    static constexpr int HIDE_MODE = Constants::HIDE_MODE;
    static constexpr int CHOOSE_MODE = 1001;
    static constexpr int PLAY_MODE = 1002;
    // sound ids
    static constexpr int CARD_DEAL = 0;
    static constexpr int CARD_DRAW_SOUND = 1;
    static constexpr int CARD_DROP_SOUND = 2;
    static constexpr int TRUMP_SET_SOUND = 3;
    static constexpr int MINDI_SOUND = 4;
    static constexpr int WIN_SOUND = 5;
    static constexpr int LOSS_SOUND = 6;
    static constexpr int COIN_JIGGLE = 7;

    // ---- class-wide ----
    static inline int CARD_DISTANCE = 70;
    // The trump mode chosen on the title screen (CUT_MODE or HIDE_MODE; 0 when none was).
    static inline int& mGameMode = Constants::GAME_MODE;
    static inline std::string PROFILE_PIC = "profile";
    // The controller of the loaded game scene, if any (tests and the simulator look it up).
    static inline GameManager* current = nullptr;

    GameManager();

    // ---- life cycle ----
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }
    void onDestroy() override;

    // ---- the match model ----
    // The match on the table once its cards are dealt, else none. Every rule question (may this
    // card be played, who took the trick, is the match over) is the model's to answer.
    const rules::MatchState* match() const { return mMatch ? &*mMatch : nullptr; }
    // Starts presenting a match: the model of the cards as dealt (or of a position a test set up).
    void beginMatch(const rules::MatchState& state);
    // The trump as far as it is known; None before the match model exists.
    CardSymbols trump() const { return mMatch ? mMatch->trump() : CardSymbols::None; }
    // The model's trump mode for a mode of the title screen: anything but CUT MODE plays as HIDE.
    static rules::TrumpMode trumpModeOf(int gameMode) {
        return gameMode == CUT_MODE ? rules::TrumpMode::Cut : rules::TrumpMode::Hide;
    }

    // ---- seats, match set-up, back key, info dialog (game_manager.cpp) ----
    void initPlayers();
    void initDiscardAngles();
    void createNewGame();
    void resetPlayers();
    void onBack();
    void showInfoDialog(const std::string& message);
    TimedRoutine hideDialog(float p);
    void onCloseMessageBox();

    // ---- playable cards and discards (playable_cards.cpp) ----
    void onCardClicked(SceneObject* card);
    void onCardCliked(SceneObject* card);
    void selectEligibleCards();
    void discardCard(SceneObject* card);
    void addToDiscardPile(SceneObject* card);
    void deselectAllCards();

    // ---- scoring (scoring.cpp) ----
    // After a trick: the score lines and labels (the model has counted the trick).
    void setScore(Player* winner, int mindiCount);
    void updateScores();
    void showScoreCard();
    void closeWinDialog();
    void closeLoseDialog();

    // ---- hand sorting (hand_sorting.cpp) ----
    void sort();
    TimedRoutine sortAndSwapCardPositions();
    // Where the k-th of n cards of the human's hand lies.
    glm::vec3 handSlot(int k, int n) const;

    // ---- dealing and first turn (dealing.cpp) ----
    void initiateGamePlay();
    TimedRoutine dealACardToAllPlayers();
    SceneObject* getUniqueCard(const std::vector<Card*>& drawn);
    void decideWhoGetsTheFirstTurn(const std::vector<Card*>& drawn);
    TimedRoutine dealCards(float delay);
    TimedRoutine dealCard(int position, SceneObject* card);
    TimedRoutine dealToPlayer(int position, SceneObject* card, float duration, bool showCard);
    SceneObject* createCard();
    void onCardDealComplete(SceneObject* card);
    void onOpponentCardThrow(SceneObject* card, SceneObject* parent);
    void onOpponentCardDealComplete(SceneObject* card, SceneObject* parent);
    void rotateCard(SceneObject* card);
    void onRotationComplete(SceneObject* card);

    // ---- trump (trump.cpp) ----
    TimedRoutine hideCard(SceneObject* card);
    TimedRoutine hideTrumpCard();
    TimedRoutine requestForHiddenCard();
    TimedRoutine showTrumpSetAnimation(float delay, bool decideTrick);

    // ---- turn cycle (turn_cycle.cpp) ----
    void setTurn(Player* winningPlayer, bool showGlow);
    void setYourTurn(bool showGlow);
    void clearAllGlows();
    void setFirstTurn();
    TimedRoutine changeTurn();
    TimedRoutine decideTheWinner();
    TimedRoutine clearDiscardPile(Player* player, int mindiCount);
    TimedRoutine showMindiWonAnimation(int mindiCount, Player* player);

    // ---- a computer seat's turn (computer_turn.cpp) ----
    TimedRoutine playAITurn(float delay);
    void throwAICard(SceneObject* card);

    // ---- the computer seats' levels and the hint (computer_levels.cpp) ----
    // The levels chosen on the settings screen, read as each match begins.
    void readLevels();
    // The level a computer seat plays at; Classic plays by the table's classic rules.
    ai::Level levelOf(int position) const;
    // The card a seat above Classic plays now (the hidden card is up when it was due).
    rules::Card levelChoice(int position);
    // The card a seat above Classic hides as the match's first seat (HIDE MODE).
    rules::Card levelHide(int position);
    // Whether the human may ask for a hint now: its turn, cards to play, nothing under way.
    bool hintAvailable() const;
    // Lifts the card the best level would play in the human's place; plays nothing.
    void showHint();

    // ---- chips, stake, rewards, progress (table_wallet.cpp) ----
    void loadProgress();
    void saveProgress();
    TimedRoutine placeYourChips();
    void showRewardAd();
    void onRewardAdCompleted();
    void onRewardAdClosed();
    TimedRoutine rewardChips();
    void quitGame();
    void dontQuit();
    // The result dialog's Menu: back to the title without setting up (or staking) the next match.
    void backToMenu();
    void loadTitleScene();

    // ---- profile service (profiles.cpp) ----
    TimedRoutine getGuestUserInfo();
    void onGuestUserInfoRecvd(const std::string& reply);
    TimedRoutine getFBUserInfo();
    void onPlayerInfoRecvd(const std::string& reply);
    void updateLocalPlayerInfo();
    TimedRoutine fetchOtherPlayers();
    void onOtherPlayersJoined(const std::string& reply);
    void updateOtherPlayerInfo(Player* player);
    TimedRoutine loadImage(Player* player);
    void showProgress(const std::string& message);
    void hideProgress();

    // ---- the table's pace (table_pace.cpp) ----
    // The table's waits and movements run at the player's animation speed: a pause of s seconds
    // at normal speed lasts this long. The order of events is the same at every speed.
    double tableSeconds(double s) const { return s / mSpeed; }
    double speed() const { return mSpeed; }
    // While a full-screen ad shows, the table stands still: no seat plays, no turn passes, its
    // waits are put off by as long as the ad shows, and its clock stops.
    static bool heldBehindAd();
    // The table's own clock: the game seconds it has run since the scene started, not counting
    // those it stood still behind an ad.
    double tableTime() const;

    // ---- keys and the last trick (table_keys.cpp) ----
    // Left and Right move a ring over the cards that may be played (every card while one is to
    // be hidden), Enter or Space plays (or hides) the one under it; Enter or Space press a
    // dialog's default button, the arrows choose another; L shows the last trick. The mouse
    // works as before.
    void handleKeys();
    // The human's cards a key may pick now, in hand order; none while nothing may be picked.
    std::vector<SceneObject*> keyCards() const;
    SceneObject* focusedCard() const { return mFocusedCard.get(); }
    // The last trick over the table: from a tap on either team's trick pile, or L.
    void showLastTrick();
    // HIDE MODE: while the human presses on the card it hid, it shows its face, larger.
    void peekHiddenCard(bool down);
    bool peeking() const { return mPeeking; }

    // ---- audio (game_audio.cpp) ----
    void getSoundSettings();
    void saveSoundPreferences();
    void onSoundSettingChanged();
    void playSound(int soundId);
    void playBGAudio();

    // ======== scene handles ========
    // What the table shows of each seat, by seat position.
    struct SeatHandles {
        SceneObject* panel = nullptr;     // its profile panel; its hand flies to it when dealt
        SceneObject* discard = nullptr;   // where its played card lands
        SceneObject* turnGlow = nullptr;  // lit while it is its turn
        glm::vec3 discardAngle{0.0f};     // the rotation of its played card
    };
    std::array<SeatHandles, 4> mSeatHandles;
    // The same handles under the table's own names.
    SceneObject*& mYourBase = mSeatHandles[0].panel;  // our team's won tricks fly here too
    SceneObject*& mLeftPlayerTarget = mSeatHandles[1].panel;
    SceneObject*& mTopPlayerTarget = mSeatHandles[2].panel;
    SceneObject*& mRightPlayerTarget = mSeatHandles[3].panel;  // their team's won tricks fly here
    SceneObject*& mYourDiscard = mSeatHandles[0].discard;
    SceneObject*& mLeftDiscard = mSeatHandles[1].discard;
    SceneObject*& mTopDiscard = mSeatHandles[2].discard;
    SceneObject*& mRightDiscard = mSeatHandles[3].discard;
    SceneObject*& mYourTurnGlow = mSeatHandles[0].turnGlow;
    SceneObject*& mLeftTurnGlow = mSeatHandles[1].turnGlow;
    SceneObject*& mTopTurnGlow = mSeatHandles[2].turnGlow;
    SceneObject*& mRightTurnGlow = mSeatHandles[3].turnGlow;
    glm::vec3& mYourAngle = mSeatHandles[0].discardAngle;
    glm::vec3& mLeftAngle = mSeatHandles[1].discardAngle;
    glm::vec3& mTopAngle = mSeatHandles[2].discardAngle;
    glm::vec3& mRightAngle = mSeatHandles[3].discardAngle;
    // Four places, by seat position, where a hidden card is put.
    std::array<SceneObject*, 4> mHiddenCardPositions{};
    SceneObject* mYourChosenCardPosition = nullptr;  // where our own hidden card lies

    Kx_Deck* mCardsDeck = nullptr;
    SceneObject* mDeck = nullptr;  // the pile new cards appear on
    SceneObject* mDeckImage = nullptr;
    SceneObject* mPlayerTarget = nullptr;  // the human's hand
    SceneObject* mYourPick = nullptr;      // the human's first-turn draw card
    SceneObject* mDiscardsParent = nullptr;
    SceneObject* mTrumpSuite = nullptr;  // the trump indicator
    SceneObject* mTrumpSuiteImg = nullptr;
    SceneObject* mTrumpOrigin = nullptr;
    SceneObject* mTrumpDest = nullptr;
    platform::SpritePtr sprite;  // the suit last put on the indicator
    SceneObject* mOurHandsPanel = nullptr;
    SceneObject* mTheirHandsPanel = nullptr;
    SceneObject* mOurMindiPanel = nullptr;
    SceneObject* mTheirMindiPanel = nullptr;
    Text* mOurHandScoreLbl = nullptr;
    Text* mTheirHandScoreLbl = nullptr;
    Text* mOurMindiScoreLbl = nullptr;
    Text* mTheirMindiScoreLbl = nullptr;
    SceneObject* mOurMindiAnimation = nullptr;
    SceneObject* mTheirMindiAnimation = nullptr;
    SceneObject* mTheirMindiTextAnimation = nullptr;
    SceneObject* mOurMindiCotAnimation = nullptr;
    SceneObject* mTheirMindiCotAnimation = nullptr;
    std::array<SceneObject*, 4> mCoinObjects{};
    SceneObject* mBetPosition = nullptr;
    Text* mCoinText = nullptr;
    Text* mModeText = nullptr;
    Text* mLevelText = nullptr;          // the levels in use
    SceneObject* mHintButton = nullptr;  // shown while a hint may be asked for
    SceneObject* mDialogBG = nullptr;
    Image* mProfilePic = nullptr;
    std::vector<platform::SpritePtr> mProfilePics;
    platform::AudioSource* mAudioSource = nullptr;
    platform::AudioSource* mBGAudio = nullptr;
    std::vector<std::shared_ptr<platform::AudioClip>> mAudioClips;
    // Found on the controller's own object when the scene starts.
    Kx_InfoDialog* mInfoDialog = nullptr;
    Kx_WinDialog* mWinDialog = nullptr;
    Kx_LossDialog* mLossDialog = nullptr;
    Kx_MessageBox* mMessageBox = nullptr;
    Kx_ProgressDialog* mProgressDialog = nullptr;
    Kx_QuitDialog* mQuitDialog = nullptr;
    Kx_LastTrickView* mLastTrickView = nullptr;  // set by the scene
    // Each team's trick pile, shown once it has a trick; a tap shows the last trick.
    SceneObject* mOurTrickPile = nullptr;
    SceneObject* mTheirTrickPile = nullptr;
    // Over the human's hidden card while it is hidden: pressing it shows the card.
    SceneObject* mHiddenPeek = nullptr;

    // ======== the table's state ========
    int THRESHOLD = 10;  // longest seat name shown in full
    int YOU = 0;
    int LEFT = 1;
    int TOP = 2;
    int RIGHT = 3;
    std::vector<std::unique_ptr<Player>> mPlayers;  // the seats and the card objects they hold
    static constexpr std::array<const char*, 4> DEFAULT_NAMES{"You", "Lily", "Thomas", "Robert"};
    std::array<std::string, 4> playerNames{DEFAULT_NAMES[0], DEFAULT_NAMES[1], DEFAULT_NAMES[2],
                                           DEFAULT_NAMES[3]};
    // The human's hand as last laid out: the hand list itself, not a copy.
    std::vector<SceneObject*>* mPlayerCards = nullptr;
    Player* mTurn = nullptr;       // the seat whose turn is marked
    Player* mFirstTurn = nullptr;  // leads the match's first trick
    // The cards on the table, in play order: their records and their objects.
    std::vector<Card*> mThrownCards;
    std::vector<SceneObject*> mDiscardPile;
    int mCurrentMode = 0;  // CHOOSE_MODE: a tap hides the card; PLAY_MODE: a tap plays it
    bool mDealing = false;
    bool mCreatingNewGame = false;
    bool mPlacedAlready = false;
    int mIsLaunchGame = 0;
    // When the exchange with the profile service must be over (set when it begins).
    std::optional<std::chrono::steady_clock::time_point> mProfileDeadline;
    bool mIsSoundEnabled = false;
    int mProfileIndex = 0;
    // Set when a match has been decided: no further turn starts and taps play nothing until the
    // next match is dealt.
    bool mMatchOver = false;
    // Set from the hidden card's reveal on the human's turn until the cards are marked again.
    bool mRevealingHiddenCard = false;

    // The table's wallet; the three fields below are its values under the table's own names.
    wallet::Wallet mWallet;
    int64_t& mChips = mWallet.mChips;
    int& mTotalWins = mWallet.mTotalWins;
    int& mWinStreak = mWallet.mWinStreak;
    std::string CHIPS = wallet::CHIPS_KEY;
    std::string TOTAL_WINS = wallet::TOTAL_WINS_KEY;
    std::string WIN_STREAK = wallet::WIN_STREAK_KEY;
    bool rewardAdWatched = false;
    // What the match's stake took from the wallet (0 until the stake is placed), for the result.
    int64_t mStakeTaken = 0;

  private:
    // Empties the trick, puts the stake, tens panels and trump away and forgets the match: the
    // common part of setting up a new match and of leaving the table.
    void clearTable();
    // Destroys the card objects the last match left hidden on the table.
    void releaseFinishedCards();
    // A wallet that cannot pay the stake gets the gift and its message; the match then waits for
    // the message's OK. False when the wallet can pay.
    bool topUpShortWallet();
    // The stake and the first-turn draw of the scene's first match, after the gift if it is due.
    void startFirstMatch();
    // A reward earned at the table: credited, shown and stored.
    void creditReward(int64_t chips);
    // Plays the card for the seat in the model: what the trick did, or none (and a warning)
    // when the model refuses it.
    std::optional<rules::PlayResult> playInModel(int position, const Card* card);
    // The model of the cards as dealt, when the deal ends.
    void beginDealtMatch();

    // Keys over the cards and the dialogs.
    void moveCardFocus(int step);
    void placeCardRing();
    void refreshTrickPiles();
    void refreshHiddenPeek();
    bool mPeeking = false;
    glm::vec3 mPeekFrom{0.0f};
    platform::ObjectRef mFocusedCard;
    platform::ObjectRef mCardRing;
    bool mCardRingShown = false;
    KeyFocus mDialogKeys;

    // The pace of the table: its speed and clock, and the hold behind a full-screen ad.
    void startPace();
    void stopPace();
    double mSpeed = 1.0;
    double mPaceStart = 0.0;
    double mHeldSeconds = 0.0;
    int mPaceHook = 0;

    std::optional<rules::MatchState> mMatch;
    // The levels in use, and the seed the levels' decisions in this match come from (drawn from
    // the deal, so a seeded run plays the same again).
    settings::Levels mLevels;
    uint64_t mDecisionSeed = 0;
    // The card the hint lifted, until the hand is laid out again.
    SceneObject* mHintCard = nullptr;
    // The trick the last card completed, until the table shows its end.
    std::optional<rules::PlayResult> mTrickDone;
    // The gift came before the scene's first match: its OK starts the draw, not a deal.
    bool mDrawAfterGift = false;
};
