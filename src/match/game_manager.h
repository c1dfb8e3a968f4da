#pragma once
// The controller of the game scene. One class; its member functions are defined in the
// folder of the subsystem they belong to:
//   match/game_manager.cpp     creation, enable/disable, scene start, seats, new match, back key
//   match/dealing.cpp          first-turn draw and the deal
//   match/trump.cpp            trump selection (cut and hide)
//   match/turn_cycle.cpp       turns, tricks, clearing, ten animation
//   match/playable_cards.cpp   greying and playing the human's cards
//   match/hand_sorting.cpp     sorting and laying out the human's hand
//   match/scoring.cpp          scores, match result
//   match/computer_player.cpp  the computer seats' choices
//   wallet/wallet.cpp          chips, stake, rewards, stored progress, quitting
//   net/profile_service.cpp    opponents' names and pictures
//   screens/game_audio.cpp     the controller's sound operations
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/deck.h"
#include "cards/player.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "cards/trick.h"
#include "wallet/wallet.h"

class Kx_InfoDialog;
class Kx_WinDialog;
class Kx_LossDialog;
class Kx_MessageBox;
class Kx_ProgressDialog;
class Kx_QuitDialog;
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
    static constexpr int CUT_MODE = 101;
    static constexpr int HIDE_MODE = 102;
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
    static inline int mGameMode = 0;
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

    // ---- seats, match set-up, back key, info dialog (game_manager.cpp) ----
    void initPlayers();
    void initDiscardAngles();
    void createNewGame();
    void resetPlayers();
    void onBack();
    void showInfoDialog(const std::string& message);
    TimedRoutine hideDialog(float p);
    void onCloseMessageBox();

    // ---- playable cards and discards (match/playable_cards.cpp) ----
    void onCardClicked(SceneObject* card);
    void onCardCliked(SceneObject* card);
    void selectEligibleCards();
    void discardCard(SceneObject* card);
    void addToDiscardPile(SceneObject* card);
    void deselectAllCards();
    void disableAllCards();

    // ---- scoring (match/scoring.cpp) ----
    void setScore(Player* winner, int mindiCount);
    void updateScores();
    void showScoreCard();
    void closeWinDialog();
    void closeLoseDialog();

    // ---- hand sorting (match/hand_sorting.cpp) ----
    void sort();
    TimedRoutine sortAndSwapCardPositions();

    // ---- dealing and first turn (match/dealing.cpp) ----
    void initiateGamePlay();
    TimedRoutine dealACardToAllPlayers();
    void dealCardToEachPlayer();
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

    // ---- trump (match/trump.cpp) ----
    TimedRoutine hideCard(SceneObject* card);
    TimedRoutine hideTrumpCard();
    TimedRoutine requestForHiddenCard();
    void setTrumpSuite(Card* card);
    TimedRoutine showTrumpSetAnimation(float delay, bool decideTrick);
    SceneObject* pickHukumCard();
    Card* getHukumCard(const std::vector<Card*>& cards);

    // ---- turn cycle (match/turn_cycle.cpp) ----
    void setTurn(Player* winningPlayer, bool showGlow);
    void setYourTurn(bool showGlow);
    void clearAllGlows();
    void setFirstTurn();
    TimedRoutine changeTurn();
    TimedRoutine playAITurn(float delay);
    TimedRoutine decideTheWinner();
    TimedRoutine clearDiscardPile(Player* player, int mindiCount);
    TimedRoutine showMindiWonAnimation(int mindiCount, Player* player);

    // ---- computer player (match/computer_player.cpp) ----
    SceneObject* pickBestProbableCard();
    SceneObject* pickLeadingCard();
    SceneObject* pickFollowingCard();
    Card* getLeadingCardsFollower(const std::vector<Card*>& followers);
    SceneObject* pickTrumpCard();
    Card* getTrumpCard(const std::vector<Card*>& hand);
    SceneObject* getHighestCard(Player* player);
    SceneObject* getLowestCard(Player* player);
    void throwAICard(SceneObject* card);

    // ---- chips, stake, rewards, progress (wallet/wallet.cpp) ----
    void loadProgress();
    void saveProgress();
    TimedRoutine placeYourChips();
    void showRewardAd();
    void onRewardAdCompleted();
    void onRewardAdClosed();
    TimedRoutine rewardChips();
    void onStopRewardAnimation(SceneObject* animation);
    void quitGame();
    void dontQuit();
    void loadTitleScene();

    // ---- profile service (net/profile_service.cpp) ----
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

    // ---- audio (screens/game_audio.cpp) ----
    void getSoundSettings();
    void saveSoundPreferences();
    void onSoundSettingChanged();
    void playSound(int soundId);
    void playBGAudio();

    // ======== data ========
    platform::SpritePtr sprite;
    int THRESHOLD = 10;
    Kx_Deck* mCardsDeck = nullptr;
    SceneObject* mDeck = nullptr;
    SceneObject* mPlayerTarget = nullptr;
    SceneObject* mLeftPlayerTarget = nullptr;
    SceneObject* mTopPlayerTarget = nullptr;
    SceneObject* mRightPlayerTarget = nullptr;
    SceneObject* mYourPick = nullptr;
    int YOU = 0;
    int LEFT = 1;
    int TOP = 2;
    int RIGHT = 3;
    // The human's hand as last laid out: the hand list itself, not a copy.
    std::vector<SceneObject*>* mPlayerCards = nullptr;
    bool mDealing = false;
    SceneObject* mDeckImage = nullptr;
    std::vector<std::unique_ptr<Player>> mPlayers;
    std::array<std::string, 4> playerNames{"You", "Lily", "Thomas", "Robert"};
    Kx_InfoDialog* mInfoDialog = nullptr;
    Player* mTurn = nullptr;
    std::vector<Card*> mThrownCards;
    CardSymbols mHukumSuite = CardSymbols::None;
    SceneObject* mYourDiscard = nullptr;
    SceneObject* mLeftDiscard = nullptr;
    SceneObject* mTopDiscard = nullptr;
    SceneObject* mRightDiscard = nullptr;
    glm::vec3 mYourAngle{0.0f};
    glm::vec3 mLeftAngle{0.0f};
    glm::vec3 mRightAngle{0.0f};
    glm::vec3 mTopAngle{0.0f};
    std::vector<SceneObject*> mDiscardPile;
    std::unique_ptr<Kx_Mindi> mindi;
    SceneObject* mTrumpSuite = nullptr;
    SceneObject* mTrumpSuiteImg = nullptr;
    SceneObject* mTrumpOrigin = nullptr;
    SceneObject* mTrumpDest = nullptr;
    SceneObject* mYourBase = nullptr;
    std::unique_ptr<Kx_RankSorter> mRankSorter;
    int mOurScore = 0;
    int mTheirScore = 0;
    int mOurMindiScore = 0;
    int mTheirMindiScore = 0;
    int mNumOfHands = 0;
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
    SceneObject* mYourTurnGlow = nullptr;
    SceneObject* mLeftTurnGlow = nullptr;
    SceneObject* mRightTurnGlow = nullptr;
    SceneObject* mTopTurnGlow = nullptr;
    Kx_WinDialog* mWinDialog = nullptr;
    Kx_LossDialog* mLossDialog = nullptr;
    Player* mFirstTurn = nullptr;
    // The table's wallet; the three fields below are its values under the table's own names.
    wallet::Wallet mWallet;
    int64_t& mChips = mWallet.mChips;
    SceneObject* mDiscardsParent = nullptr;
    Kx_MessageBox* mMessageBox = nullptr;
    int mCurrentMode = 0;
    SceneObject* mYourChosenCardPosition = nullptr;
    std::array<SceneObject*, 4> mHiddenCardPositions{};
    std::array<SceneObject*, 4> mCoinObjects{};
    SceneObject* mBetPosition = nullptr;
    std::string CHIPS = "chips";
    std::string TOTAL_WINS = "totalwins";
    std::string WIN_STREAK = "streak";
    int& mTotalWins = mWallet.mTotalWins;
    int& mWinStreak = mWallet.mWinStreak;
    Text* mCoinText = nullptr;
    int mIsLaunchGame = 0;
    Kx_ProgressDialog* mProgressDialog = nullptr;
    Kx_QuitDialog* mQuitDialog = nullptr;
    SceneObject* mDialogBG = nullptr;
    Text* mModeText = nullptr;
    bool mIsSoundEnabled = false;
    platform::AudioSource* mAudioSource = nullptr;
    platform::AudioSource* mBGAudio = nullptr;
    std::vector<std::shared_ptr<platform::AudioClip>> mAudioClips;
    bool rewardAdWatched = false;
    int mProfileIndex = 0;
    Image* mProfilePic = nullptr;
    std::vector<platform::SpritePtr> mProfilePics;
    bool mCreatingNewGame = false;
    bool mPlacedAlready = false;
    bool mTrumpSet = false;

    // ---- our own additions ----
    // Set when a match has been decided: no further turn starts and taps play nothing
    // until the next match is dealt.
    bool mMatchOver = false;
    // Set from the hidden card's reveal on the human's turn until the cards are marked again.
    bool mRevealingHiddenCard = false;
    // Empties the trick, puts the stake, tens panels and trump away and zeroes the match's
    // counters: the common part of setting up a new match and of leaving the table.
    void clearTable();
    // Destroys the card objects the last match left hidden on the table.
    void releaseFinishedCards();
    // A wallet that cannot pay the stake gets the gift and its message; the match then waits for
    // the message's OK. False when the wallet can pay.
    bool topUpShortWallet();
    // The stake and the first-turn draw of the scene's first match, after the gift if it is due.
    void startFirstMatch();
    // The gift came before the scene's first match: its OK starts the draw, not a deal.
    bool mDrawAfterGift = false;
};
