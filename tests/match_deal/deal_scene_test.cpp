// The first-turn draw, the deal and the hiding and reveal of the trump card, driven through the
// real game scene on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "cards/constants.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "scenes/game_scene.h"
#include "screens/dialogs.h"
#include "support/scratch_store.h"

namespace {

using platform::engine;
using platform::SceneObject;

constexpr double EPS = 1e-6;

bool faceUp(const SceneObject* card) {
    const SceneObject* face = card->findChild("cardFace");
    return face && face->activeSelf();
}

// "10,h, 0" as the suit and face value a dealt card carries.
std::pair<CardSymbols, int> identityOf(const std::string& s) {
    CardIdentity id = Kx_Deck::parseIdentity(s);
    int value = 0;
    if (id.face == "a")
        value = 1;
    else if (id.face == "j")
        value = 11;
    else if (id.face == "q")
        value = 12;
    else if (id.face == "k")
        value = 13;
    else
        value = std::stoi(id.face);
    return {Kx_Deck::suitOfLetter(id.suit), value};
}

std::pair<CardSymbols, int> identityOf(const SceneObject* card) {
    const Card* c = card->getComponent<Card>();
    return {c->mSymbol, c->mFaceValue};
}

class DealScene : public ::testing::Test {
  protected:
    void SetUp() override { mScratch.emplace("deal"); }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }

    GameManager* open(uint64_t seed, int mode) {
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        platform::Random::seed(seed);
        GameManager::mGameMode = mode;
        Constants::IS_GUEST = true;
        engine().loadSceneNow("GameScene");
        engine().step(0.0);  // the scene starts on its first frame
        mStart = engine().time();
        gm = GameManager::current;
        return gm;
    }

    // A seed whose first-turn draw goes to the human (or to a computer seat).
    uint64_t seedWhere(int mode, bool humanFirst) {
        for (uint64_t s = 1; s < 200; ++s) {
            open(s, mode);
            if (!engine().runFastUntil([&] { return gm->mFirstTurn != nullptr; }, 5.0)) continue;
            if ((gm->mFirstTurn == you()) == humanFirst) return s;
        }
        ADD_FAILURE() << "no seed found";
        return 1;
    }

    Player* you() const { return gm->mPlayers[0].get(); }

    // Plays our seat (the first card it may play, as soon as it may) until the hidden card is
    // turned up; then the seat whose turn it is, or -1 when the match ends first.
    int playUntilReveal() {
        auto revealed = [&] { return gm->match() && gm->match()->revealed(); };
        const bool seen = engine().runFastUntil(
            [&] {
                if (revealed() || gm->mMatchOver) return true;
                if (gm->mTurn == you() && !you()->mCardPlayed && gm->mYourTurnGlow->activeSelf() &&
                    !gm->mRevealingHiddenCard && gm->match() && !gm->match()->revealDue()) {
                    for (SceneObject* card : you()->mCards)
                        if (!card->getComponent<Card>()->mSelected) {
                            gm->onCardClicked(card);
                            break;
                        }
                }
                return false;
            },
            600.0);
        return seen && revealed() && gm->mTurn ? gm->mTurn->mPlayerPosition : -1;
    }

    // A seed whose match in HIDE MODE has the hidden card turned up on our turn (or on a computer
    // seat's), with us (or a computer seat) first; the scene stands at that moment, the hidden card
    // the one we hid (the first of our dealt hand) when we were first.
    uint64_t seedWhereRevealed(bool humanFirst, bool onOurTurn) {
        for (uint64_t s = 1; s < 400; ++s) {
            open(s, GameManager::HIDE_MODE);
            if (!engine().runFastUntil([&] { return gm->mFirstTurn != nullptr; }, 5.0)) continue;
            if ((gm->mFirstTurn == you()) != humanFirst) continue;
            if (!runUntilDealt()) continue;
            if (humanFirst) {
                engine().advanceFast(1.0);  // the hand has settled: a tap finds the card it names
                if (!platform::Input::tapObject(you()->mCards[0]->name())) continue;
                engine().step(0.0);
            }
            const int seat = playUntilReveal();
            if (seat >= 0 && (seat == 0) == onOurTurn) return s;
        }
        ADD_FAILURE() << "no seed found";
        return 1;
    }

