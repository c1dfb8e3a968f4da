#pragma once
// The table: the controller of the game scene. It plays the match's events on the scene, one
// awaited routine per event, with the table's timings (match/table_pace.h), animations, dialogs,
// sounds and log lines, and sends the player's taps to the match as actions. It keeps no match of
// its own: the match is the driver's, reached through a TableLink (match/table_link.h) that runs
// it on this machine or hears it from a table server, and what the table shows of it comes from
// the events and from the player's seat's view. Its member functions are spread over this
// folder by topic:
//   game_manager.cpp     creation, scene start, seats, the events played in order, new match,
//                        back key, info dialog
//   dealing.cpp          first-turn draw and the deal
//   trump.cpp            hiding a card, the reveal, the trump indicator
//   turn_cycle.cpp       turns, tricks, clearing, ten animation
//   computer_turn.cpp    a computer seat's card on its way to the table
//   playable_cards.cpp   marking and playing the human's cards
//   hand_sorting.cpp     ordering and laying out the human's hand
//   scoring.cpp          score labels, match result
//   stake_and_rewards.cpp the stake with its coins, rewards, stored progress, quitting
//   profiles.cpp         opponents' names and pictures
//   computer_levels.cpp  the levels' label and the hint
//   game_audio.cpp       the controller's sound operations
#include <array>
#include <chrono>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/thinker.h"
#include "cards/constants.h"
#include "cards/deck.h"
#include "cards/player.h"
#include "match/events.h"
#include "match/saved_match.h"
#include "match/seat_profiles.h"
#include "match/table_cards.h"
#include "match/table_handles.h"
#include "match/table_keys.h"
#include "match/table_link.h"
#include "match/table_pace.h"
#include "match/table_sounds.h"
#include "match/table_wallet.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/match_state.h"
#include "wallet/settings.h"

class Kx_InfoDialog;
class Kx_WinDialog;
class Kx_LossDialog;
class Kx_MessageBox;
class Kx_ProgressDialog;
class Kx_QuitDialog;
class Kx_ResultDialog;

class GameManager : public platform::Component {
  public:
    using SceneObject = platform::SceneObject;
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
    // The human's hand: the step between two cards.
    static constexpr int CARD_DISTANCE = 70;
    // How far the hint's card rises from the hand (the highest a card of the hand goes).
    static constexpr float HINT_RISE = 34.0f;
    static constexpr int THRESHOLD = 10;  // longest seat name shown in full
    static constexpr int YOU = rules::YOU, LEFT = rules::LEFT, TOP = rules::TOP, RIGHT = rules::RIGHT;
    static constexpr const char* PROFILE_PIC = "profile";
    // The seats' names until the profile service gives others; shown through the catalogue.
    static constexpr std::array<const char*, 4> DEFAULT_NAMES{
        platform::trMark("You"), platform::trMark("Lily"), platform::trMark("Thomas"),
        platform::trMark("Robert")};

    // ---- class-wide ----
    // The controller of the loaded game scene, if any (tests and the simulator look it up).
    static inline GameManager* current = nullptr;

    GameManager();
    ~GameManager() override;

    // The scene builder's handles; before the scene starts.
    void setHandles(TableHandles handles);
    // What the table plays: a local match (the default, made when the scene starts), or a table
    // given before the scene starts. The table does not own a link it is given.
    void setLink(TableLink* link) { mLink = link; }
    // Where the table's own match draws its deals and hides; before the scene starts.
    void setDraws(match::RandomSource* draws) { mDraws = draws; }
    // The table's own match goes on where this driver stands (a match resumed); before the scene
    // starts. The table sits down at the position and shows it as it is.
    void resumeMatch(match::Driver driver) { mResumed.emplace(std::move(driver)); }

    // ---- life cycle ----
    void awake() override;
    void start() override;
    void update() override;
    bool wantsUpdate() const override { return true; }
    void onDestroy() override;