    bool runUntilDealt() {
        return engine().runFastUntil([&] { return you()->mCards.size() == 13 && !gm->mDealing; }, 20.0);
    }

    std::optional<ScratchStore> mScratch;
    double mStart = 0.0;
    GameManager* gm = nullptr;
};

TEST_F(DealScene, FirstTurnGoesToTheHighestDrawnCardTwoSecondsAfterTheStart) {
    std::set<int> winners;
    for (uint64_t seed : {3u, 11u, 19u, 42u, 77u, 123u}) {
        open(seed, GameManager::CUT_MODE);
        platform::LogCapture log;
        ASSERT_TRUE(engine().runFastUntil([&] { return gm->mFirstTurn != nullptr; }, 5.0));
        EXPECT_NEAR(engine().time() - mStart, 2.0, EPS) << seed;

        // The winner holds the highest rank among the four drawn cards (first seat on a tie).
        Player* best = nullptr;
        int bestRank = -1;
        for (auto& seat : gm->mPlayers) {
            ASSERT_EQ(seat->mCards.size(), 1u) << seed;
            const int rank = seat->mCards[0]->getComponent<Card>()->mRank;
            if (rank > bestRank) {
                bestRank = rank;
                best = seat.get();
            }
        }
        EXPECT_EQ(gm->mFirstTurn, best) << seed;
        EXPECT_TRUE(log.contains(best->mName + " will take the first turn")) << seed;
        EXPECT_EQ(gm->mTurn, best) << seed;
        for (SceneObject* glow : {gm->mYourTurnGlow, gm->mLeftTurnGlow, gm->mTopTurnGlow, gm->mRightTurnGlow})
            EXPECT_FALSE(glow->activeSelf()) << seed << " the draw shows no turn glow";
        winners.insert(best->mPlayerPosition);
    }
    EXPECT_GT(winners.size(), 1u) << "the seeds should not all pick the same seat";
}

TEST_F(DealScene, HumanFirstGetsTheGlowOnlyAtTheEndOfTheDeal) {
    open(seedWhere(GameManager::CUT_MODE, true), GameManager::CUT_MODE);
    platform::LogCapture log;
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mFirstTurn != nullptr; }, 5.0));
    EXPECT_TRUE(log.contains("You will take the first turn"));
    EXPECT_EQ(gm->mTurn, you());
    EXPECT_FALSE(gm->mYourTurnGlow->activeSelf());

    ASSERT_TRUE(runUntilDealt());
    EXPECT_EQ(gm->mTurn, you());
    EXPECT_TRUE(gm->mYourTurnGlow->activeSelf());
    EXPECT_FALSE(gm->mCreatingNewGame);
    EXPECT_FALSE(gm->mPlacedAlready);
    // CUT MODE with the human first: the match waits for the human's card.
    engine().advanceFast(5.0);
    for (auto& seat : gm->mPlayers) EXPECT_EQ(seat->mCards.size(), 13u);
    EXPECT_TRUE(gm->mThrownCards.empty());
}

TEST_F(DealScene, EverySeatGetsThirteenCardsInPassOrder) {
    open(5, GameManager::CUT_MODE);
    ASSERT_TRUE(runUntilDealt());
    const std::vector<std::string>& deck = gm->mCardsDeck->mDeck;
    ASSERT_EQ(deck.size(), 52u);
    EXPECT_EQ(gm->mCardsDeck->mDeckTopPtr, 52);

    for (int p = 0; p < 4; ++p) {
        const Player* seat = gm->mPlayers[static_cast<size_t>(p)].get();
        ASSERT_EQ(seat->mCards.size(), 13u) << p;
        std::vector<std::pair<CardSymbols, int>> expected, got;
        for (int pass = 0; pass < 13; ++pass)
            expected.push_back(identityOf(deck[static_cast<size_t>(4 * pass + p)]));
        for (const SceneObject* card : seat->mCards) got.push_back(identityOf(card));
        if (p == 0) {  // the human's hand has been sorted since
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
        }
        EXPECT_EQ(got, expected) << "seat " << p;
        for (const SceneObject* card : seat->mCards) {
            const Card* c = card->getComponent<Card>();
            EXPECT_FALSE(c->mIsDraggable);
            EXPECT_EQ(c->mIsPlayerCard, p == 0);
            if (p == 0) {
                EXPECT_EQ(card->parent(), gm->mPlayerTarget);
                EXPECT_TRUE(card->activeSelf());
            } else {
                EXPECT_EQ(card->parent(), seat->mProfile) << "a computer seat's cards rest at its panel";
                EXPECT_FALSE(card->activeSelf()) << "a computer seat's hand is not shown";
            }
        }
    }
}

TEST_F(DealScene, HumanCardsLandSeventyApartThenCloseUpInSortedOrder) {
    open(7, GameManager::CUT_MODE);
    // The deal's 13th pass starts 3.0 s in; its cards land 0.3 s later and the hand is sorted at 3.55 s.
    ASSERT_TRUE(engine().runFastUntil([&] { return you()->mCards.size() == 13; }, 20.0));
    engine().advanceFast(0.4);
    ASSERT_TRUE(gm->mDealing) << "still before the sort";
    const glm::vec3 t = gm->mPlayerTarget->localPosition();
    for (int k = 0; k < 13; ++k) {
        const SceneObject* card = you()->mCards[static_cast<size_t>(k)];
        EXPECT_NEAR(card->localPosition().x, 60.0f + 70.0f * k, 1e-3) << k;
        EXPECT_NEAR(card->localPosition().y, t.y + 75.0f, 1e-3) << k;
    }

    ASSERT_TRUE(runUntilDealt());
    engine().advanceFast(0.6);
    std::vector<Card*> records = Player::getCardComponents(you()->mCards);
    for (size_t k = 0; k < records.size(); ++k) {
        const SceneObject* card = you()->mCards[k];
        EXPECT_NEAR(card->localPosition().x, 60.0f + 70.0f * static_cast<float>(k), 1e-3) << k;
        EXPECT_EQ(card->siblingIndex(), static_cast<int>(k));
        EXPECT_TRUE(faceUp(card)) << "CUT MODE deals the human's cards face up";
        if (k > 0 && records[k]->mSymbol == records[k - 1]->mSymbol) {
            EXPECT_LE(records[k - 1]->mRank, records[k]->mRank) << "ascending within a suit";
        }
    }
}

TEST_F(DealScene, HideModeHumanFirstHidesTheTappedCardAndShowsTheRest) {
    open(seedWhere(GameManager::HIDE_MODE, true), GameManager::HIDE_MODE);
    ASSERT_TRUE(runUntilDealt());
    for (const SceneObject* card : you()->mCards) EXPECT_FALSE(faceUp(card)) << "chosen blind";
    EXPECT_EQ(gm->mCurrentMode, GameManager::CHOOSE_MODE);
    ASSERT_NE(gm->mMessageBox, nullptr);
    EXPECT_TRUE(gm->mMessageBox->isShowing);
    EXPECT_EQ(gm->mMessageBox->mInfoMsg->getComponent<platform::Text>()->text(),
              "Hide one card which will decide the hukum/trump suit. \n Tap on a card to hide card.");
    EXPECT_TRUE(gm->mMessageBox->mInfoMsg->activeSelf());
    EXPECT_FALSE(gm->mMessageBox->mOkButton->activeSelf()) << "only a tap on a card closes it";

    // Tap at once, while the end-of-deal layout is still moving the cards.
    SceneObject* chosen = you()->mCards[4];
    ASSERT_TRUE(platform::Input::tapObject(chosen->name()));
    engine().step(0.0);
    EXPECT_EQ(you()->mHiddenCard, chosen);
    EXPECT_EQ(gm->mCurrentMode, GameManager::PLAY_MODE);
    engine().advanceFast(1.0);

    EXPECT_EQ(std::find(you()->mCards.begin(), you()->mCards.end(), chosen), you()->mCards.end());
    EXPECT_FALSE(faceUp(chosen));
    EXPECT_NEAR(chosen->localScale().x, 0.3f, 1e-4);
    EXPECT_NEAR(chosen->localEulerAngles().z, 20.0f, 1e-3);
    const glm::vec3 at = chosen->worldPosition(), place = gm->mYourChosenCardPosition->worldPosition();
    EXPECT_NEAR(at.x, place.x, 1e-2);
    EXPECT_NEAR(at.y, place.y, 1e-2);
    EXPECT_FALSE(chosen->getComponent<Card>()->mIsPlayerCard) << "not playable from where it lies";

    ASSERT_EQ(you()->mCards.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        const SceneObject* card = you()->mCards[k];
        EXPECT_TRUE(faceUp(card)) << k;
        EXPECT_NEAR(card->localPosition().x, 90.0f + 70.0f * static_cast<float>(k), 1e-3) << k;
    }
    EXPECT_EQ(gm->trump(), CardSymbols::None);
}