    // ---- what the table shows ----
    // The match where this machine runs it (none before the first deal, or for a remote table).
    const rules::MatchState* match() const { return mLink ? mLink->model() : nullptr; }
    // The trump as far as the table has shown it.
    CardSymbols trump() const { return mShownTrump; }
    TableLink* link() const { return mLink; }
    const Player& seat(int position) const { return mSeats[position]; }
    const TableCards& cards() const { return mCards; }
    const TableHandles& handles() const { return mScene; }
    int64_t chips() const { return mWallet.chips(); }
    // The chips the table shows as staked on the match in play (0: none).
    int64_t stakeOnTable() const { return mStakeShown; }
    const wallet::Wallet& walletOf() const { return mWallet.wallet(); }
    TableSounds& sounds() { return mSounds; }
    const TablePace& pace() const { return mPace; }
    double tableTime() const { return mPace.tableTime(); }
    // The trump mode the table plays (CUT_MODE or HIDE_MODE; 0 when none was chosen), the run's
    // choice when the scene started.
    int gameMode() const { return mGameMode; }
    // The model's trump mode for a mode of the title screen: anything but CUT MODE plays as HIDE.
    static rules::TrumpMode trumpModeOf(int gameMode) {
        return gameMode == CUT_MODE ? rules::TrumpMode::Cut : rules::TrumpMode::Hide;
    }

    // What the human may do now: the table waits for it and has shown all before it.
    enum class YourMove { None, Hide, Play };
    YourMove yourMove() const;
    // A tap on a card: CHOOSE_MODE while a card is to be hidden, else PLAY_MODE.
    int currentMode() const;
    // The human's cards that may be played (or hidden) now, in hand order; none while the human
    // may do nothing.
    std::vector<SceneObject*> keyCards() const;
    // Events are being shown (a deal, a turn, a trick), so the human waits.
    bool showingEvents() const { return mShowing; }
    // The seat the table has named to lead the match (by the draw or the deal), or NO_SEAT.
    int shownFirst() const { return mShownFirst; }

    Kx_WinDialog* winDialog() const { return mWinDialog; }
    Kx_LossDialog* lossDialog() const { return mLossDialog; }
    Kx_MessageBox* messageBox() const { return mMessageBox; }
    Kx_QuitDialog* quitDialog() const { return mQuitDialog; }
    Kx_InfoDialog* infoDialog() const { return mInfoDialog; }
    Kx_ProgressDialog* progressDialog() const { return mProgressDialog; }
    Kx_Deck* deck() const { return mCardsDeck; }

    // ---- seats, match set-up, back key, info dialog (game_manager.cpp) ----
    void initPlayers();
    void createNewGame();
    void resetPlayers();
    void onBack();
    void showInfoDialog(const std::string& message);
    TimedRoutine hideDialog(float p);
    void onCloseMessageBox();

    // ---- playable cards and discards (playable_cards.cpp) ----
    // A card of the human's hand dragged (phase 0 begin, 1 move, 2 end; `delta` in design units):
    // one that may be played follows the pointer, and let go over the table it is played (or
    // hidden) as a tap would; let go lower, or refused, it goes back in line.
    void dragCard(SceneObject* card, int phase, glm::vec2 delta);
    // The card lifted under the mouse now, if any.
    SceneObject* hoveredCard() const { return mHoverCard.get(); }
    void onCardClicked(SceneObject* card);
    void onCardCliked(SceneObject* card);
    void selectEligibleCards();
    void discardCard(SceneObject* card);
    void deselectAllCards();

    // ---- scoring (scoring.cpp) ----
    // The score labels (nothing counted: a new match).
    void updateScores(std::array<int, 2> tricks = {}, std::array<int, 2> tens = {});
    void closeWinDialog();
    void closeLoseDialog();

    // ---- hand sorting (hand_sorting.cpp) ----
    void sort();
    // The order the table showed the human's hand in after these events of one match: sorted when
    // dealt, a card hidden or played taken out, the hidden card back and sorted again when turned
    // up (as dealCards and the reveal do), so a resumed match shows the hand as it was left.
    static std::vector<rules::Card> shownHandAfter(const std::vector<match::Event>& events);
    // Puts the hand's objects in this order (cards it does not name keep their turn at the end).
    void arrangeHand(const std::vector<rules::Card>& order);
    // Lays the hand out in its order, closing up gaps.
    void sortAndSwapCardPositions();
    // Where the k-th of n cards of the human's hand lies.
    glm::vec3 handSlot(int k, int n) const;

    // ---- dealing and first turn (dealing.cpp) ----
    void initiateGamePlay();

    // ---- turn cycle (turn_cycle.cpp) ----
    void setTurn(int position, bool showGlow);
    void setYourTurn(bool showGlow);
    void clearAllGlows();
    void setFirstTurn();

    // ---- the levels' label and the hint (computer_levels.cpp) ----
    void readLevels();
    bool hintAvailable() const;
    // Asks the best level for the card it would play in the human's place, on a thread of its own,
    // and lifts that card out of the hand when the answer comes; plays nothing. Asked again while
    // it thinks, the question before is dropped; a card played meanwhile drops it too.
    void showHint();
    // The hint's thinking (tests hold it back with a decision of their own).
    ai::Thinker& hintThinker() { return *mHintThinker; }

    // ---- chips, stake, rewards, progress (stake_and_rewards.cpp) ----
    void loadProgress();
    void saveProgress();
    void showRewardAd();
    void onRewardAdCompleted();
    void onRewardAdClosed();
    void quitGame();
    void dontQuit();
    // What leaving does to the match in play before the table goes: given up, cleared, stored.
    void giveUpMatch();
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
    // A seat's name and picture (an index of the profile pictures) as a table of people gives them.
    void nameSeat(int position, const std::string& name, int picture);

    // ---- the finished trick (turn_cycle.cpp) ----
    // With the pause "until a tap or a key": the finished trick waits for it.
    bool waitingToGoOn() const { return mWaitingToGoOn; }
    void goOn();

    // ---- the help and a new match, over the table (game_manager.cpp) ----
    // F1, ? or the "?" button: the rules over the table, which stands still meanwhile.
    void toggleHelp();
    bool helpShowing() const;
    // Ctrl+N: the next match at once once this one is over, else "Start a new match?" first.
    void askNewMatch();
    // The question's YES: this match is given up, as leaving the table gives it up, and a new one
    // in the same mode begins. NO keeps it.
    void startNewMatch();
    void keepThisMatch();
    // The help's button: the first match's notes again, from the player's next turn on.
    void replayNotes();

    // ---- keys and the last trick ----
    void showLastTrick();
    // HIDE MODE: while the human presses on the card it hid, it shows its face, larger.
    void peekHiddenCard(bool down);
    bool peeking() const { return mKeys.peeking(); }
    SceneObject* focusedCard() const { return mKeys.focusedCard(); }

    // ---- audio (game_audio.cpp) ----
    void getSoundSettings();
    void saveSoundPreferences();
    void onSoundSettingChanged();
    void playSound(int soundId);
    void playBGAudio();

  private:
    // ---- the events, played in order (game_manager.cpp) ----
    // Plays every event that is there, each awaited, and then ends; started again when the
    // player's action brings more.
    TimedRoutine playEvents();
    TimedRoutine showFromNextFrame();
    TimedRoutine play(const match::Event& e);
    void eventsArrived();
    // The event after the one being played, if it has come with it.
    const match::Event* peekEvent() const;
    std::optional<match::Event> takeEvent();