TEST_F(DealScene, RevealOnYourTurnHoldsTapsUntilTheHandIsMarkedAgain) {
    // Headless runs have no art: give the four large symbols names to tell them apart.
    auto nameSymbols = [this] {
        Kx_Deck* deck = gm->mCardsDeck;
        deck->mHeart = platform::Sprites::make("Heart", 1, 1, {0, 0, 0, 0});
        deck->mDiamond = platform::Sprites::make("Diamond", 1, 1, {0, 0, 0, 0});
        deck->mClub = platform::Sprites::make("Club", 1, 1, {0, 0, 0, 0});
        deck->mSpade = platform::Sprites::make("Spade", 1, 1, {0, 0, 0, 0});
    };
    const uint64_t seed = seedWhereRevealed(true, true);
    // The same match again, to the moment we hide our card, and on to our turn that turns it up.
    open(seed, GameManager::HIDE_MODE);
    ASSERT_TRUE(runUntilDealt());
    engine().advanceFast(1.0);
    SceneObject* chosen = you()->mCards[0];
    ASSERT_TRUE(platform::Input::tapObject(chosen->name()));
    engine().step(0.0);
    engine().advanceFast(1.0);
    ASSERT_EQ(you()->mCards.size(), 12u);
    ASSERT_EQ(gm->mTurn, you());
    nameSymbols();

    platform::LogCapture log;
    ASSERT_EQ(playUntilReveal(), 0);
    const size_t before = you()->mCards.size();
    const CardSymbols suit = chosen->getComponent<Card>()->mSymbol;
    EXPECT_EQ(gm->trump(), suit);
    EXPECT_TRUE(faceUp(chosen));
    EXPECT_TRUE(gm->mRevealingHiddenCard);
    const size_t onTable = gm->mThrownCards.size();

    // A tap while the card is on its way back plays nothing.
    ASSERT_TRUE(platform::Input::tapObject(you()->mCards[0]->name()));
    engine().step(0.0);
    EXPECT_EQ(gm->mThrownCards.size(), onTable);

    engine().advanceFast(0.5);
    EXPECT_TRUE(gm->mRevealingHiddenCard);
    EXPECT_EQ(you()->mCards.size(), before + 1) << "back in the hand at 0.45 s";
    EXPECT_NE(std::find(you()->mCards.begin(), you()->mCards.end(), chosen), you()->mCards.end());
    EXPECT_TRUE(chosen->getComponent<Card>()->mIsPlayerCard);
    EXPECT_EQ(chosen->parent(), gm->mPlayerTarget);

    engine().advanceFast(0.11);
    EXPECT_FALSE(gm->mRevealingHiddenCard);
    EXPECT_TRUE(log.contains("requestForHiddenCard calling selectEligibleCards"));
    EXPECT_EQ(you()->mHiddenCard, chosen) << "kept until the next match";

    // The indicator ends at its resting place, showing the trump.
    engine().advanceFast(1.5);
    EXPECT_TRUE(gm->mTrumpSuite->activeSelf());
    EXPECT_NEAR(gm->mTrumpSuite->localScale().x, 1.0f, 1e-4);
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().x, gm->mTrumpDest->worldPosition().x, 1e-2);
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().y, gm->mTrumpDest->worldPosition().y, 1e-2);
    ASSERT_NE(gm->sprite, nullptr);
    EXPECT_EQ(gm->sprite->name, cardSymbolName(suit));
    EXPECT_EQ(gm->mTrumpSuiteImg->getComponent<platform::Image>()->mSprite, gm->sprite);
}