    // ---- the table's parts of a match ----
    TimedRoutine giveGift(const match::Credited& gift);
    TimedRoutine placeYourChips(match::Staked stake);
    TimedRoutine dealACardToAllPlayers(const match::FirstTurnDrawn& draw);
    void decideWhoGetsTheFirstTurn(const match::FirstTurnDrawn& draw);
    TimedRoutine dealCards(const match::Dealt& dealt, double delay);
    void dealCard(int position, rules::Card card);
    void dealToPlayer(int position, SceneObject* card, double duration, bool showCard);
    SceneObject* createCard(rules::Card card);
    // A card's object from the match before, back on the pile face down.
    void reuseCard(SceneObject* card);
    void onCardDealComplete(SceneObject* card);
    void onOpponentCardThrow(SceneObject* card, SceneObject* parent);
    void onOpponentCardDealComplete(SceneObject* card, SceneObject* parent);
    void rotateCard(SceneObject* card);
    void onRotationComplete(SceneObject* card);
    TimedRoutine hideCard(const match::Hidden& hidden);
    TimedRoutine hideTrumpCard(match::Hidden hidden);
    TimedRoutine requestForHiddenCard(match::Revealed reveal);
    TimedRoutine showTrumpSetAnimation(double delay);
    TimedRoutine yourCard(const match::Played& played);
    TimedRoutine playAITurn(const match::Played& played);
    void throwAICard(int position, SceneObject* card);
    // After each card: the next seat's turn, or, after the fourth, the trick's decision.
    TimedRoutine decideTheWinner(int justPlayed);
    TimedRoutine changeTurn(int after);
    TimedRoutine takeTrick(const match::TrickTaken& trick);
    // The winning card's ring and the winner's name, while the finished trick shows.
    void markTrickWinner(const match::TrickTaken& trick);
    void unmarkTrickWinner();
    void goOnAsked(bool asked);
    TimedRoutine clearDiscardPile(int winner, std::array<SceneObject*, 4> cards, int mindiCount);
    TimedRoutine showMindiWonAnimation(int mindiCount, int winner, std::array<int, 2> tens);
    void setScore(const match::TrickTaken& trick);
    void showScoreCard(const match::MatchOver& result);
    TimedRoutine rewardChips();
    // A computer seat's turn has been marked: it plays after the pause it is seen to think.
    void thinkFor(double seconds);

    void clearTable();
    // Lays the table out as the seat's view of a match in play says, at once: the hands, the
    // trick, the hidden card, the trump and the counts, and whose turn it is.
    void showTable(const rules::Observation& view);
    // The object of a card the table had not seen yet (a remote table's computer seat).
    SceneObject* objectOf(rules::Card card);
    // A table of people tells no other seat's cards: they are dealt as face-down stand-ins, and a
    // card such a seat plays or turns up takes the place of one of them.
    static constexpr const char* STAND_IN_NAME = "StandInCard";
    SceneObject* makeStandIn();
    static bool isStandIn(const SceneObject* card) { return card && card->name() == STAND_IN_NAME; }
    // One of the seat's stand-ins, taken out of its hand; null when it holds none.
    SceneObject* takeStandIn(int position);
    // The card's object where its stand-in lies (the stand-in goes).
    SceneObject* becomeCard(SceneObject* standIn, rules::Card card);
    // The card a seat plays: its object, or its stand-in's place taken by it.
    SceneObject* cardPlayedBy(int position, rules::Card card);
    // The suit picture of the trump shown.
    platform::SpritePtr trumpSprite() const;
    void startFirstMatch();
    void creditReward(int64_t chips);
    void refreshHiddenPeek();
    // The trump's words: a banner when a seat cuts (or the hidden card turns, trump.cpp), and the
    // "Trump: hidden" badge while a hidden card waits.
    void sayTrumpCut(int seatPosition, rules::Card card);
    void refreshTrumpBadge();
    void showMode();
    Player* you() { return &mSeats[YOU]; }
    const Player* you() const { return &mSeats[YOU]; }

    // How each seat's played card lies on the table (degrees about z), and its size there.
    static constexpr std::array<glm::vec3, 4> DISCARD_ANGLES{
        {{0.0f, 0.0f, -180.0f}, {0.0f, 0.0f, 90.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -90.0f}}};
    static constexpr float PLAYED_CARD_SCALE = 0.8f;