TEST_F(DealScene, ComputerSeatHidesOneCardAndGetsItBackAtTheReveal) {
    const uint64_t seed = seedWhereRevealed(false, false);
    open(seed, GameManager::HIDE_MODE);
    ASSERT_TRUE(runUntilDealt());
    Player* first = gm->mFirstTurn;
    ASSERT_NE(first, you());
    EXPECT_EQ(gm->mCurrentMode, GameManager::PLAY_MODE);
    EXPECT_FALSE(gm->mMessageBox->isShowing);
    engine().advanceFast(0.5);  // the hidden card settles; the seat plays 2 s after the deal

    SceneObject* hidden = first->mHiddenCard;
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(first->mCards.size(), 12u);
    EXPECT_EQ(std::find(first->mCards.begin(), first->mCards.end(), hidden), first->mCards.end());
    EXPECT_TRUE(hidden->activeSelf());
    EXPECT_FALSE(faceUp(hidden));
    EXPECT_NEAR(hidden->localScale().x, 0.3f, 1e-4);
    EXPECT_NEAR(hidden->worldPosition().x, first->mHiddenCardPosition->worldPosition().x, 1e-2);
    EXPECT_NEAR(hidden->worldPosition().y, first->mHiddenCardPosition->worldPosition().y, 1e-2);
    for (auto& seat : gm->mPlayers)
        if (seat.get() != first) {
            EXPECT_EQ(seat->mHiddenCard, nullptr);
        }

    // On to the computer seat's turn that cannot follow.
    ASSERT_GT(playUntilReveal(), 0);
    const size_t before = first->mCards.size();
    EXPECT_FALSE(gm->mRevealingHiddenCard) << "not the human's turn";
    EXPECT_EQ(gm->trump(), hidden->getComponent<Card>()->mSymbol);
    engine().advanceFast(0.5);
    EXPECT_EQ(first->mCards.size(), before + 1);
    EXPECT_NE(std::find(first->mCards.begin(), first->mCards.end(), hidden), first->mCards.end());
    // It lands at 0.65 s; the seat that turned it up plays at 0.7 s.
    engine().advanceFast(0.17);
    EXPECT_FALSE(hidden->activeSelf()) << "back in the hidden hand";
    EXPECT_EQ(hidden->parent(), first->mProfile);
}

TEST_F(DealScene, CreateNewGameTwiceSetsUpOneMatch) {
    open(seedWhere(GameManager::CUT_MODE, true), GameManager::CUT_MODE);
    ASSERT_TRUE(runUntilDealt());
    // Handles, not pointers: the last match's cards may be released altogether.
    std::vector<platform::ObjectRef> previous(you()->mCards.begin(), you()->mCards.end());

    platform::LogCapture log;
    gm->createNewGame();
    gm->createNewGame();
    EXPECT_EQ(log.count("createNewGame"), 2);
    ASSERT_TRUE(engine().runFastUntil([&] { return !gm->mCreatingNewGame; }, 20.0));
    EXPECT_FALSE(gm->mDealing);
    EXPECT_EQ(log.withPrefix("sortedCards: ").size(), 1u) << "one deal";
    EXPECT_EQ(gm->mCardsDeck->mDeckTopPtr, 52);
    for (auto& seat : gm->mPlayers) EXPECT_EQ(seat->mCards.size(), 13u);
    for (auto& old : previous) EXPECT_TRUE(!old || !old->activeSelf()) << "last match's cards are put away";
    EXPECT_EQ(gm->mFirstTurn, gm->mPlayers[1].get()) << "the lead passes one seat on";
}

TEST_F(DealScene, DealingWhileADealRunsOnlyShowsThePile) {
    open(seedWhere(GameManager::CUT_MODE, true), GameManager::CUT_MODE);  // nothing plays by itself
    ASSERT_TRUE(runUntilDealt());
    EXPECT_FALSE(gm->mDeckImage->activeSelf());
    EXPECT_FALSE(gm->mDeck->activeSelf());
    gm->mDealing = true;
    gm->startRoutine(gm->dealCards(0.0f));
    engine().advanceFast(5.0);
    EXPECT_TRUE(gm->mDeckImage->activeSelf());
    EXPECT_TRUE(gm->mDeck->activeSelf());
    for (auto& seat : gm->mPlayers) EXPECT_EQ(seat->mCards.size(), 13u);
}

}  // namespace