    TableHandles mScene;
    // Found on the controller's own object when the scene starts.
    Kx_Deck* mCardsDeck = nullptr;
    Kx_InfoDialog* mInfoDialog = nullptr;
    Kx_WinDialog* mWinDialog = nullptr;
    Kx_LossDialog* mLossDialog = nullptr;
    Kx_MessageBox* mMessageBox = nullptr;
    Kx_ProgressDialog* mProgressDialog = nullptr;
    Kx_QuitDialog* mQuitDialog = nullptr;

    // The seats, by position: names, pictures and the card objects their hands show.
    SeatProfiles mSeats;
    TableCards mCards;
    TablePace mPace;
    int mGameMode = 0;
    TableWallet mWallet;
    TableSounds mSounds;
    TableKeys mKeys;
    bool rewardAdWatched = false;
    int mIsLaunchGame = 0;  // read by the profile service; nothing sets it
    // When the exchange with the profile service must be over (set when it begins).
    std::optional<std::chrono::steady_clock::time_point> mProfileDeadline;
    int mProfileIndex = 0;

    // The match's link, and the local one when the table runs its own match.
    std::unique_ptr<TableLink> mOwnLink;
    match::RandomSource* mDraws = nullptr;
    std::optional<match::Driver> mResumed;
    // Where the table's own match is kept, and the stake of a match taken up again.
    std::unique_ptr<SavedMatch> mSaved;
    int64_t mResumedStake = 0;
    // ... and the order its hand was shown in (empty: sorted afresh).
    std::vector<rules::Card> mResumedHandOrder;
    TableLink* mLink = nullptr;
    bool mShowing = false;  // playEvents is running
    bool mSatDown = false;  // the table's first match was asked for
    // What the events have shown so far, for the steps that come after them: the trump, the
    // stake the match took, the match's first seat, and the moment a computer seat that has
    // been given its turn plays.
    CardSymbols mShownTrump = CardSymbols::None;
    int64_t mStakeShown = 0;
    int64_t mBalanceShown = 0;  // the player's chips after the stake, as the events said
    int mShownFirst = rules::NO_SEAT;
    double mThinkUntil = -1.0;
    bool mRevealedForCard = false;  // the hidden card came up in this computer seat's turn
    bool mDrawShown = false;        // the first-turn draw is behind the table
    SceneObject* mHintCard = nullptr;
    // The hint's question on its thread; the frame hook that keeps the loop looking for its
    // answer; the cards played when it was asked (an answer for another position is dropped).
    std::unique_ptr<ai::Thinker> mHintThinker = std::make_unique<ai::Thinker>();
    int mHintHook = 0;
    int mHintAskedAt = -1;
    // Lifts the hint's card once the answer has come; drops a question the table has moved past.
    void followHint();
    void liftHint(rules::Card card);
    // How long a finished trick stays (the player's setting, read when the scene starts), the card
    // marked as its winner meanwhile, and whether it waits for a tap or a key.
    settings::TrickPause mTrickPause = settings::TrickPause::AsNow;
    platform::ObjectRef mMarkedCard;
    // The trick winner's words measured, by text and size: a table says the same few (a seat and
    // its tens) at every trick, and measuring lays the words out anew each time.
    std::map<std::pair<std::string, float>, glm::vec2> mWinnerPlates;
    bool mWaitingToGoOn = false;
    // A match begins (or is taken up again): its notes, when it is the profile's first and a person
    // plays our seat.
    void beginNotes();
    // At the player's turn, with nothing in front of the table: the notes of what matters now.
    void teachWhatMatters();
    // The card that may be played lifted under the mouse, and the card being dragged.
    void liftUnderPointer(bool allowed);
    void backInLine(SceneObject* card, double seconds);
    platform::ObjectRef mHoverCard;
    platform::ObjectRef mDraggedCard;
    // The "hold to see" word by the human's hidden card: wanted in this match, and pressed.
    bool mHoldHintThisMatch = false;
};
